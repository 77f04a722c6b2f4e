// The draw commands of DirectX 8, which take their vertices from the stream. Each record goes the way that
// the current shader calls for; a record that cannot be drawn is skipped.
#pragma once

#include "platform/d3d_commands.h"

struct D3DContext;

void DX8DrawPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw);
void DX8DrawIndexedPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw);
void DX8DrawPrimitive2(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE2& draw);
void DX8DrawIndexedPrimitive2(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE2& draw);
void DX8ClippedTriangleFan(D3DContext& ctx, const D3DHAL_CLIPPEDTRIANGLEFAN& fan);

// The vertices, or entries of the index list, that so many primitives of a D3DPT_ type take; 0 for an
// unknown type.
ULONGLONG GetVertexCount(DWORD primType, DWORD dwPrimitiveCount);
