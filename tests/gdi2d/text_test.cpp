/*
 * Draws strings with random and with hand-made fonts on the driver's surfaces and on a reference,
 * and compares the pixels. The glyph cache is watched through its bit counters, its list of fonts
 * and the number of allocations, while it fills up, loses its memory or is refused an allocation.
 * The last tests compare the words sent to the chip with fixed lists. The helpers at the top make
 * the fonts; handles given to a Text must exist in its font.
 */
#include <numeric>
#include <string>

#include "core/rect.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

using sim::Font;
using sim::Text;

constexpr sim::Pixel kInk = 0x123456;
constexpr sim::Pixel kPaper = 0x654321;

// Noise inside blank margins; now and then nothing is left of it.
sim::Glyph RandomGlyph(Random& random, SIZEL largest) {
    const SIZEL size{random.Between(1, largest.cx), random.Between(1, largest.cy)};
    // The image ends on the baseline or above it, since its top is at least its own height up. The
    // advance can be smaller than the width, so neighbours may overlap.
    sim::Glyph glyph{sim::Bitmap{size, BMF_1BPP},
                     {random.Between(-2, 2), -random.Between(size.cy, largest.cy)},
                     random.Between(1, size.cx + 2)};
    const RECTL ink = random.OneIn(8) ? RECTL{} : RandomRect(random, glyph.image.Bounds(), size);
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x) glyph.image.Set(x, y, random.OneIn(2));
    }
    return glyph;
}

// The handles crowd into a few buckets.
sim::Glyphs RandomGlyphs(Random& random, SIZEL largest) {
    sim::Glyphs glyphs;
    for (char32_t index = 0; index < 24; ++index) glyphs.emplace(index * 64, RandomGlyph(random, largest));
    return glyphs;
}

// With the handles from 0 on. They have ink in two opposite corners, so trimming leaves them their size.
sim::Glyphs FullGlyphs(Random& random, char32_t count, SIZEL size) {
    sim::Glyphs glyphs;
    for (char32_t handle = 0; handle < count; ++handle) {
        sim::Bitmap image = RandomBitmap(random, size, BMF_1BPP);
        image.Set(0, 0, 1);
        image.Set(size.cx - 1, size.cy - 1, 1);
        // With the origin at zero and the advance equal to the width, the glyphs stand side by
        // side without a gap.
        glyphs.emplace(handle, sim::Glyph{std::move(image), {0, 0}, size.cx});
    }
    return glyphs;
}

std::u32string Handles(char32_t first, int count) {
    std::u32string handles(count, 0);
    std::iota(handles.begin(), handles.end(), first);
    return handles;
}

void Write(DrawingRig& rig, Text& text, sim::Pixel color = kInk) {
    rig.DrawOnChip([&](Side side) { sim::TextOut(rig.Screen()[side], {&text, color}); });
}

void WriteRandomText(DrawingRig& rig, Random& random, Font& font) {
    Canvas& canvas = rig.AnyCanvas(random);
    // The string may be empty, which leaves just the opaque rectangle, if there is one, to draw.
    std::u32string handles(random.Between(0, 7), 0);
    // These must be the handles that RandomGlyphs hands out: multiples of 64 from 0 to 23 * 64 =
    // 1472.
    for (char32_t& handle : handles) handle = random.Between(0, 23) * 64;
    // Starting up to 20 pixels left of the canvas, or up to 9 lines below its bottom, cuts glyphs
    // at the edges.
    Text text{font,
              handles,
              {random.Between(-20, canvas.Bounds().right), random.Between(0, canvas.Bounds().bottom + 9)}};
    if (random.OneIn(3)) text.InBatchesOf(random.Between(1, 4));

    // The clip and the opaque rectangle are picked near the text's own box, so that they often cut
    // or cover it.
    const RECTL area = RectAt(TopLeft(text.rclBkGround), {60, 24});
    const sim::Clip clip = RandomClip(random, area);
    sim::Writing call{&text, RandomPixel(random, canvas.Reference())};
    if (!random.OneIn(4)) call.clip = &clip;
    if (random.OneIn(2)) call.opaqueRect = RandomRect(random, area);
    call.opaqueColor = RandomPixel(random, canvas.Reference());
    const bool onChip = rig.Draw([&](Side side) { EXPECT_TRUE(sim::TextOut(canvas[side], call)); });
    EXPECT_TRUE(onChip || !canvas.InVideoMemory());
}

