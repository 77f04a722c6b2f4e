// How a bit or a pixel of a source or pattern becomes ink, by the colour registers and the transparency flag.
#pragma once

#include "chip/draw_control.h"
#include "sim/chip/target.h"

namespace sim {

class MonoInks {
public:
    explicit MonoInks(const DrawingRegisters& registers)
        : foreground_{registers[Reg::Foreground]},
          background_{registers[Reg::Background]},
          opaque_{!registers.ControlHas(draw::kTransparent)},
          bitFlip_{registers.ControlHas(draw::kMonoHighBitFirst) ? 7 : 0} {}

    Ink ForBit(bool set) const { return {set ? foreground_ : background_, set || opaque_}; }

    // In the bit order that the control word gives.
    Ink ForSource(const std::uint8_t* bits, int index) const {
        return ForBit(bits[index / 8] >> (index % 8 ^ bitFlip_) & 1);
    }

private:
    std::uint32_t foreground_;
    std::uint32_t background_;
    bool opaque_;
    int bitFlip_;
};

class ColorInks {
public:
    ColorInks(const DrawingRegisters& registers, const Target& target)
        : key_{registers[Reg::Foreground]},
          keyMask_{registers[Reg::Background] & target.PixelMask()},
          keyed_{registers.ControlHas(draw::kTransparent)},
          bytes_{target.PixelBytes()} {}

    bool Keyed() const { return keyed_; }

    Ink ForSource(const std::uint8_t* pixels, int index) const {
        const std::uint32_t color = LoadPixel(pixels + index * bytes_, bytes_);
        return {color, !keyed_ || (color ^ key_) & keyMask_};
    }

private:
    std::uint32_t key_;
    std::uint32_t keyMask_;
    bool keyed_;
    int bytes_;
};

// Draws a span from pixels that may overlap it, with the result that the order gives. `source` is for
// span.left.
void CopyPixels(const Target& target, const Span& span, const ColorInks& inks, const std::uint8_t* source,
                Order order = Order::LeftToRight);

}  // namespace sim
