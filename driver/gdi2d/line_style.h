// The dashes and gaps of a styled line, and how far along them a path has come.
#pragma once

#include <optional>
#include <span>

#include "platform/gdi.h"

// The unit of a style array, as the graphics engine is told.
constexpr LONG kPixelsPerStyleStep = 3;

inline bool IsStyled(const LINEATTRS& la) {
    return la.fl & LA_ALTERNATE || la.pstyle;
}

// Walks through a style's elements, forwards or backwards.
class StyleCursor {
public:
    StyleCursor(std::span<const FLOAT_LONG> elements, LONG cUnit, bool bBackwards, bool bStartsWithGap,
                LONG cSkipped);

    bool IsInGap() const { return bGap_; }

    // Moves on by so many pixels at most, but not beyond the current element. Returns by how many.
    LONG Take(LONG cPixels);

private:
    LONG ElementPixels() const;

    std::span<const FLOAT_LONG> elements_;
    LONG cUnit_;
    bool bBackwards_;
    bool bGap_;
    ULONG iElement_ = 0;
    LONG cLeft_;
};

class LineStyle {
public:
    // Nothing for a style without a length, or with one that no style state can count. The style array is
    // used in place.
    static std::optional<LineStyle> Of(const LINEATTRS& la);

    // The position as LINEATTRS and CLIPLINE hold it.
    LONG State() const;
    void SetState(LONG lState);

    void Advance(LONG cPixels) { iPosition_ = (iPosition_ + cPixels) % cPeriod_; }

    // Stands at the pixel that lies so far ahead of the position.
    StyleCursor CursorAt(LONG cAhead, bool bBackwards) const;

private:
    std::span<const FLOAT_LONG> elements_;
    LONG cUnit_;
    LONG cPeriod_;  // two passes, since an odd number of elements swaps dashes and gaps in the second
    LONG iPosition_;
    bool bStartsWithGap_;
};
