// A brush as the driver realises it: an 8 x 8 pattern of two colours, which travels in a fill's packets, or
// of many, which is drawn from the brush cache.
#pragma once

#include "chip/draw_control.h"
#include "core/mode.h"
#include "gdi2d/brush_cache.h"
#include "gdi2d/fill.h"

// RealizedBrush::fl. A colour brush has the flag of its depth instead: see BrushConstants.
namespace brush_flag {
constexpr FLONG kEightBitColor = 0x1;
constexpr FLONG kTwoColor = 0x10;
constexpr FLONG kOneColor = 0x20;         // with kTwoColor
constexpr FLONG kGreyForeground = 0x100;  // at 24 bpp: the colour is one byte, four times
constexpr FLONG kGreyBackground = 0x200;
}  // namespace brush_flag

// The graphics engine owns the memory, and frees it without telling us.
struct RealizedBrush {
    FLONG fl;
    ULONG ulForeground;  // for the 1 bits of a two-colour pattern
    ULONG ulBackground;
    decltype(&FillRectColorPattern) pfnFillRect;
    ULONG iSlot;  // of the brush cache: the last one that received the pattern, which may be another's by now

    // Two colours: a byte a row, high bit leftmost. Otherwise rows of StoredPatternWidth() pixels.
    ULONG aulPattern[];
};

inline BYTE* PatternBytes(RealizedBrush& brush) {
    return reinterpret_cast<BYTE*>(brush.aulPattern);
}

// At 24 bpp the chip wants each row of a colour pattern twice.
constexpr ULONG StoredPatternWidth(const DisplayMode& mode) {
    return mode.iBitmapFormat == BMF_24BPP ? 2 * pattern::kSize : pattern::kSize;
}
