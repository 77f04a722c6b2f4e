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

// Time stamps also travel as two 32-bit halves. Nothing is written unless every pointer is given.
constexpr void SplitTimeStamp(LONGLONG ll, ULONG* pulHigh, ULONG* pulLow) {
    if (!pulHigh || !pulLow) return;
    *pulHigh = static_cast<ULONGLONG>(ll) >> 32;
    *pulLow = static_cast<ULONG>(ll);
}

constexpr void MakeTimeStamp(LONGLONG* pll, ULONG ulHigh, ULONG ulLow) {
    if (pll) *pll = static_cast<LONGLONG>(ULONGLONG{ulHigh} << 32 | ulLow);
}

// The second stamp less the first, with the borrow carried into the high half.
constexpr void ComputeElapsedTime(ULONG ulHigh1, ULONG ulLow1, ULONG ulHigh2, ULONG ulLow2, ULONG* pulHigh,
                                  ULONG* pulLow) {
    LONGLONG llFirst = 0, llSecond = 0;
    MakeTimeStamp(&llFirst, ulHigh1, ulLow1);
    MakeTimeStamp(&llSecond, ulHigh2, ulLow2);
    SplitTimeStamp(llSecond - llFirst, pulHigh, pulLow);
}
