/*
 * Classifies a surface's DDPIXELFORMAT as one of the driver's formats and fills its record with
 * what follows from that: depth in bits, texture control, key masks, target format and channel
 * masks. DecodePixelFormat picks the format from flags and masks, then finds its row in the colour
 * or the depth table and lets the matching Describe copy it. EnginePixelFormat works from the byte
 * count and masks left in the record, so decoding has to come first.
 */
#include "d3d/surface_format.h"

#include <algorithm>

#include "chip/draw_control.h"
#include "directdraw/four_cc.h"

namespace {

using enum D3DSurfaceFormat;

constexpr DWORD kRed555 = 0x7C00;
constexpr DWORD kGreen555 = 0x03E0;
constexpr DWORD kRed565 = 0xF800;
constexpr DWORD kAlpha4444 = 0xF000;

// No real format has 0 bits, so 0 can mark the rows whose depth is taken from the surface's own
// dwRGBBitCount.
constexpr DWORD kAsStated = 0;
constexpr DWORD kTarget555 = pixel_format::kTwoBytes | pixel_format::kFiveBitGreen;

struct ColorLayout {
    D3DSurfaceFormat format;
    DWORD cBits;
    TextureFormat sampledAs;
    DWORD dwKeyMask;  // the bits of a texel that a colour key is compared with
    DWORD dwTargetFormat = kNoTargetFormat;
    // For formats whose channel masks are not read from the surface: the row itself says where
    // alpha lies, as 0xFF00 does for A8L8.
    DWORD dwFixedAlphaMask = 0;
};

// A palettized texture is sampled from its 16-bit copy, in which the top bit tells the keyed texels.
constexpr ColorLayout kColorLayouts[] = {
    {Palette4, 4, TextureFormat::Rgb555, 0x8000},
    {Palette8, 8, TextureFormat::Rgb555, 0x8000},
    {A1R5G5B5, 16, TextureFormat::Rgb555, 0x7FFF, kTarget555},
    {X1R5G5B5, 16, TextureFormat::Rgb555, 0x7FFF, kTarget555},
    {R5G6B5, 16, TextureFormat::Rgb565, 0xFFFF, pixel_format::kTwoBytes},
    {A4R4G4B4, 16, TextureFormat::Argb4444, 0x0FFF},
    {R8G8B8, 24, TextureFormat::Argb8888, 0xFFFFFF},
    {A8R8G8B8, 32, TextureFormat::Argb8888, 0xFFFFFF, pixel_format::kFourBytes},
    {X8R8G8B8, 32, TextureFormat::Argb8888, 0xFFFFFF, pixel_format::kFourBytes},
    {BumpDuDvLuminance, kAsStated, TextureFormat::BumpLuminance, 0xFFFF},
    {BumpDuDv, kAsStated, TextureFormat::Bump, 0xFFFF},
    {A8L8, 16, TextureFormat::AlphaLuminance, 0xFFFF, kNoTargetFormat, 0xFF00},
    {L8, 8, TextureFormat::Byte, 0xFF},
    {A8, 8, TextureFormat::Byte, 0xFF, kNoTargetFormat, 0xFF},
    {Yuy2, 16, TextureFormat::Yuy2, 0xFFFFFF},
    {Uyvy, 16, TextureFormat::Uyvy, 0xFFFFFF},
};

struct DepthLayout {
    D3DSurfaceFormat format;
    DWORD cBits;
    DWORD dwZMask;
    DWORD dwStencilMask;
};

// Searched from the top, and the first row that fits wins.
constexpr DepthLayout kDepthLayouts[] = {
    {Z15S1, 16, 0xFFFE, 0x1},
    {Z24S8, 32, 0xFFFFFF00, 0xFF},
    {Z16, 16, 0xFFFF, 0},
    {Z32, 32, 0xFFFFFFFF, 0},
};

DWORD AlphaMaskOf(const DDPIXELFORMAT& ddpf) {
    // The mask counts only when the flag vouches for it; without the flag, whatever the field
    // holds is ignored.
    return ddpf.dwFlags & DDPF_ALPHAPIXELS ? ddpf.dwRGBAlphaBitMask : 0;
}

D3DSurfaceFormat RgbFormatOf(const DDPIXELFORMAT& ddpf) {
    const DWORD dwAlphaMask = AlphaMaskOf(ddpf);
    switch (ddpf.dwRGBBitCount) {
        case 4: return ddpf.dwFlags & DDPF_PALETTEINDEXED4 ? Palette4 : None;
        case 8: return ddpf.dwFlags & DDPF_PALETTEINDEXED8 ? Palette8 : None;
        case 16:
            if (ddpf.dwRBitMask == kRed555) return dwAlphaMask ? A1R5G5B5 : X1R5G5B5;
            if (ddpf.dwRBitMask == kRed565) return R5G6B5;
            // Red is not compared here: an alpha mask of 0xF000 alone settles A4R4G4B4, and other
            // 16-bit layouts are refused.
            return dwAlphaMask == kAlpha4444 ? A4R4G4B4 : None;
        case 24: return R8G8B8;
        case 32: return dwAlphaMask ? A8R8G8B8 : X8R8G8B8;
        default: return None;
    }
}

D3DSurfaceFormat BumpFormatOf(const DDPIXELFORMAT& ddpf) {
    if (ddpf.dwRGBBitCount < 8) return None;
    return ddpf.dwFlags & DDPF_BUMPLUMINANCE ? BumpDuDvLuminance : BumpDuDv;
}

// Clients state the depth with or without the stencil's bits, or give only the mask.
D3DSurfaceFormat DepthFormatOf(const DDPIXELFORMAT& ddpf) {
    // A stencil depth alone is not enough: either the flag or a Z mask above 1 must back it.
    const bool bStencil =
        ddpf.dwStencilBitDepth && (ddpf.dwFlags & DDPF_STENCILBUFFER || ddpf.dwZBitMask > 1);
    for (const DepthLayout& layout : kDepthLayouts) {
        const DWORD cZBits = MaskShiftAndWidth(layout.dwZMask).dwBits;
        const bool bMatches = ddpf.dwZBufferBitDepth == cZBits || ddpf.dwZBufferBitDepth == layout.cBits ||
                              ddpf.dwZBitMask == layout.dwZMask;
        // The stencil must agree as well, since depths overlap: a stated depth of 16 fits both
        // Z15S1 and Z16, and 32 fits both Z24S8 and Z32. With a stencil, 15 and 16 both lead to
        // Z15S1; without one, 16 passes over it and reaches Z16.
        if (bMatches && bStencil == (layout.dwStencilMask != 0)) return layout.format;
    }
    return None;
}

D3DSurfaceFormat FormatOf(const DDPIXELFORMAT& ddpf) {
    // The order decides when several flags are set. Palettized surfaces are recognised only inside
    // the RGB branch, and the FourCC is looked at only when none of these flags is present.
    if (ddpf.dwFlags & DDPF_RGB) return RgbFormatOf(ddpf);
    if (ddpf.dwFlags & DDPF_BUMPDUDV) return BumpFormatOf(ddpf);
    if (ddpf.dwFlags & DDPF_LUMINANCE) return ddpf.dwFlags & DDPF_ALPHAPIXELS ? A8L8 : L8;
    if (ddpf.dwFlags & DDPF_ALPHA) return A8;
    if (ddpf.dwFlags & DDPF_ZBUFFER) return DepthFormatOf(ddpf);
    switch (FourCCOf(ddpf)) {
        case four_cc::kYuy2: return Yuy2;
        case four_cc::kUyvy: return Uyvy;
        case four_cc::kZlm5: return A8R8G8B8;
        default: return None;
    }
}

template <typename Layout, size_t cLayouts>
const Layout* FindLayout(const Layout (&layouts)[cLayouts], D3DSurfaceFormat format) {
    const Layout* const pLayout = std::ranges::find(layouts, format, &Layout::format);
    // A failed search ends one past the last row, which must not be read, so it becomes null for
    // the caller to test.
    return pLayout != layouts + cLayouts ? pLayout : nullptr;
}

void Describe(D3DSurfaceRecord& record, const ColorLayout& layout) {
    const DDPIXELFORMAT& ddpf = record.ddpf;
    record.dwBitsPerPixel = layout.cBits == kAsStated ? ddpf.dwRGBBitCount : layout.cBits;
    // Added to the bits already there, so the other texture control settings survive; the field
    // must not still hold another format's bits.
    record.dwTexCtl |= static_cast<DWORD>(layout.sampledAs);
    // The key mask is split into 16-bit halves: 0xFFFFFF gives 0xFFFF low and 0xFF high, and a
    // 16-bit format gets 0 high.
    record.dwKeyMaskLow = layout.dwKeyMask & 0xFFFF;
    record.dwKeyMaskHigh = layout.dwKeyMask >> 16;
    record.dwTargetFormat = layout.dwTargetFormat;

    if (layout.format == Palette4 || layout.format == Palette8) {
        record.dwPaletteBits = layout.cBits;
    } else if (ddpf.dwFlags & DDPF_RGB || layout.format == A8R8G8B8) {
        record.red = MaskShiftAndWidth(ddpf.dwRBitMask);
        record.green = MaskShiftAndWidth(ddpf.dwGBitMask);
        record.blue = MaskShiftAndWidth(ddpf.dwBBitMask);
        record.alpha = MaskShiftAndWidth(AlphaMaskOf(ddpf));
    } else {
        record.alpha = MaskShiftAndWidth(layout.dwFixedAlphaMask);
    }
}

void Describe(D3DSurfaceRecord& record, const DepthLayout& layout) {
    // Texture control, key masks and target format are left untouched for a depth surface.
    record.dwBitsPerPixel = layout.cBits;
    record.depth = MaskShiftAndWidth(layout.dwZMask);
    record.stencil = MaskShiftAndWidth(layout.dwStencilMask);
}

}  // namespace

