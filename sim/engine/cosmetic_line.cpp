#include "sim/engine/cosmetic_line.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

constexpr int kHalf = kFixOne / 2;
constexpr int kPixelsPerStyleUnit = 3;
constexpr int kStyleUnitShift = 16;
constexpr ULONG kStyleStepMask = 0xFFFF;

std::int64_t DivideRoundingUp(std::int64_t dividend, std::int64_t divisor) {
    return dividend / divisor + (dividend % divisor > 0);
}

// Of its border a diamond owns the bottom and the right corner. A line at 45 degrees can run along the
// border; for such a line the diamond owns the lower of the two edges that lie its way, and nothing else.
bool InDiamond(int x, int y, std::int64_t dx, std::int64_t dy) {
    const int distance = std::abs(x) + std::abs(y);
    if (distance != kHalf) return distance < kHalf;
    if (dx == dy) return x <= 0 && y >= 0;
    if (dx == -dy) return x >= 0 && y >= 0;
    return x == kHalf || y == kHalf;
}

// The first index from 0 to `count` at which the test holds, given that it holds from there on.
template <typename Test>
int FirstIndexWhere(int count, Test test) {
    int low = 0;
    while (low < count) {
        const int middle = low + (count - low) / 2;
        if (test(middle)) {
            count = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

CosmeticLine::CosmeticLine(POINTFIX from, POINTFIX to)
    : from_{from},
      dx_{std::int64_t{to.x} - from.x},
      dy_{std::int64_t{to.y} - from.y},
      xMajor_{std::abs(dx_) >= std::abs(dy_)},
      step_{(xMajor_ ? dx_ : dy_) < 0 ? -1 : 1},
      first_{NextToLeave(from)},
      count_{(NextToLeave(to) - first_) * step_} {}

// The major coordinate of the diamond that holds the point, else of the one that the line enters next.
int CosmeticLine::NextToLeave(POINTFIX point) const {
    const POINTL corner{point.x >> kFixShift, point.y >> kFixShift};
    const POINTL fraction{point.x & (kFixOne - 1), point.y & (kFixOne - 1)};
    for (const POINTL near : {POINTL{0, 0}, POINTL{1, 0}, POINTL{0, 1}, POINTL{1, 1}}) {
        if (InDiamond(fraction.x - near.x * kFixOne, fraction.y - near.y * kFixOne, dx_, dy_)) {
            return xMajor_ ? corner.x + near.x : corner.y + near.y;
        }
    }
    return (xMajor_ ? corner.x : corner.y) + (step_ > 0);
}

// Where the line crosses the pixel's column (or row), the nearest pixel is lit; of two the upper (or left).
POINTL CosmeticLine::PixelAt(int index) const {
    const LONG major = first_ + index * step_;
    const std::int64_t majorStart = xMajor_ ? from_.x : from_.y;
    const FIX minorStart = xMajor_ ? from_.y : from_.x;
    const std::int64_t run = (xMajor_ ? dx_ : dy_) * step_;
    const std::int64_t rise = (xMajor_ ? dy_ : dx_) * step_;

    const std::int64_t offset =
        ((minorStart & (kFixOne - 1)) - kHalf) * run + (std::int64_t{major} * kFixOne - majorStart) * rise;
    const LONG minor = (minorStart >> kFixShift) + DivideRoundingUp(offset, run * kFixOne);
    return xMajor_ ? POINTL{major, minor} : POINTL{minor, major};
}

// Neither coordinate ever turns back, so the pixels within a rectangle follow one another.
RUN CosmeticLine::RunWithin(const RECTL& rect) const {
    const auto hasEntered = [&](int index) {
        const POINTL pixel = PixelAt(index);
        return (dx_ < 0 ? pixel.x < rect.right : pixel.x >= rect.left) &&
               (dy_ < 0 ? pixel.y < rect.bottom : pixel.y >= rect.top);
    };
    const auto hasLeft = [&](int index) {
        const POINTL pixel = PixelAt(index);
        return (dx_ < 0 ? pixel.x < rect.left : pixel.x >= rect.right) ||
               (dy_ < 0 ? pixel.y < rect.top : pixel.y >= rect.bottom);
    };
    return {FirstIndexWhere(count_, hasEntered), FirstIndexWhere(count_, hasLeft) - 1};
}

std::vector<RUN> CosmeticLine::RunsWithin(std::span<const RECTL> rects) const {
    std::vector<RUN> runs;
    for (const RECTL& rect : rects) {
        const RUN run = RunWithin(rect);
        if (run.iStart <= run.iStop) runs.push_back(run);
    }
    std::ranges::sort(runs, {}, &RUN::iStart);
    return runs;
}

LineStyle::LineStyle(FLONG flags, const std::vector<LONG>& lengths)
    : LINEATTRS{}, lengths_{std::make_shared<std::vector<FLOAT_LONG>>(lengths.size())} {
    std::ranges::transform(lengths, lengths_->begin(), [](LONG length) { return FLOAT_LONG{length}; });
    fl = flags;
    elWidth.l = 1;
    cstyle = lengths.size();
    pstyle = lengths.empty() ? nullptr : lengths_->data();
}

LineStyle LineStyle::Dashes(const std::vector<LONG>& lengths, bool startWithGap) {
    return LineStyle{LA_STYLED | (startWithGap ? LA_STARTGAP : 0), lengths};
}

StylePosition::StylePosition(const LINEATTRS& style) {
    const ULONG state = style.elStyleState.l;
    int start = state >> kStyleUnitShift;
    if (style.fl & LA_ALTERNATE) {
        unit_ = 1;
        startsLit_ = true;
        lengths_ = {1};
    } else {
        unit_ = kPixelsPerStyleUnit;
        startsLit_ = !(style.fl & LA_STARTGAP);
        for (const FLOAT_LONG& length : std::span{style.pstyle, style.pstyle ? style.cstyle : 0}) {
            lengths_.push_back(length.l * unit_);
        }
        start = start * unit_ + (state & kStyleStepMask);
    }
    for (const int length : lengths_) period_ += 2 * length;
    Advance(start);
}

// A style without any length draws a solid line.
bool StylePosition::IsLit(int pixelsAhead) const {
    if (period_ == 0) return true;
    int rest = (position_ + pixelsAhead) % period_;
    bool lit = startsLit_;
    for (std::size_t index = 0; rest >= lengths_[index]; index = (index + 1) % lengths_.size()) {
        rest -= lengths_[index];
        lit = !lit;
    }
    return lit;
}

void StylePosition::Advance(int pixels) {
    if (period_ > 0) position_ = (position_ + pixels) % period_;
}

LONG StylePosition::State() const {
    return position_ / unit_ << kStyleUnitShift | position_ % unit_;
}

}  // namespace sim
