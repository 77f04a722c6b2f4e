// Ordered dithering of any colour onto the pure colours of the static palette, in an 8 x 8 pattern.
#pragma once

#include <array>
#include <span>

#include "chip/draw_control.h"

constexpr ULONG kDitherPixels = pattern::kSize * pattern::kSize;

// A pure colour, and its share of the pattern.
struct DitherVertex {
    BYTE cPixels;
    BYTE iColor;  // in the palette
};

// Every colour lies in a tetrahedron of pure ones.
using DitherList = std::array<DitherVertex, 4>;

// Returns the part of the list that it filled: vertices whose shares are not 0 and make a whole pattern.
std::span<const DitherVertex> ComputeDitherVertices(ULONG rgb, DitherList& list);

// A byte a pixel. The vertices take their shares in the order in which the pixels of a pattern light up.
void FillDitherPattern(BYTE* pjPattern, std::span<const DitherVertex> vertices);

// A byte a row, high bit leftmost: sets the pixels whose places in that order are in the range.
void FillMonoDitherPattern(BYTE* pjRows, ULONG iFirstRank, ULONG iEndRank);
