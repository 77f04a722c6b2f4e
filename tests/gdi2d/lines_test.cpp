/*
 * Checks lines and paths against the reference: first with random shapes, then at the limits of
 * the chip's coordinates and error terms, and at last word by word. Most tests go through Stroke
 * or DrawRandomLine, which draw on both sides; some call StrokePathStrips directly to reach cases
 * that the outer entry would not pass on. A path can reach the chip as whole lines, as error terms
 * or as runs of pixels, and much of the checking is about which of these is chosen. Dashed strokes
 * must also leave the style state where the reference leaves it.
 */
#include "core/rect.h"
#include "gdi2d/drawing_surface.h"
#include "gdi2d/stroke.h"
#include "platform/ddi.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

using sim::LineStyle;
using sim::Path;
using sim::ToFix;

constexpr sim::Pixel kColor = 0x123456;
// With exclusive or, a pixel that two segments both draw vanishes, so shared ends drawn twice show
// up as errors.
constexpr MIX kXor = sim::Mix(R2_XORPEN);

// Whole and half pixels are where the rule has its ties, so they come up often.
FIX RandomFix(Random& random, LONG low, LONG high) {
    // A FIX counts sixteenths of a pixel. Two thirds of the draws are an exact whole or half, and
    // the others take any fraction from 0 to 15.
    return random.Between(low, high) * kFixOne +
           random.OneOf({0, kFixOne / 2, random.Between(0, kFixOne - 1)});
}

Path RandomPath(Random& random, const RECTL& area, bool integral) {
    const auto point = [&] {
        const POINTFIX at{RandomFix(random, area.left, area.right - 1),
                          RandomFix(random, area.top, area.bottom - 1)};
        // Dropping the fraction gives the whole-pixel paths that the chip can take as plain lines.
        return integral ? ToFix(PixelOf(at)) : at;
    };
    Path path;
    path.MoveTo(point(), random.OneIn(3));
    for (int segments = random.Between(1, 9); segments > 0; --segments) path.LineTo(point());
    if (random.OneIn(3)) path.Close();
    return path;
}

LineStyle RandomStyle(Random& random) {
    if (random.OneIn(4)) return LineStyle::Alternate();
    std::vector<LONG> lengths(random.Between(1, 5));
    for (LONG& length : lengths) length = random.Between(0, 3);
    // Makes the sum of the lengths positive. Lengths that are all zero are refused by the driver,
    // which would break the demand that the chip draws.
    ++random.Pick(lengths);
    LineStyle style = LineStyle::Dashes(lengths, random.OneIn(2));
    // The start lies up to 40 whole units into the pattern, with a small remainder in the low
    // word.
    style.elStyleState.l = random.Between(0, 40) << 16 | random.Between(0, 2);
    return style;
}

// Returns whether the chip drew it. Both sides must leave the style at the same place.
bool Stroke(DrawingRig& rig, Canvas& canvas, Path& path, const LineStyle& style,
            const CLIPOBJ* clip = nullptr, MIX mix = kXor, sim::Pixel color = kColor) {
    // Stroking moves the style state on, so each side gets a copy of its own; with a shared one,
    // the second side would start where the first had stopped.
    LineStyle driven = style;
    LineStyle reference = style;
    const bool onChip = rig.Draw([&](Side side) {
        LineStyle* own = side == Side::Driver ? &driven : &reference;
        EXPECT_TRUE(sim::StrokePath(canvas[side], {&path, color, mix, own, clip}));
    });
    EXPECT_EQ(driven.elStyleState.l, reference.elStyleState.l);
    return onChip;
}

Path Segment(POINTFIX from, POINTFIX to) {
    Path path;
    path.MoveTo(from, false).LineTo(to);
    return path;
}

