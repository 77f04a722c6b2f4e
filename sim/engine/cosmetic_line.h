// The pixels of a line one pixel wide, by the diamond rule, and the styles that cut it into dashes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi.h"

namespace sim {

// Around the centre of each pixel lies a diamond that reaches half a pixel each way. A line lights the
// pixels whose diamonds it leaves, so it lights its first pixel and not its last.
class CosmeticLine {
public:
    CosmeticLine(POINTFIX from, POINTFIX to);

    int PixelCount() const { return count_; }
    POINTL PixelAt(int index) const;

    // The pixels that lie in any of the rectangles, in order.
    std::vector<RUN> RunsWithin(std::span<const RECTL> rects) const;

private:
    int NextToLeave(POINTFIX point) const;
    RUN RunWithin(const RECTL& rect) const;

    POINTFIX from_;
    std::int64_t dx_;
    std::int64_t dy_;
    bool xMajor_;
    int step_;   // along the major axis
    int first_;  // major coordinate of the first pixel
    int count_;
};

class LineStyle : public LINEATTRS {
public:
    static LineStyle Solid() { return LineStyle{0, {}}; }

    // Every other pixel.
    static LineStyle Alternate() { return LineStyle{LA_ALTERNATE, {}}; }

    // Lengths of dashes and gaps by turns, in units of three pixels.
    static LineStyle Dashes(const std::vector<LONG>& lengths, bool startWithGap = false);

private:
    LineStyle(FLONG flags, const std::vector<LONG>& lengths);

    std::shared_ptr<std::vector<FLOAT_LONG>> lengths_;  // shared, so that a copy's pstyle stays good
};

// A place in a style, which moves on by one with each pixel of a line.
class StylePosition {
public:
    explicit StylePosition(const LINEATTRS& style);

    bool IsLit(int pixelsAhead) const;
    void Advance(int pixels);
    void Reset() { position_ = 0; }

    // As LINEATTRS and CLIPLINE hold it.
    LONG State() const;

private:
    int unit_;
    bool startsLit_;
    std::vector<int> lengths_;  // in pixels
    int period_ = 0;            // two passes, since an odd number of lengths swaps dashes and gaps
    int position_ = 0;
};

}  // namespace sim
