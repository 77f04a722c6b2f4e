// The render states from before there were texture stages, as states of stage 0.
#include "d3d/context.h"

namespace {

// No argument has this value; it leaves the stage's as it is.
constexpr DWORD kKept = 0xFFFFFFFF;

// Of D3DTSS_COLOROP and the five states after it.
using StageBlend = std::array<DWORD, D3DTSS_ALPHAARG2 - D3DTSS_COLOROP + 1>;

// The entries are the colour operation and its two arguments, then the same for alpha. An argument
// that the operation does not read is kept.
StageBlend StageBlendOf(DWORD dwBlend) {
    const auto withDiffuseAlpha = [](DWORD dwOperation, DWORD dwSecond) {
        // Alpha selects its second argument, the diffuse alpha, so the first one does not matter.
        return StageBlend{dwOperation, D3DTA_TEXTURE, dwSecond, D3DTOP_SELECTARG2, kKept, D3DTA_DIFFUSE};
    };
    const auto modulated = [](DWORD dwAlphaOp) {
        return StageBlend{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                          dwAlphaOp,       D3DTA_TEXTURE, D3DTA_DIFFUSE};
    };
    switch (dwBlend) {
        case D3DTBLEND_DECAL:
        case D3DTBLEND_COPY:
            return {D3DTOP_SELECTARG1, D3DTA_TEXTURE, kKept, D3DTOP_SELECTARG1, D3DTA_TEXTURE, kKept};
        case D3DTBLEND_DECALALPHA: return withDiffuseAlpha(D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE);
        case D3DTBLEND_DECALMASK: return withDiffuseAlpha(D3DTOP_SELECTARG1, kKept);
        case D3DTBLEND_MODULATEMASK: return withDiffuseAlpha(D3DTOP_MODULATE, D3DTA_DIFFUSE);
        case D3DTBLEND_ADD: return withDiffuseAlpha(D3DTOP_ADD, D3DTA_DIFFUSE);
        case D3DTBLEND_MODULATEALPHA: return modulated(D3DTOP_MODULATE);
        // D3DTBLEND_MODULATE has no case of its own and comes here, as does a value that is not
        // known.
        default: return modulated(D3DTOP_LEGACY_ALPHAOVR);
    }
}

// All at once, so that the combiner is built only from the finished set.
void SetMapBlend(D3DContext& ctx, DWORD dwBlend) {
    D3DHAL_DP2TEXTURESTAGESTATE aStates[std::tuple_size_v<StageBlend>];
    ULONG cStates = 0;
    WORD wState = D3DTSS_COLOROP;
    for (const DWORD dwValue : StageBlendOf(dwBlend)) {
        if (dwValue != kKept) aStates[cStates++] = {0, wState, dwValue};
        // Counts kept entries too, or the later values would land on the wrong states.
        // D3DTBLEND_DECAL sends four: the colour operation and first argument, then the same two
        // for alpha.
        ++wState;
    }
    SetTextureStageStates(ctx, {aStates, cStates});
}

bool IsLinearFilter(DWORD dwFilter) {
    return dwFilter == D3DFILTER_LINEAR || dwFilter == D3DFILTER_MIPLINEAR ||
           dwFilter == D3DFILTER_LINEARMIPLINEAR;
}

// The old filters name the choice between mip levels first and the one within a level last.
// D3DFILTER_MIPLINEAR is therefore linear within a level and D3DTFP_POINT between levels, and
// D3DFILTER_LINEARMIPNEAREST is the reverse.
DWORD MipFilterOf(DWORD dwFilter) {
    if (dwFilter == D3DFILTER_MIPNEAREST || dwFilter == D3DFILTER_MIPLINEAR) return D3DTFP_POINT;
    if (dwFilter == D3DFILTER_LINEARMIPNEAREST || dwFilter == D3DFILTER_LINEARMIPLINEAR) return D3DTFP_LINEAR;
    return D3DTFP_NONE;
}

void SetShrinkingFilters(D3DContext& ctx, DWORD dwMinFilter, DWORD dwMipFilter) {
    const D3DHAL_DP2TEXTURESTAGESTATE aStates[] = {{0, D3DTSS_MINFILTER, dwMinFilter},
                                                   {0, D3DTSS_MIPFILTER, dwMipFilter}};
    SetTextureStageStates(ctx, aStates);
}

// Anisotropy and the old minifying filter write the same two stage states, so the later of them
// wins. A degree of 1 or less sets the stored filter once more, to replace the anisotropic one.
// The degree itself is not passed on here.
void SetAnisotropy(D3DContext& ctx, DWORD dwDegree) {
    if (dwDegree > 1) {
        SetShrinkingFilters(ctx, D3DTFN_ANISOTROPIC, D3DTFP_NONE);
    } else {
        SetRenderState(ctx, D3DRENDERSTATE_TEXTUREMIN, ctx.rs[D3DRENDERSTATE_TEXTUREMIN]);
    }
}

}  // namespace

// States with a direct counterpart keep their value and change only their number. The filters and
// the blend need translating, and a state that is not listed is ignored.
void SetLegacyTextureState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    const auto handOn = [&](WORD wState) { SetTextureStageState(ctx, 0, wState, dwValue); };
    switch (dwState) {
        case D3DRENDERSTATE_TEXTUREHANDLE: return handOn(D3DTSS_TEXTUREMAP);
        case D3DRENDERSTATE_TEXTUREADDRESS: return handOn(D3DTSS_ADDRESS);
        case D3DRENDERSTATE_TEXTUREADDRESSU: return handOn(D3DTSS_ADDRESSU);
        case D3DRENDERSTATE_TEXTUREADDRESSV: return handOn(D3DTSS_ADDRESSV);
        case D3DRENDERSTATE_MIPMAPLODBIAS: return handOn(D3DTSS_MIPMAPLODBIAS);
        case D3DRENDERSTATE_TEXTUREMAPBLEND: return SetMapBlend(ctx, dwValue);
        case D3DRENDERSTATE_ANISOTROPY: return SetAnisotropy(ctx, dwValue);
        case D3DRENDERSTATE_TEXTUREMAG:
            return SetTextureStageState(ctx, 0, D3DTSS_MAGFILTER,
                                        IsLinearFilter(dwValue) ? D3DTFG_LINEAR : D3DTFG_POINT);
        // One old value carries both filters, so both are set from it, even when the mip filter
        // comes out as D3DTFP_NONE.
        case D3DRENDERSTATE_TEXTUREMIN:
            return SetShrinkingFilters(ctx, IsLinearFilter(dwValue) ? D3DTFN_LINEAR : D3DTFN_POINT,
                                       MipFilterOf(dwValue));
    }
}