bool DecodePixelFormat(D3DSurfaceRecord& record) {
    const D3DSurfaceFormat format = FormatOf(record.ddpf);
    // An unknown format leaves the record as it was, since nothing has been written yet.
    if (format == None) return false;

    record.dwFormat = format;
    // Each format has a row in just one of the two tables, so one of these lookups yields null and
    // only one Describe runs.
    if (const ColorLayout* const pColor = FindLayout(kColorLayouts, format)) Describe(record, *pColor);
    if (const DepthLayout* const pDepth = FindLayout(kDepthLayouts, format)) Describe(record, *pDepth);
    // Rounds down: Palette4 gets 4 / 8 = 0 bytes, so sizes for it must be worked out from
    // dwBitsPerPixel.
    record.dwBytesPerPixel = record.dwBitsPerPixel / 8;
    return true;
}

ULONG EnginePixelFormat(const D3DSurfaceRecord& record) {
    using namespace pixel_format;
    switch (record.dwBytesPerPixel) {
        case 1: return kOneByte;
        // Only 555 without alpha gets the five-bit green flag here; A1R5G5B5 yields plain
        // kTwoBytes, unlike its dwTargetFormat in the table.
        case 2: return record.green.dwMask == kGreen555 && !record.alpha.dwMask ? kTarget555 : kTwoBytes;
        case 3: return kThreeBytes;
        // Takes 4 bytes and any other count, including the 0 of Palette4.
        default: return kFourBytes;
    }
}
