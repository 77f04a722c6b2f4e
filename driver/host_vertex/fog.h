// Fog on the host: one of three formulas, applied to one of four measures of a vertex's depth. Vertex fog is
// an operation of the lighting list; table fog, too, is worked out for each vertex, since the chip has no
// table, once the screen position is final.
#pragma once

#include "host_vertex/sw_vertex.h"

struct D3DContext;
struct SwTnLFog;
struct SwTnLOp;

using SwTnLOperation = const SwTnLOp* (*)(D3DContext& ctx, const SwTnLOp& op);
using SwTnLTableFogOperation = void (*)(const SwTnLFog& fog, SwTnLVertex& vertex);

struct SwTnLFog {
    float fFogStart;
    float fFogEnd;
    float fFogScale;  // 1 / (end - start), or 0 when the start is not before the end
    float fFogDensity;
    bool bPreTransformed;                // table fog by w then has only the vertex's rhw
    SwTnLOperation pfnVertexFog;         // of VertexFogOps, appended to the lighting list
    SwTnLTableFogOperation pfnTableFog;  // of TableFogOps

    bool IsVertexFog() const { return pfnVertexFog; }
    bool IsTableFog() const { return pfnTableFog; }
};

void SwTnLSetFog(D3DContext& ctx);

// Writes the fog byte of the packed specular colour.
inline void SwTnLApplyTableFog(const SwTnLFog& fog, SwTnLVertex& vertex) {
    fog.pfnTableFog(fog, vertex);
}
