// The framed modes, whose picture lies inside a larger scanned-out frame. An exclusive client's primary can
// then be a surface of its own that is stretched over the whole frame.
#pragma once

#include "directdraw/surface_record.h"

struct FrameState {
    bool bFramedPrimary;  // an exclusive client's primary is to be stretched
    bool bCopyFlip;       // and such a primary exists: showing a surface means copying it to the frame

    DdSurfaceRecord record;  // the whole frame; this and the rectangles only in a framed mode
    RECTL rclWhole;
    RECTL arclBorders[4];
};

void SetupFrameRecord(PDEV& pdev);

void ClearFrameBorders(PDEV& pdev);
