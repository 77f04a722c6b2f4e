/*
 * Checks which pixels the engine's one-pixel lines light, how dash patterns run along them and how
 * clips cut them. PixelsOf asks CosmeticLine directly for its numbered pixels, while StrokedRow
 * goes through StrokePath and a real bitmap. Fixed-point coordinates count sixteenths of a pixel.
 * A LineStyle is changed by stroking, so the order of the calls that share one matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi_services.h"
#include "sim/engine/drawing.h"
#include "tests/support/random.h"

namespace sim {
namespace {

std::string PixelsOf(POINTFIX from, POINTFIX to) {
    const CosmeticLine line{from, to};
    std::string text;
    for (int index = 0; index < line.PixelCount(); ++index) {
        const POINTL pixel = line.PixelAt(index);
        text += "(" + std::to_string(pixel.x) + "," + std::to_string(pixel.y) + ")";
    }
    return text;
}

// The style comes by reference, so the caller sees the state that the stroke leaves and can pass
// it to the next one.
std::string StrokedRow(Path path, LineStyle& style) {
    Bitmap bitmap{{20, 1}, BMF_8BPP};
    StrokePath(bitmap, {.path = &path, .color = 1, .style = &style});
    std::string text;
    for (int x = 0; x < bitmap.sizlBitmap.cx; ++x) text += bitmap.Get(x, 0) ? '#' : '.';
    return text;
}

TEST(EngineLines, LightThePixelsWhoseDiamondsTheyLeave) {
    // A pixel's diamond reaches 8 units, half a pixel, from its centre, and the line lights a
    // pixel on leaving its diamond. From (0, 0) to (48, 0) it leaves those of 0, 1 and 2 and ends
    // inside that of 3; drawn backwards it lights 3 but not 0.
    const struct {
        const char* what;
        POINTFIX from;
        POINTFIX to;
        const char* pixels;
    } cases[] = {
        {"first pixel but not the last", {0, 0}, {48, 0}, "(0,0)(1,0)(2,0)"},
        {"the same backwards", {48, 0}, {0, 0}, "(3,0)(2,0)(1,0)"},
        {"a tie goes up", {0, 0}, {64, 32}, "(0,0)(1,0)(2,1)(3,1)"},
        {"a tie goes up, backwards too", {64, 32}, {0, 0}, "(4,2)(3,1)(2,1)(1,0)"},
        {"a steep tie goes left", {0, 0}, {-32, 64}, "(0,0)(-1,1)(-1,2)(-2,3)"},
        {"along the bottom corners", {0, 8}, {32, 8}, "(0,0)(1,0)"},
        {"within one diamond", {-7, 0}, {7, 0}, ""},
        {"ending on the right corner", {0, 0}, {8, 0}, ""},
        {"ending just past it", {0, 0}, {9, 0}, "(0,0)"},
        {"ending on the left corner", {0, 0}, {-8, 0}, "(0,0)"},
        {"starting on an edge", {4, 4}, {36, 4}, "(1,0)(2,0)"},
        {"between the diamonds", {6, 6}, {10, 7}, ""},
        {"falling along the edges", {8, 0}, {40, 32}, "(1,0)(2,1)"},
        {"rising along the edges", {8, 0}, {40, -32}, "(0,0)(1,-1)"},
        {"no length", {8, 8}, {8, 8}, ""},
    };
    for (const auto& line : cases) EXPECT_EQ(PixelsOf(line.from, line.to), line.pixels) << line.what;
}

TEST(EngineLines, StylesRunOnAcrossLinesAndCalls) {
    LineStyle dashes = LineStyle::Dashes({2, 1});
    // A dash unit is three pixels long, so {2, 1} means six on and three off. The corner at x = 4
    // does not restart the pattern.
    EXPECT_EQ(StrokedRow(Path::Polyline({{0, 0}, {4, 0}, {13, 0}}), dashes), "######...####.......");
    // The high half counts whole units and the low half the pixels beyond them: 4 * 3 + 1 = 13
    // pixels drawn.
    EXPECT_EQ(dashes.elStyleState.l, 0x00040001);
    // With false the figure carries on after those 13 pixels. That is 4 into the cycle of 9, so
    // two pixels of the dash are left.
    EXPECT_EQ(StrokedRow(Path{}.MoveTo({0, 0}, false).LineTo(ToFix({8, 0})), dashes), "##...###............");

    LineStyle odd = LineStyle::Dashes({1}, true);
    // This pattern begins with its gap. The pixel at x = -1 is off the surface but still uses up
    // one of the gap's three pixels.
    EXPECT_EQ(StrokedRow(Path::Polyline({{-1, 0}, {14, 0}}), odd), "..###...###.........");

    LineStyle alternate = LineStyle::Alternate();
    // The pattern is counted from the line's start at x = 7, so the odd pixels are lit.
    EXPECT_EQ(StrokedRow(Path::Polyline({{7, 0}, {0, 0}}), alternate), ".#.#.#.#............");
}

TEST(EngineLines, AClippedPathIsTheWholePathCutByTheClip) {
    Random random{1};
    const Clip clip = Clip{{3, 2, 29, 30}}.Without({8, 8, 14, 20}).Without({18, 0, 20, 12});
    // In whole pixels this is about -6 to 37, so lines also start and end outside the 32 by 32
    // surface.
    const auto point = [&] { return POINTFIX{random.Between(-100, 600), random.Between(-100, 600)}; };
    for (int round = 0; round < 100; ++round) {
        Path path = Path{}.MoveTo(point()).LineTo(point()).LineTo(point()).Close();
        LineStyle style = LineStyle::Dashes({2, 1, 1});
        Bitmap whole{{32, 32}, BMF_8BPP};
        Bitmap clipped = whole;
        Bitmap cut = whole;
        // With an XOR pen a pixel drawn twice goes dark again, so the comparison also catches
        // pixels that clipping repeats. Both strokes use the same style object and match only if
        // the path restarts the pattern.
        StrokePath(whole, {&path, 1, Mix(R2_XORPEN), &style});
        StrokePath(clipped, {&path, 1, Mix(R2_XORPEN), &style, &clip});
        DrawImage(cut, {}, whole, &clip);
        ASSERT_TRUE(clipped == cut) << "round " << round;
    }
}

TEST(EngineLines, AHugeLineIsDrawnWhereItCrossesTheSurface) {
    // Sixteen times this still fits a LONG, but sixteen times the distance between the two ends
    // does not.
    constexpr LONG kFar = 100'000'000;
    Bitmap bitmap{{4, 4}, BMF_8BPP};
    LineTo(bitmap, {{kFar, kFar}, {-kFar, -kFar}, 1});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Get(x, y), Pixel{x == y});
    }
}

TEST(EngineLines, ClipLinesComeInRunsFromTheLinesOwnStart) {
    Path path = Path::Polyline({{9, 9}, {9, 5}, {9, 0}, {-1, 0}});
    // The first two lines lie at x = 9, outside the clip, so the enumeration passes over them.
    Clip clip = Clip::Union({{0, 0, 2, 1}, {3, 0, 4, 1}, {6, 0, 8, 1}});
    LineStyle style = LineStyle::Dashes({4, 4});
    PATHOBJ_vEnumStartClipLines(&path, &clip, nullptr, &style);

    CLIPLINE<2> line;
    ASSERT_TRUE(PATHOBJ_bEnumClipLines(&path, sizeof line, &line));
    EXPECT_EQ(line.ptfxA, ToFix({9, 0}));
    // The skipped lines still count for the style: 4 + 5 pixels are three whole units.
    EXPECT_EQ(line.lStyleState, 0x00030000);
    // Runs number the line's pixels from its start at x = 9, both ends included: x = 7 and 6 are
    // pixels 2 and 3, and x = 3 is pixel 6. The third run does not fit into this record and comes
    // with the next call.
    EXPECT_EQ(std::vector(line.arun, line.arun + line.c), (std::vector<RUN>{{2, 3}, {6, 6}}));
    ASSERT_FALSE(PATHOBJ_bEnumClipLines(&path, sizeof line, &line));
    EXPECT_EQ(line.lStyleState, 0x00030000);
    EXPECT_EQ(std::vector(line.arun, line.arun + line.c), (std::vector<RUN>{{8, 9}}));
}

}  // namespace
}  // namespace sim
