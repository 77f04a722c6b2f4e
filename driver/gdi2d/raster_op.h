// The graphics engine's raster operations, and how they become the chip's. A ROP3 is a truth table: bit
// (4 * pattern + 2 * source + destination) is the result. The chip takes two operands at a time.
#pragma once

#include "chip/draw_control.h"
#include "platform/gdi.h"

using Rop3 = BYTE;
constexpr ULONG kRop3Codes = 256;

// Each of the three operands as it is. Applied bit by bit to these, any operation gives its own code.
constexpr Rop3 kRop3Pattern = 0xF0;
constexpr Rop3 kRop3Source = 0xCC;
constexpr Rop3 kRop3Destination = 0xAA;

constexpr Rop3 kRop3Black = 0x00;
constexpr Rop3 kRop3White = 0xFF;

constexpr Rop3 ForegroundRop(ROP4 rop4) {
    return static_cast<Rop3>(rop4);
}

constexpr ROP4 UnmaskedRop(Rop3 rop3) {
    return rop3 << 8 | rop3;
}

constexpr ROP4 kRop4SourceCopy = UnmaskedRop(kRop3Source);

constexpr bool RopReadsMask(ROP4 rop4) {
    return ForegroundRop(rop4 >> 8) != ForegroundRop(rop4);
}

constexpr bool RopReadsPattern(Rop3 rop3) {
    return (rop3 & kRop3Pattern) >> 4 != (rop3 & ~kRop3Pattern);
}

constexpr bool RopReadsSource(Rop3 rop3) {
    return (rop3 & kRop3Source) >> 2 != (rop3 & ~kRop3Source);
}

// The chip's truth table for an operation that does not read the source.
constexpr ULONG PatternTruthTable(Rop3 rop3) {
    constexpr ULONG kWithoutOperand = 0x3;
    return (rop3 >> 2 & kRopCopy) | (rop3 & kWithoutOperand);
}

// The same for one that does not read the pattern.
constexpr ULONG SourceTruthTable(Rop3 rop3) {
    return rop3 & ~kRop3Pattern;
}

// The bits of Reg::DrawControl that apply a truth table. Only a plain copy need not read the destination.
constexpr ULONG RopControl(ULONG ulTruthTable) {
    return draw::Rop(ulTruthTable) | (ulTruthTable == kRopCopy ? 0 : draw::kReadModifyWrite);
}
