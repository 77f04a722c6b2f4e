#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ranges>
#include <span>
#include <vector>

#include "chip/vertex_packets.h"
#include "sim/loader/dll_image.h"
#include "sim/loader/linked_image.h"
#include "sim/scenes/scene.h"
#include "tests/support/dll_file.h"
#include "tests/support/pictures.h"

namespace {

// An empty picture counts as blank too.
bool IsBlank(const sim::Picture& picture) {
    return std::ranges::adjacent_find(picture.pixels, std::not_equal_to{}) == picture.pixels.end();
}

class EveryScene : public testing::TestWithParam<sim::Scene> {};

// A kernel thread's stack is 12 KB, and the graphics engine needs its share.
constexpr int kMostDriverStackBytes = 8 * 1024;

TEST_P(EveryScene, LooksTheSameFromTheDllAsFromTheLinkedDriverAndKeepsWithinItsStack) {
    const sim::Scene& scene = GetParam();
    const sim::Monitors linked = sim::RunScene(scene, sim::LinkedImage{}).monitors;
    const sim::SceneResult dll = sim::RunScene(scene, sim::DllImage{DllPath()});

    EXPECT_FALSE(linked[0].pixels.empty());
    for (std::size_t head = 0; head < linked.size(); ++head) {
        SCOPED_TRACE(testing::Message{} << "head " << head);
        EXPECT_TRUE(linked[head].pixels.empty() || !IsBlank(linked[head]));
        EXPECT_TRUE(SamePicture(linked[head], dll.monitors[head], scene.tolerance));
    }

    // The linked driver's frames hold the sanitizers' share too, so only the DLL's figure is judged.
    EXPECT_GT(dll.counters.stackBytes, 0);
    EXPECT_LE(dll.counters.stackBytes, kMostDriverStackBytes);
}

INSTANTIATE_TEST_SUITE_P(, EveryScene, testing::ValuesIn(sim::Scenes().begin(), sim::Scenes().end()),
                         [](const auto& row) { return row.param.name; });

const sim::Scene& Named(std::string_view name) {
    return *std::ranges::find(sim::Scenes(), name, &sim::Scene::name);
}

const sim::Scene& Desktop() {
    return Named("desktop");
}

// The corner targets are two cells in, on a grid of twelve rows.
TEST(DesktopScene, ShowsACardInEachHeadsOwnMode) {
    const sim::Monitors monitors = sim::RunScene(Desktop(), sim::LinkedImage{}).monitors;

    ASSERT_EQ(std::pair(monitors[0].width, monitors[0].height), std::pair(1024, 768));
    ASSERT_EQ(std::pair(monitors[1].width, monitors[1].height), std::pair(800, 600));
    for (const sim::Picture& picture : monitors) {
        const int inset = picture.height / 6;
        EXPECT_EQ(picture.At(inset, inset), 0xFF0000u);
        EXPECT_EQ(picture.At(picture.width - inset, inset), 0x00FF00u);
        EXPECT_EQ(picture.At(inset, picture.height - inset), 0x0000FFu);
        EXPECT_EQ(picture.At(picture.width - inset, picture.height - inset), 0xFFFF00u);
    }
}

// Only here does the DLL really have to wait.
TEST(DesktopScene, ComesOutOfTheDllOnALazyChipToo) {
    const sim::Monitors eager = sim::RunScene(Desktop(), sim::LinkedImage{}).monitors;

    sim::Machine machine;
    machine.chip.SetSchedule(sim::Schedule::Lazy);
    const sim::DllImage image{DllPath()};
    sim::Driver driver{image.EntryPoint()};
    const sim::Monitors lazy = Desktop().play(machine, driver);
    for (std::size_t head = 0; head < eager.size(); ++head) EXPECT_TRUE(SamePicture(eager[head], lazy[head]));
}

// The client's window on head 0: its frame, its title bar, its dark ground and a tile of the disc of hues,
// over the test card; head 1 keeps its card.
TEST(OpenGlScene, ShowsTheClientsWindowOnHeadZeroOnly) {
    const sim::Monitors monitors = sim::RunScene(Named("opengl"), sim::LinkedImage{}).monitors;

    const sim::Picture& first = monitors[0];
    ASSERT_EQ(std::pair(first.width, first.height), std::pair(640, 480));
    EXPECT_EQ(first.At(121, 300), 0xC0C0C0u);
    EXPECT_EQ(first.At(300, 105), 0x102080u);
    EXPECT_EQ(first.At(130, 390), 0x101018u);
    EXPECT_NE(first.At(430, 250), 0x101018u);
    EXPECT_EQ(first.At(80, 80), 0xFF0000u);
    const sim::Picture& second = monitors[1];
    EXPECT_EQ(second.At(80, 80), 0xFF0000u);
    EXPECT_EQ(second.At(second.width - 80, second.height - 80), 0xFFFF00u);
}

TEST(ConfigurationScenes, CloneOneDesktopAndMergeTwoMonitorsIntoOne) {
    const sim::Monitors clone = sim::RunScene(Named("clone"), sim::LinkedImage{}).monitors;
    EXPECT_EQ(clone[0].width, 1024);
    EXPECT_TRUE(SamePicture(clone[0], clone[1]));

    // The card's corner targets lie two cells in from the corners of the whole desktop.
    const sim::Monitors merge = sim::RunScene(Named("merge"), sim::LinkedImage{}).monitors;
    ASSERT_EQ(std::pair(merge[0].width, merge[1].width), std::pair(800, 800));
    const int inset = 600 / 6;
    EXPECT_EQ(merge[0].At(inset, inset), 0xFF0000u);
    EXPECT_EQ(merge[0].At(inset, 600 - inset), 0x0000FFu);
    EXPECT_EQ(merge[1].At(800 - inset, inset), 0x00FF00u);
    EXPECT_EQ(merge[1].At(800 - inset, 600 - inset), 0xFFFF00u);
}

// The tool zooms (256, 192, 768, 576) with panning at the edges, and the pointer at (192, 96) pushes it to
// (192, 96, 704, 480): the second monitor shows it at 640 x 480. Where the card is flat, the nearest source
// pixel is what the view shows.
TEST(ConfigurationScenes, ZoomShowsTheRectangleThatThePointerPushed) {
    const sim::Monitors zoom = sim::RunScene(Named("zoom"), sim::LinkedImage{}).monitors;
    const sim::Picture& desktop = zoom[0];
    const sim::Picture& view = zoom[1];
    ASSERT_EQ(std::pair(desktop.width, view.width), std::pair(1024, 640));
    int compared = 0;
    for (int y = 4; y < view.height; y += 8) {
        for (int x = 4; x < view.width; x += 8) {
            const int sx = 192 + x * 512 / 640;
            const int sy = 96 + y * 384 / 480;
            const std::uint32_t color = desktop.At(sx, sy);
            bool flat = true;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) flat = flat && desktop.At(sx + dx, sy + dy) == color;
            }
            if (!flat) continue;
            ++compared;
            ASSERT_EQ(view.At(x, y), color) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(compared, 80 * 60 * 3 / 4);
}

std::uint32_t RedOf(std::uint32_t rgb) {
    return rgb >> 16 & 0xFF;
}
std::uint32_t GreenOf(std::uint32_t rgb) {
    return rgb >> 8 & 0xFF;
}
std::uint32_t BlueOf(std::uint32_t rgb) {
    return rgb & 0xFF;
}

// The player flips its three frames four times, so the bars of the frame shown have moved 12 of their 256
// pixels. The window on the first monitor and the TV show that frame, the TV letterboxed to the video's
// 16:9: 360 lines from line 60 on.
TEST(TvScene, ShowsTheLastFlipsFrameInTheWindowAndLetterboxedOnTheTv) {
    const sim::Monitors monitors = sim::RunScene(Named("tv"), sim::LinkedImage{}).monitors;
    const sim::Picture& desktop = monitors[0];
    const sim::Picture& tv = monitors[1];
    ASSERT_EQ(std::pair(desktop.width, desktop.height), std::pair(640, 480));
    ASSERT_EQ(std::pair(tv.width, tv.height), std::pair(640, 480));
    for (int x = 0; x < tv.width; x += 5) {
        for (const int y : {0, 59, 420, 479}) ASSERT_EQ(tv.At(x, y), 0u) << "at " << x << ", " << y;
    }
    // The channels above half of each bar, white to blue (red 4, green 2, blue 1); black comes in again at
    // the left. Each bar is sampled where it lay before it moved, so the frame before would show another.
    constexpr int kBarWidth = 32, kMoved = 12;
    constexpr std::uint32_t kBars[] = {7, 6, 3, 2, 5, 4, 1};
    const auto channels = [](std::uint32_t rgb) {
        return (RedOf(rgb) > 0x80 ? 4u : 0u) | (GreenOf(rgb) > 0x80 ? 2u : 0u) |
               (BlueOf(rgb) > 0x80 ? 1u : 0u);
    };
    EXPECT_EQ(channels(tv.At(kMoved, 200)), 0u);
    for (int bar = 0; bar < std::ssize(kBars); ++bar) {
        const int sx = kMoved + bar * kBarWidth + kBarWidth * 3 / 4;
        const std::uint32_t onTv = tv.At(sx * 640 / 256, 60 + 60 * 360 / 144);
        const std::uint32_t inWindow = desktop.At(44 + sx * 352 / 256, 86 + 60 * 198 / 144);
        SCOPED_TRACE(testing::Message{} << "bar " << bar << std::hex << ": " << onTv << " and " << inWindow);
        EXPECT_EQ(channels(onTv), kBars[bar]);
        for (const auto channel : {RedOf, GreenOf, BlueOf}) EXPECT_NEAR(channel(onTv), channel(inWindow), 8);
    }
}

// Places picked from the scene as it is composed: the clear sky, the lit grass, the banded globe, the glass
// cube over the sky and over the grass, through which each shows, and the stars.
TEST(Soft3dScene, ShowsSkyLandGlobeGlassAndStars) {
    const sim::Picture picture = sim::RunScene(Named("soft3d"), sim::LinkedImage{}).monitors[0];

    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));
    constexpr std::uint32_t kDusk = 0x506080;
    EXPECT_EQ(picture.At(320, 150), kDusk);
    const std::uint32_t grass = picture.At(320, 440);
    EXPECT_GT(GreenOf(grass), RedOf(grass) + 0x10);
    EXPECT_GT(GreenOf(grass), BlueOf(grass) + 0x10);
    const std::uint32_t globe = picture.At(235, 275);
    EXPECT_GT(RedOf(globe), GreenOf(globe));
    EXPECT_GT(RedOf(globe), BlueOf(globe));

    const std::uint32_t glassOverSky = picture.At(418, 205), glassOverGrass = picture.At(418, 270);
    EXPECT_NE(glassOverSky, kDusk);
    EXPECT_GT(BlueOf(glassOverSky), GreenOf(glassOverSky));
    EXPECT_GT(GreenOf(glassOverGrass), BlueOf(glassOverGrass));

    const auto sky = std::span{picture.pixels}.first(picture.width * picture.height / 5);
    EXPECT_GT(BlueOf(std::ranges::max(sky, {}, BlueOf)), BlueOf(kDusk) + 0x40);
}

