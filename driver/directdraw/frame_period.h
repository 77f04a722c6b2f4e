// How long the head's CRTC takes for a line and a frame, and how the desktop is shared between the CRTCs.
// Both are worked out once for each mode.
#pragma once

#include "platform/mode_timing.h"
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
bool GetCurrentCrtcTiming(const PDEV& pdev, ModeTiming& timing);

// From the CRTC's timing; false when the head shows no picture, so that there is no period to know.
bool MeasureFramePeriod(PDEV& pdev, const ModeTiming& timing);

void InitMergedDesktopRecord(PDEV& pdev);
