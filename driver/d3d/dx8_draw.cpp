#include "d3d/dx8_draw.h"

// TODO: the DirectX 8 draws.

void DX8DrawPrimitive(D3DContext&, const D3DHAL_DP2DRAWPRIMITIVE&) {}

void DX8DrawIndexedPrimitive(D3DContext&, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE&) {}

void DX8DrawPrimitive2(D3DContext&, const D3DHAL_DP2DRAWPRIMITIVE2&) {}

void DX8DrawIndexedPrimitive2(D3DContext&, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE2&) {}

void DX8ClippedTriangleFan(D3DContext&, const D3DHAL_CLIPPEDTRIANGLEFAN&) {}
