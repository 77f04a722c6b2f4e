// Copies within video memory and out of it, and what every copy does with hostile rectangles.
#include <climits>

#include "platform/ddi.h"
#include "tests/gdi2d/transfer_support.h"

namespace {

// Leaves the chip work to do, and enough pixels of one colour for a read into 1 bpp to find.
void PaintSpeckled(DrawingRig& rig, Random& random, Canvas& canvas, const RECTL& rect,
                   sim::Pixel background) {
    // The image is filled once and then drawn on both sides, so the driver and the reference start
    // from the same random pixels.
    HostImage image{random, canvas, SizeOf(rect), HostImage::kNative};
    for (int y = 0; y < Height(rect); ++y) {
        for (int x = 0; x < Width(rect); ++x) {
            image.bitmap.Set(x, y, random.OneIn(2) ? background : RandomPixel(random, image.bitmap));
        }
    }
    rig.Draw([&](Side side) { sim::CopyBits(canvas[side], image.CopyTo(rect)); });
}

// Both sides read into equal bitmaps, whose pixels outside the rectangle must stay.
bool ExpectSameRead(DrawingRig& rig, Canvas& source, sim::Bitmap actual, sim::Copy call) {
    // The copy is taken before either side draws. Both bitmaps therefore hold the same noise, and
    // a write outside the rectangle makes them differ.
    sim::Bitmap expected = actual;
    const bool kept = rig.Draw([&](Side side) {
        // The call is shared by both sides and only its source changes, which is why callers pass
        // nullptr there.
        call.source = &source[side];
        sim::CopyBits(side == Side::Driver ? actual : expected, call);
    });
    EXPECT_TRUE(actual == expected) << "into format " << actual.iBitmapFormat;
    // True means that the driver did the read without handing it to the graphics engine; callers
    // decide whether that was required.
    return kept;
}

using ScreenCopies = DepthTest;

TEST_P(ScreenCopies, GiveTheReferencePixelsHoweverTheyOverlap) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        AddBitmapsOfEachKind(rig);
        // Copies on the screen stay in this corner, so that they meet painted pixels and each
        // other's results.
        const RECTL corner{0, 0, 100, 70};
        PaintSpeckled(rig, random, rig.Screen(), corner, 0);
        for (int call = 0; call < 60; ++call) {
            Canvas& target = rig.AnyCanvas(random);
            Canvas& source = random.OneIn(2) ? target : rig.AnyCanvas(random);
            const RECTL rect =
                RandomRect(random, &target == &rig.Screen() ? corner : target.Bounds(), {40, 20});
            // The source lies at most 3 columns and 2 lines away from the target. When both are
            // the same canvas, most rectangles overlap, in any direction, and the copy has to pick
            // an order that does not overwrite pixels it has yet to read.
            const POINTL from{rect.left + random.Between(-3, 3), rect.top + random.Between(-2, 2)};
            // The source is painted right before the copy, which must not overtake that drawing.
            // The rectangle may stick out of the canvas, as from can be negative.
            PaintSpeckled(rig, random, source, RectAt(from, SizeOf(rect)), 0);
            const sim::Clip clip = RandomClip(random, rect);
            // Half of the picks are plain copies. 0x66 and 0x44 also read the target, so a pixel
            // drawn twice or too early comes out wrong.
            const ROP4 rop = sim::Rop4(random.OneOf({0xCC, 0xCC, 0x66, 0x44}));

            const bool kept = rig.Draw([&](Side side) {
                sim::BitBlt(target[side],
                            {.rect = rect, .rop = rop, .source = &source[side], .from = from, .clip = &clip});
            });
            // The driver may hand the copy over only if one of the two surfaces is outside video
            // memory.
            ASSERT_TRUE(kept || !target.InVideoMemory() || !source.InVideoMemory());
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

TEST_P(ScreenCopies, IntoSystemMemorySeeEverythingThatWasQueued) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        AddBitmapsOfEachKind(rig);
        for (int call = 0; call < 40; ++call) {
            Canvas& source = rig.AnyCanvas(random);
            const RECTL area = RandomRect(random, source.Bounds(), {random.OneOf({6, 70}), 8});
            const sim::Pixel background = RandomPixel(random, source.Reference());
            PaintSpeckled(rig, random, source, area, background);
            // Now and then the last work in the queue belongs to another surface than the one that
            // is read.
            if (random.OneIn(3)) PaintSpeckled(rig, random, rig.Screen(), {0, 0, 4, 4}, background);

            const RECTL rect = RectAt({random.OneOf({0, 8, 3, 5, 15}), 1}, SizeOf(area));
            // Up to 9 spare pixels on the right show whether the bits after the rectangle survive,
            // both in its last byte and in the next.
            const SIZEL size{rect.right + random.Between(0, 9), rect.bottom};
            const sim::Clip clip = RandomClip(random, rect);
            const bool mono = random.OneIn(2);
            // Pixels of the background colour become 1 and the others 0. The source was painted
            // with this same colour, so both values turn up.
            sim::Translation toMono = sim::Translation::ToMono(source.Reference().iBitmapFormat, background);
            const bool kept = ExpectSameRead(rig, source,
                                             mono ? RandomBitmap(random, size, BMF_1BPP)
                                                  : RandomBitmapLike(random, source.Reference(), size),
                                             {rect, nullptr, TopLeft(area), mono ? &toMono : nullptr, &clip});
            ASSERT_TRUE(kept || !source.InVideoMemory());
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(ScreenCopies);

TEST(ScreenCopy, SendsTheseWordsAndCountsItsPixels) {
    DrawingRig rig{32};
    SURFOBJ& screen = rig.Screen()[Side::Driver];
    const std::uint32_t pitch = rig.Screen().InVideoMemory()->cPitch;
    const std::uint32_t origin = rig.Screen().InVideoMemory()->ulOrigin;
    const auto copyFrom = [&](SURFOBJ& source, POINTL from) {
        return [&, from] { sim::CopyBits(screen, {{10, 20, 26, 28}, &source, from}); };
    };
    // clang-format off
    EXPECT_TRUE(Sends(rig, copyFrom(screen, {10, 19}), {
        0x2100161D, -pitch, 4, 0x840C4008, 0x0019000A,
        0x581B22AD, origin, 0x001B0008, 26 * pitch + 10, 26 * pitch + 25}));
    // Here the target is one column to the right on the same lines, so each line runs from right
    // to left: the source starts at column 9 + 15 = 24 and ends at 9, while the lines go down from
    // 20 (0x14).
    EXPECT_TRUE(Sends(rig, copyFrom(screen, {9, 20}), {
        0x2100161D, pitch, 1, 0x840C4008, 0x0019000A,
        0x581B22AD, origin, 0x00140008, 20 * pitch + 24, 20 * pitch + 9}));
    // clang-format on
    EXPECT_TRUE(Sends(rig, copyFrom(rig.AddBitmap({64, 64})[Side::Driver], {10, 19}), {0x2100161D, 64, 0}));

    // The counter adds up pixels: three copies of 16 by 8 make 384.
    EXPECT_EQ(rig.Channel().ulLoadCounter, 3 * 128u);
    // These 127 pixels would bring the sum to 511, and the counter is back at zero after them.
    sim::CopyBits(screen, {{0, 0, 127, 1}, &screen, {0, 5}});
    EXPECT_EQ(rig.Channel().ulLoadCounter, 0u);

    rig.chip.RunUntilIdle();
    rig.counters = {};
    copyFrom(screen, {0, 0})();
    rig.chip.RunUntilIdle();
    // Ten dwords is the length of each of the two full lists above. Padding is taken off because
    // it is not part of the copy.
    EXPECT_EQ(rig.counters.dwords - rig.counters.paddingDwords, 10);
    EXPECT_EQ(rig.counters.allocations, 0);
}

TEST(ScreenRead, GoesThroughTheRingInBandsAndGivesTheDestinationBack) {
    Random random{1};
    RigConfig ownReadRing;
    ownReadRing.machine.miniport.chipset = chipset::kNoAgpWrites;
    DrawingRig rig{32, ownReadRing};
    Canvas& screen = rig.Screen();
    const OffscreenSurface& surface = *screen.InVideoMemory();
    rig.Scramble(screen, random);

    const auto read = [&] { EXPECT_TRUE(sim::Snapshot(screen[Side::Driver]) == screen.Reference()); };
    // A line of the screen is 320 pixels of 4 bytes, or 1280 bytes. The assertion below makes sure
    // that the 240 lines do not fit at once, so the read needs more than one band.
    const std::uint32_t bandLines = rig.Pdev().staging.pRead->cjUsable / (320 * 4);
    ASSERT_LT(bandLines, 240u);
    // clang-format off
    EXPECT_TRUE(Sends(rig, read, {
        0x23211D00, 0x840C6008, surface.cPitch, 0x013F0000, 320,
        0x151501AD, surface.ulOrigin, surface.ulPixelFormat, kAny, kAny,
        0x62181BAE, kAny, 0, 319, bandLines,
        0x15159315}));
    // clang-format on
    EXPECT_EQ(surface.pBlock->ulStamp, kStampIdle);

    // If the read left the chip's destination pointing at the ring, this paint would miss the
    // screen and the comparison would fail.
    PaintSpeckled(rig, random, screen, {5, 5, 20, 20}, 0);
    EXPECT_TRUE(screen.Agrees());
}

TEST(ScreenRead, DoesNotQueueBehindWorkOnOtherSurfaces) {
    Random random{5};
    DrawingRig rig{16};
    Canvas& source = rig.AddBitmap({60, 60});
    const auto readsThroughRing = [&] {
        // The ring's last fence changes only when a piece goes through it, so comparing it before
        // and after tells which way the read took. The pixels must be right either way.
        const ULONG lastPiece = rig.Pdev().staging.pRead->ulLastFence;
        EXPECT_TRUE(sim::Snapshot(source[Side::Driver]) == source.Reference());
        return rig.Pdev().staging.pRead->ulLastFence != lastPiece;
    };
    rig.Scramble(source, random);
    EXPECT_TRUE(readsThroughRing());
    // The source itself has no new work, but a read through the ring would have to wait behind
    // this paint. The driver takes the other way until the chip is idle again.
    PaintSpeckled(rig, random, rig.Screen(), {0, 0, 60, 60}, 0);
    EXPECT_FALSE(readsThroughRing());
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(readsThroughRing());
}

TEST(ScreenRead, IntoBitsGoesThroughTheRingFromAWholeByteOnly) {
    Random random{6};
    DrawingRig rig{16};
    Canvas& source = rig.AddBitmap({60, 60});
    PaintSpeckled(rig, random, source, source.Bounds(), 7);
    sim::Translation toMono = sim::Translation::ToMono(BMF_16BPP, 7);
    // 8 and 16 are whole bytes and use the ring; 3 and 13 are not. The width of 45 ends inside a
    // byte in each case, for example at 8 + 45 = 53, so the bits after it must be kept.
    for (const LONG left : {8, 3, 16, 13}) {
        // Work still in the queue would also keep a read off the ring, so it is finished first and
        // the left edge alone decides.
        rig.chip.RunUntilIdle();
        const ULONG lastPiece = rig.Pdev().staging.pRead->ulLastFence;
        const sim::Copy read{{left, 1, left + 45, 9}, nullptr, {2, 3}, &toMono};
        EXPECT_TRUE(ExpectSameRead(rig, source, RandomBitmap(random, {70, 10}, BMF_1BPP), read));
        EXPECT_EQ(rig.Pdev().staging.pRead->ulLastFence != lastPiece, left % 8 == 0) << "from " << left;
    }
}

TEST(ScreenRead, FromASystemCopyPollsNothing) {
    Random random{2};
    DrawingRig rig{16};
    Canvas& source = rig.AddBitmap({24, 24});
    // The chip is held before the paint, so the paint is still unfinished when the reads come, and
    // they must do without the chip.
    rig.chip.SetSchedule(sim::Schedule::Held);
    PaintSpeckled(rig, random, source, source.Bounds(), 7);
    sim::Translation toMono = sim::Translation::ToMono(BMF_16BPP, 7);

    // Cleared after the paint, whose own kicks are not to be counted.
    rig.counters = {};
    ExpectSameRead(rig, source, sim::Bitmap::Like(source.Reference(), {24, 24}), {source.Bounds()});
    ExpectSameRead(rig, source, {{24, 24}, BMF_1BPP}, {source.Bounds(), nullptr, {}, &toMono});
    EXPECT_EQ(rig.counters.registerReads + rig.counters.kicks + rig.counters.handBacks, 0);
    rig.chip.SetSchedule(sim::Schedule::Eager);
}

TEST(ScreenRead, IntoBitsTakesTheFirstIndexThatGivesOneOrNone) {
    DrawingRig rig{8};
    SURFOBJ& screen = rig.Screen()[Side::Driver];
    // Column x gets index x, so each bit of the result byte stands for one entry of the table.
    for (LONG x = 0; x < 8; ++x) sim::FillRect(screen, {x, 0, x + 1, 1}, x);
    const auto bitsFor = [&](std::vector<sim::Pixel> table) {
        sim::Translation translation = sim::Translation::Table(std::move(table));
        translation.flXlate |= XO_TO_MONO;
        sim::Bitmap bits{{8, 1}, BMF_1BPP};
        // Starting from all ones proves that the zeros in the result were written.
        bits.Bytes()[0] = 0xFF;
        sim::CopyBits(bits, {bits.Bounds(), &screen, {}, &translation});
        return bits.Bytes()[0];
    };
    // Indices 2 and 4 both map to 1, but just the first of them counts. Column 2 is bit 7 - 2 = 5
    // of the byte, which gives 0x20.
    EXPECT_EQ(bitsFor({0, 0, 1, 0, 1, 0, 0, 0}), 0x20);
    // No entry gives 1, so no bit is set. The table is also shorter than the row: columns 4 to 7
    // lie past its end.
    EXPECT_EQ(bitsFor({0, 0, 0, 0}), 0);
}

TEST(ScreenRead, IntoBitsTakesLinesLongerThanItsBuffer) {
    Random random{3};
    DrawingRig rig{32};
    // The limits are raised first, so that a bitmap 4200 pixels wide is accepted.
    rig.Pdev().pInfo->ulMaxWidth = rig.Pdev().mode.ulClipRightLimit = 5000;
    Canvas& source = rig.AddBitmap({4200, 2});
    PaintSpeckled(rig, random, source, source.Bounds(), 7);
    sim::Translation toMono = sim::Translation::ToMono(BMF_32BPP, 7);
    // The left edge of 3 is not on a whole byte. A line has 4200 * 4 = 16800 bytes of source
    // pixels.
    EXPECT_TRUE(ExpectSameRead(rig, source, {{4210, 2}, BMF_1BPP}, {{3, 0, 4203, 2}, nullptr, {}, &toMono}));
}

TEST(CopyBits, CutsHugeEmptyAndOffSurfaceRectanglesToBothSurfaces) {
    // rect and from go to the driver as they are; drawn and drawnFrom are what is left after
    // cutting by hand to the 50 by 40 target and the 60 by 60 source.
    struct Case {
        RECTL rect;
        POINTL from;
        RECTL drawn;
        POINTL drawnFrom;
    };
    // In the second case 5 columns and 7 lines are cut off, so the source starts at (5, 7). In the
    // third a source column of -2 moves the left edge from 45 to 47. In the fifth 65540 would
    // become column 4 if it were cut to 16 bits. In the sixth adding the width to INT_MAX
    // overflows.
    constexpr Case kCases[] = {
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {0, 0, 50, 40}, {0, 0}},
        {{-5, -7, 70000, 70000}, {0, 0}, {0, 0, 50, 40}, {5, 7}},
        {{45, 39, 90, 40}, {-2, 3}, {47, 39, 50, 40}, {0, 3}},
        {{0, 0, 50, 40}, {55, 56}, {0, 0, 5, 4}, {55, 56}},
        {{65540, 0, 65550, 10}, {0, 0}, {}, {}},
        {{0, 0, 10, 10}, {INT_MAX, 0}, {}, {}},
        {{5, 5, 5, 6}, {0, 0}, {}, {}},
        {{9, 9, 3, 3}, {0, 0}, {}, {}},
    };
    Random random{4};
    DrawingRig rig{16};
    Canvas& target = rig.AddBitmap({50, 40});
    Canvas& deviceSource = rig.AddBitmap({60, 60});
    rig.Scramble(deviceSource, random);
    ConfineDrawingTo(rig, target);

    for (const Case& test : kCases) {
        for (const ULONG format : {HostImage::kNative, BMF_1BPP, BMF_8BPP, BMF_32BPP}) {
            HostImage image{random, target, {60, 60}, format};
            // The entry point is called directly with the uncut rectangle, and it must return TRUE
            // even when nothing is left to draw. The reference gets the cut one, so it does not
            // depend on the arithmetic under test.
            EXPECT_TRUE(DrvCopyBits(&target[Side::Driver], &image.bitmap, nullptr, &image.translation,
                                    &test.rect, &test.from));
            sim::CopyBits(target.Reference(), image.CopyTo(test.drawn, test.drawnFrom));
            ASSERT_TRUE(target.Agrees());
        }
        EXPECT_TRUE(DrvCopyBits(&target[Side::Driver], &deviceSource[Side::Driver], nullptr, nullptr,
                                &test.rect, &test.from));
        sim::CopyBits(target.Reference(), {test.drawn, &deviceSource.Reference(), test.drawnFrom});

        // The same rectangles read into a bitmap of the target's size.
        sim::Bitmap read = RandomBitmapLike(random, target.Reference(), {50, 40});
        sim::Bitmap expected = read;
        EXPECT_TRUE(
            DrvCopyBits(&read, &deviceSource[Side::Driver], nullptr, nullptr, &test.rect, &test.from));
        sim::CopyBits(expected, {test.drawn, &deviceSource.Reference(), test.drawnFrom});
        ASSERT_TRUE(read == expected);
    }
    EXPECT_TRUE(rig.AllAgree());
}

// Each kind of copy goes to the chip or to the graphics engine as the table of workers says; both give the
// reference's pixels.
TEST(CopyBits, GoesToTheChipWhereAWorkerTakesItsSurfacesAndTranslation) {
    Random random{5};
    DrawingRig rig{16};
    Canvas& target = rig.AddBitmap({40, 30});
    Canvas& source = rig.AddBitmap({40, 30});
    rig.Scramble(source, random);
    const sim::Palette& screenColors = target.Reference().Colors();
    constexpr RECTL kRect = {3, 2, 33, 22};

    // Without flags on the translation the loads go to the graphics engine, except for 24 bpp,
    // which the chip still takes.
    const struct {
        ULONG format;
        bool flagless;
        bool kept;
    } kLoads[] = {
        {HostImage::kNative, false, true}, {HostImage::kNative, true, false}, {BMF_1BPP, false, true},
        {BMF_1BPP, true, false},           {BMF_4BPP, false, true},           {BMF_4BPP, true, false},
        {BMF_8BPP, false, true},           {BMF_8BPP, true, false},           {BMF_24BPP, true, true},
        {BMF_32BPP, true, false},
    };
    for (const auto& load : kLoads) {
        HostImage image{random, target, {40, 30}, load.format};
        if (load.flagless)
            image.translation = sim::Translation::Flagless(image.bitmap.Colors(), screenColors);
        const bool kept = rig.Draw([&](Side side) {
            sim::CopyBits(target[side], image.CopyTo(kRect, {1, 1}));
        });
        EXPECT_EQ(kept, load.kept) << "format " << load.format << (load.flagless ? ", flagless" : "");
        ASSERT_TRUE(target.Agrees());
    }

    // This translation changes no pixel, but it is not null and has no flags. That alone sends the
    // copy to the graphics engine, and the result must be the same.
    sim::Translation same = sim::Translation::Flagless(screenColors, screenColors);
    for (XLATEOBJ* translation : {static_cast<XLATEOBJ*>(nullptr), static_cast<XLATEOBJ*>(&same)}) {
        const bool kept = rig.Draw([&](Side side) {
            sim::CopyBits(target[side], {kRect, &source[side], {4, 5}, translation});
        });
        EXPECT_EQ(kept, translation == nullptr);
    }
    EXPECT_TRUE(target.Agrees());

    // The colour comes from a pixel inside the area that is read, so at least one bit is set:
    // source (3, 2) lands on (3 + 3, 2 + 2) = (6, 4).
    sim::Translation toMono = sim::Translation::ToMono(BMF_16BPP, source.Reference().Get(3, 2));
    EXPECT_TRUE(ExpectSameRead(rig, source, sim::Bitmap::Like(source.Reference(), {40, 30}), {kRect}));
    EXPECT_TRUE(ExpectSameRead(rig, source, {{40, 30}, BMF_1BPP}, {kRect, nullptr, {}, &toMono}));
    sim::Bitmap actual = sim::Bitmap::Like(source.Reference(), {40, 30});
    sim::Bitmap expected = actual;
    // 0x66 needs the bitmap's old pixels as well as the source, and no worker does that into
    // system memory.
    EXPECT_FALSE(rig.Draw([&](Side side) {
        sim::BitBlt(side == Side::Driver ? actual : expected,
                    {.rect = kRect, .rop = sim::Rop4(0x66), .source = &source[side]});
    }));
    EXPECT_TRUE(actual == expected);

    // The handed-back operation is not left behind for the plain copies that follow.
    EXPECT_EQ(rig.Pdev().ulLastRop4, sim::kSourceCopy);
    EXPECT_TRUE(ExpectSameRead(rig, source, sim::Bitmap::Like(source.Reference(), {40, 30}), {kRect}));
}

}  // namespace
