// The drawing engine's fills: solid rectangles and rectangles of a mono pattern.
#include "sim/chip/inks.h"
#include "sim/chip/operations.h"

namespace sim {
namespace {

void FillWithMonoPattern(const DrawingRegisters& registers, const Target& target, const Area& area) {
    // Each row takes kSize bits, with row 0 in the lowest ones, so MonoPatternTop supplies the
    // first rows.
    const std::uint64_t rows =
        std::uint64_t{registers[Reg::MonoPatternBottom]} << 32 | registers[Reg::MonoPatternTop];
    const std::uint32_t offsets =
        registers.ControlHas(draw::kIgnorePatternOffset) ? 0 : registers[Reg::PatternOffset];
    const MonoInks inks{registers};
    ForEachSpan(target, area, [&](const Span& span, int line) {
        // The pattern is anchored to screen coordinates, not to the rectangle, so neighbouring
        // fills join without a seam.
        const int rowIndex = (area.y + line + (offsets >> pattern::kRowOffsetShift)) % pattern::kSize;
        // The product binds before the shift, and the narrowing to eight bits drops the other
        // rows.
        const std::uint8_t row = rows >> rowIndex * pattern::kSize;
        target.Paint(span, [=](int x, std::uint32_t) {
            // The leftmost pixel is the highest bit: a remainder of 0 shifts by kSize - 1.
            return inks.ForBit(row >> (pattern::kSize - 1 - (x + offsets) % pattern::kSize) & 1);
        });
    });
}

}  // namespace

void DrawFill(const DrawingRegisters& registers, const ChipMemory& memory) {
    const Area area = FillArea(registers);
    if (area.Empty()) return;
    const Target target{registers, memory};
    if (!registers.ControlHas(draw::kSolid)) return FillWithMonoPattern(registers, target, area);
    ForEachSpan(target, area, [&](const Span& span, int) { target.Fill(span, registers[Reg::Foreground]); });
}

}  // namespace sim
