#include "host_vertex/fog.h"

#include "chip/hw_vertex.h"
#include "d3d/context.h"
#include "host_vertex/vectors.h"

namespace {

constexpr DWORD kFormulaMask = 0x3;

float FogFactor(const SwTnLFog& fog, float fDepth) {
    switch (fog.dwFormula) {
        case D3DFOG_EXP: return x87::Exp(-fog.fFogDensity * fDepth);
        case D3DFOG_EXP2: return x87::Exp(-fog.fFogDensity * fDepth * fDepth);
        default: return (fog.fFogEnd - fDepth) * fog.fFogScale;
    }
}

void ApplyFog(const SwTnLFog& fog, SwTnLVertex& vertex, float fDepth) {
    ReplaceField(vertex.dwSpecular, kColorAlphaMask, PackChannel(FogFactor(fog, fDepth), kAlpha));
}

// An application that wants table fog by w says so by giving limits for w.
FogDepth ChooseDepth(const D3DContext& ctx, bool bTableFog) {
    if (!bTableFog) return ctx.rs[D3DRENDERSTATE_RANGEFOGENABLE] & TRUE ? FogDepth::EyeRange : FogDepth::EyeZ;
    return ctx.transforms.fWNear == 1 && ctx.transforms.fWFar == 1 ? FogDepth::ScreenZ : FogDepth::ScreenW;
}

}  // namespace

void SwTnLSetFog(D3DContext& ctx) {
    if (!(ctx.sw.state.dwDirty & (sw_dirty::kVertexFormat | sw_dirty::kFog))) return;

    // A pre-transformed vertex brings its own vertex fog.
    const RenderStates& rs = ctx.rs;
    const bool bTableFog = ctx.sw.format.bTransformed || rs[D3DRENDERSTATE_FOGTABLEMODE] != D3DFOG_NONE;
    const DWORD dwFormula =
        rs[bTableFog ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE] & kFormulaMask;
    const bool bFog = rs[D3DRENDERSTATE_FOGENABLE] == TRUE && dwFormula != D3DFOG_NONE;
    const float fStart = rs.AsFloat(D3DRENDERSTATE_FOGSTART);
    const float fEnd = rs.AsFloat(D3DRENDERSTATE_FOGEND);
    ctx.sw.fog = {
        .depth = bFog ? ChooseDepth(ctx, bTableFog) : FogDepth::NoFog,
        .dwFormula = dwFormula,
        .fFogEnd = fEnd,
        .fFogScale = fStart < fEnd ? 1 / (fEnd - fStart) : 0,
        .fFogDensity = rs.AsFloat(D3DRENDERSTATE_FOGDENSITY),
    };
}

void SwTnLApplyVertexFog(const SwTnLFog& fog, const Vector4& eyePosition, SwTnLVertex& vertex) {
    ApplyFog(fog, vertex, fog.depth == FogDepth::EyeRange ? Length3(eyePosition) : eyePosition[kZ]);
}

void SwTnLApplyTableFog(const SwTnLFog& fog, SwTnLVertex& vertex) {
    ApplyFog(fog, vertex, fog.depth == FogDepth::ScreenW ? 1 / vertex.rhw : vertex.sz / kDepthScale);
}
