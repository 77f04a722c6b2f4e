// The drawing engine's blits: copies, colour patterns tiled over the target, and bit streams expanded into
// the two inks.
#include "sim/chip/inks.h"
#include "sim/chip/operations.h"
#include "sim/fault.h"

namespace sim {
namespace {

struct Blit {
    const DrawingRegisters& registers;
    Target target;
    Area area;
    Region source;
    std::int32_t start;  // in pixels of the source
    std::int32_t end;
};

void CheckSourceHolds(const Blit& blit, std::int64_t available, std::int64_t needed) {
    if (available < needed) {
        Fault("a blit needs %lld source pixels, but its source runs from %d to %d", needed, blit.start,
              blit.end);
    }
}

// A pointer that hangs over the screen's top left corner has its background saved from before the start
// of video memory. Those pixels are left as they are.
Span WithoutPixelsBeforeMemory(const Blit& blit, Span span, std::int64_t sourcePixel) {
    const int bytes = blit.target.PixelBytes();
    const std::int64_t address = blit.source.Address(sourcePixel * bytes);
    if (address >= 0 || !blit.source.InVideoMemory()) return span;
    const int missing = std::min<std::int64_t>((bytes - 1 - address) / bytes, span.Width());
    return {span.left + missing, span.right, span.pixels + missing * bytes};
}

void CopyRectangle(const Blit& blit) {
    const std::uint32_t directions =
        blit.registers.ControlHas(draw::kIgnoreDirection) ? 0 : blit.registers[Reg::Direction];
    const bool backwards = directions & direction::kRightToLeft;
    const std::int64_t extent = std::int64_t{blit.end} - blit.start;
    CheckSourceHolds(blit, (backwards ? -extent : extent) + 1, blit.area.Width());

    const int startX = backwards ? blit.area.right - 1 : blit.area.left;
    const std::int64_t lineStep = blit.registers.Signed(Reg::SourcePitch);
    const int bytes = blit.target.PixelBytes();
    const ColorInks inks{blit.registers, blit.target};
    const auto copyLine = [&](const Span& whole, int line) {
        const std::int64_t atColumnZero = blit.start + line * lineStep - startX;
        const Span span = WithoutPixelsBeforeMemory(blit, whole, atColumnZero + whole.left);
        if (span.Width() == 0) return;
        CopyPixels(blit.target, span, inks,
                   blit.source.At((atColumnZero + span.left) * bytes, span.Width() * bytes),
                   backwards ? Order::RightToLeft : Order::LeftToRight);
    };
    ForEachSpan(blit.target, blit.area, copyLine, directions & direction::kBottomToTop ? -1 : 1);
}

// The start names the first pixel; from there the column and the row each wrap within the pattern.
void TileColorPattern(const Blit& blit) {
    const std::uint32_t start = blit.start;
    const std::uint32_t firstColumn = start % pattern::kSize;
    const std::uint32_t firstRow = start / pattern::kColorPitch % pattern::kSize;
    const std::int64_t corner = start - firstColumn - firstRow * pattern::kColorPitch;
    const std::uint32_t phase = firstColumn - blit.area.left;
    const int bytes = blit.target.PixelBytes();
    const ColorInks inks{blit.registers, blit.target};
    ForEachSpan(blit.target, blit.area, [&](const Span& span, int line) {
        const std::int64_t rowStart = corner + (firstRow + line) % pattern::kSize * pattern::kColorPitch;
        const std::uint8_t* const row = blit.source.At(rowStart * bytes, pattern::kSize * bytes);
        blit.target.Paint(
            span, [=](int x, std::uint32_t) { return inks.ForSource(row, (x + phase) % pattern::kSize); });
    });
}

// The source is one stream of bits, with no gap between its lines.
void ExpandBitStream(const Blit& blit) {
    const std::int64_t count = std::int64_t{blit.area.Width()} * blit.area.lines;
    CheckSourceHolds(blit, std::int64_t{blit.end} - blit.start + 1, count);

    const std::uint32_t start = blit.start;
    const std::uint8_t* const bits = blit.source.At(start / 8, (start % 8 + count + 7) / 8);
    const MonoInks inks{blit.registers};
    ForEachSpan(blit.target, blit.area, [&](const Span& span, int line) {
        const int atColumnZero = static_cast<int>(start % 8) + line * blit.area.Width() - blit.area.left;
        blit.target.Paint(span, [=](int x, std::uint32_t) { return inks.ForSource(bits, atColumnZero + x); });
    });
}

}  // namespace

void DrawBlit(const DrawingRegisters& registers, const ChipMemory& memory, ChipType chip) {
    const Area area = TransferArea(registers);
    if (area.Empty()) return;
    const bool isColor = registers.ControlHas(draw::kColorSource);
    const bool isPattern = registers.ControlHas(draw::kColorPattern);
    if (isColor == registers.ControlHas(draw::kLinearSource)) {
        Fault("unknown kind of blit: control word %#x", registers[Reg::DrawControl]);
    }

    // The older chips address their brush and glyph caches from the start of video memory.
    const bool usesOrigin = IsNewerChip(chip) || (isColor && !isPattern);
    const Blit blit{registers,
                    Target{registers, memory},
                    area,
                    memory.From(usesOrigin ? registers[Reg::SourceOrigin] & ~origin::kPackedLevels : 0),
                    registers.Signed(Reg::SourceStart),
                    registers.Signed(Reg::SourceEnd)};
    if (!isColor) return ExpandBitStream(blit);
    isPattern ? TileColorPattern(blit) : CopyRectangle(blit);
}

}  // namespace sim
