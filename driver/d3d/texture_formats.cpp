#include "d3d/texture_formats.h"

#include <algorithm>

#include "d3d/device_block.h"
#include "directdraw/surface_record.h"

namespace {

constexpr DDPIXELFORMAT Masked(DWORD flFormat, DWORD cBits, DWORD dwFirst = 0, DWORD dwSecond = 0,
                               DWORD dwThird = 0, DWORD dwAlpha = 0) {
    const DWORD flAlpha = dwAlpha ? DDPF_ALPHAPIXELS : 0;
    return {sizeof(DDPIXELFORMAT), flFormat | flAlpha, 0, {cBits}, {dwFirst}, {dwSecond}, {dwThird}, dwAlpha};
}

constexpr DDPIXELFORMAT Coded(DWORD flFormat, DWORD dwCode, DWORD flOperations = 0) {
    return {sizeof(DDPIXELFORMAT), flFormat, dwCode, {0}, {flOperations}, {0}, {0}, 0};
}

constexpr DDPIXELFORMAT kTextureFormats[kMaxTextureFormats] = {
    Masked(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F),
    Masked(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0x8000),
    Masked(DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),
    Masked(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F),
    Masked(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF),
    Masked(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
    Masked(DDPF_RGB | DDPF_PALETTEINDEXED8, 8),
    Masked(DDPF_RGB | DDPF_PALETTEINDEXED4, 4),
    Masked(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x001F, 0x03E0, 0xFC00),
    Masked(DDPF_BUMPDUDV, 16, 0x00FF, 0xFF00),
    Masked(DDPF_LUMINANCE, 16, 0x00FF, 0, 0, 0xFF00),
    Coded(DDPF_FOURCC, four_cc::kYuy2),
    Coded(DDPF_FOURCC, four_cc::kUyvy),
};

constexpr DWORD kTarget =
    D3DFORMAT_OP_TEXTURE | D3DFORMAT_OP_OFFSCREEN_RENDERTARGET | D3DFORMAT_OP_SAME_FORMAT_RENDERTARGET;
constexpr DWORD kScreen = kTarget | D3DFORMAT_OP_DISPLAYMODE | D3DFORMAT_OP_3DACCELERATION;
constexpr DWORD kTargetWithAlpha = kTarget | D3DFORMAT_OP_SAME_FORMAT_UP_TO_ALPHA_RENDERTARGET;
constexpr DWORD kDepth = D3DFORMAT_OP_ZSTENCIL | D3DFORMAT_OP_ZSTENCIL_WITH_ARBITRARY_COLOR_DEPTH;

// The bump formats come last, so that the list without them is a part of this one.
constexpr ULONG kBumpFormats = 2;
constexpr DDPIXELFORMAT kFormats8[] = {
    Coded(DDPF_D3DFORMAT, D3DFMT_X1R5G5B5, kScreen),
    Coded(DDPF_D3DFORMAT, D3DFMT_R5G6B5, kScreen),
    Coded(DDPF_D3DFORMAT, D3DFMT_X8R8G8B8, kScreen),
    Coded(DDPF_D3DFORMAT, D3DFMT_A1R5G5B5, kTargetWithAlpha),
    Coded(DDPF_D3DFORMAT, D3DFMT_A8R8G8B8, kTargetWithAlpha),
    Coded(DDPF_D3DFORMAT, D3DFMT_A4R4G4B4, D3DFORMAT_OP_TEXTURE),
    Coded(DDPF_D3DFORMAT, D3DFMT_A8L8, D3DFORMAT_OP_TEXTURE),
    Coded(DDPF_D3DFORMAT, four_cc::kYuy2, D3DFORMAT_OP_TEXTURE),
    Coded(DDPF_D3DFORMAT, four_cc::kUyvy, D3DFORMAT_OP_TEXTURE),
    Coded(DDPF_D3DFORMAT, D3DFMT_D16_LOCKABLE, kDepth),
    Coded(DDPF_D3DFORMAT, D3DFMT_D32, kDepth),
    Coded(DDPF_D3DFORMAT, D3DFMT_D15S1, kDepth),
    Coded(DDPF_D3DFORMAT, D3DFMT_D24S8, kDepth),
    Coded(DDPF_D3DFORMAT, D3DFMT_L6V5U5, D3DFORMAT_OP_TEXTURE),
    Coded(DDPF_D3DFORMAT, D3DFMT_V8U8, D3DFORMAT_OP_TEXTURE),
};

DDSURFACEDESC DescribeTexture(const DDPIXELFORMAT& format) {
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    description.ddpfPixelFormat = format;
    description.ddsCaps.dwCaps =
        DDSCAPS_TEXTURE | (IsBumpFormat(format) ? 0 : DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
    return description;
}

}  // namespace

bool UseAltTextureFormats(const AdapterInfo& info) {
    return std::ranges::any_of(info.aCrtc, [](const CrtcInfo& crtc) {
        return !(crtc.flState & crtc_state::kOff) &&
               crtc.flState & (crtc_state::kFeedsTv | crtc_state::kFeedsPanel);
    });
}

ULONG ListTextureFormats(const AdapterInfo& info, bool bPalettized, std::span<DDSURFACEDESC> list) {
    const DWORD flWithheld = (UseAltTextureFormats(info) ? DDPF_BUMPDUDV : 0) |
                             (bPalettized ? 0 : DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8);
    ULONG cListed = 0;
    for (const DDPIXELFORMAT& format : kTextureFormats) {
        if (!(format.dwFlags & flWithheld)) list[cListed++] = DescribeTexture(format);
    }
    return cListed;
}

std::span<const DDPIXELFORMAT> GetD3DFormats8(const AdapterInfo& info) {
    return {kFormats8, std::size(kFormats8) - (UseAltTextureFormats(info) ? kBumpFormats : 0)};
}
