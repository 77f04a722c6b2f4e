// How long the head's CRTC takes for a line and a frame, and how the desktop is shared between the CRTCs.
// Both are worked out once for each mode.
#pragma once

#include "platform/types.h"

struct PDEV;

// In ticks of the performance counter.
struct FramePeriod {
    LONGLONG qwFramePeriod;  // 0 when it is not known
    ULONG ulLinePeriod;
};

struct MergedDesktopRecord {
    bool bActive;
    bool bHorizontal;
    bool bVertical;
    ULONG cjSecondHalf;  // from the primary's start to what the second CRTC shows
};

// False when the CRTC's timing cannot be read.
bool MeasureFramePeriod(PDEV& pdev);

void InitMergedDesktopRecord(PDEV& pdev);
