#include "display_config/pan_controller.h"

#include <algorithm>

#include "core/rect.h"

namespace {

// One axis of a rectangle: [low, high].
struct Span {
    LONG lLow;
    LONG lHigh;
};

constexpr Span Horizontal(const RECTL& rcl) {
    return {rcl.left, rcl.right};
}

constexpr Span Vertical(const RECTL& rcl) {
    return {rcl.top, rcl.bottom};
}

constexpr LONG StepsToCover(LONG lDistance, LONG lStep) {
    return (lDistance + lStep - 1) / lStep;
}

// The move along one axis that brings the hot span back over the pointer, in whole steps.
LONG EdgeStep(LONG lPointer, LONG lStep, Span hot) {
    if (lPointer < hot.lLow) return -StepsToCover(hot.lLow - lPointer, lStep) * lStep;
    if (lPointer > hot.lHigh) return StepsToCover(lPointer - hot.lHigh, lStep) * lStep;
    return 0;
}

// The move cut short, still in whole steps, so that the visible span stays inside the bounds.
LONG KeepInside(LONG lMove, LONG lStep, Span visible, Span bounds) {
    if (visible.lLow + lMove < bounds.lLow) lMove = (bounds.lLow - visible.lLow) / lStep * lStep;
    if (visible.lHigh + lMove > bounds.lHigh) lMove = (bounds.lHigh - visible.lHigh) / lStep * lStep;
    return lMove;
}

constexpr bool Encloses(const RECTL& rcl, POINTL ptl) {
    return ptl.x >= rcl.left && ptl.x <= rcl.right && ptl.y >= rcl.top && ptl.y <= rcl.bottom;
}

// Put with the centre of `sizl` on the centre of the rectangle, halves rounded towards zero.
constexpr RECTL CenteredIn(const RECTL& rcl, SIZEL sizl) {
    return RectAt({rcl.left + Width(rcl) / 2 - sizl.cx / 2, rcl.top + Height(rcl) / 2 - sizl.cy / 2}, sizl);
}

constexpr bool Fits(SIZEL sizl, const RECTL& rcl) {
    return sizl.cx <= Width(rcl) && sizl.cy <= Height(rcl);
}

}  // namespace

PanController::PanController(SIZEL sizlStep, const RECTL& rclVisible, const RECTL& rclBounds)
    : rclVisible_{rclVisible},
      rclBounds_{rclBounds},
      sizlStep_{std::max<LONG>(sizlStep.cx, 1), std::max<LONG>(sizlStep.cy, 1)},
      rclHot_{rclBounds} {}

bool PanController::SetPanType(ULONG ulType) {
    ulType_ = ulType;
    rclHot_ = Aligned(HotRectFor(ulType, rclVisible_));
    rclVisible_ = Aligned(rclVisible_);
    return true;
}

bool PanController::FollowPointer(POINTL ptl) {
    if (ulType_ == pan_type::kNever || ulType_ == pan_type::kLocked || !Encloses(rclBounds_, ptl))
        return false;
    LONG dx = EdgeStep(ptl.x, sizlStep_.cx, Horizontal(rclHot_));
    LONG dy = EdgeStep(ptl.y, sizlStep_.cy, Vertical(rclHot_));
    if (dx == 0 && dy == 0) return false;
    // A window that already stands at the edge is pushed by nothing, and has still followed the pointer.
    dx = KeepInside(dx, sizlStep_.cx, Horizontal(rclVisible_), Horizontal(rclBounds_));
    dy = KeepInside(dy, sizlStep_.cy, Vertical(rclVisible_), Vertical(rclBounds_));
    if (ulType_ == pan_type::kReportOnly) return true;

    rclVisible_ = OffsetRect(rclVisible_, dx, dy);
    rclHot_ = OffsetRect(rclHot_, dx, dy);
    return true;
}

bool PanController::CenterOn(POINTL ptlAt) {
    const SIZEL sizl = SizeOf(rclVisible_);
    if (!Fits(sizl, rclBounds_)) return false;
    // A point off the bounds ends where the nearest point on them would, and no sum below can overflow.
    const POINTL ptl{std::clamp(ptlAt.x, rclBounds_.left, rclBounds_.right),
                     std::clamp(ptlAt.y, rclBounds_.top, rclBounds_.bottom)};
    RECTL rcl = Aligned({ptl.x - sizl.cx / 2, ptl.y - sizl.cy / 2, ptl.x + sizl.cx / 2, ptl.y + sizl.cy / 2});

    // Pushed back against an edge, the window takes an even size.
    const SIZEL sizlEven{sizl.cx & ~1, sizl.cy & ~1};
    if (rcl.left < rclBounds_.left) rcl = RectAt({rclBounds_.left, rcl.top}, {sizlEven.cx, Height(rcl)});
    if (rcl.right > rclBounds_.right) {
        rcl = RectAt({rclBounds_.right - sizlEven.cx, rcl.top}, {sizlEven.cx, Height(rcl)});
    }
    if (rcl.top < rclBounds_.top) rcl = RectAt({rcl.left, rclBounds_.top}, {Width(rcl), sizlEven.cy});
    if (rcl.bottom > rclBounds_.bottom) {
        rcl = RectAt({rcl.left, rclBounds_.bottom - sizlEven.cy}, {Width(rcl), sizlEven.cy});
    }
    rcl = Aligned(rcl);

    const SIZEL sizlHot = SizeOf(rclHot_);
    if (!Fits(sizlHot, rcl)) return false;
    rclVisible_ = rcl;
    rclHot_ = Aligned(CenteredIn(rcl, sizlHot));
    return true;
}

bool PanController::SetVisibleSize(SIZEL sizl) {
    if (!Fits(sizl, rclBounds_)) return false;
    RECTL rcl = RectAt(TopLeft(rclVisible_), sizl);
    rcl = OffsetRect(rcl, std::min<LONG>(rclBounds_.right - rcl.right, 0),
                     std::min<LONG>(rclBounds_.bottom - rcl.bottom, 0));
    rclVisible_ = rcl;
    return SetPanType(ulType_);
}

bool PanController::SetVisibleOrigin(POINTL ptl) {
    const SIZEL sizl = SizeOf(rclVisible_);
    if (ptl.x < 0 || ptl.y < 0 || ptl.x > Width(rclBounds_) - sizl.cx ||
        ptl.y > Height(rclBounds_) - sizl.cy) {
        return false;
    }
    rclVisible_ = RectAt(ptl, sizl);
    return SetPanType(ulType_);
}

// Down to a whole step, by signed division, keeping the size.
RECTL PanController::Aligned(const RECTL& rcl) const {
    return OffsetRect(rcl, rcl.left / sizlStep_.cx * sizlStep_.cx - rcl.left,
                      rcl.top / sizlStep_.cy * sizlStep_.cy - rcl.top);
}

RECTL PanController::HotRectFor(ULONG ulType, const RECTL& rclVisible) const {
    switch (ulType) {
        case pan_type::kAtEdge:
        case pan_type::kReportOnly: return rclVisible;
        case pan_type::kFromCenter: return CenteredIn(rclVisible, sizlStep_);
        default: return rclBounds_;
    }
}

template class KeepingPanController<PanOrigin>;
template class KeepingPanController<RectangleCopy>;
