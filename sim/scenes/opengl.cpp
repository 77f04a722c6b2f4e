// The OpenGL client on head 0 of a dual desktop: it draws into a window through chunks of its own stream,
// while head 1 shows a desktop of its own.
#include <cmath>
#include <vector>

#include "sim/runtime/opengl_client.h"
#include "sim/scenes/scene.h"
#include "sim/scenes/test_card.h"

namespace sim {
namespace {

// Both card colours are packed with red in the high byte, the order that Hue builds below.
constexpr Rgb kSlate = 0x2C3E50;
constexpr Rgb kOlive = 0x4E6B2A;

constexpr RECTL kWindow{120, 96, 520, 400};
constexpr LONG kTitleHeight = 16;
constexpr LONG kTile = 10;

// The channels follow one cosine, a third of a turn apart, so red peaks at turn 0, green at 1/3
// and blue at 2/3. Hue(0, 1) gives 255 for red and 255 * 0.25, cut to 63, for the others:
// 0xFF3F3F. A negative turn is fine, as the cosine repeats, but light must stay within 0 to 1 or a
// channel spills into its neighbour.
ULONG Hue(double turn, double light) {
    const auto channel = [&](double offset) {
        const double value = 0.5 + 0.5 * std::cos(2 * 3.14159265358979 * (turn - offset));
        return static_cast<ULONG>(255 * light * value);
    };
    return channel(0) << 16 | channel(1.0 / 3) << 8 | channel(2.0 / 3);
}

// A frame with a title bar, and inside it a disc of hues on a dark ground, tile by tile.
std::vector<ClientFill> HueWindow() {
    // The list runs from back to front: frame, title bar, ground, tiles. In another order the
    // larger rectangles would bury the smaller.
    std::vector<ClientFill> fills{
        {kWindow, 0xC0C0C0},
        {{kWindow.left + 2, kWindow.top + 2, kWindow.right - 2, kWindow.top + kTitleHeight}, 0x102080}};
    const RECTL inside{kWindow.left + 4, kWindow.top + kTitleHeight + 2, kWindow.right - 4,
                       kWindow.bottom - 4};
    fills.push_back({inside, 0x101018});
    const double cx = (inside.left + inside.right) / 2.0;
    const double cy = (inside.top + inside.bottom) / 2.0;
    // Tiles are chosen by their centres, so the radius gives up one tile to keep their corners on
    // the ground: 282 / 2 - 10 = 131.
    const double radius = (inside.bottom - inside.top) / 2.0 - kTile;
    for (LONG y = inside.top + 2; y + kTile <= inside.bottom - 2; y += kTile) {
        for (LONG x = inside.left + 2; x + kTile <= inside.right - 2; x += kTile) {
            const double dx = x + kTile / 2.0 - cx;
            const double dy = y + kTile / 2.0 - cy;
            const double distance = std::sqrt(dx * dx + dy * dy) / radius;
            // The first tile's centre is 189 left of the middle and 134 above it, 1.77 radii away,
            // so it is left out. A tile that stays has a distance of at most 1, which keeps its
            // light within 0.35 to 1.
            if (distance > 1) continue;
            const double turn = std::atan2(dy, dx) / (2 * 3.14159265358979);
            // Starting one pixel in leaves a 9 x 9 square, with the ground showing as a line
            // between neighbours.
            fills.push_back({{x + 1, y + 1, x + kTile, y + kTile}, Hue(turn, 0.35 + 0.65 * distance)});
        }
    }
    return fills;
}

}  // namespace

Monitors PlayOpenGl(Machine& machine, Driver& driver) {
    constexpr Mode kFirstMode{.width = 640, .height = 480, .bitsPerPixel = 32};
    constexpr Mode kSecondMode{.width = 640, .height = 480, .bitsPerPixel = 16};

    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable(kFirstMode), "enable head 0");
    Expect(second.Enable(kSecondMode), "enable head 1");
    second.SetOrigin({kFirstMode.width, 0});
    Expect(DrawTestCard(first, {kSlate, "Head 0", "OpenGL client"}), "draw the test card of head 0");
    Expect(DrawTestCard(second, {kOlive, "Head 1", "its own desktop"}), "draw the test card of head 1");

    // The cards are drawn first because the client's window is to lie on top of head 0's.
    OpenGlClient client{first};
    Expect(client.Open(), "open the OpenGL client");
    const std::vector fills = HueWindow();
    Expect(client.Fill(ClientTarget::Screen(machine.miniport, 0), fills), "draw for the OpenGL client");
    Expect(client.Close(), "close the OpenGL client");
    return Photograph(machine);
}

}  // namespace sim
