// A brush: one pixel value, or a pattern that the driver realises when it first asks for it.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/live.h"
#include "sim/engine/surface.h"
#include "sim/engine/translation.h"

namespace sim {

class Display;

// All ones would mean "not solid" in a brush, so that white loses its top byte.
constexpr Pixel SolidColor(Pixel color) {
    return color == kNoSolidColor ? color >> 8 : color;
}

class Brush : public BRUSHOBJ, public Live<Brush> {
public:
    static constexpr char kName[] = "brush";

    // Solid.
    explicit Brush(Pixel color);

    // A pattern of any size and format. Without a translation it is in the target's format.
    explicit Brush(const Bitmap& pattern, const Translation& translation = Translation::Trivial());

    // An 8 x 8 pattern, top row first and high bit leftmost.
    static Brush TwoColor(const std::array<BYTE, 8>& rows, Pixel foreground, Pixel background);

    // A colour that the driver dithers for an 8-bpp head. Software drawing uses what DrvDitherColor gives.
    static Brush Dithered(Display& display, Rgb color);

    // A copy is a new brush, which the driver has yet to realise.
    Brush(const Brush& other);
    Brush& operator=(const Brush&) = delete;

    // x and y count from the brush origin.
    Pixel PixelAt(int x, int y) const;

    // A 1-bpp pattern is its own mask.
    bool MaskAt(int x, int y) const { return PatternAt(x, y) != 0; }

    // Names the surface to realise it for; the calls of drawing.h do that. A realisation lasts until
    // the brush is used on another device.
    void SelectInto(SURFOBJ& target);

    // For the services.
    void* Realize();
    void* AllocateRealization(ULONG size);

private:
    Pixel PatternAt(int x, int y) const;
    void DropRealization();

    std::optional<Bitmap> pattern_;
    Translation translation_ = Translation::Trivial();
    std::optional<Rgb> ditheredColor_;
    SURFOBJ* target_ = nullptr;
    int deviceSerial_ = 0;
    std::vector<BYTE> realization_;
};

}  // namespace sim
