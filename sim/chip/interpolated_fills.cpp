// The drawing engine's fills that interpolate across the rectangle: shaded and textured.
#include <bit>

#include "sim/chip/blender.h"
#include "sim/chip/operations.h"
#include "sim/fault.h"

namespace sim {
namespace {

// A value that changes evenly across the rectangle. It wraps in 32 bits, as the chip's adders do.
class Ramp {
public:
    // The start value belongs to the left edge, and is moved back to column 0 so that At can take
    // screen coordinates. With a start of 1000, a step of 10 and XLeft = 20, column 0 gets 800,
    // and At(20, 0) is 1000 again.
    Ramp(const DrawingRegisters& registers, Reg start, Reg perPixel, Reg perLine)
        : perPixel_{registers[perPixel]},
          perLine_{registers[perLine]},
          atColumnZero_{registers[start] - perPixel_ * registers.Coordinate(Reg::XLeft)} {}

    std::int32_t At(int x, int line) const { return atColumnZero_ + perPixel_ * x + perLine_ * line; }
    // At returns a signed value, so a ramp that has fallen below zero reaches ClampLevel as a
    // negative number, not as a huge one.
    std::uint32_t LevelAt(int x, int line) const { return ClampLevel(At(x, line) >> kLevelFractionBits); }

private:
    std::uint32_t perPixel_;
    std::uint32_t perLine_;
    std::uint32_t atColumnZero_;
};

// Turns one of the two texture coordinates into a position for Texture.
class TextureAxis {
public:
    // Maps by shifting alone, which is why the divisor must be a power of two and constant over
    // the rectangle. A divisor of 0 has no single bit and faults as well.
    TextureAxis(const DrawingRegisters& registers, Ramp coordinate, Reg size) : coordinate_{coordinate} {
        const std::uint32_t divisor = registers[Reg::TextureDivisorStart];
        const int logSize = registers[size] & texture_size::kLogSizeMask;
        // The shift leaves the position in texels with kBiasBits of fraction. A larger texture
        // gives a smaller shift, and one below 1 is refused.
        shift_ =
            std::countr_zero(divisor) + static_cast<int>(texture_size::kLogSizeBias) - logSize - kBiasBits;
        if (!std::has_single_bit(divisor) || registers[Reg::TextureDivisorPerPixel] != 0 ||
            registers[Reg::TextureDivisorPerLine] != 0 || shift_ < 1) {
            Fault("unknown texture mapping: divisor %#x with size word %#x", divisor, registers[size]);
        }
    }

    int PositionAt(int x, int line) const {
        // The 1 is added while six fraction bits remain, before the cut to four. A value of 127, a
        // 64th short of texel 2, becomes 128 >> 2 = 32, exactly 2; without the addition it would
        // be 31 and fall in texel 1.
        const int position = ((coordinate_.At(x, line) >> shift_) + 1) >> (kBiasBits - kFilterBits);
        // The low bits are zero from here on, so filtering sees only sixteenths of a texel.
        return position << (Texture::kFractionBits - kFilterBits);
    }

private:
    // Steps are truncated and so fall just short of a texel: a 64th of one is added to make up for it.
    static constexpr int kBiasBits = 6;
    static constexpr int kFilterBits = 4;

    Ramp coordinate_;
    int shift_;
};

// Computes the ink of one pixel from its texel, its key and its blend. The texture and the format
// are held by reference and must outlive the fill.
class TexturedFill {
public:
    TexturedFill(const DrawingRegisters& registers, const Texture& texture, const ColorFormat& format)
        : texture_{texture},
          format_{format},
          u_{registers,
             {registers, Reg::TextureUStart, Reg::TextureUPerPixel, Reg::TextureUPerLine},
             Reg::TextureWidth},
          v_{registers,
             {registers, Reg::TextureVStart, Reg::TextureVPerPixel, Reg::TextureVPerLine},
             Reg::TextureHeight},
          alpha_{registers, Reg::AlphaStart, Reg::AlphaPerPixel, Reg::AlphaPerLine},
          blender_{registers[Reg::Blend]},
          filtered_{IsBilinear(registers[Reg::TextureFilter])},
          averaged_{IsAveraging(registers[Reg::TextureFilter])},
          keysToAlpha_{(registers[Reg::TextureControl] & texture_control::kKeyToAlpha) != 0},
          copiesBytes_{texture.TexelBits() == 8 && format.bytes == 1} {}

