// The order in which the drawing engine's copy goes through its source.
#pragma once

#include "chip/draw_control.h"
#include "core/rect.h"

// Into a surface whose pitch is no multiple of this, the engine copies only one line at a time.
constexpr LONG kCopyPitchStep = 32;

// In pixels.
struct CopyWalk {
    FLONG flDirection;
    LONG lStart;
    LONG lExtent;  // from a line's first pixel to its last
    LONG lLineStep;

    bool IsUpwards() const { return flDirection & direction::kBottomToTop; }
    LONG FirstRow(const RECTL& rclDst) const { return IsUpwards() ? rclDst.bottom - 1 : rclDst.top; }
};

// Within one surface, no pixel may be overwritten before it is read.
constexpr CopyWalk PlanWalk(LONG lSrcPitch, const RECTL& rclSrc, POINTL ptlDst, bool bSameSurface) {
    CopyWalk walk{0, rclSrc.top * lSrcPitch + rclSrc.left, Width(rclSrc) - 1, lSrcPitch};
    if (bSameSurface && rclSrc.left < ptlDst.x) {
        walk.flDirection |= direction::kRightToLeft;
        walk.lStart += walk.lExtent;
        walk.lExtent = -walk.lExtent;
    }
    if (bSameSurface && rclSrc.top < ptlDst.y) {
        walk.flDirection |= direction::kBottomToTop;
        walk.lStart += (Height(rclSrc) - 1) * walk.lLineStep;
        walk.lLineStep = -walk.lLineStep;
    }
    return walk;
}
