// A video player: colour bars in a YUV surface, which the overlay enlarges into the player's window. The
// window's picture area holds the key colour, and another window that lies over a corner of it keeps the
// video from showing through.
#include "directdraw/four_cc.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/video_player.h"

namespace sim {
namespace {

constexpr SIZEL kVideoSize{176, 144};
constexpr Rgb kDesktop = 0x2F5F7F;
constexpr Rgb kTitle = 0x1C3C8C;

constexpr RECTL kPlayer{60, 50, 460, 370};
constexpr RECTL kNotes{380, 250, 600, 440};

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
    DrawWindow(*screen, kPlayer, kTitle, kVideoKey);
    DrawNotes(*screen);
    PaintColourBars(*video);

    Expect(screen->SetColorKey(kVideoKey, DDCKEY_DESTOVERLAY) == kDone, "set the key");
    const RECTL picture = ClientArea(kPlayer);
    const RECTL source{0, 0, kVideoSize.cx, kVideoSize.cy};
    Expect(video->UpdateOverlay(*screen, source, picture, DDOVER_SHOW | DDOVER_KEYDEST) == kDone,
           "show the video");
    machine.chip.RunUntilVerticalBlank(0);
    return Photograph(machine);
}

}  // namespace sim
