// The pixel formats that go by a four-character code: the YUV formats, and the private ones through which
// the driver's own clients reach it.
#pragma once

#include "chip/texture.h"
#include "platform/ddraw.h"

constexpr DWORD MakeFourCC(const char (&sz)[5]) {
    return sz[0] | sz[1] << 8 | sz[2] << 16 | sz[3] << 24;
}

namespace four_cc {
constexpr DWORD kNone = 0;
constexpr DWORD kYuy2 = MakeFourCC("YUY2");
constexpr DWORD kUyvy = MakeFourCC("UYVY");
constexpr DWORD kYv12 = MakeFourCC("YV12");
constexpr DWORD kIf09 = MakeFourCC("IF09");
constexpr DWORD kZlm0 = MakeFourCC("ZLM0");  // a command block in the client's memory
constexpr DWORD kZlm1 = MakeFourCC("ZLM1");  // video memory that the client knows by a descriptor
constexpr DWORD kZlm4 = MakeFourCC("ZLM4");  // locked pages of system memory that the chip copies into
constexpr DWORD kZlm5 = MakeFourCC("ZLM5");  // a chain of 32-bit levels
constexpr DWORD kZlm6 = MakeFourCC("ZLM6");  // packed 4:2:2 of the driver's own clients
}  // namespace four_cc

// As a pixel format states them.
constexpr DWORD kPackedYuvBitCount = 16;
constexpr DWORD kYv12BitCount = 12;

// Tells 5-5-5 from 5-6-5 among the 16-bit RGB formats.
namespace rgb_mask {
constexpr DWORD kGreen555 = 0x3E0;
}  // namespace rgb_mask

// For a surface that the chip cannot read as a texture.
constexpr TextureFormat kNoSurfaceFormat{0};

struct FourCCFormat {
    DWORD dwFourCC;
    ULONG cYuvBits;  // stored for each pixel of the first plane; 0 unless the format is YUV
    TextureFormat surfaceFormat;
};

inline constexpr FourCCFormat kFourCCFormats[] = {
    {four_cc::kYuy2, 16, TextureFormat::Yuy2},
    {four_cc::kUyvy, 16, TextureFormat::Uyvy},
    {four_cc::kYv12, 8, kNoSurfaceFormat},
    {four_cc::kZlm5, 0, TextureFormat::Argb8888},
};

constexpr FourCCFormat DescribeFourCC(DWORD dwFourCC) {
    for (const FourCCFormat& format : kFourCCFormats) {
        if (format.dwFourCC == dwFourCC) return format;
    }
    return {dwFourCC, 0, kNoSurfaceFormat};
}

constexpr DWORD FourCCOf(const DDPIXELFORMAT& format) {
    return format.dwFlags & DDPF_FOURCC ? format.dwFourCC : four_cc::kNone;
}

constexpr bool IsPackedYuv(DWORD dwFourCC) {
    return dwFourCC == four_cc::kYuy2 || dwFourCC == four_cc::kUyvy;
}
