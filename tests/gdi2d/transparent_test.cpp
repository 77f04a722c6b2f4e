/*
 * Runs keyed copies, which leave out the source pixels of one colour, through the driver and
 * through a reference, and compares the two. LoadKeyed takes its source from a bitmap in system
 * memory, CopyKeyed from a canvas; both first sprinkle the key over the source and then return
 * what rig.Draw reports, which the tests read as whether the chip drew the call. AllAgree then
 * compares the pixels, so that the choice of path and its result are checked separately. Other
 * tests look at the words the chip fetches, at failing steps, at extreme rectangles and at the
 * device origin.
 */
#include <climits>

#include "platform/ddi.h"
#include "tests/gdi2d/transfer_support.h"
#include "tests/support/offscreen.h"

namespace {

// Makes a third of the pixels the key, with anything in the bits that carry no colour. Returns the key.
sim::Pixel SprinkleKey(Random& random, sim::Bitmap& bitmap) {
    const sim::Pixel colorBits = bitmap.Colors().ColorBits();
    // The first pixel supplies the key, so at least that pixel always matches, even where the
    // random choice below passes it over.
    const sim::Pixel key = bitmap.Get(0, 0) & colorBits;
    for (int y = 0; y < bitmap.sizlBitmap.cy; ++y) {
        for (int x = 0; x < bitmap.sizlBitmap.cx; ++x) {
            // The colourless bits stay as they were, so a comparison that fails to mask them shows
            // up. With colour bits 0x7FFF and key 0x0042, a pixel 0x8123 becomes 0x8042 and must
            // still count as the key.
            if (random.OneIn(3)) bitmap.Set(x, y, key | (bitmap.Get(x, y) & ~colorBits));
        }
    }
    return key;
}

// Fills the rectangle on both sides with the same image, so that a later copy from it starts from
// equal pixels. Who draws it does not matter here, so the result of Draw is dropped.
sim::Pixel PaintWithKey(DrawingRig& rig, Random& random, Canvas& canvas, const RECTL& rect) {
    HostImage image{random, canvas, SizeOf(rect), HostImage::kNative};
    const sim::Pixel key = SprinkleKey(random, image.bitmap);
    rig.Draw([&](Side side) { sim::CopyBits(canvas[side], image.CopyTo(rect)); });
    return key;
}

// Leaves something of the area to draw, so that the call reaches the driver, which then either draws it or
// hands it back.
sim::Clip ClipShowingSome(Random& random, const RECTL& area) {
    for (;;) {
        sim::Clip clip = RandomClip(random, area);
        // Only the bounds of the clip are tested; a clip that misses the area is thrown away and
        // another one drawn.
        if (RectsOverlap(clip.rclBounds, area)) return clip;
    }
}

bool LoadKeyed(DrawingRig& rig, Random& random, Canvas& target, ULONG format) {
    const RECTL rect = RandomRect(random, target.Bounds(), {40, 12});
    // The source begins up to 7 pixels into its line, so that it need not start on a whole byte:
    // at 4 bits per pixel, an offset of 3 is bit 12, halfway through the second byte.
    const RECTL from = RectAt({random.Between(0, 7), random.Between(0, 2)}, SizeOf(rect));
    // The bitmap ends exactly where the source rectangle does, so there are no spare pixels to the
    // right or below.
    HostImage image{random, target, {from.right, from.bottom}, format};
    // The key is in the source's own format, so for 4 and 8 bits it is an index and not a colour
    // of the target.
    const sim::Pixel key = SprinkleKey(random, image.bitmap);
    const sim::Clip clip = ClipShowingSome(random, rect);
    return rig.Draw([&](Side side) {
        sim::TransparentBlt(target[side], {rect, &image.bitmap, from, key, &image.translation, &clip});
    });
}

bool CopyKeyed(DrawingRig& rig, Random& random, Canvas& target, const RECTL& rect, Canvas& source,
               const RECTL& from, const CLIPOBJ* clip = nullptr) {
    // The source is painted in a Draw of its own, before the one whose result is returned. The
    // result therefore speaks of the keyed copy alone, also where source and target are the same
    // canvas.
    const sim::Pixel key = PaintWithKey(rig, random, source, from);
    return rig.Draw([&](Side side) {
        // The call must succeed whichever path it takes; only the result of Draw tells the paths
        // apart.
        EXPECT_TRUE(sim::TransparentBlt(target[side], {rect, &source[side], from, key, nullptr, clip}));
    });
}

using TransparentBlits = DepthTest;

TEST_P(TransparentBlits, GiveTheReferencePixels) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        AddBitmapsOfEachKind(rig);
        const auto inAgpMemory = [&](const Canvas& canvas) {
            return canvas.InVideoMemory()->pBlock->pHeap == rig.Pdev().offscreen.pAgpHeap;
        };
        for (int call = 0; call < 30; ++call) {
            Canvas& target = rig.AnyCanvas(random);
            // At 24 bits per pixel no keyed copy is expected on the chip, wherever the target
            // lies.
            const bool onChip = target.InVideoMemory() && GetParam() != 24;
            const ULONG format = random.OneOf({HostImage::kNative, BMF_4BPP, BMF_8BPP});
            ASSERT_EQ(LoadKeyed(rig, random, target, format), onChip && !inAgpMemory(target))
                << "from format " << format;

            Canvas& source = rig.AnyCanvas(random);
            const RECTL rect = RandomRect(random, target.Bounds(), {30, 20});
            const RECTL from = RectAt(RandomSourcePoint(random, source.Bounds(), rect), SizeOf(rect));
            const sim::Clip clip = ClipShowingSome(random, rect);
            // Equal coordinates in two different canvases are no overlap, hence the comparison of
            // addresses first.
            const bool overlaps = &source == &target && RectsOverlap(rect, from);
            // An evicted source is loaded like any other bitmap.
            const bool copiesOnChip =
                onChip && !overlaps &&
                !(inAgpMemory(target) && (!source.InVideoMemory() || inAgpMemory(source)));
            // A target in AGP memory needs a source that is in video memory and not in AGP memory
            // itself; an evicted source would have to be loaded, which the check above expects to
            // be refused for such a target.
            ASSERT_EQ(CopyKeyed(rig, random, target, rect, source, from, &clip), copiesOnChip);
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(TransparentBlits);

// A band of exactly half a buffer is counted twice after a change of buffers, and so forces another one.
TEST(TransparentBlit, SurvivesAChangeOfBuffersBetweenABandsStartAndItsData) {
    Random random{5};
    for (const RigConfig& config : {RigConfig{}, RigConfig{.channel = ChannelMode::PciBusMaster},
                                    RigConfig{.channel = ChannelMode::RegisterFile},
                                    RigConfig{ChipType::Type12, ChannelMode::PciBusMaster}}) {
        DrawingRig rig{32, config};
        Canvas& target = rig.AddBitmap({256, 300});
        // The test depends on this limit: a line takes 256 * 4 = 1024 bytes, so 128 lines fill a
        // band exactly, and 300 lines split into 128, 128 and 44.
        ASSERT_EQ(rig.Channel().cjBandLimit, 256u * 4 * 128);
        HostImage image{random, target, {256, 300}, HostImage::kNative};
        const sim::KeyedCopy call{target.Bounds(), &image.bitmap, target.Bounds(),
                                  SprinkleKey(random, image.bitmap)};
        rig.DrawOnChip([&](Side side) { sim::TransparentBlt(target[side], call); });
        EXPECT_TRUE(target.Agrees()) << config;
    }
}

TEST(TransparentBlit, SendsTheseWords) {
    Random random{1};
    DrawingRig rig{15};
    SURFOBJ& screen = rig.Screen()[Side::Driver];
    const auto blit = [&](SURFOBJ& source, XLATEOBJ* translation) {
        // The translation is captured by value because the parameter is gone once blit returns,
        // while the returned call runs later. The source is a reference to a surface that outlives
        // it.
        return [&, translation] {
            sim::TransparentBlt(screen, {{10, 20, 18, 22}, &source, {1, 0, 9, 2}, 3, translation});
        };
    };
    HostImage native{random, rig.Screen(), {9, 2}, HostImage::kNative};
    HostImage nibbles{random, rig.Screen(), {9, 2}, BMF_4BPP};
    HostImage bytes{random, rig.Screen(), {9, 2}, BMF_8BPP};
    // clang-format off
    EXPECT_TRUE(Sends(rig, blit(screen, nullptr), {
        0x00161DAD, SurfaceOf(screen).ulOrigin, SurfaceOf(screen).cPitch, 0, 0xC40C4008,
        0x15150809, 3, 0x7FFF7FFF, kAny, kAny,
        0x581B2221, 0x0011000A, 0x00140002, 1, 8}));
    // The left edge is sent as 9 and not 10, with source positions 0 to 8: the pixel before the
    // rectangle's first, at source x = 1, goes along.
    EXPECT_TRUE(Sends(rig, blit(native.bitmap, nullptr), {
        0x0809001D, 0, 0x440C6009, 3, 0x7FFF7FFF,
        0x15151528, 10, kAny, kAny, kAny,
        0x581B2221, 0x00110009, 0x00140002, 0, 8}));
    // The key is index 3, but the chip gets the table's colour for it. That selects the same
    // pixels because the colours of the table all differ.
    EXPECT_TRUE(Sends(rig, blit(nibbles.bitmap, &nibbles.translation), {
        0x08091D00, 0x440C6009, 0, nibbles.translation.pulXlate[3], 0x7FFF7FFF,
        0x15151528, 10, kAny, kAny, kAny,
        0x6221181B, 0, 8, 0x00110009, 0x00140002}));
    EXPECT_TRUE(Sends(rig, blit(bytes.bitmap, &bytes.translation), {
        0x0809001D, 0, 0xC40C6009, bytes.translation.pulXlate[3], 0x7FFF7FFF,
        0x581B2221, 0x0011000A, 0x00140002, 0, 7}));
    // clang-format on

    // Once the chip has the destination and the source, a keyed copy costs its three packets.
    blit(screen, nullptr)();
    rig.chip.RunUntilIdle();
    // Reset only once the chip is idle, so that the counts belong to the second call alone.
    rig.counters = {};
    blit(screen, nullptr)();
    rig.chip.RunUntilIdle();
    EXPECT_EQ(rig.counters.dwords - rig.counters.paddingDwords, 15);
    EXPECT_EQ(rig.counters.allocations, 0);
}

TEST(TransparentBlit, FallsBackForWhatTheChipCannotDo) {
    Random random{2};
    DrawingRig rig{32};
    Canvas& screen = rig.Screen();
    const RECTL rect{2, 2, 22, 22};
    EXPECT_FALSE(CopyKeyed(rig, random, screen, {50, 50, 90, 80}, screen, rect)) << "stretched";
    // Moved by one pixel, the target still covers most of its source.
    EXPECT_FALSE(CopyKeyed(rig, random, screen, OffsetRect(rect, 1, 1), screen, rect)) << "overlapping";

    HostImage image{random, screen, {22, 22}, BMF_4BPP};
    const auto load = [&](sim::Pixel key) {
        return rig.Draw([&](Side side) {
            sim::TransparentBlt(screen[side], {rect, &image.bitmap, rect, key, &image.translation});
        });
    };
    // A table for 4 bits has 16 entries, 0 to 15, so 16 is the first index without a colour.
    EXPECT_FALSE(load(16)) << "a key beyond the vector";
    image.translation = sim::Translation::Flagless(image.bitmap.Colors(), screen.Reference().Colors());
    EXPECT_FALSE(load(3)) << "no vector";

    LeaveVideoMemory(rig.Pdev(), 0);
    Canvas& inAgpMemory = rig.AddBitmap({50, 50});
    EXPECT_TRUE(CopyKeyed(rig, random, inAgpMemory, rect, screen, rect));
    EXPECT_TRUE(CopyKeyed(rig, random, screen, rect, inAgpMemory, rect));
    // The target spans 27 to 47 and the source 2 to 22, so they do not overlap and both fit into
    // the bitmap; the refusal comes from both being in AGP memory.
    EXPECT_FALSE(CopyKeyed(rig, random, inAgpMemory, OffsetRect(rect, 25, 25), inAgpMemory, rect));
    EXPECT_FALSE(LoadKeyed(rig, random, inAgpMemory, HostImage::kNative));
    EXPECT_TRUE(rig.AllAgree());
}

TEST(TransparentBlit, FailsCleanlyWithoutItsTemporaryBitmap) {
    ForEachFailingStep([](int step) {
        DrawingRig rig{16};
        SURFOBJ& screen = rig.Screen()[Side::Driver];
        rig.failures.FailStep(step);
        // Taking 10 by 10 pixels to 20 by 20 stretches them, which keeps the copy off the direct
        // path.
        const bool drawn = sim::TransparentBlt(screen, {{0, 0, 20, 20}, &screen, {30, 30, 40, 40}});
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        // The call must fail exactly when a step was made to fail: neither a hidden failure nor a
        // failure without cause passes.
        EXPECT_NE(drawn, fired);
        return fired;
    });
}

TEST(TransparentBlit, StaysInsideBothSurfaces) {
    Random random{3};
    for (const int depth : {24, 32}) {
        DrawingRig rig{depth};
        Canvas& target = rig.AddBitmap({40, 40});
        Canvas& source = rig.AddBitmap({50, 30});
        const sim::Pixel key = PaintWithKey(rig, random, source, source.Bounds());
        HostImage image{random, target, {50, 30}, BMF_8BPP};
        const sim::Pixel index = SprinkleKey(random, image.bitmap);
        // Must follow PaintWithKey, which draws into the source; from here on only the target's
        // pixels may be written.
        ConfineDrawingTo(rig, target);
        const auto blit = [&](const RECTL& rect, const RECTL& from) {
            return DrvTransparentBlt(&target[Side::Driver], &source[Side::Driver], nullptr, nullptr, &rect,
                                     &from, key, 0);
        };
        const auto load = [&](const RECTL& rect, const RECTL& from) {
            return DrvTransparentBlt(&target[Side::Driver], &image.bitmap, nullptr, &image.translation, &rect,
                                     &from, index, 0);
        };
        // The width of this rectangle, 2^32 - 1, does not fit a signed 32-bit integer.
        const RECTL everything{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
        EXPECT_TRUE(blit(everything, everything));
        // An empty rectangle succeeds and draws nothing.
        EXPECT_TRUE(blit({5, 5, 5, 9}, {0, 0, 0, 4}));
        EXPECT_FALSE(blit(target.Bounds(), everything));
        // What is left of the first call after cutting to a target of 40 by 40 and a source of 50
        // by 30. The other two calls have no counterpart here, so they must leave no trace.
        sim::TransparentBlt(target.Reference(), {{0, 0, 40, 30}, &source.Reference(), {0, 0, 40, 30}, key});
        EXPECT_TRUE(rig.AllAgree());

        EXPECT_TRUE(load(everything, everything));
        EXPECT_TRUE(load({30, 25, 70000, 70000}, {30, 25, 70000, 70000}));
        EXPECT_TRUE(load({-9, 39, 41, 39}, {-9, 0, 41, 0}));
        sim::TransparentBlt(target.Reference(),
                            {{0, 0, 40, 30}, &image.bitmap, {0, 0, 40, 30}, index, &image.translation});
        // The rectangle up to 70000 ends at the target's right edge, 40, and at the source's
        // bottom, 30.
        sim::TransparentBlt(target.Reference(),
                            {{30, 25, 40, 30}, &image.bitmap, {30, 25, 40, 30}, index, &image.translation});
        EXPECT_TRUE(rig.AllAgree());
    }
}

TEST(Transfers, IgnoreTheDeviceOrigin) {
    Random random{4};
    DrawingRig rig{16, {.channel = ChannelMode::RegisterFile}};
    Canvas& bitmap = rig.AddBitmap({60, 60});
    POINTL origin{320, 16};
    // The origin is announced before any transfer; the coordinates below stay relative to each
    // surface, so nothing may shift by it.
    DrvNotify(&rig.Screen()[Side::Driver], DN_DEVICE_ORIGIN, &origin);

    const RECTL rect{2, 2, 22, 22};
    for (Canvas* target : {&rig.Screen(), &bitmap}) {
        for (const ULONG format : {HostImage::kNative, BMF_1BPP, BMF_4BPP, BMF_8BPP}) {
            HostImage image{random, *target, {20, 20}, format};
            rig.DrawOnChip([&](Side side) { sim::CopyBits((*target)[side], image.CopyTo(rect)); });
            LoadKeyed(rig, random, *target, format);
        }
        EXPECT_TRUE(CopyKeyed(rig, random, *target, OffsetRect(rect, 30, 30), bitmap, rect));
        // 20 by 20 pixels stretched to 30 by 25, so that the path which falls back is tried under
        // the origin as well.
        EXPECT_FALSE(CopyKeyed(rig, random, *target, {30, 0, 60, 25}, bitmap, rect));
    }
    EXPECT_TRUE(rig.AllAgree());
}

}  // namespace