    Ink InkAt(int x, int line, std::uint32_t old) const {
        const int u = u_.PositionAt(x, line);
        const int v = v_.PositionAt(x, line);
        // The key is tested on the raw texel, before any filtering or conversion to a colour.
        const std::uint32_t texel = texture_.TexelAt(u, v);
        const bool keyed = texture_.IsKeyedOut(texel);
        // Without key-to-alpha, a keyed pixel gives no ink and the target keeps what it had.
        if (keyed && !keysToAlpha_) return {0, false};
        if (copiesBytes_) return {texel};

        Argb color = averaged_ ? texture_.AverageAt(u, v) : texture_.ColorAt(u, v, filtered_);
        // The key overrides any alpha of the texture: 0 for a keyed texel, full for the rest. The
        // colour itself may still be filtered from neighbours.
        if (keysToAlpha_) color = WithAlpha(color, keyed ? 0 : kFullLevel);
        // A replacing blend needs neither the old pixel nor an alpha, so both steps below are
        // skipped.
        if (blender_.Replaces()) return {format_.pack(color)};
        const std::uint32_t alpha =
            blender_.TakesInterpolatedAlpha() ? alpha_.LevelAt(x, line) : AlphaOf(color);
        return {format_.pack(blender_.Blend(color, format_.unpack(old), alpha))};
    }

private:
    const Texture& texture_;
    const ColorFormat& format_;
    const TextureAxis u_;
    const TextureAxis v_;
    const Ramp alpha_;
    const Blender blender_;
    const bool filtered_;
    const bool averaged_;
    const bool keysToAlpha_;
    const bool copiesBytes_;  // palette indices, which no arithmetic makes sense of
};

}  // namespace

void DrawShadedFill(const DrawingRegisters& registers, const ChipMemory& memory) {
    if (!Blender{registers[Reg::Blend]}.Replaces())
        Fault("unknown blend %#x for a shaded fill", registers[Reg::Blend]);
    const Target target{registers, memory};
    const Ramp red{registers, Reg::RedStart, Reg::RedPerPixel, Reg::RedPerLine};
    const Ramp green{registers, Reg::GreenStart, Reg::GreenPerPixel, Reg::GreenPerLine};
    const Ramp blue{registers, Reg::BlueStart, Reg::BluePerPixel, Reg::BluePerLine};
    // Fetched once, since the format is the same for every pixel.
    const auto pack = target.Format().pack;
    ForEachSpan(target, FillArea(registers), [&](const Span& span, int line) {
        target.Paint(span, [=](int x, std::uint32_t) {
            return Ink{
                pack(MakeArgb(0, red.LevelAt(x, line), green.LevelAt(x, line), blue.LevelAt(x, line)))};
        });
    });
}

// Draws the rectangle from unit 0's texture, then moves the registers on, which is why they are
// not const here.
void DrawTexturedFill(DrawingRegisters& registers, const ChipMemory& memory, const TextureTable& table) {
    const Area area = FillArea(registers);
    // An empty area leaves Y and the V start as they were.
    if (area.Empty()) return;
    const Target target{registers, memory};
    const TextureLayout layout{registers[Reg::TextureOrigin],
                               PitchOf(registers[Reg::TextureControl]),
                               {LastTexelOf(registers[Reg::TextureWidth])},
                               {LastTexelOf(registers[Reg::TextureHeight])}};
    const Texture texture{registers, 0, layout, memory, table};
    const TexturedFill fill{registers, texture, target.Format()};
    ForEachSpan(target, area, [&](const Span& span, int line) {
        target.Paint(span, [&fill, line](int x, std::uint32_t old) { return fill.InkAt(x, line, old); });
    });
    // The registers end up just below the rectangle, so a following fill can continue the picture.
    // After 5 lines from y = 10, Y is 15 and the V start has grown by 5 line steps; U begins
    // afresh at each rectangle and is not touched.
    registers.Store(Reg::Y, area.y + area.lines);
    registers.Store(Reg::TextureVStart,
                    registers[Reg::TextureVStart] + area.lines * registers[Reg::TextureVPerLine]);
}

}  // namespace sim
