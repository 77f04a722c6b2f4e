// The fields of the texture and blend registers.
#pragma once

#include <bit>

#include "platform/types.h"

enum class TextureFormat : ULONG {
    NibbleIndex = 0,
    TableIndex = 1,
    Rgb555 = 2,
    Rgb565 = 3,
    Argb4444 = 4,
    Argb8888 = 6,
    Byte = 7,
    AlphaLuminance = 8,
    Yuy2 = 10,
    Uyvy = 11,
    Bump = 14,
    BumpLuminance = 15,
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
constexpr ULONG kEveryStage = 0x00400000;  // set for the texture of a Direct3D stage, or for its absence
constexpr ULONG kEveryDraw = 0x02000000;   // set whenever a texture is drawn
constexpr ULONG kClampV = 0x08000000;
constexpr ULONG kClampU = 0x10000000;
constexpr ULONG kClamp = kClampU | kClampV;
constexpr ULONG kKeyToAlpha = 0x40000000;  // keyed texels are drawn with alpha 0, the others opaque
}  // namespace texture_control

constexpr ULONG kMaxTextureSize = 2048;

// Reg::TextureControl for reading a plain surface, whose pitch is in texels, with its edges clamped.
constexpr ULONG SurfaceTextureControl(TextureFormat format, ULONG cPitch) {
    using namespace texture_control;
    return kClamp | kEveryDraw | kLinearPitch | (cPitch & kPitchMask) << kPitchShift |
           static_cast<ULONG>(format);
}

// The same for one whose pitch is a power of two and whose edges are never reached.
constexpr ULONG PowerOfTwoTextureControl(TextureFormat format, ULONG cPitch) {
    using namespace texture_control;
    return kEveryDraw | std::countr_zero(cPitch / kSmallestPitch) << kLogPitchShift |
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
constexpr ULONG kReciprocalBias = 8;       // the reciprocal is this less the log size
constexpr ULONG kReciprocalOfMapped = -4;  // in its place for a Direct3D texture
constexpr ULONG kSetupLogBias = 11;        // added to the log size of a texture that the setup engine maps
constexpr ULONG kSetupCopy = 0x40;         // set in Reg::Unit0Width and its like
}  // namespace texture_size

// The exponent of the smallest power of two that holds that many texels.
constexpr ULONG LogTextureSize(ULONG cTexels) {
    return std::bit_width(cTexels - 1);
}

// Reg::TextureWidth or Reg::TextureHeight for a texture that is drawn texel for pixel.
constexpr ULONG TextureSizeWord(ULONG cTexels, ULONG ulLogSize) {
    return (cTexels - 1) << texture_size::kLastTexelShift | ulLogSize;
}

// The same from all three fields, each cut to its width.
constexpr ULONG SizeWordOf(ULONG cTexels, ULONG ulReciprocal, ULONG ulLogSize) {
    using namespace texture_size;
    return ((cTexels - 1) & kLastTexelMask) << kLastTexelShift |
           (ulReciprocal & kReciprocalMask) << kReciprocalShift | (ulLogSize & kLogSizeMask);
}

// The same for one that may be scaled.
constexpr ULONG ScaledTextureSizeWord(ULONG cTexels, ULONG ulLogSize) {
    return SizeWordOf(cTexels, texture_size::kReciprocalBias - ulLogSize, ulLogSize);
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
constexpr ULONG kNearestInNearestLevel = 8;
constexpr ULONG kNearestBetweenLevels = 9;
constexpr ULONG kBilinearInNearestLevel = 10;
constexpr ULONG kTrilinear = 12;
constexpr ULONG kAnisotropic = 13;
constexpr ULONG kEnlargingShift = 4;
constexpr ULONG kEnlargingMask = kMask << kEnlargingShift;
constexpr ULONG kFilterAlpha = 0x00100000;

// The scale at which shrinking takes over from enlarging.
constexpr ULONG kThresholdMask = 0x1FE00000;
constexpr ULONG kUsualThreshold = 0x02000000;
constexpr ULONG kLateThreshold = 0x04000000;

// The number of mip levels below the first: its low three bits at the top, and its fourth apart.
constexpr ULONG kLevelsShift = 29;
constexpr ULONG kEightLevels = 0x00040000;
constexpr ULONG kLevelsMask = 0x7u << kLevelsShift | kEightLevels;

constexpr ULONG Levels(ULONG cLevelsBelow) {
    return cLevelsBelow << kLevelsShift | (cLevelsBelow & 8 ? kEightLevels : 0);
}
}  // namespace texture_filter

// Reg::TextureStage.
namespace texture_stage {
constexpr ULONG kDecal = 0x1;  // the texel's alpha lays it over the diffuse colour, in place of the combiner
constexpr ULONG kCombine = 0x4;      // set along with every pair of combiner words
constexpr ULONG kTexelAlpha = 0x10;  // the texel's alpha takes part in the alpha test or the key
constexpr ULONG kSpecular = 0x40;
constexpr ULONG kSecondCombiner = 0x80;
constexpr ULONG kBumpMapping = 0x200;
constexpr ULONG kFastTrilinear = 0x400;
constexpr ULONG kFastAnisotropic = 0x800;
constexpr ULONG kDitheredLevels = 0x1000;
constexpr ULONG kSelectUnit1 = 0x80000000;  // for the texture registers that follow
}  // namespace texture_stage

// Reg::TextureKeyLow and Reg::TextureKeyHigh hold a mask over a key; no texel matches this pair.
constexpr ULONG kNoTextureKey = 0xFFFF;

// Reg::RedStart, Reg::AlphaStart and their like hold 8-bit levels with this many bits of fraction.
constexpr ULONG kLevelFractionBits = 15;

enum class BlendFactor : ULONG {
    Zero = 0,
    One = 1,
    OtherColor = 2,  // the destination's colour as the source's factor, and the other way round
    InverseOtherColor = 3,
    SourceAlpha = 4,
    InverseSourceAlpha = 5,
    DestinationAlpha = 6,
    InverseDestinationAlpha = 7,
    SaturatedSourceAlpha = 8,
    OwnColor = 9,
    InverseOwnColor = 10,
};

// Reg::Blend.
namespace blend {
constexpr ULONG kFactorMask = 0xF;
constexpr ULONG kDestinationShift = 4;
constexpr ULONG kFactorsMask = 0xFF;
constexpr ULONG kAlphaModeMask = 0x300;
constexpr ULONG kAlphaChannel = 0x100;
constexpr ULONG kAlphaReferenceShift = 16;
constexpr ULONG kAlphaReferenceMask = 0xFF << kAlphaReferenceShift;
constexpr ULONG kAlphaSourceMask = 0x03000000;
constexpr ULONG kInterpolatedAlpha = 0x01000000;  // alpha comes from Reg::AlphaStart, not from the texel

constexpr ULONG Factors(BlendFactor source, BlendFactor destination) {
    return static_cast<ULONG>(source) | static_cast<ULONG>(destination) << kDestinationShift;
}

constexpr ULONG kReplace = Factors(BlendFactor::One, BlendFactor::Zero);
}  // namespace blend
