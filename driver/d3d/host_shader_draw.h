// The draws for shaders that run on the host. The shader turns the vertices of stream 0 into what the vertex
// engine would have made of them, and the engine, given a program that only passes them on, draws those.
#pragma once

#include "platform/d3d_commands.h"

struct D3DContext;

void DrawVSPrimitive_Software(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw);
void DrawVSIndexedPrimitive_Software(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw);
