// A video player: colour bars in a YUV surface, which the overlay enlarges into the player's window. The
// window's picture area holds the key colour, and another window that lies over a corner of it keeps the
// video from showing through.
#include "directdraw/four_cc.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/scene.h"

namespace sim {
namespace {

constexpr SIZEL kVideoSize{176, 144};
constexpr Rgb kKey = 0x010203;  // no window draws in it
constexpr Rgb kDesktop = 0x2F5F7F;
constexpr Rgb kFrame = 0xC0C0C0;
constexpr Rgb kTitle = 0x1C3C8C;
constexpr Rgb kOtherTitle = 0x707070;
constexpr Rgb kPaper = 0xF4F0E4;
constexpr Rgb kInk = 0x404040;

constexpr int kTitleHeight = 20;
constexpr int kBorder = 4;

constexpr RECTL kPlayer{60, 50, 460, 370};
constexpr RECTL kNotes{380, 250, 600, 440};

// Studio-range levels of the colour bars: white, yellow, cyan, green, magenta, red, blue, black.
struct Yuv {
    BYTE y, u, v;
};
constexpr Yuv kBars[] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                         {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
constexpr int kRampHeight = 24;

void PaintBars(DdSurface& video) {
    const SurfaceLock lock = video.Lock();
    Expect(static_cast<bool>(lock), "lock the video");
    const SIZEL size = video.Size();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* row = lock.Row(y);
        for (int x = 0; x < size.cx; x += 2) {
            // A grey ramp below the bars.
            const bool ramp = y >= size.cy - kRampHeight;
            const Yuv bar = ramp ? Yuv{static_cast<BYTE>(16 + x * 219 / size.cx), 128, 128}
                                 : kBars[x * std::ssize(kBars) / size.cx];
            BYTE* pair = row + x * 2;
            pair[0] = pair[2] = bar.y;
            pair[1] = bar.u;
            pair[3] = bar.v;
        }
    }
}

RECTL Inside(const RECTL& rcl, int top, int sides) {
    return {rcl.left + sides, rcl.top + top, rcl.right - sides, rcl.bottom - sides};
}

void DrawWindow(DdSurface& screen, const RECTL& frame, Rgb title, Rgb client) {
    Expect(screen.Fill(kFrame, {.to = frame}) == kDone, "draw a frame");
    const RECTL bar{frame.left + kBorder, frame.top + kBorder, frame.right - kBorder,
                    frame.top + kTitleHeight};
    Expect(screen.Fill(title, {.to = bar}) == kDone, "draw a title bar");
    Expect(screen.Fill(client, {.to = Inside(frame, kTitleHeight + 2, kBorder)}) == kDone,
           "draw a client area");
}

void DrawNotes(DdSurface& screen) {
    DrawWindow(screen, kNotes, kOtherTitle, kPaper);
    for (LONG y = kNotes.top + 36; y + 4 < kNotes.bottom - 10; y += 14) {
        const RECTL line{kNotes.left + 16, y, kNotes.right - 16 - (y % 3) * 20, y + 4};
        Expect(screen.Fill(kInk, {.to = line}) == kDone, "write a note");
    }
}

}  // namespace

Monitors PlayOverlay(Machine& machine, Driver& driver) {
    // The video is enlarged, so the drawing engine has nothing to halve first.
    machine.miniport.Registry().dwords[u"Prescaling"] = 0;
    Display display{machine.engine, driver, machine.miniport.Handle(0)};
    Expect(display.Enable({.width = 640, .height = 480, .bitsPerPixel = 32, .refresh = 60}), "enable head 0");
    DirectDraw directDraw{display};
    SurfaceChain screen = directDraw.CreatePrimary();
    SurfaceChain video = directDraw.Create(
        {.caps = DDSCAPS_OVERLAY, .size = kVideoSize, .format = format::FourCC(four_cc::kYuy2)});
    Expect(screen && video, "create the surfaces");

    Expect(screen->Fill(kDesktop) == kDone, "fill the desktop");
    DrawWindow(*screen, kPlayer, kTitle, kKey);
    DrawNotes(*screen);
    PaintBars(*video);

    Expect(screen->SetColorKey(kKey, DDCKEY_DESTOVERLAY) == kDone, "set the key");
    const RECTL picture = Inside(kPlayer, kTitleHeight + 2, kBorder);
    const RECTL source{0, 0, kVideoSize.cx, kVideoSize.cy};
    Expect(video->UpdateOverlay(*screen, source, picture, DDOVER_SHOW | DDOVER_KEYDEST) == kDone,
           "show the video");
    machine.chip.RunUntilVerticalBlank(0);
    return Photograph(machine);
}

}  // namespace sim
