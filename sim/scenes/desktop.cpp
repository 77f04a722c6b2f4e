// Both heads at once, in modes that differ in size, depth and refresh rate.
#include <string>

#include "sim/scenes/scene.h"
#include "sim/scenes/test_card.h"

namespace sim {
namespace {

constexpr Rgb kSteelBlue = 0x24508C;
constexpr Rgb kSeaGreen = 0x1C7864;

void ShowTestCard(Display& display, const Mode& mode, const char* title, Rgb background) {
    using std::to_string;
    // The caption is built from the mode itself, so it cannot drift from what was enabled: the
    // first head's reads "1024 x 768, 32 bits, 75 Hz".
    const std::string caption = to_string(mode.width) + " x " + to_string(mode.height) + ", " +
                                to_string(mode.bitsPerPixel) + " bits, " + to_string(mode.refresh) + " Hz";
    Expect(DrawTestCard(display, {background, title, caption}), "draw the test card");
}

}  // namespace

Monitors PlayDesktop(Machine& machine, Driver& driver) {
    constexpr Mode kFirstMode{.width = 1024, .height = 768, .bitsPerPixel = 32, .refresh = 75};
    constexpr Mode kSecondMode{.width = 800, .height = 600, .bitsPerPixel = 16, .refresh = 60};

    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable(kFirstMode), "enable head 0");
    Expect(second.Enable(kSecondMode), "enable head 1");
    // Places the second desktop at (1024, 0), against the right edge of the first. Taking the
    // width from the mode keeps the two side by side if the mode is changed.
    second.SetOrigin({kFirstMode.width, 0});

    ShowTestCard(first, kFirstMode, "Head 0", kSteelBlue);
    ShowTestCard(second, kSecondMode, "Head 1", kSeaGreen);
    return Photograph(machine);
}

}  // namespace sim
