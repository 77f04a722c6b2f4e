// Fog on the host: one of three formulas, applied to one of four measures of a vertex's depth. Table fog,
// too, is worked out for each vertex, since the chip has no table.
#pragma once

#include "host_vertex/sw_vertex.h"

struct D3DContext;

enum class FogDepth { NoFog, EyeZ, EyeRange, ScreenZ, ScreenW };

struct SwTnLFog {
    FogDepth depth;
    DWORD dwFormula;  // a D3DFOG_ value
    float fFogEnd;
    float fFogScale;
    float fFogDensity;

    bool IsVertexFog() const { return depth == FogDepth::EyeZ || depth == FogDepth::EyeRange; }
    bool IsTableFog() const { return depth == FogDepth::ScreenZ || depth == FogDepth::ScreenW; }
};

void SwTnLSetFog(D3DContext& ctx);

// Each writes the fog byte of the packed specular colour.
void SwTnLApplyVertexFog(const SwTnLFog& fog, const Vector4& eyePosition, SwTnLVertex& vertex);
void SwTnLApplyTableFog(const SwTnLFog& fog, SwTnLVertex& vertex);
