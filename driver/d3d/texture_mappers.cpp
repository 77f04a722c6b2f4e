// The register images that render states have a say in and that belong to a texture stage or unit.
#include "chip/setup_engine.h"
#include "chip/texture.h"
#include "d3d/context.h"
#include "directdraw/surface_record.h"

namespace {

enum MipClass : ULONG { kNoMip, kNearestMip, kLinearMip, kMipClasses };

// DirectX 8 numbers the mip filters from 0, its forerunners from 1.
MipClass MipClassOf(const D3DContext& ctx, ULONG iStage) {
    const DWORD dwNone = ctx.IsDirectX8() ? D3DTEXF_NONE : D3DTFP_NONE;
    return MipClass{std::min<ULONG>(ctx.stages.adwTSS[iStage][D3DTSS_MIPFILTER] - dwNone, kLinearMip)};
}

ULONG ShrinkingFilterOf(DWORD dwMinFilter, MipClass mip) {
    using namespace texture_filter;
    constexpr ULONG kPoint[kMipClasses] = {kNearest, kNearestInNearestLevel, kNearestBetweenLevels};
    constexpr ULONG kLinear[kMipClasses] = {kBilinear, kBilinearInNearestLevel, kTrilinear};
    switch (dwMinFilter) {
        case D3DTFN_POINT: return kPoint[mip];
        case D3DTFN_LINEAR: return kLinear[mip];
        case D3DTFN_ANISOTROPIC: return kAnisotropic;
        default: return kNearest;
    }
}

bool LacksAlpha(const D3DSurfaceRecord* pTexture) {
    using enum D3DSurfaceFormat;
    return pTexture &&
           (pTexture->dwFormat == L8 || pTexture->dwFormat == X1R5G5B5 || pTexture->dwFormat == X8R8G8B8);
}

bool SelectsDiffuseAlpha(const TextureStages& stages) {
    const auto selects = [&](ULONG iStage, DWORD dwOperation, DWORD dwArgument) {
        const DWORD* const pdwStates = stages.adwTSS[iStage];
        return pdwStates[D3DTSS_ALPHAOP] == dwOperation && pdwStates[dwArgument] == D3DTA_DIFFUSE;
    };
    return selects(0, D3DTOP_SELECTARG1, D3DTSS_ALPHAARG1) ||
           selects(0, D3DTOP_SELECTARG2, D3DTSS_ALPHAARG2) || selects(1, D3DTOP_SELECTARG2, D3DTSS_ALPHAARG2);
}

bool BlendAdmitsTexelAlpha(const D3DContext& ctx) {
    const RenderStates& rs = ctx.rs;
    if (rs[D3DRENDERSTATE_ALPHABLENDENABLE] != TRUE) return true;

    const DWORD dwSource = rs[D3DRENDERSTATE_SRCBLEND];
    const DWORD dwDestination = rs[D3DRENDERSTATE_DESTBLEND];
    if (dwSource != D3DBLEND_SRCALPHA && dwDestination != D3DBLEND_INVSRCALPHA) return false;

    const bool bKeyed = !ctx.IsDirectX8() && rs[D3DRENDERSTATE_COLORKEYENABLE] == TRUE;
    return !bKeyed || rs[D3DRENDERSTATE_COLORKEYBLENDENABLE] || dwSource == D3DBLEND_ONE ||
           dwDestination == D3DBLEND_ZERO;
}

}  // namespace

