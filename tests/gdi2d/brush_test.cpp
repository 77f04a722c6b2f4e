/*
 * Checks pattern brushes and colour dithering by drawing the same thing on the driver's surface
 * and on a reference, and by counting or reading the words sent to the chip. Paint is the common
 * step: the first paint of a brush gives it a realisation, and later paints find that through
 * pvRbrush and load the pattern into the brush cache again if it is no longer there. The tests
 * that count words therefore depend on what was painted before. Dithering is tested by calling
 * DrvDitherColor directly, and one test also paints the same colours through a dithered brush.
 */
#include "gdi2d/brush.h"

#include <algorithm>
#include <deque>

#include "platform/ddi.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

constexpr RECTL kPatch = {3, 2, 25, 19};

// The origin puts the pattern out of step with the rectangle: pixel (3, 2) of kPatch takes column
// (3 - 5) mod 8 = 6 and row 2 - 1 = 1. Ignoring the origin would give a visibly different picture.
void Paint(SURFOBJ& target, sim::Brush& brush, const RECTL& rect = kPatch) {
    EXPECT_TRUE(sim::BitBlt(
        target, {.rect = rect, .rop = sim::kPatternCopy, .brush = &brush, .brushOrigin = {5, 1}}));
}

// Valid only after a paint has realised the brush, since pvRbrush is dereferenced as it stands.
const RealizedBrush& RealizationOf(const sim::Brush& brush) {
    return *static_cast<const RealizedBrush*>(brush.pvRbrush);
}

using Brushes = DepthTest;

TEST_P(Brushes, OfEveryFormatAreDrawnByTheChip) {
    DrawingRig rig{GetParam()};
    Random random{1};
    Canvas& target = rig.AddBitmap({30, 20});
    for (const ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
        const sim::Bitmap pattern = RandomBitmap(random, {8, 8}, format);
        sim::Brush brush{pattern, sim::Translation::Between(pattern, target.Reference())};

        // The graphics engine may be asked to convert the pattern, once.
        rig.Draw([&](Side side) { Paint(target[side], brush, {0, 0, 1, 1}); });
        // The brush now holds its realisation, so this paint must stay on the chip whatever the
        // pattern's format was.
        rig.DrawOnChip([&](Side side) { Paint(target[side], brush); });
        ASSERT_TRUE(target.Agrees()) << "format " << format;
    }
}

TEST_P(Brushes, TakeTheCachesSlotsInTurn) {
    const struct {
        int slots;
        // The sizes fit 15 dwords plus 5 for every 16 bytes of pattern. At 8 bpp that is 64 bytes,
        // 15 + 20 = 35; at 24 bpp 135 leaves room for 384 bytes, twice the 192 of an 8 by 8
        // pattern.
        std::size_t loadDwords;
    } kByPixelSize[] = {{48, 35}, {24, 55}, {10, 135}, {12, 95}};
    DrawingRig rig{GetParam()};
    Random random{2};
    const auto [slots, loadDwords] = kByPixelSize[rig.Pdev().mode.cjPixel - 1];
    Canvas& target = rig.AddBitmap({500, 10});
    std::deque<sim::Brush> brushes;
    // One brush more than there are slots, so that the last must push another out. A deque builds
    // each in place and leaves the earlier ones where they are.
    for (int i = 0; i <= slots; ++i)
        brushes.emplace_back(RandomBitmapLike(random, target.Reference(), {8, 8}));

    // Counts the dwords of one paint. Each brush has its own 10 pixel column, so even brush 48
    // ends at x = 490, within the 500 of the target, and repainting a brush leaves the picture as
    // it was.
    const auto dwordsFor = [&](int brush) {
        const auto draw = [&](Side side) {
            Paint(target[side], brushes[brush], RectAt({10 * brush, 0}, {10, 10}));
        };
        return PacketsOf(rig, [&] { rig.DrawOnChip(draw); }).size();
    };
    const std::size_t miss = loadDwords + 5 + 20;
    // The order of these calls matters, for each miss changes the cache. The first round fills the
    // slots and the second finds them filled.
    for (int i = 0; i < slots; ++i) EXPECT_EQ(dwordsFor(i), miss);
    for (int i = 0; i < slots; ++i) EXPECT_EQ(dwordsFor(i), 20u);
    // The extra brush takes the slot of brush 0. Brush 1 has to be tried before brush 0 comes
    // back, because with slots taken in turn that reload takes the slot of brush 1.
    EXPECT_EQ(dwordsFor(slots), miss);
    EXPECT_EQ(dwordsFor(1), 20u);
    EXPECT_EQ(dwordsFor(0), miss);
    EXPECT_TRUE(target.Agrees());
}

