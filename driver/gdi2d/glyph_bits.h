// Turns a glyph's bitmap into what the chip expands from video memory: one stream of bits, low bit first,
// with no gap between rows and none of the blank rows and columns around the ink.
#pragma once

#include "core/align.h"
#include "core/rect.h"
#include "platform/gdi.h"

constexpr ULONG kStreamWordBits = 32;

// Within the glyph's bitmap. All zeros for a glyph without ink.
RECTL InkBounds(const GLYPHBITS& bits);

// The room that the stream takes.
constexpr ULONG PackedBits(const RECTL& rclInk) {
    return AlignUp(Width(rclInk) * Height(rclInk), kStreamWordBits);
}

// Writes whole dwords in order and reads none, as suits video memory.
void PackGlyphBits(BYTE* pjOut, const GLYPHBITS& bits, const RECTL& rclInk);

// The same stream of the ink turned by a quarter, so that it is as wide as the ink is high. A pivoted copy
// takes (x, y) to (y, w - 1 - x), the other to (h - 1 - y, x), w and h being the ink's width and height.
void PackTurnedGlyphBits(BYTE* pjOut, const GLYPHBITS& bits, const RECTL& rclInk, bool bPivoted);
