#include "gdi2d/diamond_rule.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/rect.h"

namespace {

constexpr FIX kHalf = kFixOne / 2;

// On the surface an exact half goes to the upper or the left pixel. What that means in the frame depends
// on how the line was turned.
struct Rounding {
    bool bRowDown;     // a line midway between two rows lights the first
    bool bColumnDown;  // a point midway between two columns lies in the diamond of the first
};

// By octant.
constexpr Rounding kRounding[] = {{true, true},  {true, true},  {false, true},  {true, false},
                                  {true, false}, {false, true}, {false, false}, {false, false}};

// A line of slope one can run along a diamond's edge, where both halves arise at once and must agree.
Rounding RoundingOf(FLONG flOctant, bool bSlopeOne) {
    const bool bYMirrored = flOctant & octant::kYMirrored;
    return bSlopeOne ? Rounding{!bYMirrored, bYMirrored} : kRounding[flOctant];
}

// An end of a line, by its place in the square between four pixel centres.
struct LineEnd {
    FIX fxMajor;
    FIX fxMinor;
    bool bSlopeOne;
    bool bColumnDown;

    // Going forwards: the line is already out of the diamonds of the square's first column.
    bool HasLeftFirstColumn() const {
        if (fxMinor == 0) return IsPastMiddle();
        if (fxMajor == 0 || (bSlopeOne && bColumnDown && fxMinor == fxMajor + kHalf)) return false;
        return DistanceFromMiddleRow() <= fxMajor;
    }

    // Going backwards: the line is still in a diamond of the square's second column.
    bool IsInSecondColumn() const {
        if (fxMinor == 0) return IsPastMiddle();
        if (bSlopeOne && !bColumnDown && fxMajor == fxMinor + kHalf) return true;
        return DistanceFromMiddleRow() + fxMajor > kFixOne;
    }

    bool IsPastMiddle() const { return fxMajor - bColumnDown >= kHalf; }
    FIX DistanceFromMiddleRow() const { return std::max(fxMinor - kHalf, kHalf - fxMinor); }
};

// The first column that a line lights from here on, counted from the square's first.
LONG ColumnAfter(const LineEnd& end, bool bBackwards) {
    return bBackwards ? 1 + end.IsInSecondColumn() : end.HasLeftFirstColumn();
}

constexpr FIX FractionOf(ULONG ulFix) {
    return ulFix % kFixOne;
}

// For a line whose octant and deltas are filled in; the point is in the frame.
void FindPixels(FramedLine& line, POINTFIX ptfxFirst) {
    const bool bSlopeOne = line.dMajor == line.dMinor;
    const Rounding rounding = RoundingOf(line.flOctant, bSlopeOne);
    const LineEnd first{FractionOf(ptfxFirst.x), FractionOf(ptfxFirst.y), bSlopeOne, rounding.bColumnDown};
    const ULONG ulLastMajor = static_cast<ULONG>(line.dMajor) + first.fxMajor;
    const ULONG ulLastMinor = static_cast<ULONG>(line.dMinor) + first.fxMinor;
    const LineEnd last{FractionOf(ulLastMajor), FractionOf(ulLastMinor), bSlopeOne, rounding.bColumnDown};

    line.ptlBase = {ptfxFirst.x >> kFixShift, ptfxFirst.y >> kFixShift};
    line.llError = (LONGLONG{line.dMajor} * (first.fxMinor + kHalf) - LONGLONG{line.dMinor} * first.fxMajor -
                    rounding.bRowDown) >>
                   kFixShift;
    line.pixels.iFirst = ColumnAfter(first, line.bBackwards);
    line.pixels.iLast = (ulLastMajor >> kFixShift) + ColumnAfter(last, line.bBackwards) - 1;
}

std::optional<FramedLine> Frame(POINTFIX ptfxFirst, POINTFIX ptfxLast, bool bBackwards) {
    FLONG flOctant = 0;
    LONGLONG dx = LONGLONG{ptfxLast.x} - ptfxFirst.x;
    LONGLONG dy = LONGLONG{ptfxLast.y} - ptfxFirst.y;
    const auto mirror = [&](FLONG flAxis, FIX& fxFirst, LONGLONG& llDelta) {
        flOctant |= flAxis;
        fxFirst = -fxFirst;
        llDelta = -llDelta;
    };
    if (dx < 0) mirror(octant::kXMirrored, ptfxFirst.x, dx);
    if (dy < 0) mirror(octant::kYMirrored, ptfxFirst.y, dy);
    if (dy > dx) {
        flOctant |= octant::kYMajor;
        std::swap(ptfxFirst.x, ptfxFirst.y);
        std::swap(dx, dy);
    }
    if (dx > std::numeric_limits<FIX>::max()) return std::nullopt;

    FramedLine line{};
    line.flOctant = flOctant;
    line.bBackwards = bBackwards;
    line.dMajor = dx;
    line.dMinor = dy;
    FindPixels(line, ptfxFirst);
    return line;
}

// The rectangle in the line's frame, counted from its base.
RECTL FrameRect(const FramedLine& line, RECTL rcl) {
    if (line.flOctant & octant::kXMirrored) rcl = {1 - rcl.right, rcl.top, 1 - rcl.left, rcl.bottom};
    if (line.flOctant & octant::kYMirrored) rcl = {rcl.left, 1 - rcl.bottom, rcl.right, 1 - rcl.top};
    if (line.flOctant & octant::kYMajor) rcl = {rcl.top, rcl.left, rcl.bottom, rcl.right};
    return OffsetRect(rcl, -line.ptlBase.x, -line.ptlBase.y);
}

// For a row that the line steps into.
LONG FirstColumnOfRow(const FramedLine& line, LONG iRow) {
    return static_cast<ULONGLONG>(LONGLONG{iRow} * line.dMajor - line.llError - 1) / line.dMinor + 1;
}

}  // namespace