void WriteRandomTexts(DrawingRig& rig, Random& random) {
    sim::Glyphs aligned = RandomGlyphs(random, {9, 14});
    // All glyphs of this font share one origin, and its fixed pitch of 8 is less than the widest
    // glyph.
    for (auto& [handle, glyph] : aligned) glyph.origin = {1, -12};
    // Glyphs wider than 64 pixels are not cached, so the third font mixes loaded text with cached
    // text from the others.
    Font fonts[] = {Font{RandomGlyphs(random, {12, 16})}, Font{RandomGlyphs(random, {40, 20})},
                    Font{RandomGlyphs(random, {90, 10})}, Font{aligned, 8}};
    Canvas& withCopy = rig.AddBitmap({30, 20});
    Canvas& large = rig.AddBitmap({150, 90});
    for (int call = 0; call < 60; ++call) {
        if (call % 10 == 0) {
            // Checked before the scramble, which would paint over any wrong pixel.
            ASSERT_TRUE(withCopy.Agrees());
            rig.Scramble(withCopy, random);
        }
        // The rest of the calls find this canvas in system memory.
        if (call == 45) rig.Evict(large);
        WriteRandomText(rig, random, random.Pick(fonts));
    }
    EXPECT_TRUE(rig.AllAgree());
}

using Texts = DepthTest;

TEST_P(Texts, MatchTheReferenceCachedAndUncachedOnEverySurface) {
    ForEachDrawingSetup(GetParam(), WriteRandomTexts);
}

TEST_P(Texts, MatchTheReferenceOnAnOlderChip) {
    Random random{1};
    DrawingRig rig{GetParam(), {.chip = ChipType::Type13}};
    WriteRandomTexts(rig, random);
}

INSTANTIATE_FOR_ALL_DEPTHS(Texts);

// The area holds 127 of these glyphs, so it fills up in the middle of a string while blits are still queued.
// The older chip counts the area's bits from the start of video memory.
TEST(GlyphCache, StartsAfreshWhenFullWithoutSpoilingQueuedGlyphs) {
    // Even runs take the newer chip and odd ones the older; run / 2 picks the channel mode, so run
    // 3 is the older chip in the second mode.
    for (int run = 0; run < 2 * std::ssize(kAllChannelModes); ++run) {
        const ChipType chip = run % 2 ? ChipType::Type13 : ChipType::Type15;
        const ChannelMode channel = kAllChannelModes[run / 2];
        SCOPED_TRACE(run);
        Random random{2};
        DrawingRig rig{8, {.chip = chip, .channel = channel}};
        Font small{FullGlyphs(random, 3, {7, 9})};
        Font large{FullGlyphs(random, 135, {64, 64})};
        Text caption{small, Handles(0, 3), {0, 200}};
        Write(rig, caption, 1);
        for (int line = 0; line < 27; ++line) {
            // Five glyphs of 64 pixels fill the 320 columns. The lines take turns at 0, 64 and 128
            // and so end at 192, above the caption at 200.
            Text text{large, Handles(line * 5, 5), {0, line % 3 * 64}};
            Write(rig, text, 2 + line);
        }
        Write(rig, caption, 99);
        const GlyphCache& cache = rig.Pdev().glyphs;
        EXPECT_EQ(cache.iNextBit - cache.iFirstBit, 8 * 64 * 64 + 3 * 64u);
        EXPECT_EQ(cache.iFirstBit != 0, chip == ChipType::Type13);
        EXPECT_TRUE(rig.AllAgree());
    }
}

TEST(GlyphCache, UploadsAgainAfterTheModeOrTheSurfaceWasAway) {
    Random random{3};
    Rig rig;
    PDEV& pdev = rig.Enable();
    sim::Display& head = rig.Head(0);
    Font kept{FullGlyphs(random, 5, {9, 9})};
    auto dropped = std::make_unique<Font>(FullGlyphs(random, 5, {5, 7}));
    const auto writeAndCheck = [&](Font& font) {
        Canvas canvas{head.Screen()};
        Text text{font, Handles(0, 5), {10, 10}};
        const sim::Pixel color = RandomPixel(random, canvas.Reference());
        for (const Side side : {Side::Driver, Side::Reference}) sim::TextOut(canvas[side], {&text, color});
        EXPECT_TRUE(canvas.Agrees());
    };
    // Zeroing the start of the area stands for lost contents: a glyph drawn from it without a new
    // upload would come out blank.
    const auto loseVideoMemory = [area = std::span{pdev.glyphs.pArea->pjBits, 1024}] {
        std::ranges::fill(area, 0);
    };
    writeAndCheck(kept);
    writeAndCheck(*dropped);

    ASSERT_TRUE(head.AssertMode(false));
    loseVideoMemory();
    ASSERT_TRUE(head.AssertMode(true));
    writeAndCheck(kept);
    writeAndCheck(*dropped);

    loseVideoMemory();
    head.DisableSurface();
    EXPECT_EQ(pdev.flState & state::kGlyphCache, 0u);
    ASSERT_TRUE(head.EnableSurface());
    writeAndCheck(*dropped);
    // The font was written just before, so it has a record in the cache to remove when it goes.
    dropped.reset();
    writeAndCheck(kept);
    // Only the record of the remaining font is in the list, so its first and last entries are the
    // same.
    EXPECT_EQ(pdev.glyphs.fonts.First(), pdev.glyphs.fonts.Last());
}

