// Raster operations: truth tables, applied to every bit of a pixel.
#pragma once

#include "platform/gdi.h"
#include "sim/engine/palette.h"

namespace sim {

// Bit (2 * pen + target) of the table is the result.
constexpr Pixel ApplyTruthTable(unsigned table, Pixel pen, Pixel target) {
    return (table & 8 ? pen & target : 0) | (table & 4 ? pen & ~target : 0) |
           (table & 2 ? ~pen & target : 0) | (table & 1 ? ~pen & ~target : 0);
}

constexpr Pixel ApplyMix(MIX mix, Pixel pen, Pixel target) {
    return ApplyTruthTable(static_cast<BYTE>(mix) - R2_BLACK, pen, target);
}

// Bit (4 * pattern + 2 * source + target) of the code is the result.
constexpr Pixel ApplyRop3(BYTE rop, Pixel pattern, Pixel source, Pixel target) {
    return (pattern & ApplyTruthTable(rop >> 4, source, target)) |
           (~pattern & ApplyTruthTable(rop, source, target));
}

constexpr bool UsesPattern(ROP4 rop) {
    return (rop ^ rop >> 4) & 0x0F0F;
}

constexpr bool UsesSource(ROP4 rop) {
    return (rop ^ rop >> 2) & 0x3333;
}

constexpr bool UsesMask(ROP4 rop) {
    return (rop ^ rop >> 8) & 0xFF;
}

}  // namespace sim
