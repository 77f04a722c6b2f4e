// A configuration tool clones the first head's desktop onto the second monitor, through the private
// request alone.
#include "sim/runtime/config_tool.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/test_card.h"

namespace sim {
namespace {

constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kCloneItem = 1;
constexpr Rgb kSteelBlue = 0x24508C;

}  // namespace

Monitors PlayClone(Machine& machine, Driver& driver) {
    constexpr Mode kFirstMode{.width = 1024, .height = 768, .bitsPerPixel = 32, .refresh = 60};
    constexpr Mode kSecondMode{.width = 800, .height = 600, .bitsPerPixel = 16, .refresh = 60};

    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable(kFirstMode), "enable head 0");
    Expect(second.Enable(kSecondMode), "enable head 1");
    // The second head starts at x = 1024, right where the first one ends, so the two desktops do
    // not overlap.
    second.SetOrigin({kFirstMode.width, 0});

    ConfigTool tool{first};
    // The request goes out through the first display, and a 1 in the first word of the reply
    // counts as success.
    Expect(tool.Request(kSetConfiguration, {kCloneItem, 1, 0}).words[0] == 1, "clone the desktop");
    // Nothing is drawn through the second display, so the card can reach its monitor only by way
    // of the clone.
    Expect(DrawTestCard(first, {kSteelBlue, "Clone", "one desktop of 1024 x 768 on both monitors"}),
           "draw the test card");
    return Photograph(machine);
}

}  // namespace sim
