// The signal timing of one CRTC, as the miniport computes it and keeps it in its information area.
#pragma once

#include "platform/types.h"

namespace scan {
constexpr ULONG kInterlaced = 0x1;
constexpr ULONG kDoubled = 0x100;  // every line is sent twice
constexpr ULONG kDoubledPixels = 0x200;
}  // namespace scan

// In pixels across, in lines down.
struct BlankingTiming {
    ULONG ulFrontPorch;
    ULONG ulSync;
    ULONG ulBackPorch;
    ULONG ulBorder;  // lies within the porches

    constexpr ULONG Total() const { return ulFrontPorch + ulSync + ulBackPorch; }
};

struct ModeTiming {
    ULONG ulRefresh;     // Hz
    ULONG ulLineRate;    // kHz
    ULONG ulPixelClock;  // kHz
    BlankingTiming horizontal;
    BlankingTiming vertical;
    ULONG flScan;  // scan::
    ULONG aulReserved[4];
};
ASSERT_SIZE(ModeTiming, 64);
ASSERT_OFFSET(ModeTiming, flScan, 44);
