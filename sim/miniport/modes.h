// The arithmetic of display modes: depths, pitches, signal timings and the standard mode record.
#pragma once

#include "platform/miniport_heads.h"
#include "platform/video.h"

namespace sim {

struct Depth {
    ULONG bitsPerPixel;
    ULONG redMask;
    ULONG greenMask;
    ULONG blueMask;
    ULONG surfaceFormat;  // as the texture engine numbers it
};

constexpr Depth kDepths[] = {{8, 0, 0, 0, 1},
                             {15, 0x7C00, 0x03E0, 0x001F, 2},
                             {16, 0xF800, 0x07E0, 0x001F, 3},
                             {24, 0xFF0000, 0x00FF00, 0x0000FF, 6},
                             {32, 0xFF0000, 0x00FF00, 0x0000FF, 6}};

// Null for a depth that the board does not have.
const Depth* FindDepth(ULONG bitsPerPixel);

constexpr ULONG BytesPerPixel(ULONG bitsPerPixel) {
    return (bitsPerPixel + 7) / 8;
}

constexpr ULONG PitchBytes(const HeadLayout& layout) {
    return layout.ulPitch * BytesPerPixel(layout.ulBitsPerPixel);
}

ULONG PitchFor(ULONG width);

// Where the layout's first pixel lies in video memory.
ULONG FrameBase(const HeadLayout& layout);

// What one monitor shows of the layout.
SIZEL PictureSize(const HeadLayout& layout);

// The timing value when the layout allows it, else the layout's first rate.
ULONG ChooseRefresh(const HeadLayout& layout, ULONG timingValue);

ModeTiming SignalTiming(const HeadLayout& layout, ULONG refresh);

// In MB/s, for one monitor.
ULONG Bandwidth(const HeadLayout& layout, ULONG refresh);

// The caller numbers the mode.
VIDEO_MODE_INFORMATION DescribeMode(const HeadLayout& layout, ULONG refresh, ULONG dacBits, ULONG windowEnd);

}  // namespace sim
