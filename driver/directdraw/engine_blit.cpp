#include "directdraw/engine_blit.h"

#include "core/rect.h"
#include "directdraw/engine_access.h"
#include "directdraw/lookup_table.h"
#include "directdraw/texture_axis.h"

namespace {

constexpr ULONG kSetUpRoom = 640;
constexpr ULONG kStartRoom = 80;

struct KeyWords {
    ULONG ulLow = kNoTextureKey;
    ULONG ulHigh = kNoTextureKey;
};

// Each word is a mask over one half of the key.
KeyWords KeyWordsFor(std::optional<ULONG> key, ULONG cBitsPerPixel) {
    constexpr ULONG kOneByte = 0xFF;
    constexpr ULONG kTwoBytes = 0xFFFF;
    if (!key) return {};
    if (cBitsPerPixel <= 8) return {PackHalves(kOneByte, *key), 0};
    if (cBitsPerPixel <= 16) return {PackHalves(kTwoBytes, *key), 0};
    return {PackHalves(kTwoBytes, *key), PackHalves(kOneByte, *key >> 16 & kOneByte)};
}

ULONG ChooseFilter(const BlitParams& params, SIZEL sizlSrc, SIZEL sizlDst) {
    using namespace texture_filter;
    if (params.fl & blit::kHalfStepRight) return kAveraging;
    switch (params.filter) {
        case BlitFilter::Nearest: return kNearest;
        case BlitFilter::Bilinear: return kBilinear;
        case BlitFilter::Averaging: return kAveraging;
        case BlitFilter::Automatic: break;
    }
    if (sizlSrc.cx == sizlDst.cx && sizlSrc.cy == sizlDst.cy) return kNearest;
    return sizlDst.cx < sizlSrc.cx && sizlDst.cy < sizlSrc.cy ? kAveraging : kBilinear;
}

ULONG OffsetAlong(const TextureAxis& axis, LONG lOffset) {
    return lOffset >> (kBlitOffsetFractionBits - LogTextureSize(TexelStep(axis.ulSizeClass)));
}

TextureAxis HorizontalAxis(const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    TextureAxis u(src.lPitchPixels, src.rcl.left, src.rcl.right, Width(dst.rcl), params.fl & blit::kMirrorX);
    if (params.fl & blit::kHalfStepRight) u.ulStart += u.ulStep / 2;
    u.ulStart += OffsetAlong(u, params.ptlOffset.x);
    return u;
}

TextureAxis VerticalAxis(const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    TextureAxis v(src.rcl.bottom, src.rcl.top, src.rcl.bottom, Height(dst.rcl), params.fl & blit::kMirrorY);
    if (params.fl & blit::kHalfTexelUp) v.ulStart -= TexelStep(v.ulSizeClass) / 2;
    v.ulStart += OffsetAlong(v, params.ptlOffset.y);
    return v;
}

bool WantsPalette(const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    return params.fl & blit::kLoadPalette && src.cBitsPerPixel == 8 && dst.ulDepth == 16 &&
           src.format == TextureFormat::TableIndex;
}

void WriteSurfaces(StreamBatch& out, const BlitSource& src, const BlitTarget& dst, ULONG ulPixelFormat,
                   ULONG ulForeground) {
    const RECTL& rclClip = dst.rclClip;
    out.Packet<Reg::TargetOrigin, Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(
        dst.ulAddress, InclusiveXWord(rclClip), rclClip.top * dst.lPitchPixels,
        (rclClip.bottom - 1) * dst.lPitchPixels);
    out.Packet<Reg::Foreground, Reg::PixelFormat, Reg::TextureOrigin, Reg::TextureControl>(
        ulForeground, ulPixelFormat | (src.format == TextureFormat::Byte ? kFromByteTexels : 0),
        src.ulAddress, BlitTextureControl(src.format, src.lPitchPixels));
}

void WriteMapping(StreamBatch& out, const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    const RECTL& rclClip = dst.rclClip;
    WriteTextureAxes(out, HorizontalAxis(src, dst, params), rclClip.left - dst.rcl.left,
                     VerticalAxis(src, dst, params), rclClip.top - dst.rcl.top);
    out.Packet<Reg::TextureDivisorPerPixel, Reg::TextureDivisorPerLine, Reg::TextureDivisorStart,
               Reg::TargetPitch>(0, 0, kFlatTextureDivisor, dst.lPitchPixels);
    out.Packet<Reg::XBounds, Reg::Length, Reg::Y, Reg::TextureFilter>(
        XWord(rclClip), Height(rclClip), rclClip.top,
        FilterWord(ChooseFilter(params, SizeOf(src.rcl), SizeOf(dst.rcl))));
}

void StartDrawing(StreamBatch& out, const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    // The key is compared with texels, so it must cover a source that is deeper than the destination.
    const KeyWords key = KeyWordsFor(params.key, std::max(src.cBitsPerPixel, dst.ulDepth));
    const bool bWithAlpha = src.format == TextureFormat::Argb8888 || src.format == TextureFormat::Byte;

    out.EnsureRoom(kStartRoom);
    out.Packet<Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::Blend, Start(Reg::DrawControl)>(
        key.ulLow, key.ulHigh, blend::kReplace | (bWithAlpha ? blend::kAlphaChannel : 0), kTexturedControl);
    if (params.fl & blit::kFence) {
        out.Packet<Reg::Blend, Reg::Fence>(blend::kReplace, out.NextFence());
    } else {
        out.Packet<Reg::Blend>(blend::kReplace);
    }
}

}  // namespace

std::optional<ULONG> TargetPixelFormat(ULONG ulDepth) {
    const TargetFormat* const pFormat = FindTargetFormat(ulDepth);
    if (!pFormat) return {};
    return pFormat->ulPixelFormat;
}

bool CanBeTexture(const BlitSource& src) {
    constexpr LONG kLimit = kMaxTextureSize;
    return src.format != kNoSurfaceFormat && src.cBitsPerPixel != 24 && !IsRectEmpty(src.rcl) &&
           src.rcl.bottom <= kLimit && src.lPitchPixels <= kLimit;
}

bool DdEngineBlit(PDEV& pdev, const BlitSource& src, const BlitTarget& dst, const BlitParams& params) {
    const TargetFormat* const pFormat = FindTargetFormat(dst.ulDepth);
    if (!pFormat || !CanBeTexture(src) || IsRectEmpty(dst.rcl) || !DdAcquireStream(pdev)) return false;

    StreamBatch out{pdev, kSetUpRoom};
    if (WantsPalette(src, dst, params)) {
        LoadPaletteLut(out, pdev.palette.aColors, pixel_format::kNoDither);
        pdev.pAdapterShared->ulLookupTableOwner = lookup_table::kHeadPalette;
        out.EnsureRoom(kSetUpRoom);
    }
    WriteSurfaces(out, src, dst, pFormat->ulPixelFormat, params.ulForeground);
    WriteMapping(out, src, dst, params);
    StartDrawing(out, src, dst, params);
    return true;
}
