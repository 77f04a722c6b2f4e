/*
 * Paints the test picture of a YUY2 video and draws the window around it with solid fills.
 * ClientArea gives DrawWindow and its callers the same inner rectangle, so an overlay placed there
 * covers the client colour exactly.
 */
#include "sim/scenes/video_player.h"

#include "sim/scenes/scene.h"

namespace sim {
namespace {

constexpr Rgb kFrame = 0xC0C0C0;

// White, yellow, cyan, green, magenta, red, blue, black.
struct Yuv {
    BYTE y, u, v;
};
constexpr Yuv kBars[] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                         {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
constexpr int kRampHeight = 24;

RECTL Inside(const RECTL& rcl, int top, int sides) {
    return {rcl.left + sides, rcl.top + top, rcl.right - sides, rcl.bottom - sides};
}

}  // namespace

void PaintColourBars(DdSurface& video, int shift) {
    const SurfaceLock lock = video.Lock();
    Expect(static_cast<bool>(lock), "lock the video");
    const SIZEL size = video.Size();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* row = lock.Row(y);
        // Two pixels share one u and one v, so a row is written in pairs of four bytes and the
        // width must be even.
        for (int x = 0; x < size.cx; x += 2) {
            const bool ramp = y >= size.cy - kRampHeight;
            // The added width keeps the remainder from going negative: at width 256 and shift 12,
            // x = 0 gives 244, which falls in bar 7, so black comes in at the left.
            const int moved = (x - shift % size.cx + size.cx) % size.cx;
            const Yuv bar = ramp ? Yuv{static_cast<BYTE>(16 + x * 219 / size.cx), 128, 128}
                                 : kBars[moved * std::ssize(kBars) / size.cx];
            BYTE* pair = row + x * 2;
            pair[0] = pair[2] = bar.y;
            pair[1] = bar.u;
            pair[3] = bar.v;
        }
    }
}

void DrawWindow(DdSurface& screen, const RECTL& frame, Rgb title, Rgb client) {
    Expect(screen.Fill(kFrame, {.to = frame}) == kDone, "draw a frame");
    const RECTL bar{frame.left + kWindowBorder, frame.top + kWindowBorder, frame.right - kWindowBorder,
                    frame.top + kWindowTitleHeight};
    Expect(screen.Fill(title, {.to = bar}) == kDone, "draw a title bar");
    Expect(screen.Fill(client, {.to = ClientArea(frame)}) == kDone, "draw a client area");
}

RECTL ClientArea(const RECTL& frame) {
    return Inside(frame, kWindowTitleHeight + 2, kWindowBorder);
}

}  // namespace sim