INSTANTIATE_FOR_ALL_DEPTHS(Brushes);

TEST(Brush, IsLoadedWithTheseWordsAt24Bits) {
    Rig rig;
    const ULONG cache = rig.Enable(0, SmallMode(24)).brushCache.pSurface->ulOrigin;
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::Bitmap pattern = sim::Bitmap::Like(screen, {8, 8});
    pattern.Set(0, 0, 0x112233);
    sim::Brush first{pattern}, second{pattern};
    // Gets the set-up for this screen out of the way. The second brush has the same pixels but no
    // slot yet, so its paint is a full miss: 135 + 5 + 20 = 160 dwords.
    Paint(screen, first);

    const Dwords words = PacketsOf(rig, [&] { Paint(screen, second); });
    ASSERT_EQ(words.size(), 160u);
    // The first pixel, 0x112233, appears at word 16 and again at word 23. With the header at word
    // 20 left out, that is six dwords or 24 bytes later, one row of 8 pixels at 3 bytes, so the
    // row is sent twice over.
    EXPECT_EQ(Dwords(words.begin(), words.begin() + 25),
              (Dwords{0x182221AE, cache,      0x001F0010, 8, 15, 0x15151501, 3,          0,        0,
                      0,          0x40231D1B, 0,          0, 32, 0x840C6009, 0x0F0E0D0C, 0x112233, 0,
                      0,          0,          0x0F0E0D0C, 0, 0,  0x112233,   0}));
    EXPECT_EQ(words[156], words[154] + 7);

    // The three bytes of 0x404040 are equal, so the colour can fill a whole dword as 0x40404040;
    // those of 0x404041 are not.
    sim::Brush grey = sim::Brush::TwoColor({0x55}, 0x404040, 0x404041);
    Paint(screen, grey);
    EXPECT_EQ(RealizationOf(grey).fl, 0x110u);
    EXPECT_EQ(RealizationOf(grey).ulForeground, 0x40404040u);
}

TEST(Brush, IsLoadedAgainWhenTheCacheHasBeenLost) {
    Rig rig;
    PDEV& pdev = rig.Enable();
    sim::Display& head = rig.Head(0);
    Random random{3};
    sim::Brush brush{RandomBitmapLike(random, head.Screen(), {8, 8})};
    sim::Bitmap expected = sim::Bitmap::Like(head.Screen(), {kPatch.right, kPatch.bottom});
    Paint(expected, brush);
    Paint(head.Screen(), brush);

    // Wipes the cache behind the driver's back and paints again. A brush that was wrongly taken to
    // be still loaded would come out blank. The chip must be idle first, or drawing still queued
    // could use the cache after the wipe.
    const auto paintsRightFromBlankMemory = [&] {
        rig.chip.RunUntilIdle();
        // Looked up on each call, since disabling and enabling the surface may replace it.
        const OffscreenSurface& cache = *pdev.brushCache.pSurface;
        std::fill_n(cache.pjBits, SurfaceBytes(cache), 0);
        sim::FillRect(head.Screen(), expected.Bounds(), 0);
        Paint(head.Screen(), brush);
        return sim::Snapshot(head.Screen(), expected.Bounds()) == expected;
    };
    ASSERT_TRUE(head.AssertMode(false) && head.AssertMode(true));
    EXPECT_TRUE(paintsRightFromBlankMemory());

    head.DisableSurface();
    EXPECT_FALSE(pdev.flState & state::kBrushCache);
    ASSERT_TRUE(head.EnableSurface());
    // The old realisation has outlived the surface, so the next paint must notice by itself that
    // its slot is stale.
    ASSERT_NE(brush.pvRbrush, nullptr);
    EXPECT_TRUE(paintsRightFromBlankMemory());
}