void DrawRandomLine(DrawingRig& rig, Random& random) {
    Canvas& canvas = rig.AnyCanvas(random);
    // Shifted by up to 8 pixels, so that lines also run off the canvas.
    const RECTL area =
        OffsetRect(RandomRect(random, canvas.Bounds()), random.Between(-8, 8), random.Between(-8, 8));
    const sim::Clip region = RandomClip(random, area);
    const CLIPOBJ* clip = random.OneIn(4) ? nullptr : &region;
    const MIX mix = sim::Mix(random.OneIn(3) ? R2_COPYPEN : random.Between(R2_BLACK, R2_WHITE));
    const sim::Pixel color = RandomPixel(random, canvas.Reference());
    bool onChip;
    if (random.OneIn(4)) {
        // Starts at a corner of the area. Right and bottom are exclusive, so some starts lie just
        // outside it.
        const POINTL from{random.OneOf({area.left, area.right}), random.OneOf({area.top, area.bottom})};
        const POINTL to{random.Between(area.left, area.right), random.Between(area.top, area.bottom)};
        onChip = rig.Draw([&](Side side) { sim::LineTo(canvas[side], {from, to, color, mix, clip}); });
    } else {
        Path path = RandomPath(random, area, random.OneIn(2));
        const LineStyle style = random.OneIn(2) ? LineStyle::Solid() : RandomStyle(random);
        onChip = Stroke(rig, canvas, path, style, clip, mix, color);
    }
    // Where the canvas is in video memory the driver has no ground to refuse; elsewhere it may.
    EXPECT_TRUE(onChip || !canvas.InVideoMemory());
}

using Lines = DepthTest;

TEST_P(Lines, MatchTheReferenceOnEverySurfaceWithAnyClipStyleAndMix) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        Canvas& withCopy = rig.AddBitmap({30, 20});
        Canvas& large = rig.AddBitmap({150, 90});
        rig.Scramble(large, random);
        for (int call = 0; call < 90; ++call) {
            if (call % 15 == 0) {
                // Compared before it is scrambled, as new contents would wipe out earlier errors.
                ASSERT_TRUE(withCopy.Agrees());
                rig.Scramble(withCopy, random);
            }
            // The last 30 calls also meet a canvas that has left video memory.
            if (call == 60) rig.Evict(large);
            DrawRandomLine(rig, random);
        }
        EXPECT_TRUE(rig.AllAgree());
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(Lines);

// From every sixteenth of a pixel, into every octant and along every border between two. One plane gets the
// lines from error terms; another gets them as runs, because of the clip.
TEST(DiamondRule, HoldsForEveryFractionAndDirection) {
    // In sixteenths of a pixel: {32, 0} is two pixels along an axis, {48, 24} has a slope of one
    // half, and {32, 32} is an exact diagonal.
    constexpr POINTFIX kDeltas[] = {{32, 0},  {40, 20}, {48, 24}, {37, 37},
                                    {32, 32}, {8, 8},   {5, 3},   {48, 40}};
    // A segment starts in pixel 4 of its cell and reaches at most 3 pixels either way, so it stays
    // inside the 9 and no two segments overlap.
    constexpr int kCell = 9;
    DrawingRig rig{8, {.schedule = sim::Schedule::Eager}};
    Canvas& canvas = rig.AddBitmap({kFixOne * kCell, kFixOne * kCell});
    sim::Clip whole{canvas.Bounds()};
    LineStyle solid = LineStyle::Solid();
    const DrawingSurface target = ResolveSurface(&canvas[Side::Driver]);

    for (const POINTFIX delta : kDeltas) {
        for (int turn = 0; turn < 8; ++turn) {
            // Bits 0 and 1 of turn negate x and y and bit 2 swaps them, which takes each delta
            // into all eight octants.
            POINTFIX step{turn & 1 ? -delta.x : delta.x, turn & 2 ? -delta.y : delta.y};
            if (turn & 4) std::swap(step.x, step.y);
            Path path;
            for (int place = 0; place < kFixOne * kFixOne; ++place) {
                // Cell 3, for example, gives (27 + 4) * 16 + 3 = 499: pixel 31 and three
                // sixteenths. The 256 places thus cover each pair of fractions once.
                const auto inCell = [](int cell) { return (cell * kCell + kCell / 2) * kFixOne + cell; };
                const POINTFIX from{inCell(place % kFixOne), inCell(place / kFixOne)};
                path.MoveTo(from).LineTo({from.x + step.x, from.y + step.y});
            }
            // Exclusive or with 1 and with 2 flips separate bits, so one reference stroke with 3
            // must equal the two driver strokes together. The clip is the whole canvas and cuts
            // nothing; it is there to bring about the runs.
            sim::StrokePath(canvas.Reference(), {&path, 3, kXor});
            StrokePathStrips(target, &path, nullptr, solid, MakePathPen(1, kXor));
            StrokePathStrips(target, &path, &whole, solid, MakePathPen(2, kXor));
            ASSERT_TRUE(canvas.Agrees()) << "by (" << step.x << ", " << step.y << ")";
        }
    }
}

