/*
 * Reads texels from chip memory and turns them into ARGB colours, alone or blended with their
 * neighbours. ColorAt and AverageAt split fixed-point coordinates into texel and fraction, let the
 * layout place each column and row, and pass the placed position to Decode. Decode gets the raw
 * bits from Load and converts them by format. The free functions interpret register fields for the
 * code that sets textures up, and MixTexels does the blending.
 */
#include "sim/chip/texture.h"

#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kWholeTexel = 1 << Texture::kFractionBits;
constexpr int kNibbleBits = 4;

// The constructor calls this, so an unknown format faults before any texel is read, and Decode
// need not look for one.
int TexelBitsOf(TextureFormat format) {
    switch (format) {
        case TextureFormat::NibbleIndex: return kNibbleBits;
        case TextureFormat::TableIndex:
        case TextureFormat::Byte: return 8;
        case TextureFormat::Rgb555:
        case TextureFormat::Rgb565:
        case TextureFormat::Argb4444:
        case TextureFormat::AlphaLuminance:
        case TextureFormat::Yuy2:
        case TextureFormat::Uyvy:
        case TextureFormat::Bump:
        case TextureFormat::BumpLuminance: return 16;
        case TextureFormat::Argb8888: return 32;
        default: Fault("unknown texture format %u", static_cast<ULONG>(format));
    }
}

// Studio levels, with the usual weights in 256ths.
Argb ColorOfYuv(int luma, int blueDifference, int redDifference) {
    constexpr int kBlackLuma = 16, kNoDifference = 128;
    constexpr int kLumaGain = 298, kRedOfV = 409, kGreenOfU = -100, kGreenOfV = -208, kBlueOfU = 516;
    const int y = kLumaGain * (luma - kBlackLuma);
    const int u = blueDifference - kNoDifference;
    const int v = redDifference - kNoDifference;
    // Adding 128 rounds the division by 256. Luma 235 without colour gives 298 * 219 = 65262 and
    // so level 255; luma 255 would give 278, hence the clamp.
    const auto level = [](int sum) { return ClampLevel((sum + 128) >> 8); };
    return MakeArgb(kFullLevel, level(y + kRedOfV * v), level(y + kGreenOfU * u + kGreenOfV * v),
                    level(y + kBlueOfU * u));
}

}  // namespace

int PitchOf(std::uint32_t control) {
    using namespace texture_control;
    // One form of the field holds a power of two, as a shift of the smallest pitch; the other
    // holds the pitch itself, with zero standing for kMaxTextureSize.
    if (!(control & kLinearPitch)) return kSmallestPitch << (control >> kLogPitchShift & kLogPitchMask);
    const std::uint32_t pitch = control >> kPitchShift & kPitchMask;
    return pitch ? pitch : kMaxTextureSize;
}

int LastTexelOf(std::uint32_t size) {
    return size >> texture_size::kLastTexelShift & texture_size::kLastTexelMask;
}

// Averaging counts as bilinear here, so a caller that must tell the two apart needs IsAveraging as
// well, which does not fault on unknown codes.
bool IsBilinear(std::uint32_t filter) {
    switch (filter & texture_filter::kMask) {
        case texture_filter::kNearest: return false;
        case texture_filter::kBilinear:
        case texture_filter::kAveraging: return true;
        default: Fault("unknown texture filter %#x", filter);
    }
}

bool IsAveraging(std::uint32_t filter) {
    return (filter & texture_filter::kMask) == texture_filter::kAveraging;
}

// Two channels at a time, each with room to grow into the gap above it.
Argb MixTexels(Argb from, Argb to, int fraction) {
    constexpr std::uint32_t kAlternateChannels = 0x00FF00FF;
    const auto mixPair = [&](int shift) {
        // The weights add up to kWholeTexel, so a channel's sum is at most 255 * kWholeTexel. That
        // fits the 16 bits between channels as long as kFractionBits is no more than 8.
        const std::uint32_t sum = (from >> shift & kAlternateChannels) * (kWholeTexel - fraction) +
                                  (to >> shift & kAlternateChannels) * fraction;
        // The mask removes the fraction bits that the upper channel shifts down into the gap. The
        // result is cut off, not rounded: 0 and 255 mixed half and half give 127.
        return (sum >> Texture::kFractionBits & kAlternateChannels) << shift;
    };
    return mixPair(0) | mixPair(8);
}

