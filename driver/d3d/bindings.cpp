#include "d3d/bindings.h"

// TODO: following surfaces.

SurfaceTable* FindSurfaceTable(const PDEV&, const DD_DIRECTDRAW_LOCAL*) {
    return {};
}

void CheckContextSurfaces(D3DContext&) {}

void RebindSurfaceHandle(const SurfaceTable&, DWORD) {}

void ForgetSurfaceRecord(D3DSurfaceRecord&) {}

void ForgetDDLocalSurfaces(const SurfaceTable&) {}
