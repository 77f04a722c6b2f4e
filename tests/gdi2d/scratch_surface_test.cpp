/*
 * Sends blits through PuntBitBlt and checks pixels, allocations and return values. One test passes
 * an image along a chain of surfaces and compares its two ends. The other holds a scratch surface,
 * so that the next blit has to allocate, and makes that allocation fail once.
 */
#include "gdi2d/scratch_surface.h"

#include "gdi2d/punt.h"
#include "gdi2d/raster_op.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/drawing.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/offscreen.h"

namespace {

BOOL PuntCopy(SURFOBJ& target, SURFOBJ& source, const RECTL& rect) {
    constexpr POINTL kOrigin{};
    return PuntBitBlt(&target, &source, nullptr, nullptr, nullptr, &rect, &kOrigin, nullptr, nullptr, nullptr,
                      kRop4SourceCopy);
}

// On the second head, whose surfaces start far into video memory and whose origin is not the desktop's.
TEST(ScratchSurface, DrawsOnEveryKindOfSurfaceAndAllocatesNothing) {
    constexpr RECTL kRect = {0, 0, 40, 30};
    Random random{9};
    for (const ChannelMode channel : kAllChannelModes) {
        Rig rig{{.channel = channel}};
        PDEV& pdev = rig.Enable(1, SmallMode(24));
        rig.Head(1).SetOrigin({640, 100});
        sim::DeviceBitmap evicted{rig.Head(1), {40, 30}};
        // Evicting at this point moves the first bitmap out of video memory, while the second,
        // made afterwards, stays in it.
        ASSERT_TRUE(HeapEvictAll(&pdev.offscreen.videoHeap));
        sim::DeviceBitmap uncleared{rig.Head(1), {40, 30}};
        sim::Bitmap image = RandomBitmapLike(random, evicted, {40, 30});
        sim::Bitmap result = sim::Bitmap::Like(evicted, {40, 30});

        rig.counters = {};
        EXPECT_TRUE(PuntCopy(uncleared, image, kRect));
        EXPECT_FALSE(SurfaceOf(uncleared).bKnownBlack);
        rig.chip.RunUntilIdle();
        // From here on a copy reads what the one before it wrote, so a pixel lost at any step
        // shows up in result.
        EXPECT_TRUE(PuntCopy(rig.Head(1).Screen(), uncleared, kRect));
        EXPECT_TRUE(PuntCopy(evicted, rig.Head(1).Screen(), kRect));
        EXPECT_TRUE(PuntCopy(result, evicted, kRect));
        EXPECT_TRUE(result == image);
        EXPECT_EQ(rig.counters.allocations, 0);
    }
}

TEST(ScratchSurface, MakesABitmapWhenBothOfTheHeadsAreLentAndFailsWithoutOne) {
    Rig rig;
    PDEV& pdev = rig.Enable();
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::DeviceBitmap bitmap{rig.Head(0), {40, 30}};
    sim::FillRect(bitmap, {0, 0, 40, 30}, 0x123456);
    ULONG pixel;
    const ScratchSurface held{pdev, {1, 1}, sizeof(pixel), &pixel};

    rig.failures.FailStep(1);
    EXPECT_FALSE(PuntCopy(screen, bitmap, {0, 0, 40, 30}));
    // The failure was spent on the first call, so the same blit now gets its memory.
    EXPECT_TRUE(PuntCopy(screen, bitmap, {0, 0, 40, 30}));
    // (39, 29) is the last pixel of the 40 by 30 rectangle; the snapshot is one pixel large and
    // has it at (0, 0).
    EXPECT_EQ(sim::Snapshot(screen, {39, 29, 40, 30}).Get(0, 0), 0x123456u);
}

}  // namespace