// The members depend on their order of declaration, as texelBits_ is worked out from format_. The
// upper halves of the two key registers make up the mask of the key.
Texture::Texture(const DrawingRegisters& registers, int unit, const TextureLayout& layout,
                 const ChipMemory& memory, const TextureTable& table)
    : region_{memory.From(layout.origin)},
      table_{table},
      layout_{layout},
      format_{registers.OfUnit(unit, Reg::TextureControl) & texture_control::kFormatMask},
      texelBits_{TexelBitsOf(format_)},
      key_{PackHalves(registers.OfUnit(unit, Reg::TextureKeyHigh),
                      registers.OfUnit(unit, Reg::TextureKeyLow))},
      keyMask_{PackHalves(registers.OfUnit(unit, Reg::TextureKeyHigh) >> 16,
                          registers.OfUnit(unit, Reg::TextureKeyLow) >> 16)} {}

// Of two nibbles, the high one comes first.
std::uint32_t Texture::Load(int column, int row) const {
    // The pitch counts texels, not bytes. For nibbles, index 5 is the low half of byte 2, and
    // index 4 the high half.
    const int index = row * layout_.pitch + column;
    if (texelBits_ == kNibbleBits) return *region_.At(index / 2, 1) >> (index % 2 ? 0 : kNibbleBits) & 0xF;
    const int bytes = texelBits_ / 8;
    return LoadPixel(region_.At(index * bytes, bytes), bytes);
}

// The shift rounds down for negative coordinates too, and the mask gives the matching positive
// fraction: v = -1 is row -1 with a fraction of kWholeTexel - 1. Row and row + 1 are placed
// separately, since a neighbour in the texture need not be a neighbour in memory.
Argb Texture::ColorAt(int u, int v, bool filtered) const {
    const int row = v >> kFractionBits;
    if (!filtered) return Decode(layout_.columns.Place(u >> kFractionBits), layout_.rows.Place(row));
    const Argb upper = ColorAlongRow(u, layout_.rows.Place(row));
    const int fraction = v & (kWholeTexel - 1);
    return fraction ? MixTexels(upper, ColorAlongRow(u, layout_.rows.Place(row + 1)), fraction) : upper;
}

// Weighs four texels equally and ignores the fractions of u and v.
Argb Texture::AverageAt(int u, int v) const {
    const int column = u >> kFractionBits;
    const int row = v >> kFractionBits;
    std::uint32_t sums[4] = {};
    for (const int down : {0, 1}) {
        for (const int across : {0, 1}) {
            const Argb texel = Decode(layout_.columns.Place(column + across), layout_.rows.Place(row + down));
            for (int channel = 0; channel < 4; ++channel)
                sums[channel] += texel >> (8 * channel) & kFullLevel;
        }
    }
    Argb mean = 0;
    // Adding 2 rounds to nearest: a sum of 7 gives 2. The largest sum, 4 * 255, still gives 255,
    // so no channel spills into the next.
    for (int channel = 0; channel < 4; ++channel) mean |= (sums[channel] + 2) / 4 << (8 * channel);
    return mean;
}

// The row is already placed, while the columns are placed here; passing an unplaced row would
// bypass the layout's addressing. A fraction of zero saves the second texel.
Argb Texture::ColorAlongRow(int u, int row) const {
    const int column = u >> kFractionBits;
    const Argb left = Decode(layout_.columns.Place(column), row);
    const int fraction = u & (kWholeTexel - 1);
    return fraction ? MixTexels(left, Decode(layout_.columns.Place(column + 1), row), fraction) : left;
}

Argb Texture::Decode(int column, int row) const {
    const std::uint32_t texel = Load(column, row);
    switch (format_) {
        case TextureFormat::NibbleIndex:
        case TextureFormat::TableIndex: return kRgb565.unpack(table_[texel]);
        case TextureFormat::Rgb555: return kArgb1555.unpack(texel);
        case TextureFormat::Rgb565: return kRgb565.unpack(texel);
        case TextureFormat::Argb4444: return kArgb4444.unpack(texel);
        case TextureFormat::Byte: return AllChannels(texel);
        case TextureFormat::AlphaLuminance: return WithAlpha(AllChannels(texel & kFullLevel), texel >> 8);
        case TextureFormat::Yuy2: return DecodeYuv(column, row, 0);
        case TextureFormat::Uyvy: return DecodeYuv(column, row, 8);
        // Argb8888 is already in the form of the result, and the two bump formats are handed on as
        // raw bits, not as a colour.
        default: return texel;
    }
}

// Each texel has its own luma; the other bytes of an even and the next odd texel hold their common colour.
Argb Texture::DecodeYuv(int column, int row, int lumaShift) const {
    const auto byteOf = [&](int at, int shift) { return Load(at, row) >> shift & kFullLevel; };
    // Luma and chroma share the 16 bits of a texel, so the one's shift gives the other's. Column 5
    // takes luma from texel 5, blue difference from texel 4 and red difference from texel 5;
    // column 4 takes its chroma from the same two.
    const int chromaShift = 8 - lumaShift;
    return ColorOfYuv(byteOf(column, lumaShift), byteOf(column & ~1, chromaShift),
                      byteOf(column | 1, chromaShift));
}

}  // namespace sim
