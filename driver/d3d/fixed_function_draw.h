// The DirectX 8 draws that no programmable shader takes: the vertices of stream 0, in the vertex format that
// the current handle names, go the way of the DirectX 7 commands' vertices, to the chip's primitive routines
// or to the software pipeline.
#pragma once

#include "platform/d3d_commands.h"

struct D3DContext;

// What the byte forms of the commands add to the vertex 0 and the first index of a record.
struct StreamOffsets {
    LONGLONG llVertexBytes = 0;
    ULONG cjIndexBytes = 0;
};

// A clipped fan keeps the edges that the clipping made hidden.
struct FanEdges {
    bool bApply = false;
    DWORD dwFlags = 0;
};

void DX7DrawPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw, StreamOffsets offsets = {},
                      FanEdges edges = {});
void DX7DrawIndexedPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw,
                             StreamOffsets offsets = {});
