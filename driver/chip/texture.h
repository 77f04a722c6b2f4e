// The fields of the texture and blend registers.
#pragma once

#include <bit>

#include "platform/types.h"

enum class TextureFormat : ULONG {
    TableIndex = 1,
    Rgb555 = 2,
    Rgb565 = 3,
    Argb8888 = 6,
    Byte = 7,
    Yuy2 = 10,
    Uyvy = 11,
};

// Reg::TextureControl.
namespace texture_control {
constexpr ULONG kFormatMask = 0xF;
constexpr ULONG kLinearPitch = 0x100;
constexpr ULONG kPitchShift = 9;      // with kLinearPitch, in texels
constexpr ULONG kPitchMask = 0x7FF;   // 0 stands for kMaxTextureSize
constexpr ULONG kLogPitchShift = 16;  // without it: the pitch is kSmallestPitch << this field
constexpr ULONG kLogPitchMask = 0x7;
constexpr ULONG kSmallestPitch = 8;
constexpr ULONG kEveryDraw = 0x02000000;  // set whenever a texture is drawn
constexpr ULONG kClamp = 0x18000000;
}  // namespace texture_control

constexpr ULONG kMaxTextureSize = 2048;

// Reg::TextureControl for reading a plain surface, whose pitch is in texels, with its edges clamped.
constexpr ULONG SurfaceTextureControl(TextureFormat format, ULONG cPitch) {
    using namespace texture_control;
    return kClamp | kEveryDraw | kLinearPitch | (cPitch & kPitchMask) << kPitchShift |
           static_cast<ULONG>(format);
}

// Reg::TextureWidth and Reg::TextureHeight.
namespace texture_size {
constexpr ULONG kLogSizeMask = 0x1F;
constexpr ULONG kLogSizeBias = 4;  // texel = coordinate / divisor * 2 ^ (log size - this)
constexpr ULONG kReciprocalShift = 9;
constexpr ULONG kReciprocalMask = 0x3F;
constexpr ULONG kLastTexelShift = 18;
constexpr ULONG kLastTexelMask = 0x7FF;
constexpr ULONG kReciprocalBias = 8;  // the reciprocal is this less the log size
}  // namespace texture_size

// The exponent of the smallest power of two that holds that many texels.
constexpr ULONG LogTextureSize(ULONG cTexels) {
    return std::bit_width(cTexels - 1);
}

// Reg::TextureWidth or Reg::TextureHeight for a texture that is drawn texel for pixel.
constexpr ULONG TextureSizeWord(ULONG cTexels, ULONG ulLogSize) {
    return (cTexels - 1) << texture_size::kLastTexelShift | ulLogSize;
}

// The same for one that may be scaled.
constexpr ULONG ScaledTextureSizeWord(ULONG cTexels, ULONG ulLogSize) {
    using namespace texture_size;
    const ULONG ulReciprocal = (kReciprocalBias - ulLogSize) & kReciprocalMask;
    return TextureSizeWord(cTexels, ulLogSize) | ulReciprocal << kReciprocalShift;
}

// Reg::TextureDivisorStart for drawing without perspective.
constexpr ULONG kFlatTextureDivisor = 0x10000;

// With that divisor, what a coordinate advances by from one texel to the next.
constexpr ULONG TexelStep(ULONG ulLogSize) {
    return kFlatTextureDivisor << texture_size::kLogSizeBias >> ulLogSize;
}

// Reg::TextureFilter: the low four bits serve shrinking, the next four enlarging.
namespace texture_filter {
constexpr ULONG kMask = 0xF;
constexpr ULONG kNearest = 0;
constexpr ULONG kBilinear = 2;
constexpr ULONG kAveraging = 3;
}  // namespace texture_filter

// Reg::TextureKeyLow and Reg::TextureKeyHigh hold a mask over a key; no texel matches this pair.
constexpr ULONG kNoTextureKey = 0xFFFF;

// Reg::RedStart, Reg::AlphaStart and their like hold 8-bit levels with this many bits of fraction.
constexpr ULONG kLevelFractionBits = 15;

enum class BlendFactor : ULONG {
    Zero = 0,
    One = 1,
    SourceAlpha = 4,
    InverseSourceAlpha = 5,
};

// Reg::Blend.
namespace blend {
constexpr ULONG kFactorMask = 0xF;
constexpr ULONG kDestinationShift = 4;
constexpr ULONG kAlphaChannel = 0x100;
constexpr ULONG kInterpolatedAlpha = 0x01000000;  // alpha comes from Reg::AlphaStart, not from the texel

constexpr ULONG Factors(BlendFactor source, BlendFactor destination) {
    return static_cast<ULONG>(source) | static_cast<ULONG>(destination) << kDestinationShift;
}

constexpr ULONG kReplace = Factors(BlendFactor::One, BlendFactor::Zero);
}  // namespace blend
