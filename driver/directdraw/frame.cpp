/*
 * Describes a framed mode's whole scanned-out frame as one surface record, places the picture in
 * it, and cuts the rest into four border strips. SetupFrameRecord must run before
 * ClearFrameBorders, which fills those strips through the record.
 */
#include "directdraw/frame.h"

#include "core/align.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/fill_copy.h"

namespace {

constexpr ULONG kOriginAlignment = 64;

void SetFrameRects(FrameState& frame, const RECTL& rclWhole, const RECTL& rclImage) {
    frame.rclWhole = rclWhole;
    // The top and bottom strips take the corners, so the four never overlap.
    frame.arclBorders[0] = {rclWhole.left, rclWhole.top, rclWhole.right, rclImage.top};
    frame.arclBorders[1] = {rclWhole.left, rclImage.bottom, rclWhole.right, rclWhole.bottom};
    frame.arclBorders[2] = {rclWhole.left, rclImage.top, rclImage.left, rclImage.bottom};
    frame.arclBorders[3] = {rclImage.right, rclImage.top, rclWhole.right, rclImage.bottom};
}

}  // namespace

void SetupFrameRecord(PDEV& pdev) {
    const DisplayMode& mode = pdev.mode;
    FrameState& frame = pdev.directDraw.frame;
    // Without a framed mode the strips stay zeroed, and so empty, which leaves ClearFrameBorders
    // nothing to fill.
    frame = {};
    frame.bFramedPrimary = mode.bHeadMaskHigh && pdev.options.bFlatPanelStretch && !mode.bPacked24;
    if (!mode.bHeadMaskHigh) return;

    const SIZEL sizlFrame{mode.sizlVideoMemory.cx, static_cast<LONG>(mode.cFrameLines)};
    const ULONG ulOrigin = AlignDown(mode.cjFrameBase, kOriginAlignment);
    InitSurfaceRecord(pdev, frame.record, false, ulOrigin,
                      {sizlFrame, mode.lStride, mode.cjPixel * 8, mode.cBitsPerPixel});

    // Rounding the origin down shifts the frame right: base 100 at 4 bytes per pixel gives origin
    // 64 and xFrame 9.
    const LONG xFrame = (mode.cjFrameBase - ulOrigin) / mode.cjPixel;
    const LONG cBeforeImage = (mode.cjPrimaryOffset - mode.cjFrameBase) / mode.cjPixel;
    const POINTL ptlImage{xFrame + cBeforeImage % sizlFrame.cx, cBeforeImage / sizlFrame.cx};
    SetFrameRects(frame, RectAt({xFrame, 0}, sizlFrame), RectAt(ptlImage, mode.sizlScreen));
}

void ClearFrameBorders(PDEV& pdev) {
    FrameState& frame = pdev.directDraw.frame;
    for (const RECTL& rcl : frame.arclBorders) {
        if (!IsRectEmpty(rcl)) FillSurfaceRect(frame.record, rcl, 0, pdev.mode.ulPlaneMask);
    }
}
