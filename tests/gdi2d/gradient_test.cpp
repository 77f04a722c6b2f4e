/*
 * Compares gradient fills by the driver with the reference, allowing one colour step where the
 * chip does the shading, and checks which calls are handed back to the graphics engine. Shade
 * draws on both sides and reports whether the driver kept the call. The last test leaves pictures
 * aside and compares the exact words of one clipped rectangle.
 */
#include "platform/ddi.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

using sim::Vertex;

// Returns whether the driver kept the call from the graphics engine.
bool Shade(DrawingRig& rig, Canvas& target, const sim::Gradient& call) {
    return rig.Draw([&](Side side) { EXPECT_TRUE(sim::GradientFill(target[side], call)); });
}

using Gradients = DepthTest;

// The corners come in any order, may coincide, and may lie off the target.
TEST_P(Gradients, MatchTheGraphicsEnginesWithinAStep) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        Canvas* const canvases[] = {&rig.AddBitmap({30, 20}), &rig.AddBitmap({70, 40}),
                                    &rig.AddBitmap({40, 40}), &rig.Screen()};
        rig.Evict(*canvases[2]);
        for (int step = 0; step < 25; ++step) {
            Canvas& target = *random.Pick(canvases);
            const sim::Clip clip = RandomClip(random, target.Bounds());
            // As rectangles these indices give the pairs (0, 1), (3, 2) and (1, 1), the last of
            // them empty; as triangles they give (0, 1, 3) and the degenerate (2, 1, 1).
            sim::Gradient call{.mesh = {0, 1, 3, 2, 1, 1},
                               .mode = random.OneOf({GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V}),
                               .clip = &clip};
            if (random.OneIn(5)) call.mode = GRADIENT_FILL_TRIANGLE;
            for (int i = 0; i < 4; ++i) {
                call.vertices.push_back(
                    Vertex({random.Between(-10, 80), random.Between(-10, 50)}, random.Next()));
            }
            const bool kept = Shade(rig, target, call);
            const bool accelerated =
                GetParam() != 24 && call.mode != GRADIENT_FILL_TRIANGLE && target.InVideoMemory();
            // Demands the chip only where it can shade. A call that it cannot shade may go either
            // way.
            EXPECT_TRUE(kept || !accelerated);
            // The bool doubles as the tolerance: one step for the chip's shades, none otherwise.
            ASSERT_TRUE(target.Agrees(accelerated));
            // Keeps permitted differences of one step from adding up over the 25 fills.
            target.Resynchronize();
        }
    });
}

// At 8 bpp the chip's shades are not the palette's.
INSTANTIATE_TEST_SUITE_P(, Gradients, testing::Values(15, 16, 24, 32), testing::PrintToStringParamName());

TEST(Gradient, IgnoresTheDeviceOriginAndHandsBackWhatIsOutOfTheChipsReach) {
    DrawingRig rig{32};
    rig.Head(0).SetOrigin({320, 100});
    Canvas& bitmap = rig.AddBitmap({40, 30});
    // Corners up to 32767 either way are kept and 32768 is refused. Cut to 16 bits, -65530 would
    // pass for 6, so the check has to see the full value.
    const std::pair<sim::Gradient, bool> cases[] = {
        {{{Vertex({2, 3}, 0xFF0000), Vertex({30, 20}, 0x0000FF)}}, true},
        {{{Vertex({-32767, -32767}, 0x10FF00), Vertex({32767, 32767}, 0xF000FF)},
          {0, 1},
          GRADIENT_FILL_RECT_V},
         true},
        {{{Vertex({5, 5}, 0x123456), Vertex({32768, 9}, 0)}}, false},
        {{{Vertex({5, -65530}, 0), Vertex({9, 9}, 0x654321)}}, false},
        {{{Vertex({0, 0}, 0xFF), Vertex({30, 4}, 0xFF00), Vertex({9, 25}, 0)},
          {0, 1, 2},
          GRADIENT_FILL_TRIANGLE},
         false},
    };
    for (const auto& [call, kept] : cases) {
        for (Canvas* target : {&rig.Screen(), &bitmap}) EXPECT_EQ(Shade(rig, *target, call), kept);
        ASSERT_TRUE(rig.AllAgree(1));
    }
}

// At 8 bpp the chip's levels are palette indices, which only the words show; three bytes a pixel the chip
// does not shade at all.
TEST(Gradient, IsHandedBackAtThreeBytesAPixelOnly) {
    const sim::Gradient call{{Vertex({2, 3}, 0xFF0000), Vertex({30, 20}, 0x0000FF)}};
    for (const int depth : kAllDepths) {
        DrawingRig rig{depth};
        EXPECT_EQ(Shade(rig, rig.Screen(), call), depth != 24) << depth;
        EXPECT_TRUE(depth == 8 || rig.AllAgree(1)) << depth;
    }
}

TEST(Gradient, SendsARectangleOnceForEachPieceOfTheClipThatItMeets) {
    Rig rig;
    // At one byte a pixel, the width of video memory is also the pitch in bytes.
    const ULONG pitch = rig.Enable(0, SmallMode(8)).mode.sizlVideoMemory.cx;
    const sim::Clip clip = sim::Clip::Union(std::vector<RECTL>{{12, 0, 15, 4}, {30, 10, 40, 12}});
    const sim::Gradient call{{Vertex({20, 205}, 0xFF0010), Vertex({10, -50}, 0x00FF10), Vertex({50, 0}, 0)},
                             {0, 1},
                             GRADIENT_FILL_RECT_V,
                             &clip};
    const auto draw = [&] { sim::GradientFill(rig.Head(0).Screen(), call); };
    // An unrecorded first fill, so that the recorded one holds no first-time set-up.
    draw();
    // clang-format off
    EXPECT_EQ(PacketsOf(rig, draw), (Dwords{
        0x159F008F, 0x8000, 0x000C7074, 1, 0,
        0x15202726, 0, 3 * pitch, 14 << 16 | 12, 0,
        0x36342221, 20 << 16 | 10, 0xFFCE00FF, 0, 0,
        0x3B3A3837, 0x8000, 0x7F8000, 0, -0x8000u,
        0x553F3E3C, 0x080000, 0, 0, 0,
        0x159F008F, 0x8000, 0x000C7074, 1, 0}));
    // clang-format on
    EXPECT_EQ(rig.Shared().ulTextureStage, 0x8000u);
}

}  // namespace
