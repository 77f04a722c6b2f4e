// DirectDraw on head 0: blits between surfaces of video memory, and flips of a triple-buffered screen.
#include "sim/runtime/direct_draw.h"

#include <stdexcept>

#include "sim/bench/measure.h"
#include "sim/engine/display.h"
#include "sim/scenes/scene.h"

namespace sim::bench {
namespace {

constexpr Mode kGameMode = {800, 600, 16};
constexpr RECTL kSprite = {0, 0, 64, 64};
constexpr RECTL kOnScreen = {300, 200, 364, 264};
// Makes 128 by 96 pixels from the 64 by 64 sprite: twice the width but one and a half times the
// height.
constexpr RECTL kEnlarged = {300, 200, 428, 296};
constexpr Pixel kKey = 0xF81F;

// Turns the head on within the initializer of `directDraw`, whose constructor thus receives a head
// that is already enabled. A failure throws before a surface is created.
Display& Enabled(Display& head) {
    if (!head.Enable(kGameMode)) throw std::runtime_error{"head 0 did not come up"};
    return head;
}

}  // namespace

void MeasureDirectDraw(Bench& bench) {
    Computer computer;
    Machine& machine = computer.machine;
    Display head{machine.engine, computer.driver, machine.miniport.Handle(0)};
    DirectDraw directDraw{Enabled(head)};
    SurfaceChain screen = directDraw.CreatePrimary(3);
    const SurfaceChain sprite = directDraw.Create({.size = {64, 64}});
    Expect(screen && sprite, "create the surfaces");
    // All the sprite's pixels take the value that the keyed copy below passes as its key.
    Expect(sprite->Fill(kKey) == kDone, "clear the sprite");

    // Taken once for the blits and the fill; the flips are measured last, so none of those calls
    // runs after the chain has moved.
    DdSurface& back = screen.Back();
    const auto blit = [&](const char* name, const BltOptions& options) {
        bench.Measure(name, machine, [&] { Expect(back.Blt(*sprite, options) == kDone, name); });
    };
    bench.Measure("DirectDraw fill, 64x64", machine,
                  [&] { Expect(back.Fill(0x07E0, {.to = kOnScreen}) == kDone, "fill"); });
    blit("DirectDraw copy, 64x64", {.to = kOnScreen, .from = kSprite});
    blit("DirectDraw copy, keyed, 64x64", {.to = kOnScreen, .from = kSprite, .key = kKey});
    blit("DirectDraw stretch, 64x64 to 128x96", {.to = kEnlarged, .from = kSprite});
    bench.Measure("DirectDraw flip, three buffers", machine, [&] { Expect(screen.Flip() == kDone, "flip"); });
}

}  // namespace sim::bench
