// What the pixels of a surface mean: entries of a colour table, or bit fields.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi.h"

namespace sim {

// 0x00RRGGBB, as in a Picture.
using Rgb = std::uint32_t;

// A pixel in the format of its surface, in the low bits.
using Pixel = std::uint32_t;

constexpr Rgb MakeRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

constexpr std::uint8_t Red(Rgb color) {
    return color >> 16;
}

constexpr std::uint8_t Green(Rgb color) {
    return color >> 8;
}

constexpr std::uint8_t Blue(Rgb color) {
    return color;
}

class Palette {
public:
    static Palette Indexed(std::vector<Rgb> colors);
    static Palette Indexed(std::span<const PALETTEENTRY> entries);
    static Palette BitFields(Pixel redMask, Pixel greenMask, Pixel blueMask);
    static Palette Rgb555() { return BitFields(0x7C00, 0x03E0, 0x001F); }
    static Palette Rgb565() { return BitFields(0xF800, 0x07E0, 0x001F); }
    static Palette Rgb888() { return BitFields(0xFF0000, 0x00FF00, 0x0000FF); }

    // Greys from black to white up to 8 bits a pixel, then 5-6-5 and 8-8-8.
    static Palette ForFormat(ULONG format);

    bool IsIndexed() const { return !colors_.empty(); }
    std::span<const Rgb> Colors() const { return colors_; }
    void SetColors(int first, std::span<const PALETTEENTRY> entries);

    // The bits of a pixel that carry colour.
    Pixel ColorBits() const;

    // Narrow fields are widened by repeating their bits.
    Rgb ToRgb(Pixel pixel) const;

    // The nearest entry, or the colour cut to the fields.
    Pixel ToPixel(Rgb color) const;

    bool operator==(const Palette&) const = default;

private:
    struct Field {
        int shift = 0;
        int bits = 0;

        Pixel Mask() const { return ((1u << bits) - 1) << shift; }
        std::uint32_t Widen(Pixel pixel) const;
        Pixel Narrow(std::uint32_t level) const { return level >> (8 - bits) << shift; }
        bool operator==(const Field&) const = default;
    };

    Palette() = default;
    Pixel NearestEntry(Rgb color) const;

    std::vector<Rgb> colors_;
    Field red_;
    Field green_;
    Field blue_;
};

}  // namespace sim