TEST(Brush, ThatCannotBeRealisedIsLeftToTheGraphicsEngine) {
    DrawingRig rig{16};
    Random random{4};
    for (const SIZEL size : {SIZEL{16, 16}, {8, 16}, {8, 8}}) {
        sim::Brush brush{RandomBitmapLike(random, rig.Screen().Reference(), size)};
        // An 8 by 8 pattern can be realised, so this size needs an injected failure to be handed
        // back like the other two.
        if (size == SIZEL{8, 8}) rig.failures.FailStep(1);
        EXPECT_FALSE(rig.Draw([&](Side side) { Paint(rig.Screen()[side], brush); }));

        // In a three-way operation only the pattern's passes go there.
        rig.Draw([&](Side side) {
            SURFOBJ& screen = rig.Screen()[side];
            // Raster operation 0x96 is the exclusive or of pattern, source and target, and the
            // screen is both of the latter.
            sim::BitBlt(screen,
                        {.rect = {9, 9, 40, 30}, .rop = sim::Rop4(0x96), .source = &screen, .brush = &brush});
        });
        EXPECT_TRUE(rig.AllAgree());
    }
}

// Blue is in the low byte of a sim::Rgb, red in that of the driver's colours.
std::array<BYTE, 64> Dithered(sim::Rgb color, ULONG mode = DM_DEFAULT) {
    alignas(ULONG) std::array<BYTE, 64> pattern{};
    // Swaps the outer bytes: red, 0xFF0000 here, is passed as 0x0000FF.
    const ULONG rgb = sim::MakeRgb(sim::Blue(color), sim::Green(color), sim::Red(color));
    EXPECT_EQ(DrvDitherColor(nullptr, mode, rgb, reinterpret_cast<ULONG*>(pattern.data())), DCR_DRIVER);
    return pattern;
}

TEST(Dither, AveragesToTheColourAndRealisesAsItDithers) {
    DrawingRig rig{8};
    Random random{5};
    Canvas& target = rig.AddBitmap({30, 20});
    const sim::Palette& palette = rig.Head(0).Colors();
    const auto level = [&] {
        // Half of the levels come from the ends and the middle of the range, where rounding slips
        // are likeliest.
        return random.OneIn(2) ? random.Between(0, 255) : random.OneOf({0, 127, 128, 129, 255});
    };

    for (int step = 0; step < 500; ++step) {
        const sim::Rgb color = sim::MakeRgb(level(), level(), level());
        SCOPED_TRACE(testing::Message{} << std::hex << color);
        for (const int shift : {0, 8, 16}) {
            int sum = 0;
            // The shift binds tighter than the mask, so this adds up one channel of the 64 palette
            // colours; their mean may be 3 levels off.
            for (const BYTE index : Dithered(color)) sum += palette.ToRgb(index) >> shift & 0xFF;
            ASSERT_NEAR(sum / 64.0, color >> shift & 0xFF, 3);
        }
        sim::Brush brush = sim::Brush::Dithered(rig.Head(0), color);
        rig.DrawOnChip([&](Side side) { Paint(target[side], brush); });
        ASSERT_TRUE(target.Agrees());
    }
}

TEST(Dither, GivesThesePatterns) {
    EXPECT_EQ(std::ranges::count(Dithered(0xFF0000), 0xF9), 64);
    EXPECT_EQ(std::ranges::count(Dithered(0x808080), 0xF8), 64);
    const auto lightGrey = Dithered(0xC0C0C0);
    // A chequerboard, for i / 8 + i is odd exactly when row plus column is. White and mid grey
    // average (255 + 128) / 2 = 191.5, close to 0xC0 = 192.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(lightGrey[i], (i / 8 + i) % 2 ? 0xFF : 0xF8);

    using Rows = std::array<BYTE, 8>;
    // The number of set bits follows brightness: pure blue sets 7 of 64, about its usual 11
    // percent share of luminance, and 0x020202 is too dark to set one.
    const std::pair<sim::Rgb, Rows> cases[] = {
        {0x020202, {}},
        {0x070707, {0x80, 0, 0, 0, 0x08, 0, 0, 0}},
        {0x0000FF, {0x88, 0, 0x22, 0, 0x88, 0, 0x02, 0}},
        {0xFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& [color, rows] : cases) {
        std::array<BYTE, 64> expected{};
        // Monochrome rows are padded to four bytes, so the pattern takes 32 bytes and the other 32
        // must still be zero.
        for (int y = 0; y < 8; ++y) expected[4 * y] = rows[y];
        EXPECT_EQ(Dithered(color, DM_MONOCHROME), expected) << std::hex << color;
    }
}

}  // namespace
