#include "directdraw/frame_period.h"

// TODO: read the CRTC's timing and the desktop's layout. Until then neither is known.

bool MeasureFramePeriod(PDEV&) {
    return true;
}

void InitMergedDesktopRecord(PDEV&) {}
