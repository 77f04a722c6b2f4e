// The register images that say what becomes of a pixel: its tests, its blending and its way into the target.
#include "chip/draw_control.h"
#include "chip/pixel_tests.h"
#include "d3d/context.h"

namespace {

constexpr DWORD kAllPlanes = 0xFFFFFFFF;
constexpr DWORD kColorBits555 = 0x7FFF;
constexpr DWORD kColorBits888 = 0xFFFFFF;
constexpr DWORD kLowByteOfEach = 0x01010101;
constexpr ULONG kSourceFactorMask = (1u << blend::kDestinationShift) - 1;
constexpr ULONG kDestinationFactorMask = blend::kFactorsMask & ~kSourceFactorMask;

Comparison ComparisonOf(DWORD dwFunction) {
    switch (dwFunction) {
        case D3DCMP_NEVER: return Comparison::Never;
        case D3DCMP_LESS: return Comparison::Less;
        case D3DCMP_EQUAL: return Comparison::Equal;
        case D3DCMP_LESSEQUAL: return Comparison::LessEqual;
        case D3DCMP_GREATER: return Comparison::Greater;
        case D3DCMP_NOTEQUAL: return Comparison::NotEqual;
        case D3DCMP_GREATEREQUAL: return Comparison::GreaterEqual;
        default: return Comparison::Always;
    }
}

// The chip numbers them in the same order.
StencilAction StencilActionOf(DWORD dwOperation) {
    if (dwOperation < D3DSTENCILOP_KEEP || dwOperation > D3DSTENCILOP_DECR) return StencilAction::Keep;
    return StencilAction{dwOperation - D3DSTENCILOP_KEEP};
}

enum class BlendSide { Source, Destination };

// A target without alpha counts as opaque.
BlendFactor BlendFactorOf(DWORD dwBlend, BlendSide side, bool bTargetAlpha) {
    using enum BlendFactor;
    const bool bSource = side == BlendSide::Source;
    switch (dwBlend) {
        case D3DBLEND_ZERO: return Zero;
        case D3DBLEND_SRCCOLOR: return bSource ? OwnColor : OtherColor;
        case D3DBLEND_INVSRCCOLOR: return bSource ? InverseOwnColor : InverseOtherColor;
        case D3DBLEND_SRCALPHA: return SourceAlpha;
        case D3DBLEND_INVSRCALPHA: return InverseSourceAlpha;
        case D3DBLEND_DESTALPHA: return bTargetAlpha ? DestinationAlpha : One;
        case D3DBLEND_INVDESTALPHA: return bTargetAlpha ? InverseDestinationAlpha : Zero;
        case D3DBLEND_DESTCOLOR: return bSource ? OtherColor : OwnColor;
        case D3DBLEND_INVDESTCOLOR: return bSource ? InverseOtherColor : InverseOwnColor;
        case D3DBLEND_SRCALPHASAT: return bTargetAlpha ? SaturatedSourceAlpha : Zero;
        default: return One;
    }
}

// One state can stand for both factors.
bool NamesBothFactors(DWORD dwBlend) {
    return dwBlend == D3DBLEND_BOTHSRCALPHA || dwBlend == D3DBLEND_BOTHINVSRCALPHA;
}

void SetBlendFactors(D3DContext& ctx, ULONG ulFactors, ULONG ulMask = blend::kFactorsMask) {
    ReplaceField(ctx.hw.dwBlendImage, ulMask, ulFactors & ulMask);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

// The depth test has no "never": the plane mask and the stencil's pass action stand in for it.
bool IsDepthTestNever(const RenderStates& rs) {
    return rs[D3DRENDERSTATE_ZENABLE] && rs[D3DRENDERSTATE_ZFUNC] == D3DCMP_NEVER;
}

ULONG DepthControl(const D3DContext& ctx) {
    const DWORD flMode = ctx.hw.dwModeWord;
    if (!(flMode & mode_word::kZTest) || !ctx.target.pZRecord || IsDepthTestNever(ctx.rs))
        return draw::kInterpolated;
    return (flMode & mode_word::kZWrite ? draw::kWriteDepth : draw::kInterpolated) |
           draw::kDepthTest.Bits(ComparisonOf(ctx.rs[D3DRENDERSTATE_ZFUNC]));
}

ULONG RasterControl(const D3DContext& ctx) {
    const DWORD dwMix = ctx.rs[D3DRENDERSTATE_ROP2];
    const bool bHonored = !ctx.IsDirectX8() && dwMix >= R2_BLACK && dwMix <= R2_WHITE;
    return draw::Rop(bHonored ? dwMix - R2_BLACK : kRopCopy);
}

bool NeedsCombiner(const TextureStages& stages) {
    const DWORD* const pdwStates = stages.adwTSS[0];
    const DWORD dwOperation = pdwStates[D3DTSS_COLOROP];
    return stages.apStageTexRecord[0] ||
           (dwOperation == D3DTOP_SELECTARG1 && pdwStates[D3DTSS_COLORARG1] != D3DTA_TEXTURE) ||
           (dwOperation == D3DTOP_SELECTARG2 && pdwStates[D3DTSS_COLORARG2] != D3DTA_TEXTURE);
}

ULONG DepthFormatOf(const D3DSurfaceRecord* pDepth) {
    switch (pDepth ? pDepth->dwFormat : D3DSurfaceFormat::None) {
        case D3DSurfaceFormat::Z15S1: return pixel_format::kDepth15Stencil1;
        case D3DSurfaceFormat::Z24S8: return pixel_format::kDepth24Stencil8;
        case D3DSurfaceFormat::Z32: return pixel_format::kDepth32;
        default: return pixel_format::kDepth16;
    }
}

// The alpha bits are whatever the colours leave of the pixel.
DWORD WritableChannels(const RenderTarget& target, DWORD flChannels) {
    DWORD dwMask = 0;
    if (flChannels & D3DCOLORWRITEENABLE_RED) dwMask |= target.red.dwMask;
    if (flChannels & D3DCOLORWRITEENABLE_GREEN) dwMask |= target.green.dwMask;
    if (flChannels & D3DCOLORWRITEENABLE_BLUE) dwMask |= target.blue.dwMask;

    const DWORD dwColors = target.red.dwMask | target.green.dwMask | target.blue.dwMask;
    const bool bHasSpareBits = dwColors == kColorBits555 || dwColors == kColorBits888;
    return flChannels & D3DCOLORWRITEENABLE_ALPHA && bHasSpareBits ? dwMask | ~dwColors : dwMask;
}

// The mask covers a dword of the target, however many pixels that is.
DWORD PlaneMask(const D3DContext& ctx) {
    if (IsDepthTestNever(ctx.rs)) return 0;
    const DWORD dwMask = ctx.IsDirectX8() ? WritableChannels(ctx.target, ctx.rs[D3DRS_COLORWRITEENABLE])
                                          : ctx.rs[D3DRENDERSTATE_PLANEMASK];
    switch (ctx.target.dwRTBytesPerPixel) {
        case sizeof(BYTE): return ctx.IsDirectX8() ? kAllPlanes : static_cast<BYTE>(dwMask) * kLowByteOfEach;
        case sizeof(WORD): return PackHalves(dwMask, dwMask);
        case sizeof(DWORD): return dwMask;
        default: return dwMask & kColorBits888;
    }
}

}  // namespace

void MapAlphaFunc(D3DContext& ctx) {
    const DWORD dwFunction =
        ctx.rs[D3DRENDERSTATE_ALPHATESTENABLE] ? ctx.rs[D3DRENDERSTATE_ALPHAFUNC] : D3DCMP_ALWAYS;
    blend::kAlphaTest.Set(ctx.hw.dwBlendImage, ComparisonOf(dwFunction));
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

// Old applications give the reference as a 16.16 fraction.
void MapAlphaRef(D3DContext& ctx) {
    constexpr DWORD kOpaque = 0xFF;
    constexpr ULONG kFractionBits = 16;
    const DWORD dwValue = ctx.rs[D3DRENDERSTATE_ALPHAREF];
    const DWORD dwAlpha = dwValue <= kOpaque ? dwValue : ULONGLONG{dwValue} * kOpaque >> kFractionBits;
    ReplaceField(ctx.hw.dwBlendImage, blend::kAlphaReferenceMask,
                 (dwAlpha & kOpaque) << blend::kAlphaReferenceShift);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

// A destination that names both factors has set them, unless the source names both itself.
void MapSrcBlend(D3DContext& ctx) {
    using enum BlendFactor;
    const DWORD dwSource = ctx.rs[D3DRENDERSTATE_SRCBLEND];
    if (ctx.rs[D3DRENDERSTATE_DESTBLEND] == D3DBLEND_BOTHSRCALPHA && !NamesBothFactors(dwSource)) return;
    if (dwSource == D3DBLEND_BOTHSRCALPHA)
        return SetBlendFactors(ctx, blend::Factors(SourceAlpha, InverseSourceAlpha));
    if (dwSource == D3DBLEND_BOTHINVSRCALPHA) {
        return SetBlendFactors(ctx, blend::Factors(InverseSourceAlpha, SourceAlpha));
    }
    const bool bTargetAlpha = ctx.target.alpha.dwMask != 0;
    SetBlendFactors(ctx, blend::Factors(BlendFactorOf(dwSource, BlendSide::Source, bTargetAlpha), Zero),
                    kSourceFactorMask);
}

void MapDestBlend(D3DContext& ctx) {
    using enum BlendFactor;
    if (NamesBothFactors(ctx.rs[D3DRENDERSTATE_SRCBLEND])) return;
    const DWORD dwDestination = ctx.rs[D3DRENDERSTATE_DESTBLEND];
    if (dwDestination == D3DBLEND_BOTHSRCALPHA) {
        return SetBlendFactors(ctx, blend::Factors(SourceAlpha, InverseSourceAlpha));
    }
    const bool bTargetAlpha = ctx.target.alpha.dwMask != 0;
    SetBlendFactors(ctx,
                    blend::Factors(Zero, BlendFactorOf(dwDestination, BlendSide::Destination, bTargetAlpha)),
                    kDestinationFactorMask);
}

// Each factor state maps both, so that neither outlives a state that named both.
void MapBlendFactors(D3DContext& ctx) {
    if (!ctx.rs[D3DRENDERSTATE_ALPHABLENDENABLE]) return SetBlendFactors(ctx, blend::kReplace);
    MapSrcBlend(ctx);
    MapDestBlend(ctx);
}

// Switched off, the stencil always passes and has no writable bit.
void MapStencilFunc(D3DContext& ctx) {
    stencil::kTest.Set(ctx.hw.dwStencilOpImage, ComparisonOf(ctx.rs[D3DRENDERSTATE_STENCILFUNC]));
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapStencilFail(D3DContext& ctx) {
    stencil::kOnFail.Set(ctx.hw.dwStencilOpImage, StencilActionOf(ctx.rs[D3DRENDERSTATE_STENCILFAIL]));
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapStencilZFail(D3DContext& ctx) {
    stencil::kOnDepthFail.Set(ctx.hw.dwStencilOpImage, StencilActionOf(ctx.rs[D3DRENDERSTATE_STENCILZFAIL]));
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

// A depth test that never passes makes every pixel that passes the stencil fail the depth test.
void MapStencilPass(D3DContext& ctx) {
    const RenderStates& rs = ctx.rs;
    const DWORD dwOnPass =
        rs[IsDepthTestNever(rs) ? D3DRENDERSTATE_STENCILZFAIL : D3DRENDERSTATE_STENCILPASS];
    stencil::kOnPass.Set(ctx.hw.dwStencilOpImage, StencilActionOf(dwOnPass));
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapStencilRef(D3DContext& ctx) {
    const RenderStates& rs = ctx.rs;
    ctx.hw.dwStencilRefImage = stencil::ReferenceWord(
        rs[D3DRENDERSTATE_STENCILREF], rs[D3DRENDERSTATE_STENCILMASK], rs[D3DRENDERSTATE_STENCILWRITEMASK]);
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapFog(D3DContext& ctx) {
    const DWORD dwEnable = ctx.rs[D3DRENDERSTATE_FOGENABLE];
    const bool bTable = dwEnable && ctx.rs[D3DRENDERSTATE_FOGTABLEMODE] != D3DFOG_NONE;
    RegisterImages& hw = ctx.hw;
    SetFlags(hw.dwModeWord, mode_word::kFog, dwEnable);
    SetFlags(hw.dwModeWord, mode_word::kTableFog, bTable);
    SetFlags(hw.dwPixelFeatureFlags, pixel_feature::kTableFog, bTable);
    SetFlags(hw.dwAccessImage, pixel_format::kFog, dwEnable && !(bTable && dwEnable == TRUE));
    hw.dwHwDirty |= HWDIRTY_MODE | HWDIRTY_PIXEL;
}

void MapDrawControl(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    const ULONG ulCommon = DepthControl(ctx) | RasterControl(ctx);
    hw.dwTriDrawCtl = ulCommon | draw::kIgnorePatternOffset |
                      (NeedsCombiner(ctx.stages) ? draw::kTexturedFill : draw::kFill);
    hw.dwPointDrawCtl = hw.dwTriDrawCtl | draw::kForward | draw::kUprightEdges;
    hw.dwLineDrawCtl = ulCommon | draw::kSetupLine;
    SetFlags(hw.dwLineDrawCtl, draw::kLineWithLastPixel, hw.dwModeWord & mode_word::kLastPixel);
    hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapZBufferFormat(D3DContext& ctx) {
    ReplaceField(ctx.hw.dwAccessImage, pixel_format::kDepthMask, DepthFormatOf(ctx.target.pZRecord));
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

void MapPlaneMask(D3DContext& ctx) {
    ctx.hw.dwPlaneMaskImage = PlaneMask(ctx);
    ctx.hw.dwHwDirty |= HWDIRTY_TARGET;
}

void MapSpecularMode(D3DContext& ctx) {
    DWORD& flMode = ctx.hw.dwModeWord;
    SetFlags(flMode, mode_word::kSpecular,
             ctx.rs[D3DRENDERSTATE_SPECULARENABLE] || flMode & mode_word::kCombinerUsesSpecular);
    ctx.hw.dwHwDirty |= HWDIRTY_MODE;
}
