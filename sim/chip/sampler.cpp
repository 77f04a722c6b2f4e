/*
 * Sets up the mip levels of one texture unit and finds the colour for a pixel's footprint. The
 * constructor reads sizes and filters and then has AddLevels lay out the levels, whose addresses
 * LevelOrigins deals out in order. Sample either takes the texel at the screen position or
 * measures how many texels a pixel spans: above one, Shrink chooses or mixes levels, otherwise the
 * first level is used with the enlarging filter. Positions and level numbers are fixed-point, with
 * Texture::kFractionBits of fraction. An empty result means that the colour key removed the texel.
 */
#include "sim/chip/sampler.h"

#include "chip/draw_control.h"
#include "chip/setup_engine.h"
#include "sim/fault.h"

namespace sim {
namespace {

// The drawing engine's own size registers are wiped by every mode packet; the setup engine reloads them
// from these for each primitive.
struct SetupRegisters {
    Reg width, height, screenU;
};
constexpr SetupRegisters kOfUnit[] = {{Reg::Unit0Width, Reg::Unit0Height, Reg::Unit0ScreenU},
                                      {Reg::Unit1Width, Reg::Unit1Height, Reg::Unit1ScreenU}};

constexpr Reg kOrigins[] = {Reg::TextureOrigin, Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3,
                            Reg::MipOrigin4};

constexpr int kHalfTexel = 1 << (Texture::kFractionBits - 1);

int LogSizeOf(std::uint32_t size) {
    // A code below the bias wraps to a huge unsigned number, so the one comparison below catches
    // it as well.
    const std::uint32_t logSize = (size & texture_size::kLogSizeMask) - texture_size::kSetupLogBias;
    if (logSize > LogTextureSize(kMaxTextureSize)) Fault("unknown texture size word %#x", size);
    return logSize;
}

// Otherwise the register holds 0 or a float.
bool IsHalfTexel(std::uint32_t screenStep) {
    return screenStep != 0 && screenStep < kScreenTextureSpan;
}

int LevelsBelow(std::uint32_t filter) {
    // The count's bit of value 8 lies apart from the lower ones and is put back here.
    return filter >> texture_filter::kLevelsShift | (filter & texture_filter::kEightLevels ? 8 : 0);
}

// The origins of a unit's levels, one after the other.
class LevelOrigins {
public:
    LevelOrigins(const DrawingRegisters& registers, int unit) : registers_{registers}, unit_{unit} {}

    // Each call moves on by one level, so it must be called once per level, from the largest down.
    // Levels have a register each until a word carries the packed flag; that level starts the
    // block, and the later ones follow at computed offsets.
    std::uint32_t Next() {
        if (packed_) return block_ + NextPackedOffset();
        const std::uint32_t word = NextRegister();
        if (!(word & origin::kPackedLevels)) return word;
        packed_ = true;
        block_ = word & ~origin::kPackedLevels;
        return block_;
    }

private:
    std::uint32_t NextRegister() {
        if (used_ == std::size(kOrigins)) Fault("a texture has more mip levels than origins");
        return registers_.OfUnit(unit_, kOrigins[used_++]);
    }

    // Levels of 4 to 16 bytes take eight times their size.
    std::uint32_t NextPackedOffset() {
        constexpr std::uint32_t kSmallSizes = 0x1C, kSmallLevelGrowth = 8, kBelowWholeLine = 0x1F;
        // The register after the packed one gives the bytes of the block's first level, and 0 here
        // means that it has not been read yet. Each level is a quarter of the one before, so the
        // running total grows by its own shifted bits: 0x400, 0x500, 0x540, 0x550, 0x554.
        sizesBefore_ = sizesBefore_ ? sizesBefore_ | sizesBefore_ >> 2 : NextRegister();
        // The total 0x540 stays as it is. 0x550 contains a level of 16 bytes, which takes 0x80, so
        // the next offset is 0x5C0; 0x554 adds one of 4 bytes, which takes 0x20, and gives 0x5E0.
        return (sizesBefore_ & kSmallSizes) * kSmallLevelGrowth | (sizesBefore_ & ~kBelowWholeLine);
    }

