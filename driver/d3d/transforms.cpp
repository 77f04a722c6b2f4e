#include "d3d/transforms.h"

// TODO: the setters.

bool SetTransformSlot(D3DContext&, DWORD, const D3DMATRIX&) {
    return {};
}

void SetMaterial(D3DContext&, const D3DMATERIAL7&) {}

void SetViewportInfo(D3DContext&, const D3DHAL_DP2VIEWPORTINFO&) {}

void SetWInfo(D3DContext&, const D3DHAL_DP2WINFO&) {}

void SetZRange(D3DContext&, const D3DHAL_DP2ZRANGE&) {}

void SetClipPlane(D3DContext&, const D3DHAL_DP2SETCLIPPLANE&) {}
