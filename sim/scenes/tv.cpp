// A video player whose video also goes to the TV: moving colour bars in a chain of YUY2 frames, which the
// overlay shows in the player's window on the first monitor and TV output of video shows full-screen on
// the second head's TV, letterboxed to keep their wide shape. The player flips through the frames.
#include "directdraw/four_cc.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/video_player.h"

namespace sim {
namespace {

constexpr SIZEL kVideoSize{256, 144};  // 16:9
constexpr int kFrames = 3;
constexpr int kFlips = 4;
constexpr int kStepPerFrame = 12;  // pixels that the bars move from one frame to the next

constexpr Rgb kDesktop = 0x3A4A3A;
constexpr Rgb kTitle = 0x8C3C1C;
constexpr Rgb kChosen = 0xD8C8A0;

// The client area is 352 x 198, the video's shape.
constexpr RECTL kPlayer{40, 64, 400, 288};
constexpr RECTL kPlaylist{420, 64, 612, 400};

// ... with the line of the clip that plays marked.
void DrawPlaylist(DdSurface& screen) {
    DrawWindow(screen, kPlaylist, kOtherTitle, kPaper);
    const RECTL client = ClientArea(kPlaylist);
    constexpr int kLineHeight = 18;
    for (LONG y = client.top + 8, line = 0; y + kLineHeight <= client.bottom - 8; y += kLineHeight, ++line) {
        if (line == 2) {
            Expect(screen.Fill(kChosen, {.to = RECTL{client.left + 4, y - 4, client.right - 4, y + 10}}) ==
                       kDone,
                   "mark a clip");
        }
        const RECTL text{client.left + 12, y, client.right - 24 - (line * 37 % 5) * 12, y + 6};
        Expect(screen.Fill(kInk, {.to = text}) == kDone, "write a clip's name");
    }
}

}  // namespace

Monitors PlayTv(Machine& machine, Driver& driver) {
    Registry& registry = machine.miniport.Registry();
    registry.dwords[u"Prescaling"] = 0;
    registry.dwords[u"KinoraSupport"] = 1;
    registry.dwords[u"KinoraAspectRatio"] = 87381;  // the TV's 4:3, in 16.16
    registry.dwords[u"KinoraPreserveAspect"] = 2;   // the video's own shape, from its size
    machine.miniport.Config().tvAttached = true;

    Display display{machine.engine, driver, machine.miniport.Handle(0)};
    Expect(display.Enable({.width = 640, .height = 480, .bitsPerPixel = 32, .refresh = 60}), "enable head 0");
    DirectDraw directDraw{display};
    SurfaceChain screen = directDraw.CreatePrimary();
    SurfaceChain video = directDraw.Create({.caps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX,
                                            .size = kVideoSize,
                                            .format = format::FourCC(four_cc::kYuy2),
                                            .count = kFrames});
    Expect(screen && video, "create the surfaces");

    Expect(screen->Fill(kDesktop) == kDone, "fill the desktop");
    DrawWindow(*screen, kPlayer, kTitle, kVideoKey);
    DrawPlaylist(*screen);
    for (int i = 0; i < kFrames; ++i) PaintColourBars(video[i], i * kStepPerFrame);

    Expect(screen->SetColorKey(kVideoKey, DDCKEY_DESTOVERLAY) == kDone, "set the key");
    const RECTL source{0, 0, kVideoSize.cx, kVideoSize.cy};
    Expect(video->UpdateOverlay(*screen, source, ClientArea(kPlayer), DDOVER_SHOW | DDOVER_KEYDEST) == kDone,
           "show the video");
    for (int i = 0; i < kFlips; ++i) {
        machine.chip.RunUntilVerticalBlank(0);
        Expect(video.Flip() == kDone, "flip to the next frame");
    }
    machine.chip.RunUntilIdle();
    machine.chip.RunUntilVerticalBlank(1);
    machine.chip.RunUntilVerticalBlank(0);
    return Photograph(machine);
}

}  // namespace sim
