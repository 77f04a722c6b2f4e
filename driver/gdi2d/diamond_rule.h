// Which pixels a cosmetic line lights. Around the centre of each pixel lies a diamond, and a line lights
// the pixels whose diamonds it leaves. Every line is first turned into one frame, in which it runs along
// x, its major axis, and y grows no faster than x.
#pragma once

#include <optional>

#include "platform/gdi.h"

// How a line was turned: first mirrored, then its axes exchanged.
namespace octant {
constexpr FLONG kYMajor = 0x1;
constexpr FLONG kYMirrored = 0x2;
constexpr FLONG kXMirrored = 0x4;
}  // namespace octant

// Columns of a line's frame, counted from its base. Both ends are lit.
struct PixelRange {
    LONG iFirst;
    LONG iLast;

    LONG Count() const { return iLast - iFirst + 1; }
    bool IsEmpty() const { return iLast < iFirst; }
};

struct FramedLine {
    FLONG flOctant;
    bool bBackwards;  // the frame runs from the line's end to its start
    POINTL ptlBase;   // the whole part of the first point in the frame
    FIX dMajor;
    FIX dMinor;
    LONGLONG llError;  // column i is lit in row (i * dMinor + llError) / dMajor, counted from the base
    PixelRange pixels;

    // These three are for a line that has pixels.
    LONG RowAt(LONG iColumn) const;
    POINTL PixelAt(LONG iColumn, LONG iRow) const;  // on the surface
    PixelRange PixelsWithin(const RECTL& rclSurface) const;

    // The columns of a run, whose pixels are counted from the line's start.
    PixelRange PixelsOf(const RUN& run) const;
};

// Mirrors the line as needed, so that the frame runs its way. Nothing when its length overflows.
std::optional<FramedLine> FrameLine(POINTFIX ptfxFrom, POINTFIX ptfxTo);

// The same, but a line that runs to the left is walked backwards, so that x is never mirrored.
std::optional<FramedLine> FrameLineRightwards(POINTFIX ptfxFrom, POINTFIX ptfxTo);