TEST(GlyphCache, LeavesNoGlyphOutWhenAnAllocationFails) {
    ForEachFailingStep([](int step) {
        Random random{4};
        DrawingRig rig{8};
        // 105 glyphs are more than the 101 that one block takes, so the steps that fail include
        // the second block.
        Font font{FullGlyphs(random, 105, {3, 5})};
        Text text{font, Handles(0, 105), {0, 0}};
        rig.failures.FailStep(step);
        Write(rig, text, 1);
        const bool fired = rig.failures.Fired();
        // Turned off before the comparison, and so that the second write can complete whatever the
        // first one left uncached.
        rig.failures.FailStep(0);
        EXPECT_TRUE(rig.AllAgree());

        Write(rig, text, 2);
        EXPECT_TRUE(rig.AllAgree());
        // The loop goes on to later steps as long as one was reached and failed.
        return fired;
    });
}

TEST(GlyphCache, TakesOneAllocationFor101GlyphsAndNoneWhenWarm) {
    Random random{5};
    DrawingRig rig{8};
    Font font{FullGlyphs(random, 102, {3, 5})};
    const auto allocationsFor = [&](int glyphs) {
        Text text{font, Handles(0, glyphs), {0, 0}};
        rig.counters = {};
        Write(rig, text);
        return rig.counters.allocations;
    };
    EXPECT_EQ(allocationsFor(101), 2) << "the font's record and one block";
    // The first 101 glyphs are cached already; the one that is new does not fit into their block.
    EXPECT_EQ(allocationsFor(102), 1);
    EXPECT_EQ(allocationsFor(102), 0);
}

TEST(GlyphCache, IsForGlyphsOfUpTo64PixelsWhosePositionsComeAtOnce) {
    Random random{6};
    DrawingRig rig{8};
    const auto caches = [&](SIZEL size, bool inBatches = false) {
        Font font{FullGlyphs(random, 2, size)};
        Text text{font, Handles(0, 2), {0, 0}};
        if (inBatches) text.InBatchesOf(1);
        // Each call makes a new font, so none of its glyphs is in the cache yet, and the next free
        // bit moves exactly when the driver uploads them.
        const ULONG before = rig.Pdev().glyphs.iNextBit;
        Write(rig, text, random.Between(1, 255));
        return rig.Pdev().glyphs.iNextBit != before;
    };
    EXPECT_TRUE(caches({64, 64}));
    EXPECT_FALSE(caches({65, 8}));
    EXPECT_FALSE(caches({8, 65}));
    EXPECT_FALSE(caches({8, 8}, true));
    EXPECT_TRUE(rig.AllAgree());
}

// Its string claims to be small, but the glyph is larger than the whole area, and than a command buffer.
TEST(Text, WithAHugeGlyphIsLoadedInBands) {
    for (const ChannelMode channel : kAllChannelModes) {
        Random random{7};
        DrawingRig rig{8, {.channel = channel}};
        // A line of 33 bits takes two dwords. Half as many lines as the buffer has dwords
        // therefore need the whole buffer, and at least 16000 lines or 128000 bytes.
        Font font{FullGlyphs(random, 1,
                             {33, static_cast<LONG>(std::max(rig.Channel().pHead->cDwords, 32000u) / 2)})};
        ASSERT_GT(font.Bottom() * 8u, rig.Channel().cjBandLimit);
        Text text{font, Handles(0, 1), {-5, 100 - font.Bottom()}};
        text.rclBkGround.top = 40;
        Write(rig, text, 1);
        EXPECT_TRUE(rig.AllAgree());
    }
}