// What head 0 shows once the scene has played from the linked driver on this machine.
sim::Picture PlayOn(sim::Machine& machine, std::string_view scene) {
    const sim::LinkedImage image;
    sim::Driver driver{image.EntryPoint()};
    return Named(scene).play(machine, driver)[0];
}

bool IsArm(std::uint32_t rgb) {
    return RedOf(rgb) > GreenOf(rgb) && GreenOf(rgb) > BlueOf(rgb) + 0x08;
}

bool IsWire(std::uint32_t rgb) {
    return RedOf(rgb) > 0x80 && GreenOf(rgb) > 0x80 && BlueOf(rgb) < 0x60;
}

// Places picked from the scene as it is composed: the land under the moon alone, the red lamp and the blue
// spotlight; the upper arm, its raised forearm and the land where an unbent one would lie; the top and
// bottom of the mirror ball, whose own coordinates would paint it all ground; the cage, drawn as lines
// with the night between them. Every triangle goes through the vertex engine's programs.
TEST(TnlScene, ShowsThreeLightsABentArmAReflectionAndACage) {
    sim::Machine machine;
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    const sim::Picture picture = PlayOn(machine, "tnl");

    constexpr std::size_t kLandTriangles = 2 * 40 * 40, kArmTriangles = 2 * 12 * 16,
                          kSphereTriangles = 2 * 24 * 12;
    EXPECT_GE(trace.transformed.size(), kLandTriangles + kArmTriangles + 2 * kSphereTriangles);

    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));
    EXPECT_EQ(picture.At(320, 100), 0x101828u);
    for (const auto& [x, y] : {std::pair{320, 420}, {150, 240}}) {
        const std::uint32_t moonlit = picture.At(x, y);
        EXPECT_GT(GreenOf(moonlit), 0x40u);
        EXPECT_LE(GreenOf(moonlit) - RedOf(moonlit), 0x10u);
        EXPECT_LE(GreenOf(moonlit) - BlueOf(moonlit), 0x08u);
    }
    const std::uint32_t lamp = picture.At(60, 380), spot = picture.At(520, 330);
    EXPECT_GT(RedOf(lamp), GreenOf(lamp) + 0x30);
    EXPECT_GT(GreenOf(lamp), BlueOf(lamp));
    EXPECT_GT(BlueOf(spot), GreenOf(spot) + 0x10);
    EXPECT_GT(GreenOf(spot), RedOf(spot) + 0x20);

    EXPECT_TRUE(IsArm(picture.At(230, 325)));
    EXPECT_TRUE(IsArm(picture.At(345, 245)));
    EXPECT_FALSE(IsArm(picture.At(370, 322)));

    EXPECT_EQ(picture.At(215, 205), 0x3070E0u);
    EXPECT_EQ(picture.At(215, 265), 0x804020u);

    int wire = 0, open = 0;
    for (int y = 200; y < 265; ++y) {
        for (int x = 410; x < 475; ++x) ++(IsWire(picture.At(x, y)) ? wire : open);
    }
    EXPECT_GT(wire, 400);
    EXPECT_GT(open, wire);
}

