/*
 * Draws block transfers through the driver and on a reference side, and requires equal pixels.
 * Brushes come in three kinds, solid, two-colour and colour, which the random tests combine with
 * operation codes, clips, origins and sources. RawFill instead calls the driver's entry point
 * directly, for rectangles and words that must be exact. Tests of words usually draw once
 * beforehand, because the first call may also load state or the brush cache.
 */
#include <climits>

#include "core/rect.h"
#include "platform/ddi.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/offscreen.h"
#include "tests/support/packets.h"

namespace {

using sim::Rop4;

// One byte per row gives an 8 by 8 pattern. The model supplies the pixel format, so both colours
// are valid at its depth.
sim::Brush RandomTwoColorBrush(Random& random, Canvas& model) {
    std::array<BYTE, 8> rows;
    random.Fill(rows);
    return sim::Brush::TwoColor(rows, RandomPixel(random, model.Reference()),
                                RandomPixel(random, model.Reference()));
}

sim::Brush RandomColorBrush(Random& random, Canvas& model) {
    return sim::Brush{RandomBitmapLike(random, model.Reference(), {8, 8})};
}

// Callers rely on the order: 0 is solid, 1 is two-colour, 2 is colour.
std::array<sim::Brush, 3> BrushOfEachKind(Random& random, Canvas& model) {
    return {sim::Brush{RandomPixel(random, model.Reference())}, RandomTwoColorBrush(random, model),
            RandomColorBrush(random, model)};
}

constexpr POINTL kNoOrigin = {};

POINTL RandomOrigin(Random& random) {
    return {random.Between(-20, 20), random.Between(-20, 20)};
}

// One of the sixteen codes that read no source.
BYTE RandomPatternRop(Random& random) {
    // A code ignores the source when bits 0 and 1 equal bits 2 and 3, and bits 4 and 5 equal bits
    // 6 and 7. The mask keeps one of each pair and multiplying by 5 copies it two places up: 0x12
    // becomes 0x5A, and the largest, 0x33, becomes 0xFF, still a byte.
    return (random.Next() & 0x33) * 0x5;
}

// Shifts the rectangle by up to five pixels so that it can leave the target, and favours the plain
// pattern copy, 0xF0. The clip lives outside the call because the call holds just a pointer to it.
void FillAtRandom(DrawingRig& rig, Random& random, Canvas& target, sim::Brush& brush) {
    const sim::Clip clip = RandomClip(random, target.Bounds());
    const sim::Blit call{
        .rect = OffsetRect(RandomRect(random, target.Bounds()), random.Between(-5, 5), random.Between(-5, 5)),
        .rop = Rop4(random.OneIn(3) ? 0xF0 : RandomPatternRop(random)),
        .brush = &brush,
        .brushOrigin = RandomOrigin(random),
        .clip = random.OneIn(3) ? nullptr : &clip};
    const auto draw = [&](Side side) { EXPECT_TRUE(sim::BitBlt(target[side], call)); };
    // An evicted target has no video memory to draw into, so there a hand-back is allowed.
    target.InVideoMemory() ? rig.DrawOnChip(draw) : rig.Draw(draw);
}

// Passes the rectangle on unclipped, leaving the driver to keep it inside the target. The brush
// must be selected into that target first, as its pixels depend on the target's format.
BOOL RawFill(SURFOBJ& target, const RECTL& rect, sim::Brush& brush, BYTE rop = 0xF0,
             const POINTL* origin = nullptr) {
    brush.SelectInto(target);
    return DrvBitBlt(&target, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, &brush, origin,
                     Rop4(rop));
}

using BitBlts = DepthTest;

TEST_P(BitBlts, FillAsTheGraphicsEngineDoes) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        rig.AddBitmap({30, 20});
        rig.AddBitmap({100, 70});
        Canvas& evicted = rig.AddBitmap({40, 40});
        auto brushes = BrushOfEachKind(random, rig.Screen());
        for (int call = 0; call < 100; ++call) {
            // The second half of the calls also meets a bitmap that has lost its video memory.
            if (call == 50) rig.Evict(evicted);
            FillAtRandom(rig, random, rig.AnyCanvas(random), random.Pick(brushes));
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

// Each code has a cell of its own, so a failing pixel names the code: 16 * (y / 6) + x / 12.
TEST_P(BitBlts, GiveEveryTruthTableWithEveryKindOfBrush) {
    DrawingRig rig{GetParam()};
    Random random{1};
    // Sixteen cells of 12 by 6 each way. Code 0xB8, or 184, gets column 8 and row 11, so its cell
    // starts at x = 96, y = 66.
    Canvas& target = rig.AddBitmap({16 * 12, 16 * 6});
    Canvas& source = rig.AddBitmap({40, 40});
    rig.Scramble(source, random);

    for (sim::Brush& brush : BrushOfEachKind(random, target)) {
        // Codes that read the destination need varied pixels there, and the previous brush has
        // just overwritten them.
        rig.Scramble(target, random);
        for (int code = 0; code < 256; ++code) {
            // The largest offsets still fit the 40 by 40 source: 28 + 12 and 34 + 6 are both 40.
            const POINTL from{random.Between(0, 28), random.Between(0, 34)};
            const POINTL origin = RandomOrigin(random);
            rig.DrawOnChip([&](Side side) {
                sim::BitBlt(target[side], {.rect = RectAt({code % 16 * 12, code / 16 * 6}, {12, 6}),
                                           .rop = Rop4(code),
                                           .source = &source[side],
                                           .from = from,
                                           .brush = &brush,
                                           .brushOrigin = origin});
            });
        }
        ASSERT_TRUE(target.Agrees());
    }
}

// The source may be the target itself, evicted, or a translated bitmap; the rectangle may leave the target.
// Whatever the source, the chip draws every call into video memory.
TEST_P(BitBlts, CombineAnySourceUnderAnyClip) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        rig.Scramble(rig.AddBitmap({30, 20}), random);
        rig.Scramble(rig.AddBitmap({50, 40}), random);
        rig.Evict(rig.AddBitmap({20, 20}));
        auto brushes = BrushOfEachKind(random, rig.Screen());
        // Stands in as the source when no canvas is picked, one time in four. Its single bit per
        // pixel needs the table of two colours, while canvases share a format and go without one.
        sim::Bitmap mono = RandomBitmap(random, {40, 30}, BMF_1BPP);
        sim::Translation colors =
            sim::Translation::Table({0x12, RandomPixel(random, rig.Screen().Reference())});

        for (int step = 0; step < 40; ++step) {
            Canvas& target = rig.AnyCanvas(random);
            Canvas* source = random.OneIn(4) ? nullptr : &rig.AnyCanvas(random);
            const RECTL rect = RandomRect(random, {-6, -6, 36, 26});
            const sim::Clip clip = RandomClip(random, rect);
            sim::Blit call{.rect = rect,
                           .rop = Rop4(random.Next()),
                           .from = {random.Between(0, 9), random.Between(0, 9)},
                           .translation = source ? nullptr : &colors,
                           .brush = &random.Pick(brushes),
                           .brushOrigin = RandomOrigin(random),
                           .clip = &clip};
            const auto draw = [&](Side side) {
                // Canvases have pixels for each side, but the one-bit bitmap is merely read, so
                // both sides can share it.
                call.source = source ? &(*source)[side] : &mono;
                EXPECT_TRUE(sim::BitBlt(target[side], call));
            };
            target.InVideoMemory() ? rig.DrawOnChip(draw) : rig.Draw(draw);
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

TEST_P(BitBlts, KeepHugeEmptyAndStrayRectanglesInsideTheTarget) {
    DrawingRig rig{GetParam()};
    Random random{2};
    Canvas& target = rig.AddBitmap({40, 30});
    const OffscreenSurface& surface = *target.InVideoMemory();
    const OffscreenSurface& cache = *rig.Pdev().brushCache.pSurface;
    // Earlier drawing must be finished before the limits apply, or it would count as straying.
    rig.chip.RunUntilIdle();
    // The brush cache has to be allowed beside the target, because colour brushes are loaded into
    // it.
    rig.chip.ConfineDrawing(
        {{surface.ulOrigin, SurfaceBytes(surface)}, {cache.ulOrigin, SurfaceBytes(cache)}});

    // Both coordinates are multiples of 8, so the 8 by 8 pattern lies as it would from a zero
    // origin. The reference call below can therefore leave the origin out, while the driver's
    // arithmetic still meets the extremes.
    constexpr POINTL kFarOrigin = {INT_MIN, INT_MIN + 8};
    for (sim::Brush& brush : BrushOfEachKind(random, target)) {
        // Besides the extremes, these are too large for 16 bits, without width, reversed, and just
        // below the target. Cut to 16 bits, 65540 to 65550 would become 4 to 14 and wrongly land
        // inside.
        for (const RECTL& rect : {RECTL{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                  {-70000, 5, 3, 70000},
                                  {9, 9, 9, 20},
                                  {20, 20, 10, 10},
                                  {65540, 0, 65550, 9},
                                  {0, 30, 40, 60}}) {
            // 0x55 inverts the destination and 0x5A combines it with the pattern by exclusive or,
            // so pixels missed or drawn twice show up.
            for (const BYTE rop : {0x5A, 0x55}) {
                EXPECT_TRUE(RawFill(target[Side::Driver], rect, brush, rop, &kFarOrigin));
                sim::BitBlt(target.Reference(), {.rect = rect, .rop = Rop4(rop), .brush = &brush});
                ASSERT_TRUE(target.Agrees());
            }
        }
    }
}

INSTANTIATE_FOR_ALL_DEPTHS(BitBlts);

// The engine stays with 2-D drawing throughout, so nothing reloads its state between the heads.
TEST(BitBlt, TwoHeadsInDifferentModesTakeTurns) {
    for (const auto& [firstDepth, secondDepth] : {std::pair{32, 8}, {8, 24}, {15, 16}}) {
        DrawingRig rig{firstDepth};
        Random random{3};
        rig.Enable(1, {400, 300, secondDepth});
        Canvas second{rig.Head(1).Screen()};
        Canvas* const screens[] = {&rig.Screen(), &second};
        // One set for each head, since a brush made for one depth does not suit the other.
        std::array brushes = {BrushOfEachKind(random, rig.Screen()), BrushOfEachKind(random, second)};

        for (int call = 0; call < 150; ++call)
            FillAtRandom(rig, random, *screens[call % 2], random.Pick(brushes[call % 2]));

        // A gradient leaves the clip limits at its own rectangle.
        sim::Gradient black{{sim::Vertex({1, 1}, 0), sim::Vertex({5, 5}, 0)}};
        rig.DrawOnChip([&](Side side) { sim::GradientFill(rig.Screen()[side], black); });
        // This corner lies far outside the gradient's rectangle, so limits left over from the
        // first head would cut the fill away. The colour brush is used because its fill sends the
        // clip limits.
        rig.DrawOnChip([&](Side side) {
            sim::BitBlt(second[side],
                        {.rect = {380, 280, 400, 300}, .rop = sim::kPatternCopy, .brush = &brushes[1][2]});
        });
        EXPECT_TRUE(rig.Screen().Agrees());
        EXPECT_TRUE(second.Agrees());
    }
}

// Their brush cache is loaded by its place in the heap and read by its place in video memory, which the
// chip model does not follow: colour brushes are checked by their words.
TEST(BitBlt, TheOlderChipsFillThroughTheGenericWorker) {
    DrawingRig rig{16, {.chip = ChipType::Type13}};
    Random random{4};
    rig.AddBitmap({100, 70});
    auto brushes = BrushOfEachKind(random, rig.Screen());
    for (int call = 0; call < 100; ++call)
        FillAtRandom(rig, random, rig.AnyCanvas(random), brushes[random.Between(0, 1)]);
    EXPECT_TRUE(rig.AllAgree());

    SURFOBJ& screen = rig.Head(0).Screen();
    // Sets up the solid fill, so that the calls measured next consist of their five words alone.
    RawFill(screen, {0, 0, 1, 1}, brushes[0]);
    const ULONG copy = 0x800C7804 | (SurfaceOf(screen).ulDestinationMask & 0x40);
    // Blackness and whiteness become a copy of all zeros or all ones, whatever the brush's colour.
    // The rectangle {1, 2, 4, 8} is sent as right 4 over left 1, then top 2 over height 6.
    for (const auto& [rop, color] : {std::pair{0x00, 0u}, {0xFF, 0xFFFFFFFFu}}) {
        EXPECT_EQ(PacketsOf(rig,
                            [&, rop = rop] {
                                RawFill(screen, {1, 2, 4, 8}, brushes[0], rop);
                            }),
                  (Dwords{0x62210900, copy, color, 0x00040001, 0x00020006}));
    }

    const OffscreenSurface& cache = *rig.Pdev().brushCache.pSurface;
    const ULONG heapPixel = cache.ulPixelOffset + 8;  // of the second slot
    // Takes the first slot of the cache, which the solid and two-colour fills above left alone, so
    // the next colour brush goes to the second.
    RawFill(screen, {0, 0, 1, 1}, brushes[2]);
    sim::Brush second = RandomColorBrush(random, rig.Screen());
    const Dwords words = PacketsOf(rig, [&] { RawFill(screen, {9, 3, 20, 7}, second, 0xF0, &kNoOrigin); });
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(Dwords(words.begin(), words.begin() + 5),
              (Dwords{0x182221AE, cache.ulOrigin, (heapPixel % 32 + 7) << 16 | heapPixel % 32,
                      heapPixel / 32 << 16 | 8, 7}));
    const auto blit = std::ranges::find(words, 0x1B222128u);
    // Fails both when the word was not found and when fewer than four words follow it.
    ASSERT_LT(blit + 4, words.end());
    // The 8 skips the first slot, and 3 is the row for the top at 3. Drawing starts four pixels
    // left of the rectangle, and 9 - 4 gives column 5.
    EXPECT_EQ(blit[4], cache.ulPixelOrigin + 8 + 3 * 32 + 5);
}

TEST(BitBlt, SendsTheseWordsAndAllocatesNothing) {
    Rig rig;
    const PDEV& pdev = rig.Enable(0, SmallMode(32));
    sim::DeviceBitmap target{rig.Head(0), {64, 64}};  // allows linear writes by its destination mask only
    sim::Brush solid{0x123456};
    sim::Brush mono = sim::Brush::TwoColor({1, 2, 3, 4, 5, 6, 7, 8}, 0xF0, 0xB0);
    sim::Brush color{sim::Bitmap::Like(target, {8, 8})};
    constexpr RECTL kRect = {2, 20, 12, 25};
    constexpr POINTL kOrigin = {3, 10};
    // The right edge 12 over the left edge 2, then the top 20 over the height 5.
    constexpr ULONG kX = 0x000C0002, kY = 0x00140005;
    // Where the pattern starts in the cache, whose rows are 32 pixels apart. The row is (20 - 10)
    // % 8 = 2. Drawing starts four pixels left of the rectangle, at -2, so the column is (-2 - 3)
    // & 7 = 3.
    const ULONG start = 2 * 32 + 3;

    // Code 0xAA keeps the destination and sends nothing. For the two-colour brush, 0x65 holds the
    // origin {3, 10} negated within the pattern: -10 & 7 = 6 and -3 & 7 = 5; without an origin it
    // is 0. The pattern's rows are packed four to a word, the first in the lowest byte.
    const struct {
        sim::Brush& brush;
        BYTE rop;
        const POINTL* origin;
        Dwords words;
    } cases[] = {
        {solid, 0xF0, nullptr, {0x62210900, 0x800C7844, 0x123456, kX, kY}},
        {solid, 0x5A, nullptr, {0x62210900, 0x80067814, 0x123456, kX, kY}},
        {solid, 0x55, nullptr, {0x15622100, 0x80057804, kX, kY, 0}},
        {solid, 0xAA, nullptr, {}},
        {mono,
         0xF0,
         &kOrigin,
         {0x09080014, 0x65, 0x800C3004, 0xB0, 0xF0, 0x62210504, 0x04030201, 0x08070605, kX, kY}},
        {mono,
         0xA0,
         nullptr,
         {0x09080015, 0, 0x80087014, 0xB0, 0xF0, 0x62210504, 0x04030201, 0x08070605, kX, kY}},
        {color, 0xF0, &kOrigin, {0x15272620, pdev.mode.ulClipRightLimit << 16,
                                 0,          pdev.mode.ulClipBottomLimit,
                                 0,  //
                                 0x151D00AD, pdev.brushCache.pSurface->ulOrigin,
                                 0x240C6008, 32,
                                 0,  //
                                 0x1B222128, 2,
                                 0x000BFFFE, kY,
                                 start,  //
                                 0x15151558, 2 * 32 + 1,
                                 0,          0,
                                 0}},
    };
    for (const auto& each : cases) {
        const auto fill = [&] { RawFill(target, kRect, each.brush, each.rop, each.origin); };
        // Loads the state and, for the colour brush, the cache; the words compared are those of a
        // repeated fill.
        fill();
        EXPECT_EQ(PacketsOf(rig, fill), each.words) << &each - cases;
        // Neither counter is reset between cases, so a single allocation or hand-back shows from
        // then on.
        EXPECT_EQ(rig.counters.allocations + rig.counters.handBacks, 0);
    }
}

// Nor does the graphics engine get the call: the clip leaves nothing, or the operation keeps the destination.
TEST(BitBlt, SendsNothingWhereNothingChanges) {
    Rig rig;
    rig.Enable(0, SmallMode(32));
    sim::DeviceBitmap target{rig.Head(0), {64, 64}};
    sim::Bitmap host = sim::Bitmap::Like(target, {64, 64});
    sim::Brush solid{0x123456};
    sim::Brush mono = sim::Brush::TwoColor({1, 2, 3, 4, 5, 6, 7, 8}, 0xF0, 0xB0);
    sim::Clip beside{RECTL{30, 0, 40, 10}};
    constexpr RECTL kRect = {0, 0, 20, 20};

    // Whitens the bitmap first. A new bitmap is known to be black, and blackness would then be
    // skipped for that reason rather than for the clip.
    RawFill(target, kRect, solid, 0xFF);
    for (sim::Brush* brush : {&solid, &mono}) {
        for (const BYTE rop : {0x00, 0x55, 0xFF, 0xF0, 0x5A}) {
            brush->SelectInto(target);
            const Dwords words = PacketsOf(rig, [&] {
                EXPECT_TRUE(DrvBitBlt(&target.Object(), nullptr, nullptr, &beside, nullptr, &kRect, nullptr,
                                      nullptr, brush, nullptr, Rop4(rop)));
            });
            EXPECT_EQ(words, Dwords{}) << int{rop};
            EXPECT_EQ(rig.counters.handBacks, 0);
        }
    }
    // A target in ordinary memory is no reason to hand back an operation that keeps the
    // destination.
    EXPECT_EQ(PacketsOf(rig,
                        [&] {
                            EXPECT_TRUE(DrvBitBlt(&host, nullptr, nullptr, nullptr, nullptr, &kRect, nullptr,
                                                  nullptr, nullptr, nullptr, Rop4(0xAA)));
                        }),
              Dwords{});
    EXPECT_EQ(rig.counters.handBacks, 0);
}

TEST(BitBlt, SkipsBlacknessOnlyWhileABitmapIsStillBlack) {
    Rig rig;
    rig.Enable();
    sim::DeviceBitmap bitmap{rig.Head(0), {50, 50}};
    sim::Brush unused{0};
    const auto dwordsFor = [&](BYTE rop) {
        return PacketsOf(rig, [&] { RawFill(bitmap, {0, 0, 9, 9}, unused, rop); }).size();
    };
    // The order matters: a new bitmap starts black, whiteness ends that, and the same blackness
    // must then be sent. Neither code reads the pattern, so the brush is there just to fill the
    // parameter.
    EXPECT_EQ(dwordsFor(0x00), 0u);
    EXPECT_EQ(dwordsFor(0xFF), 10u);
    EXPECT_EQ(dwordsFor(0x00), 5u);
}

TEST(BitBlt, LeavesAThreeWayOperationToTheGraphicsEngineWithoutATemporarySurface) {
    for (const bool optionOff : {true, false}) {
        // The option is set through the early callback, since it has to be in place before the
        // display is enabled.
        DrawingRig rig{16, {}, [&](Rig& early) { early.Option(u"DeviceBitmapsCaching") = !optionOff; }};
        Random random{5};
        rig.Scramble(rig.Screen(), random);
        sim::Brush brush = RandomColorBrush(random, rig.Screen());
        const auto drawn = [&] {
            return rig.Draw([&](Side side) {
                SURFOBJ& screen = rig.Screen()[side];
                // 0xB8 depends on pattern, source and destination together, and here the source is
                // the screen being drawn on.
                sim::BitBlt(screen,
                            {.rect = {5, 5, 45, 45}, .rop = Rop4(0xB8), .source = &screen, .brush = &brush});
            });
        };
        if (!optionOff) {
            // Equal free space before and after shows that the temporary surface was given back.
            const ULONG freeBefore = HeapGetFreeSpace(rig.Pdev().offscreen.videoHeap);
            EXPECT_TRUE(drawn());
            EXPECT_EQ(HeapGetFreeSpace(rig.Pdev().offscreen.videoHeap), freeBefore);
            // Uses up the heap, so that the next call finds no room for a temporary surface
            // although the option allows one.
            LeaveVideoMemory(rig.Pdev(), 1024);
        }
        // Reached with the option off or the heap full. Either way the call is handed back, and
        // the pixels must still agree.
        EXPECT_FALSE(drawn());
        EXPECT_TRUE(rig.AllAgree());
    }
}

}  // namespace
