// What the video scenes share: colour bars painted into a YUY2 surface, and a window drawn with DirectDraw
// fills, whose picture area the overlay shows the video in.
#pragma once

#include "sim/runtime/dd_surface.h"

namespace sim {

constexpr int kWindowTitleHeight = 20;
constexpr int kWindowBorder = 4;

// The colours of the desktop around the video. No window draws in the key.
constexpr Rgb kVideoKey = 0x010203;
constexpr Rgb kOtherTitle = 0x707070;
constexpr Rgb kPaper = 0xF4F0E4;
constexpr Rgb kInk = 0x404040;

// Eight bars in studio levels, white to black, over a grey ramp. The bars move `shift` pixels to the right,
// coming in again at the left.
void PaintColourBars(DdSurface& video, int shift = 0);

// A frame, a title bar and a client area of one colour.
void DrawWindow(DdSurface& screen, const RECTL& frame, Rgb title, Rgb client);

// The client area of a window that DrawWindow drew.
RECTL ClientArea(const RECTL& frame);

}  // namespace sim