TEST(Paths, FromFarAwayAreCutToTheSurface) {
    Random random{1};
    DrawingRig rig{8};
    // Confines the chip's drawing to the screen's own memory, so that a badly cut line is noticed
    // even where no comparison would look.
    rig.chip.ConfineDrawing(
        {{rig.Pdev().offscreen.pScreen->ulOrigin, SurfaceBytes(*rig.Pdev().offscreen.pScreen)}});
    const sim::Clip pieces = sim::Clip{rig.Screen().Bounds()}.Without({100, 80, 220, 160});
    for (int call = 0; call < 200; ++call) {
        // Through the screen, so that something shows.
        const LONG reach = random.OneOf({300, 5000, 100'000, 60'000'000}) * kFixOne;
        // An odd half and an even middle put both ends on an odd sixteenth in y. That avoids the
        // ties at whole and half pixels and keeps the segment from being level.
        const POINTFIX half{random.Between(-reach, reach), random.Between(-reach, reach) | 1};
        const POINTFIX middle{RandomFix(random, 0, 319), RandomFix(random, 0, 239) & ~1};
        Path path = Segment({middle.x - half.x, middle.y - half.y}, {middle.x + half.x, middle.y + half.y});
        const LineStyle style = random.OneIn(2) ? LineStyle::Solid() : RandomStyle(random);
        EXPECT_TRUE(Stroke(rig, rig.Screen(), path, style, random.OneIn(2) ? &pieces : nullptr));
    }
    EXPECT_TRUE(rig.AllAgree());
}

TEST(Paths, FromTheLengthThatErrorTermsCannotHoldAreDrawnAsRuns) {
    DrawingRig rig{8};
    Canvas& wide = rig.AddBitmap({2060, 130});

    // 0x8000 sixteenths are 2048 pixels, the first length too long for error terms. It costs 5
    // dwords for each row from 0 to 120, 121 in all, while the shorter line takes 10 whatever its
    // rows. A level line is a single run.
    for (const auto& [length, rows, dwords] :
         {std::array{0x7FFF, 120, 5 + 10}, {0x8000, 120, 5 + 121 * 5}, {0x8000, 0, 5 + 5}}) {
        Path path = Segment({1, 1}, {1 + length, 1 + rows * kFixOne});
        const auto stroke = [&] { EXPECT_TRUE(Stroke(rig, wide, path, LineStyle::Solid())); };
        stroke();
        ASSERT_TRUE(wide.Agrees());
        // The comparison may have disturbed the engine's state, so one stroke settles it before
        // the measured one.
        stroke();
        EXPECT_EQ(std::ssize(PacketsOf(rig, stroke)), dwords);
    }
}

TEST(Paths, InSeveralBatchesCarryThePenAndTheStyleOn) {
    DrawingRig rig{32};
    Path path;
    path.MoveTo({83, 90}).LineTo({900, 200}).LineTo({700, 1100}).LineTo({300, 801}).LineTo({90, 999}).Close();
    path.MoveTo({2000, 90}, false).LineTo({1500, 700}).MoveTo({3000, 50}).LineTo({3100, 640}).InBatchesOf(2);
    LineStyle driven = LineStyle::Dashes({2, 1, 3});
    LineStyle reference = driven;

    // Called directly because a path in several batches would be handed back, as the next test
    // shows.
    StrokePathStrips(ResolveSurface(&rig.Screen()[Side::Driver]), &path, nullptr, driven,
                     MakePathPen(kColor, kXor));
    sim::StrokePath(rig.Screen().Reference(), {&path, kColor, kXor, &reference});
    EXPECT_TRUE(rig.AllAgree());
    EXPECT_EQ(driven.elStyleState.l, reference.elStyleState.l);
}

TEST(Paths, ThatTheChipCannotDrawGoToTheGraphicsEngine) {
    for (const ChipType type : {ChipType::Type15, ChipType::Type13}) {
        DrawingRig rig{16, {.chip = type}};
        const auto onChip = [&](Path path, const LineStyle& style = LineStyle::Solid()) {
            return Stroke(rig, rig.Screen(), path, style);
        };
        const Path triangle = Path::Polyline({{5, 5}, {90, 20}, {40, 70}}).Close();
        EXPECT_TRUE(onChip(triangle));
        EXPECT_TRUE(onChip(Path::Polyline({{7, 7}})));
        EXPECT_TRUE(onChip(Path::Polyline({{-32767, 100}, {32767, 30}, {50, -32767}, {60, 32767}})));
        // Batching changes the path, so it is done on a copy.
        EXPECT_FALSE(onChip(Path{triangle}.InBatchesOf(2)));
        EXPECT_FALSE(onChip(triangle, LineStyle::Dashes({0, 0})));
        // 32767 is still accepted above and 32768 is not. In 16 bits, -65536 + 200 would look like
        // a harmless 200.
        EXPECT_FALSE(onChip(Path::Polyline({{10, 10}, {32768, 900}})));
        EXPECT_FALSE(onChip(Path::Polyline({{10, -65536 + 200}, {20, 30}})));
        // Alternate pixels and ends between pixels are for the newer chip only.
        EXPECT_EQ(onChip(triangle, LineStyle::Alternate()), IsNewerChip(type));
        EXPECT_EQ(onChip(Segment({33, 900}, {800, 1007})), IsNewerChip(type));
        EXPECT_TRUE(rig.AllAgree());
    }
}

TEST(Paths, DrawNothingForASegmentWithoutLengthOrWithOneThatOverflows) {
    DrawingRig rig{32};
    // The second segment is 0xE0000001 sixteenths wide, more than a signed 32-bit number holds.
    // The reference is left untouched, so agreement means that the driver drew nothing.
    for (Path path : {Segment({8, 8}, {8, 8}), Segment({-0x7000'0001, 50}, {0x7000'0000, 90})}) {
        sim::Clip clip{rig.Screen().Bounds()};
        LineStyle solid = LineStyle::Solid();
        StrokePathStrips(ResolveSurface(&rig.Screen()[Side::Driver]), &path, &clip, solid,
                         MakePathPen(kColor, kXor));
    }
    EXPECT_TRUE(rig.AllAgree());
}

TEST(LineTo, RefusesAComplexClipAndBoundsBeyondTheChipsCoordinates) {
    DrawingRig rig{32};
    sim::Brush brush{kColor};
    // Calls the entry point itself and also checks that a refusal sends no packets, for a line
    // begun and then refused would be drawn twice.
    const auto refuses = [&](sim::Clip clip, const RECTL& bounds) {
        BOOL drawn = FALSE;
        const Dwords packets = PacketsOf(rig, [&] {
            drawn = DrvLineTo(&rig.Screen()[Side::Driver], &clip, &brush, bounds.left, bounds.top,
                              bounds.right - 1, bounds.bottom - 1, &bounds, kXor);
        });
        EXPECT_EQ(packets.empty(), !drawn);
        return !drawn;
    };
    const sim::Clip screen{rig.Screen().Bounds()};
    // The bounds may run from -32767 to 32767; one further on either side is refused.
    EXPECT_FALSE(refuses(screen, {-32767, -32767, 32767, 32767}));
    EXPECT_TRUE(refuses(screen, {0, 0, 32768, 10}));
    EXPECT_TRUE(refuses(screen, {0, -32768, 10, 10}));
    EXPECT_TRUE(refuses(screen.Without({5, 5, 9, 9}), {0, 0, 20, 10}));
}

class LineWords : public testing::Test {
protected:
    // Leaves the screen as the engine's destination.
    LineWords() { sim::LineTo(screen, {{0, 0}, {1, 1}}); }

    Dwords OfLine(const sim::Line& line) {
        return PacketsOf(rig, [&] { sim::LineTo(screen, line); });
    }
    Dwords OfPath(Path path, const CLIPOBJ* clip = nullptr, MIX mix = sim::Mix(R2_COPYPEN),
                  LineStyle style = LineStyle::Solid()) {
        return PacketsOf(rig, [&] { sim::StrokePath(screen, {&path, kColor, mix, &style, clip}); });
    }

    // Declared before the screen, which is a reference into it; both are ready when the
    // constructor's body draws.
    DrawingRig rig{32};
    SURFOBJ& screen = rig.Screen()[Side::Driver];
    const sim::Clip rect{{2, 3, 50, 60}};
};

// clang-format off
TEST_F(LineWords, OfASingleLine) {
    // Points are packed with y in the upper half and x in the lower: (30, 40) is 0x0028001E, and x
    // = -1 becomes 0xFFFF.
    EXPECT_EQ(OfLine({{1, 2}, {30, 40}, kColor}), (Dwords{
        0x10160900, 0x840C4801, kColor, 0x80000000, 0x00020001,
        0x15151551, 0x0028001E, 0, 0, 0}));
    EXPECT_EQ(OfLine({{-1, 2}, {30, 40}, kColor, kXor, &rect}), (Dwords{
        0x29282726, 3 * 320, 59 * 320, 2, 49,
        0x10160900, 0x04064811, kColor, 0x80000000, 0x0002FFFF,
        0x15151551, 0x0028001E, 0, 0, 0}));
}

TEST_F(LineWords, OfAnIntegerPolyline) {
    const Path hexagon = Path::Polyline({{1, 1}, {2, 1}, {3, 2}, {3, 3}, {2, 4}, {1, 4}, {0, 2}}).Close();
    // Consecutive segments share their points, so after the start each corner is sent once, and
    // closing the figure repeats (1, 1) at the end.
    EXPECT_EQ(OfPath(hexagon, &rect, kXor), (Dwords{
        0x27262928, 2, 49, 3 * 320, 59 * 320,
        0x10160900, 0x44064811, kColor, 0x80000000, 0x00010001,
        0x51515151, 0x00010002, 0x00020003, 0x00030003, 0x00040002,
        0x15155151, 0x00040001, 0x00020000, 0, 0,
        0x15151551, 0x00010001, 0, 0, 0}));

    const sim::Clip three = sim::Clip::Union({{0, 0, 5, 5}, {10, 10, 15, 15}, {20, 20, 25, 25}});
    // The whole line is sent anew for each of the three pieces, 15 dwords a time, but all go to
    // the chip in one kick.
    EXPECT_EQ(OfPath(Path::Polyline({{0, 0}, {30, 30}}), &three).size(), 3 * 15u);
    EXPECT_EQ(rig.counters.kicks, 1);
}

TEST_F(LineWords, OfWholeAndFractionalSegments) {
    // The last end is 100 sixteenths left of and 30 below (20, 10). Those give the terms 30 and 30
    // - 100 = -70. The control word changes from 0xC40C4801 to 0xC40C4800 for this segment and is
    // put back after it, for the next line relies on it.
    EXPECT_EQ(OfPath(Path::Polyline({{1, 1}, {20, 10}}).LineTo({20 * 16 - 100, 10 * 16 + 30})), (Dwords{
        0x15150900, 0xC40C4801, kColor, 0, 0,
        0x15511016, 0x80000000, 0x00010001, 0x000A0014, 0,
        0x1A191800, 0xC40C4800, 30, -21u, -70u,
        0x0062162C, 20, 3, 0x000A0006, 0xC40C4801}));
}

TEST_F(LineWords, OfRuns) {
    // Two diagonal runs with their ends left out: five pixels from (4, 9), then four from (9, 13).
    // Between them the line moves in x alone.
    EXPECT_EQ(OfPath(Segment({4 * 16 + 1, 9 * 16}, {13 * 16, 17 * 16}), &rect), (Dwords{
        0x15150900, 0xC40C4801, kColor, 0, 0,
        0x15155110, 0x00090004, 0x000E0009, 0, 0,
        0x15155110, 0x000D0009, 0x0011000D, 0, 0}));
    // A unit of style is three pixels here, so dashes of 2 and 1 draw 0 to 5, skip 6 to 8, and
    // draw 9 and 10, where the line ends.
    EXPECT_EQ(OfPath(Path::Polyline({{0, 5}, {11, 5}}), nullptr, kXor, LineStyle::Dashes({2, 1})), (Dwords{
        0x15150900, 0xC4064811, kColor, 0, 0,
        0x15155110, 0x00050000, 0x00050006, 0, 0,
        0x15155110, 0x00050009, 0x0005000B, 0, 0}));
}
// clang-format on

}  // namespace
