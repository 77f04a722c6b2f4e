// The tables that say, for each mode and pixel clock, how much memory bandwidth is left for the overlay.
#pragma once

#include <array>

#include "platform/types.h"

struct PDEV;

// As the tables hold it: three 16-bit values.
struct TimingLimit {
    USHORT cMaxWidth;     // of the source; 0 when there can be no overlay
    USHORT usMinStretch;  // in thousandths, like the next
    USHORT usMinPrescaled;
};

// As the overlay keeps it, widened from a TimingLimit.
struct LimitTriple {
    ULONG cMaxWidth;
    ULONG ulMinStretch;
    ULONG ulMinPrescaled;

    bool operator==(const LimitTriple&) const = default;
};

// One for each thing that the second CRTC may be doing meanwhile, and each of two kinds of source.
constexpr ULONG kLimitTriples = 34;

struct ModeTimingRecord {
    USHORT ulWidth;
    USHORT ulHeight;
    BYTE cBitsPerPixel;
    ULONG ulPixelClock;  // kHz
    std::array<TimingLimit, kLimitTriples> aLimits;
};

// False, with the record zeroed, when the tables do not reach the head's mode.
bool FindModeTiming(const PDEV& pdev, ModeTimingRecord& record);
