// The destination of one drawing operation, and the last steps that every pixel takes on its way there:
// clipping, the raster operation and the plane mask.
#pragma once

#include <cstdint>

#include "sim/chip/color.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"

namespace sim {

// The pixels of one line that may be written: from `left` up to, but without, `right`.
struct Span {
    int left = 0;
    int right = 0;
    std::uint8_t* pixels = nullptr;

    int Width() const { return right - left; }
};

// What an operation has for one pixel.
struct Ink {
    std::uint32_t color;
    bool draws = true;
};

enum class Order { LeftToRight, RightToLeft };

class Target {
public:
    Target(const DrawingRegisters& registers, const ChipMemory& memory);

    const ColorFormat& Format() const { return format_; }
    int PixelBytes() const { return format_.bytes; }
    std::uint32_t PixelMask() const { return ~0u >> (32 - 8 * format_.bytes); }

    // Whether a pixel is simply overwritten, whatever it held.
    bool Replaces() const { return replaces_; }

    bool HasLine(int y) const;
    Span Clip(int y, int left, int right) const;
    void Fill(const Span& span, std::uint32_t color) const;

    // Calls `inkAt(x, pixel now there)` for each pixel, and writes that pixel before it asks for the next.
    template <typename InkAt>
    void Paint(const Span& span, InkAt inkAt, Order order = Order::LeftToRight) const {
        switch (format_.bytes) {
            case 1: return PaintPixels<1>(span, inkAt, order);
            case 2: return PaintPixels<2>(span, inkAt, order);
            case 3: return PaintPixels<3>(span, inkAt, order);
            default: return PaintPixels<4>(span, inkAt, order);
        }
    }

private:
    // The truth table and the plane mask in one: the result for each pair of source and destination bits.
    struct RasterOperation {
        std::uint32_t neither, destinationOnly, sourceOnly, both;

        std::uint32_t operator()(std::uint32_t source, std::uint32_t destination) const {
            return (source & ((destination & both) | (~destination & sourceOnly))) |
                   (~source & ((destination & destinationOnly) | (~destination & neither)));
        }
    };

    struct Bounds {
        int left, right;                   // right is exclusive
        std::int64_t firstLine, lastLine;  // times the pitch
    };

    static RasterOperation OperationOf(const DrawingRegisters& registers);
    static Bounds BoundsOf(const DrawingRegisters& registers);

    template <int kBytes, typename InkAt>
    void PaintPixels(const Span span, InkAt inkAt, Order order) const {
        const RasterOperation operation = operation_;
        const int step = order == Order::LeftToRight ? 1 : -1;
        int x = order == Order::LeftToRight ? span.left : span.right - 1;
        for (int count = span.Width(); count > 0; --count, x += step) {
            std::uint8_t* const pixel = span.pixels + (x - span.left) * kBytes;
            const std::uint32_t old = LoadPixel<kBytes>(pixel);
            const Ink ink = inkAt(x, old);
            if (ink.draws) StorePixel<kBytes>(pixel, operation(ink.color, old));
        }
    }

    const ChipMemory& memory_;
    const Region region_;
    const ColorFormat& format_;
    const int pitch_;
    const Bounds bounds_;
    const RasterOperation operation_;
    const bool replaces_;
};

}  // namespace sim
