#include "sim/chip/texture.h"

#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kWholeTexel = 1 << Texture::kFractionBits;

int TexelBytesOf(TextureFormat format) {
    switch (format) {
        case TextureFormat::TableIndex:
        case TextureFormat::Byte: return 1;
        case TextureFormat::Rgb555:
        case TextureFormat::Rgb565:
        case TextureFormat::Yuy2:
        case TextureFormat::Uyvy: return 2;
        case TextureFormat::Argb8888: return 4;
        default: Fault("unknown texture format %u", static_cast<ULONG>(format));
    }
}

int PitchOf(std::uint32_t control) {
    using namespace texture_control;
    if (!(control & kLinearPitch)) return kSmallestPitch << (control >> kLogPitchShift & kLogPitchMask);
    const std::uint32_t pitch = control >> kPitchShift & kPitchMask;
    return pitch ? pitch : kMaxTextureSize;
}

int LastTexelOf(std::uint32_t size) {
    return size >> texture_size::kLastTexelShift & texture_size::kLastTexelMask;
}

bool IsFiltered(std::uint32_t filter) {
    switch (filter & texture_filter::kMask) {
        case texture_filter::kNearest: return false;
        case texture_filter::kBilinear:
        case texture_filter::kAveraging: return true;
        default: Fault("unknown texture filter %#x", filter);
    }
}

// Two channels at a time, each with room to grow into the gap above it.
Argb Mix(Argb from, Argb to, int fraction) {
    constexpr std::uint32_t kAlternateChannels = 0x00FF00FF;
    const auto mixPair = [&](int shift) {
        const std::uint32_t sum = (from >> shift & kAlternateChannels) * (kWholeTexel - fraction) +
                                  (to >> shift & kAlternateChannels) * fraction;
        return (sum >> Texture::kFractionBits & kAlternateChannels) << shift;
    };
    return mixPair(0) | mixPair(8);
}

// Studio levels, with the usual weights in 256ths.
Argb ColorOfYuv(int luma, int blueDifference, int redDifference) {
    constexpr int kBlackLuma = 16, kNoDifference = 128;
    constexpr int kLumaGain = 298, kRedOfV = 409, kGreenOfU = -100, kGreenOfV = -208, kBlueOfU = 516;
    const int y = kLumaGain * (luma - kBlackLuma);
    const int u = blueDifference - kNoDifference;
    const int v = redDifference - kNoDifference;
    const auto level = [](int sum) { return ClampLevel((sum + 128) >> 8); };
    return MakeArgb(kFullLevel, level(y + kRedOfV * v), level(y + kGreenOfU * u + kGreenOfV * v),
                    level(y + kBlueOfU * u));
}

}  // namespace

Texture::Texture(const DrawingRegisters& registers, const ChipMemory& memory, const TextureTable& table)
    : region_{memory.From(registers[Reg::TextureOrigin])},
      table_{table},
      format_{registers[Reg::TextureControl] & texture_control::kFormatMask},
      texelBytes_{TexelBytesOf(format_)},
      pitch_{PitchOf(registers[Reg::TextureControl])},
      lastColumn_{LastTexelOf(registers[Reg::TextureWidth])},
      lastRow_{LastTexelOf(registers[Reg::TextureHeight])},
      key_{PackHalves(registers[Reg::TextureKeyHigh], registers[Reg::TextureKeyLow])},
      keyMask_{PackHalves(registers[Reg::TextureKeyHigh] >> 16, registers[Reg::TextureKeyLow] >> 16)},
      filtered_{IsFiltered(registers[Reg::TextureFilter])} {}

Argb Texture::ColorAt(int u, int v) const {
    const int row = v >> kFractionBits;
    const Argb upper = ColorAlongRow(u, Row(row));
    const int fraction = filtered_ ? v & (kWholeTexel - 1) : 0;
    return fraction ? Mix(upper, ColorAlongRow(u, Row(row + 1)), fraction) : upper;
}

Argb Texture::ColorAlongRow(int u, int row) const {
    const int column = u >> kFractionBits;
    const Argb left = Decode(Column(column), row);
    const int fraction = filtered_ ? u & (kWholeTexel - 1) : 0;
    return fraction ? Mix(left, Decode(Column(column + 1), row), fraction) : left;
}

Argb Texture::Decode(int column, int row) const {
    const std::uint32_t texel = Load(column, row);
    switch (format_) {
        case TextureFormat::TableIndex: return kRgb565.unpack(table_[texel]);
        case TextureFormat::Rgb555: return kArgb1555.unpack(texel);
        case TextureFormat::Rgb565: return kRgb565.unpack(texel);
        case TextureFormat::Byte: return MakeArgb(texel, texel, texel, texel);
        case TextureFormat::Yuy2: return DecodeYuv(column, row, 0);
        case TextureFormat::Uyvy: return DecodeYuv(column, row, 8);
        default: return texel;
    }
}

// Each texel has its own luma; the other bytes of an even and the next odd texel hold their common colour.
Argb Texture::DecodeYuv(int column, int row, int lumaShift) const {
    const auto byteOf = [&](int at, int shift) { return Load(at, row) >> shift & kFullLevel; };
    const int chromaShift = 8 - lumaShift;
    return ColorOfYuv(byteOf(column, lumaShift), byteOf(column & ~1, chromaShift),
                      byteOf(column | 1, chromaShift));
}

}  // namespace sim
