// A configuration tool zooms a rectangle of the first head's desktop onto the second monitor, and the
// pointer pans it, through the private request and the pointer alone.
#include "sim/runtime/config_tool.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/test_card.h"

namespace sim {
namespace {

constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kSetSettings = 0x40005;
constexpr ULONG kZoomItem = 5;
constexpr ULONG kZoomRectangle = 0x1;
constexpr ULONG kZoomPanningType = 0x4;
constexpr ULONG kPanAtEdge = 2;
constexpr Rgb kSteelBlue = 0x24508C;

}  // namespace

Monitors PlayZoom(Machine& machine, Driver& driver) {
    constexpr Mode kFirstMode{.width = 1024, .height = 768, .bitsPerPixel = 32, .refresh = 60};
    constexpr Mode kSecondMode{.width = 800, .height = 600, .bitsPerPixel = 32, .refresh = 60};

    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable(kFirstMode), "enable head 0");
    Expect(second.Enable(kSecondMode), "enable head 1");
    second.SetOrigin({kFirstMode.width, 0});
    // The graphics engine enables DirectDraw with the desktop; the view is copied through its stream.
    DirectDraw directDraw{first};
    Expect(directDraw.IsEnabled(), "enable DirectDraw on head 0");

    // The middle quarter of the desktop, which follows the pointer when it leaves the rectangle.
    ConfigTool tool{first};
    const ULONG flSet = kZoomRectangle | kZoomPanningType;
    Expect(tool.Request(kSetSettings, {kZoomItem, 0, flSet, 256, 192, 768, 576, 0, kPanAtEdge}).words[0] ==
               flSet,
           "set the zoom rectangle");
    Expect(tool.Request(kSetConfiguration, {kZoomItem, 1, 0}).words[0] == 1, "zoom the desktop");
    Expect(DrawTestCard(first, {kSteelBlue, "Zoom", "the second monitor shows 512 x 384 of this desktop"}),
           "draw the test card");

    // The miniport asks for a refresh in the second output's blank; the pointer's move, which pushes the
    // rectangle up and to the left, makes it, and the next blank shows it.
    machine.chip.RunUntilVerticalBlank(1);
    first.MovePointer({192, 96});
    machine.chip.RunUntilIdle();
    machine.chip.RunUntilVerticalBlank(1);
    return Photograph(machine);
}

}  // namespace sim
