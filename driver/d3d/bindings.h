// Keeps the contexts' pointers to surface records true while surfaces are rebuilt and destroyed under them.
#pragma once

#include "d3d/surface_record.h"
#include "platform/ddraw_objects.h"

struct D3DContext;
struct PDEV;

// Null when the local has announced no surface.
SurfaceTable* FindSurfaceTable(const PDEV& pdev, const DD_DIRECTDRAW_LOCAL* pDDLcl);

// Works out D3DContext::bSurfaceMissing.
void CheckContextSurfaces(D3DContext& ctx);

// The rest act on every context. This one after a record was rebuilt or its colour key changed.
void RebindSurfaceHandle(const SurfaceTable& table, DWORD dwHandle);

// After the local's surfaces were built. A context may name a surface before the runtime has announced it,
// or while it had no memory to decode; it takes the surface now.
void RebindContextSurfaces(const SurfaceTable& table);

// When DirectDraw destroys the record's surface. The record stays in its table, marked as destroyed.
void ForgetSurfaceRecord(D3DSurfaceRecord& record);

// Before the table is destroyed.
void ForgetDDLocalSurfaces(const SurfaceTable& table);
