// Tells the runtime whether the chip can draw the texture stages as they are set.
#include "d3d/combiner.h"
#include "d3d/context.h"
#include "d3d/stage_operation.h"

namespace {

struct Stage {
    const D3DContext& ctx;
    ULONG iStage;
    StageOperation color;
    StageOperation alpha;
    const D3DSurfaceRecord* pTexture;  // as named, even if it could not be bound

    Stage(const D3DContext& context, ULONG i)
        : ctx{context},
          iStage{i},
          color{ColorOperation(ctx.stages, i)},
          alpha{AlphaOperation(ctx.stages, i)},
          pTexture{ctx.FindSurface(ctx.stages.adwTSS[i][D3DTSS_TEXTUREMAP])} {}

    StageOperation FirstColor() const { return ColorOperation(ctx.stages, 0); }
    Stage Next() const { return {ctx, iStage + 1}; }
    bool TakesSelectedCurrent() const {
        return iStage == 1 && color.SecondIsCurrent() && FirstColor().IsSelection();
    }
};

constexpr HRESULT Require(bool bHolds, HRESULT hrOtherwise) {
    return bHolds ? DD_OK : hrOtherwise;
}

bool ReadsTexture(const StageOperation& operation) {
    return !operation.IsDisabled() && ((operation.FirstIsTexture() && operation.dwOp != D3DTOP_SELECTARG2) ||
                                       (operation.SecondIsTexture() && operation.dwOp != D3DTOP_SELECTARG1));
}

bool HasOneTextureArgument(const StageOperation& operation) {
    return operation.FirstIsTexture() != operation.SecondIsTexture();
}

HRESULT CheckTextureMemory(const Stage& stage) {
    const bool bInSystemMemory = stage.pTexture && stage.pTexture->dwMemoryKind == MemoryKind::System;
    return Require(!bInSystemMemory || !(ReadsTexture(stage.color) || ReadsTexture(stage.alpha)),
                   D3DERR_UNSUPPORTEDCOLORARG);
}

// The first of two passes overwrites what the second would blend with, unless it draws a bump map aside.
HRESULT CheckSecondPass(const Stage& stage) {
    const RenderStates& rs = stage.ctx.rs;
    const bool bBlends =
        rs[D3DRENDERSTATE_ALPHABLENDENABLE] &&
        (rs[D3DRENDERSTATE_SRCBLEND] != D3DBLEND_ONE || rs[D3DRENDERSTATE_DESTBLEND] != D3DBLEND_ZERO);
    const bool bBump = stage.FirstColor().IsBump() || ColorOperation(stage.ctx.stages, 1).IsBump();
    return Require(stage.iStage != kLastStage || !bBlends || bBump, D3DERR_UNSUPPORTEDALPHAOPERATION);
}

HRESULT CheckBumpOperation(const Stage& stage) {
    if (!TextureIsBump(stage.pTexture)) return D3DERR_UNSUPPORTEDCOLORARG;
    if (stage.iStage == kLastStage) return D3DERR_UNSUPPORTEDCOLOROPERATION;
    const Stage next = stage.Next();
    if (next.color.IsDisabled()) return D3DERR_UNSUPPORTEDCOLORARG;
    if (stage.color.dwOp == D3DTOP_BUMPENVMAP) return DD_OK;

    if (!next.pTexture) return D3DERR_UNSUPPORTEDCOLORARG;
    const bool bScalable = next.color.dwOp >= D3DTOP_DISABLE && next.color.dwOp <= D3DTOP_MODULATE4X;
    return Require(stage.iStage != 0 || bScalable, D3DERR_UNSUPPORTEDCOLOROPERATION);
}

bool IsSmoothSumOfTextures(const Stage& stage) {
    const StageOperation first = stage.FirstColor();
    return stage.color.FirstIsTexture() && stage.TakesSelectedCurrent() && first.dwOp == D3DTOP_SELECTARG1 &&
           first.FirstIsTexture();
}

HRESULT CheckColorOperation(const Stage& stage) {
    const StageOperation& color = stage.color;
    const bool bHasColor = TextureHasColour(stage.pTexture);
    const bool bTextureAndOther = bHasColor && HasOneTextureArgument(color);
    switch (color.dwOp) {
        case D3DTOP_SELECTARG1:
        case D3DTOP_SELECTARG2: return Require(bHasColor || !ReadsTexture(color), D3DERR_UNSUPPORTEDCOLORARG);
        case D3DTOP_MODULATE:
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X:
        case D3DTOP_ADD:
        case D3DTOP_ADDSIGNED:
        case D3DTOP_ADDSIGNED2X: return Require(bTextureAndOther, D3DERR_UNSUPPORTEDCOLORARG);
        case D3DTOP_SUBTRACT:
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_BLENDTEXTUREALPHAPM:
        case D3DTOP_BLENDCURRENTALPHA:
            return Require(bTextureAndOther && color.FirstIsTexture(), D3DERR_UNSUPPORTEDCOLORARG);
        case D3DTOP_ADDSMOOTH: return Require(IsSmoothSumOfTextures(stage), D3DERR_UNSUPPORTEDCOLORARG);
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            if (!bTextureAndOther) return D3DERR_UNSUPPORTEDCOLORARG;
            return Require(stage.iStage != 1 || stage.TakesSelectedCurrent(),
                           D3DERR_UNSUPPORTEDCOLOROPERATION);
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            if (!bHasColor) return D3DERR_UNSUPPORTEDCOLORARG;
            return Require(stage.iStage == 0 ? stage.Next().color.IsDisabled() : stage.TakesSelectedCurrent(),
                           D3DERR_UNSUPPORTEDCOLOROPERATION);
        case D3DTOP_BUMPENVMAP:
        case D3DTOP_BUMPENVMAPLUMINANCE: return CheckBumpOperation(stage);
        default: return D3DERR_UNSUPPORTEDCOLOROPERATION;
    }
}

HRESULT CheckAlphaOperation(const Stage& stage) {
    const bool bHasColor = TextureHasColour(stage.pTexture);
    switch (stage.alpha.dwOp) {
        case D3DTOP_DISABLE:
        case D3DTOP_SELECTARG1:
        case D3DTOP_SELECTARG2: return DD_OK;
        case D3DTOP_MODULATE:
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X:
        case D3DTOP_ADD:
        case D3DTOP_LEGACY_ALPHAOVR:
            if (!bHasColor) return D3DERR_UNSUPPORTEDCOLORARG;
            return Require(HasOneTextureArgument(stage.alpha), D3DERR_UNSUPPORTEDALPHAARG);
        case D3DTOP_ADDSIGNED:
        case D3DTOP_ADDSIGNED2X:
        case D3DTOP_SUBTRACT:
            return Require(bHasColor && HasOneTextureArgument(stage.alpha) && !HasFalseAlpha(stage.pTexture),
                           D3DERR_UNSUPPORTEDALPHAARG);
        default: return D3DERR_UNSUPPORTEDALPHAOPERATION;
    }
}

HRESULT CheckFilters(const Stage& stage) {
    const DWORD dwMin = stage.ctx.stages.adwTSS[stage.iStage][D3DTSS_MINFILTER];
    const DWORD dwMag = stage.ctx.stages.adwTSS[stage.iStage][D3DTSS_MAGFILTER];
    return Require(dwMin >= D3DTFN_POINT && dwMin <= D3DTFN_ANISOTROPIC &&
                       (dwMag == D3DTFG_POINT || dwMag == D3DTFG_LINEAR),
                   D3DERR_CONFLICTINGTEXTUREFILTER);
}

HRESULT CheckStages(const D3DContext& ctx, DWORD& cPasses) {
    constexpr HRESULT (*kChecks[])(const Stage&) = {CheckTextureMemory, CheckSecondPass, CheckColorOperation,
                                                    CheckAlphaOperation, CheckFilters};
    cPasses = 1;
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
        const Stage stage{ctx, iStage};
        if (stage.color.IsDisabled()) break;
        if (iStage == kLastStage) ++cPasses;
        for (const auto check : kChecks) {
            if (const HRESULT hr = check(stage); hr != DD_OK) return hr;
        }
    }
    return DD_OK;
}

}  // namespace

DWORD APIENTRY ValidateTextureStageState(D3DHAL_VALIDATETEXTURESTAGESTATEDATA* pData) {
    const D3DContext* const pContext = FindContext(pData->dwhContext);
    pData->ddrval = pContext ? CheckStages(*pContext, pData->dwNumPasses) : D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
}
