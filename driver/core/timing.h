// Time, in ticks of the graphics engine's performance counter.
#pragma once

#include "platform/gdi_services.h"

struct PDEV;

inline LONGLONG GetTimeStamp() {
    LONGLONG llNow;
    EngQueryPerformanceCounter(&llNow);
    return llNow;
}

inline LONGLONG TicksPerSecond() {
    LONGLONG llFrequency;
    EngQueryPerformanceFrequency(&llFrequency);
    return llFrequency;
}

// The length of one frame of the second CRTC, found by watching it; 0 when it is not running.
LONGLONG MeasureScanoutPeriod(PDEV& pdev);
