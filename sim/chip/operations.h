// The drawing operations that are finished as soon as they are started.
#pragma once

#include "chip/chip_type.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"
#include "sim/chip/target.h"
#include "sim/chip/texture.h"

namespace sim {

// The place of a fill, a blit or a load, before clipping. `right` is exclusive.
struct Area {
    int left;
    int right;
    int y;
    int lines;

    int Width() const { return right - left; }
    bool Empty() const { return left >= right || lines == 0; }
};

inline Area FillArea(const DrawingRegisters& registers) {
    return {registers.Coordinate(Reg::XLeft), registers.Coordinate(Reg::XRight), registers.Coordinate(Reg::Y),
            registers.Length()};
}

// For these the register names the last pixel.
inline Area TransferArea(const DrawingRegisters& registers) {
    Area area = FillArea(registers);
    ++area.right;
    return area;
}

// Calls `draw(span, lines done)` for each line of which something is left after clipping.
template <typename Draw>
void ForEachSpan(const Target& target, const Area& area, Draw draw, int yStep = 1) {
    for (int line = 0; line < area.lines; ++line) {
        const Span span = target.Clip(area.y + line * yStep, area.left, area.right);
        if (span.Width() > 0) draw(span, line);
    }
}

void DrawFill(const DrawingRegisters& registers, const ChipMemory& memory);
void DrawShadedFill(const DrawingRegisters& registers, const ChipMemory& memory);
void DrawBlit(const DrawingRegisters& registers, const ChipMemory& memory, ChipType chip);
void DrawLineFromTerms(const DrawingRegisters& registers, const ChipMemory& memory);

// Leaves the line and the texture row where the next fill would go on.
void DrawTexturedFill(DrawingRegisters& registers, const ChipMemory& memory, const TextureTable& table);

// Leaves the end point as the start of the next line.
void DrawLineFromPoints(DrawingRegisters& registers, const ChipMemory& memory);

}  // namespace sim
