#include "host_vertex/fog.h"

#include "chip/hw_vertex.h"
#include "d3d/context.h"
#include "host_vertex/vectors.h"

namespace {

constexpr DWORD kFormulaMask = 0x3;
constexpr DWORD kRangeBit = 0x4;     // of an index of VertexFogOps
constexpr DWORD kByWBit = 0x8;       // of an index of TableFogOps
constexpr float kDefaultWLimit = 1;  // of both limits, until the application gives its own

enum class Depth { EyeZ, EyeRange, ScreenZ, ScreenW };

// Squared fog squares the depth, but not the density.
template <DWORD kFormula>
float FogFactor(const SwTnLFog& fog, float fDepth) {
    if constexpr (kFormula == D3DFOG_EXP) return x87::Exp(-fog.fFogDensity * fDepth);
    if constexpr (kFormula == D3DFOG_EXP2) return x87::Exp(-fog.fFogDensity * fDepth * fDepth);
    if constexpr (kFormula == D3DFOG_LINEAR) return (fog.fFogEnd - fDepth) * fog.fFogScale;
}

// The factor waits in the record's specular alpha for the end of the list, which packs it.
template <DWORD kFormula, Depth kDepth>
const SwTnLOp* SwTnLOpFog(D3DContext& ctx, const SwTnLOp& op) {
    const SoftwarePipeline& sw = ctx.sw;
    const Vector4& eye = sw.work.vEyePos;
    const float fDepth = kDepth == Depth::EyeRange ? Length3(eye) : eye[kZ];
    sw.work.pOut->afSpecular[kAlpha] = FogFactor<kFormula>(sw.fog, fDepth);
    return &op + 1;
}

// The screen depth runs to kDepthScale, the fog's limits to 1.
template <DWORD kFormula, Depth kDepth>
void SwTnLTableFog(const SwTnLFog& fog, SwTnLVertex& vertex) {
    float fDepth = vertex.sz / kDepthScale;
    if constexpr (kDepth == Depth::ScreenW) {
        if (fog.bPreTransformed) vertex.vClip[kW] = 1 / vertex.rhw;
        fDepth = vertex.vClip[kW];
    }
    ReplaceField(vertex.dwSpecular, kColorAlphaMask, PackChannel(FogFactor<kFormula>(fog, fDepth), kAlpha));
}

constexpr SwTnLOperation SwTnLOpFogExp = SwTnLOpFog<D3DFOG_EXP, Depth::EyeZ>;
constexpr SwTnLOperation SwTnLOpFogExp2 = SwTnLOpFog<D3DFOG_EXP2, Depth::EyeZ>;
constexpr SwTnLOperation SwTnLOpFogLinear = SwTnLOpFog<D3DFOG_LINEAR, Depth::EyeZ>;
constexpr SwTnLOperation SwTnLOpFogExpRange = SwTnLOpFog<D3DFOG_EXP, Depth::EyeRange>;
constexpr SwTnLOperation SwTnLOpFogExp2Range = SwTnLOpFog<D3DFOG_EXP2, Depth::EyeRange>;
constexpr SwTnLOperation SwTnLOpFogLinearRange = SwTnLOpFog<D3DFOG_LINEAR, Depth::EyeRange>;

constexpr SwTnLTableFogOperation SwTnLTableFogExp = SwTnLTableFog<D3DFOG_EXP, Depth::ScreenZ>;
constexpr SwTnLTableFogOperation SwTnLTableFogExp2 = SwTnLTableFog<D3DFOG_EXP2, Depth::ScreenZ>;
constexpr SwTnLTableFogOperation SwTnLTableFogLinear = SwTnLTableFog<D3DFOG_LINEAR, Depth::ScreenZ>;
constexpr SwTnLTableFogOperation SwTnLTableFogExpW = SwTnLTableFog<D3DFOG_EXP, Depth::ScreenW>;
constexpr SwTnLTableFogOperation SwTnLTableFogExp2W = SwTnLTableFog<D3DFOG_EXP2, Depth::ScreenW>;
constexpr SwTnLTableFogOperation SwTnLTableFogLinearW = SwTnLTableFog<D3DFOG_LINEAR, Depth::ScreenW>;

// By RANGEFOGENABLE, then FOGVERTEXMODE.
constexpr SwTnLOperation VertexFogOps[] = {
    nullptr, SwTnLOpFogExp,      SwTnLOpFogExp2,      SwTnLOpFogLinear,
    nullptr, SwTnLOpFogExpRange, SwTnLOpFogExp2Range, SwTnLOpFogLinearRange,
};

// By the use of w, then FOGTABLEMODE.
constexpr SwTnLTableFogOperation TableFogOps[] = {
    nullptr, SwTnLTableFogExp,  SwTnLTableFogExp2,  SwTnLTableFogLinear,  nullptr, nullptr, nullptr, nullptr,
    nullptr, SwTnLTableFogExpW, SwTnLTableFogExp2W, SwTnLTableFogLinearW,
};

// An application that wants table fog by w says so by giving limits for w.
bool HasWLimits(const D3DContext& ctx) {
    return ctx.transforms.fWNear != kDefaultWLimit || ctx.transforms.fWFar != kDefaultWLimit;
}

}  // namespace

void SwTnLSetFog(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    if (!(sw.state.dwDirty & (sw_dirty::kVertexFormat | sw_dirty::kFog))) return;

    SwTnLFog& fog = sw.fog;
    fog.pfnVertexFog = nullptr;
    fog.pfnTableFog = nullptr;
    fog.bPreTransformed = sw.format.bTransformed;
    const RenderStates& rs = ctx.rs;
    if (rs[D3DRENDERSTATE_FOGENABLE] == TRUE) {
        fog.fFogStart = rs.AsFloat(D3DRENDERSTATE_FOGSTART);
        fog.fFogEnd = rs.AsFloat(D3DRENDERSTATE_FOGEND);
        fog.fFogDensity = rs.AsFloat(D3DRENDERSTATE_FOGDENSITY);
        fog.fFogScale = fog.fFogStart < fog.fFogEnd ? 1 / (fog.fFogEnd - fog.fFogStart) : 0;

        // A pre-transformed vertex brings its own vertex fog.
        const DWORD dwTableMode = rs[D3DRENDERSTATE_FOGTABLEMODE];
        if (!sw.format.bTransformed && dwTableMode == D3DFOG_NONE) {
            const DWORD dwRange = rs[D3DRENDERSTATE_RANGEFOGENABLE] & TRUE ? kRangeBit : 0;
            fog.pfnVertexFog = VertexFogOps[dwRange | (rs[D3DRENDERSTATE_FOGVERTEXMODE] & kFormulaMask)];
        } else {
            const DWORD dwByW = HasWLimits(ctx) ? kByWBit : 0;
            fog.pfnTableFog = TableFogOps[dwByW | (dwTableMode & kFormulaMask)];
        }
    }
    SetFlags(sw.params.dwVertexOps, vertex_op::kTableFog, fog.pfnTableFog != nullptr);
}
