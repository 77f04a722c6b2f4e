/*
 * Turns the drawing registers into fixed rules for one operation and applies them to spans of
 * pixels. The constructor reads format, pitch, bounds and raster operation once, so later register
 * writes change none of them. Clip yields a span that points into memory, and Fill writes through
 * it.
 */
#include "sim/chip/target.h"

#include <algorithm>
#include <limits>

#include "chip/draw_control.h"

namespace sim {
namespace {

const ColorFormat& FormatOf(std::uint32_t word) {
    switch (word & pixel_format::kSizeMask) {
        case pixel_format::kOneByte: return kRgb332;
        case pixel_format::kTwoBytes: return word & pixel_format::kFiveBitGreen ? kArgb1555 : kRgb565;
        case pixel_format::kThreeBytes: return kRgb888;
        default: return kArgb8888;
    }
}

std::uint32_t TruthTable(const DrawingRegisters& registers) {
    return (registers[Reg::DrawControl] & draw::kRopMask) >> draw::kRopShift;
}

}  // namespace

// Plane bits above the pixel do not count for replaces_: with two bytes a pixel, a plane mask of
// 0xFFFF is enough. PixelMask reads format_, which must therefore be initialised first.
Target::Target(const DrawingRegisters& registers, const ChipMemory& memory)
    : memory_{memory},
      region_{memory.From(registers[Reg::TargetOrigin])},
      format_{FormatOf(registers[Reg::PixelFormat])},
      pitch_{static_cast<int>(registers[Reg::TargetPitch] & kTargetPitchMask)},
      bounds_{BoundsOf(registers)},
      operation_{OperationOf(registers)},
      replaces_{TruthTable(registers) == kRopCopy && !(~registers[Reg::PlaneMask] & PixelMask())} {}

Target::RasterOperation Target::OperationOf(const DrawingRegisters& registers) {
    const std::uint32_t planes = registers[Reg::PlaneMask];
    const auto result = [&](int source, int destination) {
        // Bit 2 * source + destination of the table is the result for that pair. Masked planes
        // keep the destination bit: table 1100 in binary with planes 0xFF gives 0, ~0xFF, 0xFF and
        // ~0.
        const bool set = TruthTable(registers) >> (2 * source + destination) & 1;
        return (set ? planes : 0) | (destination ? ~planes : 0);
    };
    return {result(0, 0), result(0, 1), result(1, 0), result(1, 1)};
}

// Negative coordinates are dropped even with clipping off.
Target::Bounds Target::BoundsOf(const DrawingRegisters& registers) {
    if (registers.ControlHas(draw::kNoClip)) {
        return {0, std::numeric_limits<int>::max(), 0, std::numeric_limits<std::int64_t>::max()};
    }
    return {std::max(registers.Coordinate(Reg::ClipLeft), 0), registers.Coordinate(Reg::ClipRight) + 1,
            registers.Signed(Reg::ClipTop), registers.Signed(Reg::ClipBottom)};
}

bool Target::HasLine(int y) const {
    const std::int64_t line = std::int64_t{y} * pitch_;
    return y >= 0 && line >= bounds_.firstLine && line <= bounds_.lastLine;
}

Span Target::Clip(int y, int left, int right) const {
    const std::int64_t line = std::int64_t{y} * pitch_;
    left = std::max(left, bounds_.left);
    right = std::min(right, bounds_.right);
    if (!HasLine(y) || left >= right) return {};
    return {left, right,
            memory_.ForWriting(region_, (line + left) * PixelBytes(), (right - left) * PixelBytes())};
}

void Target::Fill(const Span& span, std::uint32_t color) const {
    const auto ink = [=](int, std::uint32_t) { return Ink{color}; };
    // Copying pixels is right only where their old contents do not matter. An empty span also
    // leaves here, as its pointer may be null.
    if (!replaces_ || span.Width() <= 1) return Paint(span, ink);

    Paint({span.left, span.left + 1, span.pixels}, ink);
    const int bytes = span.Width() * PixelBytes();
    // Each pass copies at most what is already filled, so the ranges never overlap: five pixels of
    // two bytes take copies of 2, 4 and 2 bytes.
    for (int filled = PixelBytes(); filled < bytes; filled *= 2) {
        std::memcpy(span.pixels + filled, span.pixels, std::min(filled, bytes - filled));
    }
}

}  // namespace sim
