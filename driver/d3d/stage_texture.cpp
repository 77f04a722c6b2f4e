// Binds textures to the stages, and unbinds them.
#include "chip/texture.h"
#include "d3d/bindings.h"
#include "d3d/context.h"
#include "d3d/stamps.h"
#include "d3d/texture_stages.h"
#include "directdraw/surface_record.h"

namespace {

// The part of Reg::TextureControl that a texture decides; the rest is the stage's.
constexpr DWORD kTextureFields = texture_control::kFormatMask | texture_control::kLinearPitch |
                                 texture_control::kPitchMask << texture_control::kPitchShift |
                                 texture_control::kEveryStage;

bool IsTooNarrowToSample(const D3DSurfaceRecord& level) {
    return IsYuv(level) && level.dwPitchTexels < texture_control::kSmallestPitch;
}

D3DSurfaceRecord& LargestLevelInUse(D3DSurfaceRecord& texture, DWORD cSkipped) {
    D3DSurfaceRecord* pLevel = &texture;
    for (; cSkipped != 0; --cSkipped) {
        D3DSurfaceRecord* const pBelow = LevelBelow(*pLevel);
        if (!pBelow || IsTooNarrowToSample(*pBelow)) break;
        pLevel = pBelow;
    }
    return *pLevel;
}

void LoadTextureImages(D3DContext& ctx, ULONG iStage, const D3DSurfaceRecord& texture) {
    RegisterImages& hw = ctx.hw;
    SetTextureOrigins(hw, iStage, texture.adwLevelAddr);
    hw.adwTexImage8A[iStage] = texture.dwTexWidthWord;
    hw.adwTexImage8B[iStage] = texture.dwTexHeightWord;
    ReplaceField(hw.adwTexCtlImage[iStage], kTextureFields, texture.dwTexCtl);
    ReplaceField(hw.adwTexFilterImage[iStage], texture_filter::kLevelsMask,
                 ctx.pPDev->options.ulFiltering == kFullFiltering ? texture.dwMipWord : 0);
    hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

void ClearColorKey(RegisterImages& hw, ULONG iStage) {
    hw.adwColorKeyLowImage[iStage] = hw.adwColorKeyHighImage[iStage] = kNoTextureKey;
}

// DirectX 8 has no colour keys.
void LoadColorKey(D3DContext& ctx, ULONG iStage, const D3DSurfaceRecord& texture) {
    if (ctx.IsDirectX8()) {
        ClearColorKey(ctx.hw, iStage);
    } else if (ctx.rs[D3DRENDERSTATE_COLORKEYENABLE]) {
        ctx.hw.adwColorKeyLowImage[iStage] = texture.dwKeyLow;
        ctx.hw.adwColorKeyHighImage[iStage] = texture.dwKeyHigh;
        if (ctx.hw.dwPixelFeatureFlags) MapStageAlphaTest(ctx, iStage);
    }
}

}  // namespace

bool BindStageTexture(D3DContext& ctx, ULONG iStage, DWORD dwHandle) {
    TextureStages& stages = ctx.stages;
    ctx.ve.dwDeriveDirty |= derive::kTextures;
    D3DSurfaceRecord* const pNamed = ctx.FindSurface(dwHandle);
    if (!pNamed) {
        ResetStageTexture(ctx, iStage);
        return true;
    }

    const D3DSurfaceRecord* const pPrevious = stages.apStageTexRecord[iStage];
    D3DSurfaceRecord& texture = LargestLevelInUse(*pNamed, stages.adwTSS[iStage][D3DTSS_MAXMIPLEVEL]);
    stages.apStageTexRecord[iStage] = &texture;
    stages.adwStageTexHandle[iStage] = texture.dwHandle;
    LoadTextureImages(ctx, iStage, texture);
    SetFlags(ctx.hw.dwPixelFeatureFlags, pixel_feature::kPalettizedStage0 << iStage,
             texture.dwPaletteBits != 0);
    LoadColorKey(ctx, iStage, texture);
    if (!IsReachableByChip(texture)) {
        ResetStageTexture(ctx, iStage);
        return true;
    }

    if (!pPrevious) {
        MapDrawControl(ctx);
        ctx.hw.dwHwDirty |= HWDIRTY_MODE;
    }
    StampStageTexture(ctx, iStage);
    return !pPrevious || pPrevious->dwFormat != texture.dwFormat;
}

void ResetStageTexture(D3DContext& ctx, ULONG iStage) {
    TextureStages& stages = ctx.stages;
    RegisterImages& hw = ctx.hw;
    stages.adwStageTexHandle[iStage] = 0;
    stages.apStageTexRecord[iStage] = nullptr;
    hw.adwTexImage8A[iStage] = hw.adwTexImage8B[iStage] = 0;
    ReplaceField(hw.adwTexCtlImage[iStage], kTextureFields, texture_control::kEveryStage);
    ClearColorKey(hw, iStage);
    MapStageAlphaTest(ctx, iStage);
    if (!stages.adwStageTexHandle[0] && !stages.adwStageTexHandle[1])
        ReplaceField(hw.dwBlendImage, blend::kAlphaSourceMask, blend::kInterpolatedAlpha);
    MapDrawControl(ctx);
    CheckContextSurfaces(ctx);
    hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_MODE;
}

void StampStageTexture(D3DContext& ctx, ULONG iStage) {
    const bool bMipMapping = ctx.hw.dwModeWord & mode_word::kMipMapping;
    for (const D3DSurfaceRecord* pLevel = ctx.stages.apStageTexRecord[iStage]; pLevel && pLevel->pDdSurface;
         pLevel = bMipMapping ? LevelBelow(*pLevel) : nullptr) {
        StampSurface(*pLevel->pDdSurface, ComingFence(ctx));
    }
}
