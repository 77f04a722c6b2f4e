// The pixel formats that a client can ask DirectDraw for.
#pragma once

#include "platform/ddraw.h"

namespace sim::format {

// The three middle masks share their places with other fields, so their meaning follows `flags`:
// red, green and blue for DDPF_RGB, but stencil bits, depth mask and stencil mask for
// DDPF_ZBUFFER. A nonzero alpha mask also sets DDPF_ALPHAPIXELS.
constexpr DDPIXELFORMAT Masked(DWORD flags, DWORD bits, DWORD first, DWORD second, DWORD third,
                               DWORD alpha = 0) {
    return {sizeof(DDPIXELFORMAT),
            flags | (alpha ? DDPF_ALPHAPIXELS : 0),
            0,
            {bits},
            {first},
            {second},
            {third},
            {alpha}};
}

constexpr DDPIXELFORMAT FourCC(DWORD code, DWORD bits = 0) {
    return {sizeof(DDPIXELFORMAT), DDPF_FOURCC, code, {bits}, {0}, {0}, {0}, {0}};
}

// A palette index has no color parts, so the masks are 0.
constexpr DDPIXELFORMAT kPalette1 = Masked(DDPF_RGB | DDPF_PALETTEINDEXED1, 1, 0, 0, 0);
constexpr DDPIXELFORMAT kPalette4 = Masked(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0);
constexpr DDPIXELFORMAT kPalette8 = Masked(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0);
constexpr DDPIXELFORMAT kRgb555 = Masked(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F);
// Differs from kRgb555 in its top bit alone: the mask 0x8000 makes it alpha, and Masked adds the
// flag.
constexpr DDPIXELFORMAT kArgb1555 = Masked(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
constexpr DDPIXELFORMAT kRgb565 = Masked(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F);
constexpr DDPIXELFORMAT kArgb4444 = Masked(DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
constexpr DDPIXELFORMAT kRgb888 = Masked(DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF);
constexpr DDPIXELFORMAT kXrgb8888 = Masked(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF);
constexpr DDPIXELFORMAT kArgb8888 = Masked(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
constexpr DDPIXELFORMAT kAlpha8 = Masked(DDPF_ALPHA, 8, 0, 0, 0);
constexpr DDPIXELFORMAT kLuminance8 = Masked(DDPF_LUMINANCE, 8, 0xFF, 0, 0);
// du is in the low byte, dv in the high one.
constexpr DDPIXELFORMAT kBumpDuDv = Masked(DDPF_BUMPDUDV, 16, 0x00FF, 0xFF00, 0);
constexpr DDPIXELFORMAT kZ16 = Masked(DDPF_ZBUFFER, 16, 0, 0xFFFF, 0);
constexpr DDPIXELFORMAT kZ32 = Masked(DDPF_ZBUFFER, 32, 0, 0xFFFFFFFF, 0);
constexpr DDPIXELFORMAT kZ15Stencil1 = Masked(DDPF_ZBUFFER | DDPF_STENCILBUFFER, 16, 1, 0xFFFE, 0x1);
// 8 is a count of bits, while 0xFF is a mask: depth in the upper 24 bits, stencil in the lower 8.
constexpr DDPIXELFORMAT kZ24Stencil8 = Masked(DDPF_ZBUFFER | DDPF_STENCILBUFFER, 32, 8, 0xFFFFFF00, 0xFF);

}  // namespace sim::format
