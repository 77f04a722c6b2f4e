/*
 * Makes the same calls for the driver and for a reference, each time a fill followed by a masked
 * blit that reads the filled surface, and compares all canvases after the last call.
 */
#include "tests/support/drawing_rig.h"

namespace {

using Punts = DepthTest;

// A blit through a mask is never the chip's, so the graphics engine draws into surfaces that the lagging
// chip has just been told to fill.
TEST_P(Punts, DrawOverEverythingThatWasQueuedBefore) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        rig.AddBitmap({30, 20});
        rig.AddBitmap({100, 70});
        rig.Evict(rig.AddBitmap({40, 40}));
        sim::Bitmap mask = RandomBitmap(random, {64, 48}, BMF_1BPP);
        // The low byte, 0xCC, copies the source where the mask is 1; the high byte, 0xAA, keeps
        // the target where it is 0.
        constexpr ROP4 kCopyThroughMask = 0xAACC;

        for (int call = 0; call < 20; ++call) {
            Canvas& target = rig.AnyCanvas(random);
            Canvas& source = rig.AnyCanvas(random);
            // The blit reads from this rectangle's corner, so an engine that did not wait for the
            // fill would copy the old pixels.
            const RECTL filled = RandomRect(random, source.Bounds());
            const sim::Pixel color = RandomPixel(random, source.Reference());
            rig.Draw([&](Side side) { sim::FillRect(source[side], filled, color); });

            const RECTL rect = RandomRect(random, target.Bounds());
            EXPECT_FALSE(rig.Draw([&](Side side) {
                sim::BitBlt(target[side], {.rect = rect,
                                           .rop = kCopyThroughMask,
                                           .source = &source[side],
                                           .from = {filled.left, filled.top},
                                           .mask = &mask});
            }));
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(Punts);

}  // namespace