bool IsBlueField(std::uint32_t rgb) {
    return BlueOf(rgb) > RedOf(rgb) + 0x30 && BlueOf(rgb) > GreenOf(rgb) + 0x20;
}

// Places picked from the scene as it is composed: the sky, the land, the pole and the sun on the flag; across
// the flag's blue field the light and shade of the wave and the highlight on its crest, which only normals
// that the shader takes from the wave's slopes can give. The land and the flag go through the vertex
// engine's programs, the flag as the host shader left it.
// Only a shader that the vertex engine runs has the compiler's own constants loaded at 0x80.
bool RanAShaderOnTheEngine(const sim::ChipTrace& trace) {
    return std::ranges::any_of(trace.vertexPackets, [](const sim::VertexPacket& packet) {
        return (packet.header & ve_header::kTypeMask) == static_cast<DWORD>(VePacket::Constants) &&
               packet.first == 0x80;
    });
}

TEST(HostShaderScene, ShowsAFlagThatWavesInTheLight) {
    sim::Machine machine;
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    const sim::Picture picture = PlayOn(machine, "hostshader");

    constexpr std::size_t kLandTriangles = 2 * 40 * 40, kFlagTriangles = 2 * 32 * 16;
    EXPECT_GE(trace.transformed.size(), kLandTriangles + kFlagTriangles);
    EXPECT_FALSE(RanAShaderOnTheEngine(trace));

    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));
    EXPECT_EQ(picture.At(560, 40), 0x6890C8u);
    const std::uint32_t grass = picture.At(320, 440);
    EXPECT_GT(GreenOf(grass), RedOf(grass) + 0x10);
    EXPECT_GT(GreenOf(grass), BlueOf(grass) + 0x10);
    const auto isPole = [&](int x) {
        const std::uint32_t rgb = picture.At(x, 300);
        return RedOf(rgb) > 0x50 && std::max({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)}) -
                                            std::min({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)}) <
                                        0x20;
    };
    int pole = 140;
    while (pole < 170 && !isPole(pole)) ++pole;
    EXPECT_LT(pole, 170) << "no pole stands between columns 140 and 170";
    const std::uint32_t sun = picture.At(255, 180);
    EXPECT_GT(RedOf(sun), BlueOf(sun) + 0x60);
    EXPECT_GT(GreenOf(sun), BlueOf(sun) + 0x40);

    std::vector<std::uint32_t> field;
    for (int x = 180; x < 430; ++x) field.push_back(picture.At(x, 225));
    EXPECT_TRUE(std::ranges::all_of(field, IsBlueField));
    EXPECT_GT(BlueOf(std::ranges::max(field, {}, BlueOf)),
              BlueOf(std::ranges::min(field, {}, BlueOf)) + 0x50);
    EXPECT_GT(RedOf(std::ranges::max(field, {}, RedOf)), 0x50u);
}

