#include "d3d/texture_stages.h"

#include <algorithm>
#include <array>

#include "chip/texture.h"
#include "d3d/bump_mapping.h"
#include "d3d/combiner.h"
#include "d3d/context.h"

namespace {

// What a list of states leaves to be worked out once, after its last record.
namespace rebuild {
constexpr ULONG kNothing = 0x0;
constexpr ULONG kCombiners = 0x1;
constexpr ULONG kBumpMatrix = 0x2;
}  // namespace rebuild

// A stage's other states start as 0, which is what a new context's mirror holds.
constexpr D3DHAL_DP2TEXTURESTAGESTATE kDefaultStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_DISABLE},          {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_CURRENT},         {0, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},         {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {0, D3DTSS_BUMPENVMAT00, FloatBitsOf(1.0f)},  {0, D3DTSS_BUMPENVMAT11, FloatBitsOf(1.0f)},
    {0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP},        {0, D3DTSS_MAGFILTER, D3DTFG_POINT},
    {0, D3DTSS_MINFILTER, D3DTFN_POINT},          {0, D3DTSS_MIPFILTER, D3DTFP_NONE},
    {0, D3DTSS_BUMPENVLSCALE, FloatBitsOf(1.0f)}, {0, D3DTSS_ADDRESSW, D3DTADDRESS_WRAP},
};

// D3DTSS_ADDRESS stands for the U and the V state as well. False when the mirror held all that already.
bool StoreState(std::span<DWORD, kStageStates> mirror, DWORD dwState, DWORD dwValue) {
    const DWORD dwLast = dwState == D3DTSS_ADDRESS ? D3DTSS_ADDRESSV : dwState;
    const std::span entries = mirror.subspan(dwState, dwLast - dwState + 1);
    if (std::ranges::all_of(entries, [=](DWORD dwEntry) { return dwEntry == dwValue; })) return false;
    std::ranges::fill(entries, dwValue);
    return true;
}

