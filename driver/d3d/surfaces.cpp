#include "d3d/surfaces.h"

// TODO: the surface tables and their records.

DWORD APIENTRY CreateSurfaceEx(DD_CREATESURFACEEXDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DestroyDDLocal(DD_DESTROYDDLOCALDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

void SetTextureColorKey(D3DSurfaceRecord&, DWORD, bool, bool) {}
