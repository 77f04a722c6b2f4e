#include "gdi2d/line_style.h"

#include <algorithm>

namespace {

constexpr FLOAT_LONG kAlternatePixels[] = {{.l = 1}};

constexpr int kStateUnitShift = 16;
constexpr LONG kStateHalfMask = 0xFFFF;

// A style state counts the units of two passes in 16 bits.
constexpr LONG kMaxUnitsInPass = (kStateHalfMask + 1) / 2;

// 0 when the elements make no usable style.
LONG UnitsInPass(std::span<const FLOAT_LONG> elements) {
    LONG cUnits = 0;
    for (const FLOAT_LONG& element : elements) {
        if (element.l < 0 || element.l > kMaxUnitsInPass - cUnits) return 0;
        cUnits += element.l;
    }
    return cUnits;
}

}  // namespace

StyleCursor::StyleCursor(std::span<const FLOAT_LONG> elements, LONG cUnit, bool bBackwards,
                         bool bStartsWithGap, LONG cSkipped)
    : elements_{elements}, cUnit_{cUnit}, bBackwards_{bBackwards}, bGap_{bStartsWithGap} {
    cLeft_ = ElementPixels();
    do {
        cSkipped -= Take(cSkipped);
    } while (cSkipped > 0);
}

LONG StyleCursor::Take(LONG cPixels) {
    const LONG cTaken = std::min(cPixels, cLeft_);
    cLeft_ -= cTaken;
    while (cLeft_ == 0) {
        if (++iElement_ == elements_.size()) iElement_ = 0;
        bGap_ = !bGap_;
        cLeft_ = ElementPixels();
    }
    return cTaken;
}

LONG StyleCursor::ElementPixels() const {
    return elements_[bBackwards_ ? elements_.size() - 1 - iElement_ : iElement_].l * cUnit_;
}

std::optional<LineStyle> LineStyle::Of(const LINEATTRS& la) {
    const bool bAlternate = la.fl & LA_ALTERNATE;
    LineStyle style;
    style.elements_ = kAlternatePixels;
    if (!bAlternate) style.elements_ = {la.pstyle, la.cstyle};
    style.cUnit_ = bAlternate ? 1 : kPixelsPerStyleStep;
    style.bStartsWithGap_ = !bAlternate && la.fl & LA_STARTGAP;
    style.cPeriod_ = 2 * UnitsInPass(style.elements_) * style.cUnit_;
    if (style.cPeriod_ == 0) return std::nullopt;

    style.SetState(bAlternate ? la.elStyleState.l & ~kStateHalfMask : la.elStyleState.l);
    return style;
}

LONG LineStyle::State() const {
    return iPosition_ / cUnit_ << kStateUnitShift | iPosition_ % cUnit_;
}

void LineStyle::SetState(LONG lState) {
    iPosition_ = 0;
    Advance((lState >> kStateUnitShift & kStateHalfMask) * cUnit_ + (lState & kStateHalfMask));
}

// A period has an even number of elements, so seen from its end it starts with the other kind.
StyleCursor LineStyle::CursorAt(LONG cAhead, bool bBackwards) const {
    const LONG iPixel = (iPosition_ + cAhead) % cPeriod_;
    return {elements_, cUnit_, bBackwards, bStartsWithGap_ != bBackwards,
            bBackwards ? cPeriod_ - 1 - iPixel : iPixel};
}