void MapAddressing(D3DContext& ctx, ULONG iStage) {
    const DWORD* const adwState = ctx.stages.adwTSS[iStage];
    DWORD& dwControl = ctx.hw.adwTexCtlImage[iStage];
    SetFlags(dwControl, texture_control::kClampU, adwState[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP);
    SetFlags(dwControl, texture_control::kClampV, adwState[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP);
    MapDitherUnits(ctx);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

// Going from bilinear enlarging to unfiltered mip levels too early would make the texture look sharper
// as it recedes.
void MapFilterThreshold(D3DContext& ctx, ULONG iStage) {
    using namespace texture_filter;
    DWORD& dwFilter = ctx.hw.adwTexFilterImage[iStage];
    const DWORD dwShrinking = dwFilter & kMask;
    const bool bLate = (dwFilter & kEnlargingMask) == kBilinear << kEnlargingShift &&
                       (dwShrinking == kNearestInNearestLevel || dwShrinking == kNearestBetweenLevels);
    ReplaceField(dwFilter, kThresholdMask, bLate ? kLateThreshold : kUsualThreshold);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

void MapMagFilter(D3DContext& ctx, ULONG iStage, DWORD dwMagFilter) {
    using namespace texture_filter;
    const ULONG ulFiltering = ctx.pPDev->options.ulFiltering;
    DWORD& dwFilter = ctx.hw.adwTexFilterImage[iStage];
    dwFilter &= ~kEnlargingMask;
    if (ctx.IsDirectX8() ? ulFiltering != 0 : ulFiltering == kFullFiltering) {
        dwFilter |= kFilterAlpha;
        if (dwMagFilter >= D3DTFG_LINEAR && dwMagFilter <= D3DTFG_ANISOTROPIC)
            dwFilter |= kBilinear << kEnlargingShift;
    }
    MapFilterThreshold(ctx, iStage);
}

void MapMipMapping(D3DContext& ctx, DWORD dwMipFilter) {
    if (ctx.IsDirectX8()) {
        SetFlags(ctx.hw.dwModeWord, mode_word::kMipMapping, dwMipFilter != D3DTEXF_NONE);
    } else if (dwMipFilter >= D3DTFP_NONE && dwMipFilter <= D3DTFP_LINEAR) {
        SetFlags(ctx.hw.dwModeWord, mode_word::kMipMapping, dwMipFilter != D3DTFP_NONE);
    }
}

void RerouteCoordinates(D3DContext& ctx, DWORD flSoftwareDirty) {
    MapTexProjection(ctx);
    ctx.sw.state.dwDirty |= flSoftwareDirty;
    ctx.ve.dwDeriveDirty |= derive::kTextures;
}

// Returns rebuild:: flags.
ULONG ApplyState(D3DContext& ctx, const D3DHAL_DP2TEXTURESTAGESTATE& state) {
    const ULONG iStage = state.wStage;
    switch (state.TSState) {
        case D3DTSS_TEXTUREMAP:
            return BindStageTexture(ctx, iStage, state.dwValue) ? rebuild::kCombiners : rebuild::kNothing;
        case D3DTSS_COLOROP:
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
            if (iStage == 0) MapDrawControl(ctx);
            return rebuild::kCombiners;
        case D3DTSS_ALPHAOP:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
            // Whether texels bring their alpha depends on the alpha of the first two stages.
            for (ULONG iMapped = 0; iMapped < kTextureStages; ++iMapped) MapStageAlphaTest(ctx, iMapped);
            return rebuild::kCombiners;
        case D3DTSS_BUMPENVMAT00:
        case D3DTSS_BUMPENVMAT01:
        case D3DTSS_BUMPENVMAT10:
        case D3DTSS_BUMPENVMAT11: return rebuild::kBumpMatrix;
        case D3DTSS_BUMPENVLSCALE:
        case D3DTSS_BUMPENVLOFFSET: return rebuild::kBumpMatrix | rebuild::kCombiners;
        case D3DTSS_MINFILTER:
            MapTexFilter(ctx, iStage);
            MapFilterThreshold(ctx, iStage);
            return rebuild::kCombiners;
        case D3DTSS_MIPFILTER:
            MapMipMapping(ctx, state.dwValue);
            MapTexFilter(ctx, iStage);
            return rebuild::kCombiners;
        case D3DTSS_MAGFILTER: MapMagFilter(ctx, iStage, state.dwValue); break;
        case D3DTSS_ADDRESS: ctx.ve.dwDeriveDirty |= derive::kTextures; [[fallthrough]];
        case D3DTSS_ADDRESSU:
        case D3DTSS_ADDRESSV: MapAddressing(ctx, iStage); break;
        case D3DTSS_TEXCOORDINDEX:
            MapTexWrap(ctx);
            RerouteCoordinates(ctx, sw_dirty::kTexCoordIndex);
            break;
        case D3DTSS_TEXTURETRANSFORMFLAGS: RerouteCoordinates(ctx, sw_dirty::kTextureTransform); break;
    }
    return rebuild::kNothing;
}

}  // namespace

void SetTextureStageStates(D3DContext& ctx, std::span<const D3DHAL_DP2TEXTURESTAGESTATE> states) {
    ULONG flRebuild = rebuild::kNothing;
    // A copy, since the application can still write to its buffer after the check.
    for (const D3DHAL_DP2TEXTURESTAGESTATE state : states) {
        if (state.wStage >= kTextureStages || state.TSState >= kStageStates) continue;
        if (ctx.stateBlocks.IsRecording()) {
            RecordTextureStageState(ctx.stateBlocks, state);
        } else if (StoreState(ctx.stages.adwTSS[state.wStage], state.TSState, state.dwValue)) {
            flRebuild |= ApplyState(ctx, state);
        }
    }
    if (flRebuild & rebuild::kBumpMatrix) SetBumpEnvMatrix(ctx);
    if (flRebuild & rebuild::kCombiners) BuildTextureCombiners(ctx);
}

void LoadDefaultTextureStageStates(D3DContext& ctx) {
    auto states = std::to_array(kDefaultStates);
    for (WORD iStage = 0; iStage < kTextureStages; ++iStage) {
        for (D3DHAL_DP2TEXTURESTAGESTATE& state : states) state.wStage = iStage;
        SetTextureStageStates(ctx, states);
    }
}