LONG FramedLine::RowAt(LONG iColumn) const {
    return static_cast<ULONGLONG>(LONGLONG{iColumn} * dMinor + llError) / dMajor;
}

POINTL FramedLine::PixelAt(LONG iColumn, LONG iRow) const {
    POINTL ptl{ptlBase.x + iColumn, ptlBase.y + iRow};
    if (flOctant & octant::kYMajor) std::swap(ptl.x, ptl.y);
    return {flOctant & octant::kXMirrored ? -ptl.x : ptl.x, flOctant & octant::kYMirrored ? -ptl.y : ptl.y};
}

PixelRange FramedLine::PixelsWithin(const RECTL& rclSurface) const {
    constexpr PixelRange kNone{0, -1};
    const RECTL rcl = FrameRect(*this, rclSurface);
    PixelRange range{std::max(pixels.iFirst, rcl.left), std::min(pixels.iLast, rcl.right - 1)};
    if (range.IsEmpty()) return kNone;

    const LONG iFirstRow = RowAt(range.iFirst);
    const LONG iLastRow = RowAt(range.iLast);
    if (iFirstRow >= rcl.bottom || iLastRow < rcl.top) return kNone;
    if (iFirstRow < rcl.top) range.iFirst = FirstColumnOfRow(*this, rcl.top);
    if (iLastRow >= rcl.bottom) range.iLast = FirstColumnOfRow(*this, rcl.bottom) - 1;
    return range;
}

PixelRange FramedLine::PixelsOf(const RUN& run) const {
    if (bBackwards) return {pixels.iLast - run.iStop, pixels.iLast - run.iStart};
    return {pixels.iFirst + run.iStart, pixels.iFirst + run.iStop};
}

std::optional<FramedLine> FrameLine(POINTFIX ptfxFrom, POINTFIX ptfxTo) {
    return Frame(ptfxFrom, ptfxTo, false);
}

std::optional<FramedLine> FrameLineRightwards(POINTFIX ptfxFrom, POINTFIX ptfxTo) {
    return ptfxFrom.x > ptfxTo.x ? Frame(ptfxTo, ptfxFrom, true) : FrameLine(ptfxFrom, ptfxTo);
}