// The tentacles, each in its own colour: their rows of pixels run from a highlight on the side towards the
// light to deep shade on the other, which only normals that the shader turns with the bones can give. The
// land goes through the vertex engine's programs, and so do the tentacles, through whichever compiler took
// the shader.
TEST(ShaderScene, ShowsTentaclesSkinnedOverBonesAndLit) {
    sim::Machine machine;
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    const sim::Picture picture = PlayOn(machine, "shader");

    constexpr std::size_t kLandTriangles = 2 * 40 * 40, kTentacleTriangles = 3 * 2 * 24 * 16;
    EXPECT_GE(trace.transformed.size(), kLandTriangles + kTentacleTriangles);
    EXPECT_TRUE(RanAShaderOnTheEngine(trace));

    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));
    EXPECT_EQ(picture.At(560, 40), 0x88A8D0u);
    const std::uint32_t grass = picture.At(320, 440);
    EXPECT_GT(GreenOf(grass), RedOf(grass) + 0x10);
    EXPECT_GT(GreenOf(grass), BlueOf(grass) + 0x10);

    const std::uint32_t orange = picture.At(140, 360), purple = picture.At(320, 280),
                        teal = picture.At(490, 320);
    EXPECT_GT(RedOf(orange), GreenOf(orange) + 0x30);
    EXPECT_GT(GreenOf(orange), BlueOf(orange));
    EXPECT_GT(BlueOf(purple), GreenOf(purple) + 0x30);
    EXPECT_GT(RedOf(purple), GreenOf(purple) + 0x20);
    EXPECT_GT(GreenOf(teal), RedOf(teal) + 0x40);
    EXPECT_GT(BlueOf(teal), RedOf(teal) + 0x30);

    const auto darkest = [](std::uint32_t rgb) { return std::min({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)}); };
    const auto brightest = [](std::uint32_t rgb) {
        return std::max({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)});
    };
    std::vector<std::uint32_t> across;
    for (int x = 110; x < 170; ++x) across.push_back(picture.At(x, 360));
    EXPECT_GT(darkest(std::ranges::max(across, {}, darkest)), 0x90u);
    EXPECT_LT(brightest(std::ranges::min(across, {}, brightest)), 0x40u);
}

