/*
 * Finds the ink of a glyph's bitmap and writes its pixels as one unbroken stream of bits.
 * InkBounds and PackGlyphBits share one walk over the bitmap, which hands them bit-reversed groups
 * of up to eight pixels. The turned copies fetch single pixels instead, since their rows run along
 * the bitmap's columns. Both packers collect bits in a local variable and store them a dword at a
 * time, so pjOut needs the room that PackedBits gives for the same rectangle.
 */
#include "gdi2d/glyph_bits.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Each entry builds on the one for i / 2, which is already done: 6 (00000110) takes entry 3,
// 11000000, and shifts it to 01100000.
constexpr auto kReversedBytes = [] {
    std::array<BYTE, UCHAR_MAX + 1> aj{};
    for (ULONG i = 1; i < aj.size(); ++i) aj[i] = aj[i / 2] >> 1 | i % 2 << (CHAR_BIT - 1);
    return aj;
}();

// Calls visit(x, y, ulPixels, cPixels) for an area of the bitmap, row by row and a byte's worth at most at a
// time. The leftmost pixel is in the lowest bit.
void ForEachPixelGroup(const GLYPHBITS& bits, const RECTL& rcl, auto&& visit) {
    const BYTE* const pjBits = bits.aj;
    const ULONG cjRow = DivideRoundingUp(bits.sizlBitmap.cx, CHAR_BIT);
    for (LONG y = rcl.top; y < rcl.bottom; ++y) {
        for (LONG x = rcl.left; x < rcl.right;) {
            // Stops at a byte boundary or at the right edge. From 5 to 18 the groups are 3, 8 and
            // 2 pixels.
            const LONG cPixels = std::min(CHAR_BIT - x % CHAR_BIT, rcl.right - x);
            const ULONG ulPixels = kReversedBytes[pjBits[y * cjRow + x / CHAR_BIT]] >> x % CHAR_BIT;
            visit(x, y, ulPixels & ((1u << cPixels) - 1), cPixels);
            x += cPixels;
        }
    }
}

}  // namespace

RECTL InkBounds(const GLYPHBITS& bits) {
    // Starts inside out, so that the first inked group sets every side. Without ink it stays
    // empty.
    RECTL rclInk{bits.sizlBitmap.cx, bits.sizlBitmap.cy, 0, 0};
    ForEachPixelGroup(bits, RectAt({}, bits.sizlBitmap), [&](LONG x, LONG y, ULONG ulPixels, LONG) {
        if (ulPixels == 0) return;
        // For ulPixels 00110100 at x = 8, two blank pixels come first, so left is 10 and right is
        // 14.
        rclInk.left = std::min<LONG>(rclInk.left, x + std::countr_zero(ulPixels));
        rclInk.right = std::max<LONG>(rclInk.right, x + std::bit_width(ulPixels));
        rclInk.top = std::min(rclInk.top, y);
        // Rows come from top to bottom, so the last inked one wins.
        rclInk.bottom = y + 1;
    });
    return IsRectEmpty(rclInk) ? RECTL{} : rclInk;
}

void PackGlyphBits(BYTE* pjOut, const GLYPHBITS& bits, const RECTL& rclInk) {
    ULONGLONG ullPending = 0;
    ULONG cPending = 0;
    const auto writeDword = [&] {
        std::memcpy(pjOut, &ullPending, sizeof(ULONG));
        pjOut += sizeof(ULONG);
    };
    ForEachPixelGroup(bits, rclInk, [&](LONG, LONG, ULONG ulPixels, LONG cPixels) {
        // Fewer than 32 bits are pending here and a group adds at most 8, so 64 bits cannot
        // overflow.
        ullPending |= ULONGLONG{ulPixels} << cPending;
        cPending += cPixels;
        if (cPending < kStreamWordBits) return;
        writeDword();
        ullPending >>= kStreamWordBits;
        cPending -= kStreamWordBits;
    });
    // The rest goes out as a whole dword with zeros on top, which PackedBits has allowed for.
    if (cPending > 0) writeDword();
}

void PackTurnedGlyphBits(BYTE* pjOut, const GLYPHBITS& bits, const RECTL& rclInk, bool bPivoted) {
    const ULONG cjRow = DivideRoundingUp(bits.sizlBitmap.cx, CHAR_BIT);
    const auto [cx, cy] = SizeOf(rclInk);
    const auto inked = [&](LONG x, LONG y) -> ULONG {
        x += rclInk.left;
        y += rclInk.top;
        return bits.aj[y * cjRow + x / CHAR_BIT] >> (CHAR_BIT - 1 - x % CHAR_BIT) & 1;
    };
    ULONG ulPending = 0;
    ULONG cPending = 0;
    const auto writeDword = [&] {
        std::memcpy(pjOut, &ulPending, sizeof(ULONG));
        pjOut += sizeof(ULONG);
        ulPending = cPending = 0;
    };
    // Ink 3 wide and 2 high gives 3 rows of 2. The first is (2, 0), (2, 1) when pivoted, otherwise
    // (0, 1), (0, 0).
    for (LONG yTurned = 0; yTurned < cx; ++yTurned) {
        for (LONG xTurned = 0; xTurned < cy; ++xTurned) {
            ulPending |= (bPivoted ? inked(cx - 1 - yTurned, xTurned) : inked(yTurned, cy - 1 - xTurned))
                         << cPending;
            if (++cPending == kStreamWordBits) writeDword();
        }
    }
    if (cPending > 0) writeDword();
}
