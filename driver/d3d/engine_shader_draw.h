// The draws for shaders that the vertex engine runs itself. The engine gets the shader's constants and the
// stream's vertices as they are, or their bus addresses, and the shader's program transforms each vertex.
#pragma once

#include "platform/d3d_commands.h"

struct D3DContext;

void DrawVSPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw);
void DrawVSIndexedPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw);
