/*
 * Paints bitmaps a few pixels wide with the simulator's drawing engine and compares them with
 * pixel lists worked out by hand. RowOf turns a list into a one-row bitmap, a drawing call changes
 * it, and PixelsOf reads the result back row by row from the top. The inputs of the blends and
 * gradients give whole results, so their comparisons need no tolerance. Bitmaps, clips and brushes
 * are local to their test, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/gdi_services.h"
#include "sim/engine/drawing.h"

namespace sim {
namespace {

using Pixels = std::vector<Pixel>;

// The width is the length of the list, so in the packed formats a row may end in the middle of a
// byte, as ten pixels at one bit each do.
Bitmap RowOf(ULONG format, const Pixels& pixels) {
    Bitmap bitmap{{static_cast<LONG>(pixels.size()), 1}, format};
    for (std::size_t x = 0; x < pixels.size(); ++x) bitmap.Set(x, 0, pixels[x]);
    return bitmap;
}

Pixels PixelsOf(const Bitmap& bitmap) {
    Pixels pixels;
    for (int y = 0; y < bitmap.sizlBitmap.cy; ++y) {
        for (int x = 0; x < bitmap.sizlBitmap.cx; ++x) pixels.push_back(bitmap.Get(x, y));
    }
    return pixels;
}

// Fetches at most three rectangles at a time, so a clip of four takes more than one call. A batch
// may still hold rectangles when CLIPOBJ_bEnum returns false, so they are appended before the loop
// looks at the result.
std::vector<RECTL> Enumerated(Clip& clip, ULONG direction) {
    std::vector<RECTL> rects;
    CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, direction, 0);
    for (bool more = true; more;) {
        ENUMRECTS<3> batch;
        more = CLIPOBJ_bEnum(&clip, sizeof batch, &batch);
        rects.insert(rects.end(), batch.arcl, batch.arcl + batch.c);
    }
    return rects;
}

TEST(EngineDrawing, ClipsComeInBandsInFourDirections) {
    // The hole leaves three bands: a full-width top, a middle in two pieces and a full-width
    // bottom. The vertical direction orders the bands, the horizontal one the pieces within a
    // band.
    Clip frame = Clip{{0, 0, 9, 9}}.Without({3, 3, 6, 6});
    const RECTL top{0, 0, 9, 3}, left{0, 3, 3, 6}, right{6, 3, 9, 6}, bottom{0, 6, 9, 9};
    EXPECT_EQ(frame.iDComplexity, DC_COMPLEX);
    EXPECT_EQ(Enumerated(frame, CD_RIGHTDOWN), (std::vector{top, left, right, bottom}));
    EXPECT_EQ(Enumerated(frame, CD_LEFTDOWN), (std::vector{top, right, left, bottom}));
    EXPECT_EQ(Enumerated(frame, CD_RIGHTUP), (std::vector{bottom, left, right, top}));
    EXPECT_EQ(Enumerated(frame, CD_LEFTUP), (std::vector{bottom, right, left, top}));

    // The fifth rectangle covers the hole and overlaps the other four, so the union has to merge
    // everything back into one plain rectangle.
    const Clip filled = Clip::Union({top, left, right, bottom, {2, 2, 7, 7}});
    EXPECT_EQ(filled.iDComplexity, DC_RECT);
    EXPECT_EQ(filled.rclBounds, (RECTL{0, 0, 9, 9}));
}

TEST(EngineDrawing, PixelsLieInMemoryAsThePlatformHasThem) {
    // Reads four bytes as one little-endian number, so the first byte in memory is the lowest.
    // Short rows can be read this way because rows are padded to four bytes.
    const auto firstBytes = [](const Bitmap& bitmap) { return *static_cast<ULONG*>(bitmap.pvScan0); };
    // The leftmost pixel is the highest bit: the bytes are C0 and 40, which read as 0x40C0.
    EXPECT_EQ(firstBytes(RowOf(BMF_1BPP, {1, 1, 0, 0, 0, 0, 0, 0, 0, 1})), 0x40C0u);
    EXPECT_EQ(firstBytes(RowOf(BMF_4BPP, {1, 2, 3})), 0x3012u);
    // A colour is stored lowest byte first: 33 22 11, followed by 66 from the second pixel.
    EXPECT_EQ(firstBytes(RowOf(BMF_24BPP, {0x112233, 0x445566})), 0x66112233u);

    Bitmap bottomUp{{4, 2}, BMF_8BPP, {}, RowOrder::BottomUp};
    bottomUp.Set(1, 0, 7);
    // Rows are four bytes long and the top row lies last, so pixel 1 of row 0 is byte 4 + 1.
    // Reading a copy also checks that copying keeps the row order.
    EXPECT_EQ(Bitmap{bottomUp}.Bytes()[5], 7);
}

// With these three operands each bit of the result is one row of the truth table.
TEST(EngineDrawing, EveryRasterOperationGivesItsOwnCode) {
    // For example, code 0x88 is source AND target, and 0xCC & 0xAA is 0x88.
    Bitmap source = RowOf(BMF_8BPP, {0xCC, 0xCC});
    Bitmap mask = RowOf(BMF_1BPP, {0, 1, 0});
    Brush brush{0xF0};
    for (Pixel code = 0; code <= 0xFF; ++code) {
        Bitmap target = RowOf(BMF_8BPP, {0xAA, 0xAA});
        Blit call{.rect = target.Bounds(), .rop = Rop4(code), .source = &source, .brush = &brush};
        BitBlt(target, call);
        ASSERT_EQ(PixelsOf(target), (Pixels{code, code}));

        target = RowOf(BMF_8BPP, {0xAA, 0xAA});
        // The low byte applies where the mask is 1, the high byte where it is 0. Read from its
        // pixel 1 on, the mask gives 1 and then 0, hence the code and then its complement.
        call.rop = (0xFF - code) << 8 | code;
        call.mask = &mask;
        call.maskFrom = {1, 0};
        BitBlt(target, call);
        ASSERT_EQ(PixelsOf(target), (Pixels{code, 0xFF - code}));
    }
}

TEST(EngineDrawing, PatternsStartAtTheBrushOrigin) {
    // Only the last pattern row has set bits, and with the origin at y = 1 it falls on target row
    // 0. There x = 0 takes column (0 - 2) mod 8 = 6, a clear bit, while x = 1 and x = 2 take the
    // set columns 7 and 0.
    Brush brush = Brush::TwoColor({0, 0, 0, 0, 0, 0, 0, 0b1000'0001}, 5, 2);
    Bitmap target{{4, 2}, BMF_8BPP};
    BitBlt(target, {.rect = {-9, -9, 99, 99}, .rop = kPatternCopy, .brush = &brush, .brushOrigin = {2, 1}});
    EXPECT_EQ(PixelsOf(target), (Pixels{2, 5, 5, 2, 2, 2, 2, 2}));
}

TEST(EngineDrawing, CopiesSurviveOverlapAndAreCutToTheirSource) {
    Bitmap row = RowOf(BMF_16BPP, {1, 2, 3, 4, 5, 6});
    const Clip clip = Clip{row.Bounds()}.Without({3, 0, 4, 1});
    // Pixel x takes the old pixel x - 2, so the first two have no source and keep their values,
    // and the clip spares pixel 3. A plain copy from left to right would give pixel 4 the 1 just
    // written to pixel 2 instead of the 3.
    CopyBits(row, {.rect = row.Bounds(), .source = &row, .from = {-2, 0}, .clip = &clip});
    EXPECT_EQ(PixelsOf(row), (Pixels{1, 2, 1, 4, 3, 4}));
}

TEST(EngineDrawing, TranslationsFollowThePalettes) {
    Bitmap image = RowOf(BMF_24BPP, {0xFF8408, 0x000007});
    Bitmap rgb555{{2, 1}, BMF_16BPP, Palette::Rgb555()};
    DrawImage(rgb555, {}, image);
    // Five bits are kept of each channel: FF, 84 and 08 become 1F, 10 and 01. Going back, the top
    // bits are repeated below, so 10 becomes 84 again.
    EXPECT_EQ(PixelsOf(rgb555), (Pixels{0x7E01, 0}));
    EXPECT_EQ(rgb555.ToPicture().At(0, 0), 0xFF8408u);

    Bitmap indexed{{2, 1}, BMF_4BPP, Palette::Indexed({0xFFFFFF, 0x101010, 0xF08000})};
    DrawImage(indexed, {}, image);
    // Neither colour is in the palette, so the nearest entry is taken.
    EXPECT_EQ(PixelsOf(indexed), (Pixels{2, 1}));

    Bitmap mono{{2, 1}, BMF_1BPP};
    // Pixels equal to the given colour become 1, all others 0.
    Translation toMono = Translation::ToMono(BMF_24BPP, 0x000007);
    CopyBits(mono, {.rect = mono.Bounds(), .source = &image, .translation = &toMono});
    EXPECT_EQ(PixelsOf(mono), (Pixels{0, 1}));
}

TEST(EngineDrawing, KeyedCopiesStretchAndIgnoreBitsWithoutColour) {
    Bitmap source = RowOf(BMF_32BPP, {1, 0xFF000002, 3});
    Bitmap target = RowOf(BMF_32BPP, {9, 9, 9, 9, 9, 9});
    TransparentBlt(target, {target.Bounds(), &source, source.Bounds(), 2});
    EXPECT_EQ(PixelsOf(target), (Pixels{1, 1, 9, 9, 3, 3}));
    // The source rectangle is six pixels wide but the source only three, so the call is refused.
    EXPECT_FALSE(TransparentBlt(target, {target.Bounds(), &source, target.Bounds(), 2}));
}

TEST(EngineDrawing, BlendsUseConstantAndPremultipliedAlpha) {
    const auto blend = [](Pixel over, BYTE alpha, bool perPixel) {
        Bitmap source = RowOf(BMF_32BPP, {over});
        Bitmap target = RowOf(BMF_32BPP, {0x0000C8FF});
        AlphaBlend(target, {target.Bounds(), &source, source.Bounds(), alpha, perPixel});
        return target.Get(0, 0);
    };
    // 51 of 255 is one fifth: green is 100 / 5 + 200 * 4 / 5 = 180, or B4.
    EXPECT_EQ(blend(0x00FF6400, 51, false), 0x0033B4CCu);
    EXPECT_EQ(blend(0x33330000, 255, true), 0x3333A0CCu);
    EXPECT_EQ(blend(0xFFFF0000, 51, true), 0x3333A0CCu);
}

TEST(EngineDrawing, GradientsRunBetweenTheirVertices) {
    Bitmap row{{4, 1}, BMF_32BPP};
    GradientFill(row, {.vertices = {Vertex({4, 1}, 0x0000C0), Vertex({0, 0}, 0x400000)}});
    // The vertices come in reverse order, and the colour at x = 4 is never reached because the
    // right edge is exclusive. Red falls by 0x10 a pixel while blue rises by 0x30.
    EXPECT_EQ(PixelsOf(row), (Pixels{0x400000, 0x300030, 0x200060, 0x100090}));

    Bitmap square{{3, 3}, BMF_32BPP};
    GradientFill(square, {.vertices = {Vertex({0, 0}, 0x10), Vertex({0, 3}, 0x70), Vertex({3, 0}, 0x40)},
                          .mesh = {0, 1, 2},
                          .mode = GRADIENT_FILL_TRIANGLE});
    // The value grows by 0x10 a column and 0x20 a row. Pixels on the slanted edge, where x + y is
    // 3, stay unpainted.
    EXPECT_EQ(PixelsOf(square), (Pixels{0x10, 0x20, 0x30, 0x30, 0x40, 0, 0x50, 0, 0}));
}

TEST(EngineDrawing, GlyphsLieAtTheirOriginsOverTheOpaqueRectangle) {
    // The glyph of a is shifted by (1, -1) from the text position (0, 1), so it lights pixels 1
    // and 3 of row 0; its advance of 4 puts b at x = 4 in row 1.
    Font font{{{U'a', {RowOf(BMF_1BPP, {1, 0, 1}), {1, -1}, 4}}, {U'b', {RowOf(BMF_1BPP, {1}), {0, 0}, 1}}}};
    Text text{font, "ab", {0, 1}};
    Bitmap target{{5, 2}, BMF_8BPP};
    TextOut(target, {.text = &text, .color = 7, .opaqueRect = RECTL{0, 0, 3, 2}, .opaqueColor = 1});
    EXPECT_EQ(PixelsOf(target), (Pixels{1, 7, 1, 7, 0, 1, 1, 1, 0, 7}));
}

TEST(EngineDrawing, AFontFileGivesUprightLetters) {
    const Bitmap letter = RasterizeFace(Face::SansBold, 16).at(U'L').image;
    const int right = letter.sizlBitmap.cx - 2;
    const int bottom = letter.sizlBitmap.cy - 1;
    // The stem is at the top left and the foot reaches the bottom right, so a letter upside down
    // or mirrored fails.
    EXPECT_EQ(letter.Get(1, 1), 1u);
    EXPECT_EQ(letter.Get(right, 1), 0u);
    EXPECT_EQ(letter.Get(right, bottom), 1u);
}

}  // namespace
}  // namespace sim
