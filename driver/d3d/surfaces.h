// How surfaces become known to Direct3D, and how they go away.
#pragma once

#include "d3d/surface_record.h"
#include "platform/ddraw_queries.h"

// 0 for no surface, and for one that the runtime has not named.
inline DWORD HandleOf(const DD_SURFACE_LOCAL* pSurface) {
    return pSurface ? pSurface->lpSurfMore->dwSurfaceHandle : 0;
}

DWORD APIENTRY CreateSurfaceEx(DD_CREATESURFACEEXDATA* pData);
DWORD APIENTRY DestroyDDLocal(DD_DESTROYDDLOCALDATA* pData);

// With `bNotify`, the contexts that have the texture bound take the new key at once.
void SetTextureColorKey(D3DSurfaceRecord& record, DWORD dwKey, bool bEnable, bool bNotify);