    const DrawingRegisters& registers_;
    const int unit_;
    std::size_t used_ = 0;
    bool packed_ = false;
    std::uint32_t block_ = 0;
    std::uint32_t sizesBefore_ = 0;
};

TextureExtent ExtentOfLevel(std::uint32_t size, int level, bool clamps) {
    // The real size and the wrapping period differ if the size is no power of two: 640 texels in a
    // period of 1024 have 80 texels and a period of 128 at level 3. Neither falls below 1.
    const int texels = std::max((LastTexelOf(size) + 1) >> level, 1);
    const int period = 1 << std::max(LogSizeOf(size) - level, 0);
    return {texels - 1, clamps ? TextureExtent::kNoWrap : period - 1};
}

// In texels of a level, as Texture takes them.
int PositionOf(std::int32_t coordinate, int logSize) {
    const int shift = TexturePoint::kBits - Texture::kFractionBits - std::max(logSize, 0);
    // Rounds to the nearest without adding half to the full coordinate, which could overflow. With
    // a shift of 4, 24 becomes 3, then 4 >> 1 = 2.
    return ((coordinate >> (shift - 1)) + 1) >> 1;
}

// With Texture::kFractionBits of fraction, which runs straight from one power of two to the next.
int Logarithm(std::uint64_t value) {
    // Setting the lowest bit makes 0 count as 1, whose logarithm is 0; a width of 0 would give an
    // exponent of -1.
    const int exponent = std::bit_width(value | 1) - 1;
    // Pushes the leading bit out at the top and keeps the bits after it: 6 gives 2.5. The shift by
    // one stands alone because for exponent 0 a single shift would be by 64, which is undefined.
    const int fraction = value << (63 - exponent) << 1 >> (64 - Texture::kFractionBits);
    return exponent << Texture::kFractionBits | fraction;
}

}  // namespace

Sampler::Filter Sampler::FilterOf(std::uint32_t code) {
    using namespace texture_filter;
    switch (code & kMask) {
        case kNearestInNearestLevel: return {false, LevelChoice::Nearest};
        case kNearestBetweenLevels: return {false, LevelChoice::Between};
        case kBilinearInNearestLevel: return {true, LevelChoice::Nearest};
        case kTrilinear:
        case kAnisotropic: return {true, LevelChoice::Between};
        // The remaining codes use no smaller levels, so AddLevels sets up just the first.
        default: return {IsBilinear(code), LevelChoice::First};
    }
}

bool Sampler::HasTexture(const DrawingRegisters& registers, int unit) {
    // The copy flag is masked out, since by itself it names no size.
    return registers[kOfUnit[unit].width] & ~texture_size::kSetupCopy;
}

Sampler::Sampler(const DrawingRegisters& registers, int unit, const ChipMemory& memory,
                 const TextureTable& table)
    : logWidth_{LogSizeOf(registers[kOfUnit[unit].width])},
      logHeight_{LogSizeOf(registers[kOfUnit[unit].height])},
      projected_{(registers[Reg::CoordinateControl] & coordinate_control::kProjected[unit]) != 0},
      atScreenPosition_{IsHalfTexel(registers[kOfUnit[unit].screenU])},
      shrinking_{FilterOf(registers.OfUnit(unit, Reg::TextureFilter))},
      enlargesBilinear_{
          IsBilinear(registers.OfUnit(unit, Reg::TextureFilter) >> texture_filter::kEnlargingShift)} {
    // Needs shrinking_, so it has to run after the initialisers.
    AddLevels(registers, unit, memory, table);
}

void Sampler::AddLevels(const DrawingRegisters& registers, int unit, const ChipMemory& memory,
                        const TextureTable& table) {
    const std::uint32_t control = registers.OfUnit(unit, Reg::TextureControl);
    const int last =
        shrinking_.levels == LevelChoice::First ? 0 : LevelsBelow(registers.OfUnit(unit, Reg::TextureFilter));
    LevelOrigins origins{registers, unit};
    levels_.reserve(last + 1);
    for (int level = 0; level <= last; ++level) {
        // The pitch halves with each level, as the extents do, and stays at least 1.
        const TextureLayout layout{
            origins.Next(), std::max(PitchOf(control) >> level, 1),
            ExtentOfLevel(registers[kOfUnit[unit].width], level, control & texture_control::kClampU),
            ExtentOfLevel(registers[kOfUnit[unit].height], level, control & texture_control::kClampV)};
        levels_.emplace_back(registers, unit, layout, memory, table);
    }
}

std::optional<Argb> Sampler::Sample(const CoordinateVarying& coordinates, const Footprint& footprint) const {
    // Screen coordinates serve directly as texels of the first level, past the filters and the key
    // test in SampleLevel.
    if (atScreenPosition_)
        return levels_[0].ColorAt(footprint.x << Texture::kFractionBits,
                                  footprint.y << Texture::kFractionBits, false);
    const TexturePoint point = coordinates.At(footprint.here, projected_);
    // The footprint's neighbours differ from its own point only if the pipeline was told that they
    // are needed, so DetailAt is asked under the same condition.
    const int detail = NeedsNeighbors() ? DetailAt(point, coordinates, footprint) : 0;
    return detail > 0 ? Shrink(point, detail) : SampleLevel(point, 0, enlargesBilinear_);
}

// The logarithm of the longer of a pixel's two sides, in texels of the first level.
int Sampler::DetailAt(TexturePoint point, const CoordinateVarying& coordinates,
                      const Footprint& footprint) const {
    const auto squaredSide = [&](Weights neighbor) {
        const TexturePoint next = coordinates.At(neighbor, projected_);
        const std::int64_t across = PositionOf(next.s - point.s, logWidth_);
        const std::int64_t down = PositionOf(next.t - point.t, logHeight_);
        return across * across + down * down;
    };
    constexpr int kOfOneTexel = Texture::kFractionBits << Texture::kFractionBits;
    // Halving the logarithm replaces a square root, and the subtraction removes the scale of the
    // fraction bits. A side of 4 texels gives 2, so level 2; one texel gives 0, and less gives a
    // negative number.
    return Logarithm(std::max(squaredSide(footprint.right), squaredSide(footprint.below))) / 2 - kOfOneTexel;
}

std::optional<Argb> Sampler::Shrink(TexturePoint point, int detail) const {
    const int last = levels_.size() - 1;
    // Also guards the mixing below: at the last level the fraction is 0, so level + 1 is not read
    // beyond the end.
    detail = std::min(detail, last << Texture::kFractionBits);
    if (shrinking_.levels != LevelChoice::Between)
        return SampleLevel(point, (detail + kHalfTexel) >> Texture::kFractionBits, shrinking_.bilinear);

    const int level = detail >> Texture::kFractionBits;
    const int fraction = detail - (level << Texture::kFractionBits);
    const std::optional<Argb> larger = SampleLevel(point, level, shrinking_.bilinear);
    if (!larger || fraction == 0) return larger;
    // The larger level alone decides about the key. If the smaller one is keyed out, the larger
    // one's colour takes its place and the pixel stays.
    return MixTexels(*larger, SampleLevel(point, level + 1, shrinking_.bilinear).value_or(*larger), fraction);
}

// A texel's colour belongs to its middle.
std::optional<Argb> Sampler::SampleLevel(TexturePoint point, int level, bool bilinear) const {
    const Texture& texture = levels_[level];
    const int u = PositionOf(point.s, logWidth_ - level);
    const int v = PositionOf(point.t, logHeight_ - level);
    // The key is tested on the nearest stored texel before filtering, because a mixed colour would
    // no longer equal the key.
    if (texture.HasKey() && texture.IsKeyedOut(texture.TexelAt(u, v))) return std::nullopt;
    // Bilinear filtering counts from the middles of texels: 3.5, the middle of texel 3, becomes
    // 3.0 and takes that texel unmixed.
    return bilinear ? texture.ColorAt(u - kHalfTexel, v - kHalfTexel, true) : texture.ColorAt(u, v, false);
}

}  // namespace sim