void MapTexFilter(D3DContext& ctx, ULONG iStage) {
    RegisterImages& hw = ctx.hw;
    const MipClass mip = MipClassOf(ctx, iStage);
    const ULONG ulFilter = ctx.pPDev->options.ulFiltering == kFullFiltering
                               ? ShrinkingFilterOf(ctx.stages.adwTSS[iStage][D3DTSS_MINFILTER], mip)
                               : texture_filter::kNearest;
    DWORD& dwImage = hw.adwTexFilterImage[iStage];
    ReplaceField(dwImage, texture_filter::kMask, ulFilter);
    dwImage |= texture_filter::kFilterAlpha;
    hw.dwHwDirty |= HWDIRTY_TEXTURE;

    // That filter reads the lower levels even when no mip filter asks for them.
    const bool bAnisotropic = ulFilter == texture_filter::kAnisotropic && mip == kNoMip;
    ctx.stages.abStageAniso[iStage] = bAnisotropic;
    SetFlags(hw.dwPixelFeatureFlags, pixel_feature::kAnisotropicStage0 << iStage, bAnisotropic);
    if (!bAnisotropic) return;
    hw.dwModeWord |= mode_word::kMipMapping;
    if (const D3DSurfaceRecord* pTexture = ctx.stages.apStageTexRecord[iStage]) {
        ReplaceField(dwImage, texture_filter::kLevelsMask, pTexture->dwMipWord);
    }
}

void MapStageAlphaTest(D3DContext& ctx, ULONG iStage) {
    const bool bAlphaMatters =
        ctx.rs[D3DRENDERSTATE_ALPHATESTENABLE] || ctx.rs[D3DRENDERSTATE_ALPHABLENDENABLE];
    SetFlags(ctx.hw.adwTexStageImage[iStage], texture_stage::kTexelAlpha,
             bAlphaMatters && !LacksAlpha(ctx.stages.apStageTexRecord[iStage]) &&
                 !SelectsDiffuseAlpha(ctx.stages) && BlendAdmitsTexelAlpha(ctx));
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

void MapStageColorKey(D3DContext& ctx, ULONG iStage) {
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[iStage];
    const bool bKeyed = pTexture && ctx.rs[D3DRENDERSTATE_COLORKEYENABLE];
    ctx.hw.adwColorKeyLowImage[iStage] = bKeyed ? pTexture->dwKeyLow : kNoTextureKey;
    ctx.hw.adwColorKeyHighImage[iStage] = bKeyed ? pTexture->dwKeyHigh : kNoTextureKey;
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
    if (bKeyed && pTexture->pPaletteCopy) pTexture->pPaletteCopy->bDirty = true;
}

void MapDitherUnits(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        const bool bClamped = hw.adwTexCtlImage[ctx.stages.dwUnitCoordStage[iUnit]] & texture_control::kClamp;
        SetFlags(hw.dwTexCoordCtlImage, coordinate_control::kDither[iUnit],
                 ctx.rs[D3DRENDERSTATE_DITHERENABLE] && !bClamped);
    }
    hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapTexWrap(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        const DWORD flWrap = ctx.rs.WrapOf(ctx.stages.CoordSet(ctx.stages.dwUnitCoordStage[iUnit]));
        SetFlags(hw.dwModeWord, mode_word::kWrapU[iUnit], flWrap & D3DWRAP_U);
        SetFlags(hw.dwModeWord, mode_word::kWrapV[iUnit], flWrap & D3DWRAP_V);
        SetFlags(hw.dwModeWord, mode_word::kWraps[iUnit], flWrap);
        SetFlags(hw.dwTexCoordCtlImage, coordinate_control::kWrapU[iUnit], flWrap & D3DWRAP_U);
        SetFlags(hw.dwTexCoordCtlImage, coordinate_control::kWrapV[iUnit], flWrap & D3DWRAP_V);
    }
    hw.dwHwDirty |= HWDIRTY_MODE | HWDIRTY_PIXEL;
}

void MapTexProjection(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    hw.fTexProjectConst = kSetupWithoutProjection;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        const DWORD* const pdwStates = ctx.stages.adwTSS[ctx.stages.dwUnitCoordStage[iUnit]];
        const bool bProjected = pdwStates[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED;
        SetFlags(hw.dwModeWord, mode_word::kProjected[iUnit], bProjected);
        SetFlags(hw.dwTexCoordCtlImage, coordinate_control::kProjected[iUnit], bProjected);
        if (bProjected) hw.fTexProjectConst = 0;
    }
    hw.dwHwDirty |= HWDIRTY_MODE;
}