TEST(Text, BeyondTheChipsCoordinatesDoesNotWrapRound) {
    Random random{8};
    DrawingRig rig{32};
    sim::Glyphs glyphs = FullGlyphs(random, 3, {8, 8});
    // The glyphs start at -65536, 20 and 65576, so only the second is on the screen. Cut to 16
    // bits, the others would appear at columns 0 and 40.
    glyphs.at(0).advance = glyphs.at(1).advance = 65536 + 20;
    Font font{glyphs};
    for (const bool cached : {true, false}) {
        Text text{font, Handles(0, 3), {-65536, cached ? 10 : 30}};
        if (!cached) text.InBatchesOf(2);
        const RECTL opaque{-100'000, text.rclBkGround.top, 100'000, text.rclBkGround.bottom};
        rig.DrawOnChip([&](Side side) { sim::TextOut(rig.Screen()[side], {&text, kInk, opaque, kPaper}); });
    }
    EXPECT_TRUE(rig.AllAgree());
}

class TextWords : public testing::Test {
protected:
    // A blank, and a glyph whose ink is the 3 by 2 pixels "X.X" over ".XX", one pixel in from the corner.
    static sim::Glyphs TwoGlyphs() {
        sim::Glyph inked{sim::Bitmap{{10, 4}, BMF_1BPP}, {2, -4}, 12};
        for (const POINTL at : {POINTL{1, 1}, {3, 1}, {2, 2}, {3, 2}}) inked.image.Set(at.x, at.y, 1);
        sim::Glyphs glyphs;
        glyphs.emplace(' ', sim::Glyph{sim::Bitmap{{1, 1}, BMF_1BPP}, {0, -1}, 5});
        glyphs.emplace('x', std::move(inked));
        return glyphs;
    }

    // Leaves the screen as the engine's destination.
    TextWords() {
        sim::LineTo(screen, {{0, 0}, {1, 1}});
        rig.chip.RunUntilIdle();
    }

    Dwords Of(const sim::Writing& call) {
        return PacketsOf(rig, [&] { sim::TextOut(screen, call); });
    }

    // The order matters: the members below are initialised from the rig, which must exist first.
    DrawingRig rig{32};
    SURFOBJ& screen = rig.Screen()[Side::Driver];
    const OffscreenSurface& area = *rig.Pdev().glyphs.pArea;
    // The bit depends on how the screen is laid out, so it is taken from the surface and added to
    // the expected words.
    const ULONG linear = rig.Screen().InVideoMemory()->ulDestinationMask & 0x40;
    Font font{TwoGlyphs()};
};

// clang-format off
TEST_F(TextWords, OfCachedGlyphs) {
    Text text{font, " x", {10, 20}};
    EXPECT_EQ(Of({&text, kInk, RECTL{8, 15, 30, 22}, kPaper}), (Dwords{
        0x62210900, 0x800C7804 | linear, kPaper, 0x001E0008, 0x000F0007,
        0x15AD0009, kInk, 0xC00C6088 | linear, area.ulOrigin, 0,
        0x581B2221, 0x00140012, 0x00110002, 0, 5}));
    // The trimmed ink is packed without padding between lines, with the first pixel in the lowest
    // bit: 1, 0, 1 and then 0, 1, 1.
    EXPECT_EQ(area.pjBits[0], 0b110'101);

    const sim::Clip clip{{2, 3, 50, 60}};
    EXPECT_EQ(Of({&text, kInk, RECTL{60, 15, 70, 22}, kPaper, &clip}), (Dwords{
        0x572B2A00, 0x3004, 0, 1, 0,
        0x27262928, 2, 49, 3 * 320, 59 * 320,
        0x62210900, 0x000C7804 | linear, kPaper, 0x00320032, 0x00160000,
        0x15AD0009, kInk, 0x400C6088 | linear, area.ulOrigin, 0,
        0x581B2221, 0x00140012, 0x00110002, 0, 5}));
}

// In a fixed pitch the second glyph is loaded at the first one's origin.
TEST_F(TextWords, OfLoadedGlyphs) {
    Font fixed{TwoGlyphs(), 16};
    Text text{fixed, "x ", {10, 20}};
    text.InBatchesOf(2);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    sim::TextOut(screen, {&text, kInk});
    // The trace fills as the chip works, so the queue has to run dry before it is read.
    rig.chip.RunUntilIdle();

    Dwords writes;
    for (const auto& [reg, value] : trace.drawing) {
        if (reg != Reg::ImageData0) writes.insert(writes.end(), {static_cast<ULONG>(reg), value});
    }
    EXPECT_EQ(writes, (Dwords{
        0x1C80, 319 << 16, 0x1C98, 0, 0x1C9C, 239 * 320,
        0x1C24, kInk, 0x1C00, 0x480C6009 | linear, 0x1C74, 0,
        0x1C84, 0x0015000C, 0x1C88, 0x00100004, 0x1C6C, 0, 0x1D60, 9,
        0x1C84, 0x001C001C, 0x1C88, 0x00100001, 0x1C6C, 0, 0x1D60, 0}));
}
// clang-format on

}  // namespace