// The right half is the left drawn again through the anti-aliasing buffer: the left has only the colours that
// were drawn, the right mixes them along every edge and leaves the insides of the wedges as they are.
TEST(AntiAliasScene, SmoothsTheEdgesOfTheRightPinwheelOnly) {
    const sim::Picture picture = sim::RunScene(Named("antialias"), sim::LinkedImage{}).monitors[0];
    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));

    const auto colorsOfHalf = [&](int left) {
        std::vector<std::uint32_t> colors;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = left; x < left + picture.width / 2; ++x) colors.push_back(picture.At(x, y));
        }
        std::ranges::sort(colors);
        return std::distance(colors.begin(), std::unique(colors.begin(), colors.end()));
    };
    EXPECT_LE(colorsOfHalf(0), 6);
    EXPECT_GT(colorsOfHalf(320), 3 * colorsOfHalf(0));

    for (const auto& [x, y] : {std::pair{243, 251}, {126, 140}, {160, 335}}) {
        EXPECT_NE(picture.At(x, y), 0x101828u) << x << ", " << y;
        EXPECT_EQ(picture.At(x + 320, y), picture.At(x, y)) << x << ", " << y;
    }
}

}  // namespace

namespace {

// The mean of each channel over a square around a point.
std::array<std::uint32_t, 3> MeanAround(const sim::Picture& picture, int x, int y) {
    constexpr int kHalf = 6;
    std::array<std::uint32_t, 3> sums{};
    for (int dy = -kHalf; dy < kHalf; ++dy) {
        for (int dx = -kHalf; dx < kHalf; ++dx) {
            const std::uint32_t rgb = picture.At(x + dx, y + dy);
            sums[0] += RedOf(rgb), sums[1] += GreenOf(rgb), sums[2] += BlueOf(rgb);
        }
    }
    for (std::uint32_t& sum : sums) sum /= 4 * kHalf * kHalf;
    return sums;
}

// Three mosaic panels of one palettised texture, each in its own palette's hue, brighter in the middle under
// the light map, with grain; each is drawn in two passes, the second sampling the screen at its pixels.
TEST(MultipassScene, ShowsThreePalettesUnderLightMapsWithGrain) {
    sim::Machine machine;
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    const sim::Picture picture = PlayOn(machine, "multipass");

    // The half texel of a 1024 by 512 texture in the unit that reads the screen.
    const sim::RegisterWrite kAtScreenPosition{Reg::Unit0ScreenU, 0x200};
    EXPECT_GE(std::ranges::count(trace.drawing, kAtScreenPosition), 3);

    ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(640, 480));
    EXPECT_EQ(picture.At(320, 60), 0x6890C8u);
    struct Panel {
        int x, y;  // the middle, and a corner
        int cornerX, cornerY;
        int hue;  // the channel that leads
    };
    for (const auto& [x, y, cornerX, cornerY, hue] :
         {Panel{152, 250, 90, 315, 0}, Panel{320, 262, 248, 330, 2}, Panel{490, 250, 425, 315, 1}}) {
        SCOPED_TRACE(testing::Message{} << "panel at " << x);
        const auto middle = MeanAround(picture, x, y), corner = MeanAround(picture, cornerX, cornerY);
        for (int channel = 0; channel < 3; ++channel) {
            if (channel != hue) {
                EXPECT_GT(middle[hue], middle[channel]);
            }
        }
        EXPECT_GT(middle[hue], corner[hue] + 0x30);
    }
    // Grain: specks lighter and darker than their tile.
    std::vector<std::uint32_t> tile;
    for (int x = 300; x < 340; ++x) tile.push_back(GreenOf(picture.At(x, 262)));
    EXPECT_GT(std::ranges::max(tile) - std::ranges::min(tile), 0x30u);
}

}  // namespace
