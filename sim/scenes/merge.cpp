// A configuration tool merges the two monitors into one desktop side by side, through the private request
// and the mode change that its reply asks for.
#include "sim/runtime/config_tool.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/test_card.h"

namespace sim {
namespace {

constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kMergeItem = 3;
constexpr Rgb kSeaGreen = 0x1C7864;

}  // namespace

Monitors PlayMerge(Machine& machine, Driver& driver) {
    constexpr Mode kEachMode{.width = 800, .height = 600, .bitsPerPixel = 32, .refresh = 60};

    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable(kEachMode), "enable head 0");
    Expect(second.Enable(kEachMode), "enable head 1");
    second.SetOrigin({kEachMode.width, 0});

    // The reply names the desktop that the graphics engine is to change to.
    ConfigTool tool{first};
    const ToolReply reply = tool.Request(kSetConfiguration, {kMergeItem, 1, 0});
    Expect(reply.words[0] == 1, "merge the desktops");
    const Mode merged{.width = static_cast<int>(reply.words[2]),
                      .height = static_cast<int>(reply.words[3]),
                      .bitsPerPixel = static_cast<int>(reply.words[4]),
                      .refresh = 60};
    Expect(first.ChangeMode(merged), "change to the merged desktop");
    Expect(DrawTestCard(first, {kSeaGreen, "Merged desktop", "1600 x 600 across two monitors"}),
           "draw the test card");
    return Photograph(machine);
}

}  // namespace sim
