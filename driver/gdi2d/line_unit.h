// What the routines that drive the chip's line unit have in common. The unit steps from one whole pixel
// to another by itself, leaves out the last, and takes that as the start of the next line.
#pragma once

#include "chip/draw_control.h"
#include "core/channel_writer.h"
#include "platform/gdi.h"

struct LinePen {
    ULONG ulControl;  // without the operation
    ULONG ulColor;
};

// Clipping is off. An R2_ code is one more than the chip's truth table.
constexpr LinePen MakeLinePen(ULONG ulColor, MIX mix) {
    constexpr MIX kCopyMix = R2_COPYPEN << 8 | R2_COPYPEN;
    constexpr ULONG kSolidLine =
        draw::kSolid | draw::kIgnorePatternOffset | draw::kColorSource | draw::kNoClip;
    return {kSolidLine | draw::Rop(mix - R2_BLACK) | (mix == kCopyMix ? 0 : draw::kReadModifyWrite), ulColor};
}

constexpr LinePen MakePathPen(ULONG ulColor, MIX mix) {
    return {MakeLinePen(ulColor, mix).ulControl | draw::kTransparent, ulColor};
}

// Reg::LineStart and Reg::LineEnd.
constexpr ULONG PointWord(POINTL ptl) {
    return PackHalves(ptl.y, ptl.x);
}

constexpr bool IsWholePixel(POINTFIX ptfx) {
    return (ptfx.x | ptfx.y) % kFixOne == 0;
}

// Rounds up and to the left.
constexpr POINTL PixelOf(POINTFIX ptfx) {
    return {ptfx.x >> kFixShift, ptfx.y >> kFixShift};
}
