/*
 * Sends drawing commands to the simulated chip as packets and reads the resulting pixels back from
 * video memory. The fixture sets up a target and a source; helpers then choose formats, bind a
 * texture and render a small corner of the target as text. Register values persist between
 * packets, so a later drawing inherits the colors, clip and offsets that it does not send again.
 * Tests that draw twice therefore clear the target or restore registers in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/chip_rig.h"

namespace {

constexpr std::uint32_t kTarget = 0x10000;
constexpr std::uint32_t kSource = 0x20000;
constexpr int kPitch = 32;

class ChipDrawing : public testing::Test, public ChipRig {
public:
    ChipDrawing() { SetFormat(0); }

    // A packet is a header of four register indexes, lowest byte first, and their four values:
    // here 0x23 takes the pitch, 0xAE the target, 0x01 the format and 0xAD the source. Index 0x15
    // pads a packet.
    void SetFormat(std::uint32_t format) { Send({0xAD01AE23, kPitch, kTarget, format, kSource}); }

    // The top left corner of a target of one byte a pixel, as digits, with a space between lines.
    std::string Corner(int width, int height) const {
        // A pixel value is added to '0', so the text is legible for values up to 9.
        std::string text;
        for (int y = 0; y < height; ++y) {
            if (y > 0) text += ' ';
            for (const std::uint32_t pixel : Pixels(kTarget + y * kPitch, 1, width))
                text += pixel ? '0' + pixel : '.';
        }
        return text;
    }

    // Adding 0x40 to an index also starts the drawing, as 0x62 does for 0x22, so the other values
    // must be in place by then. The control word's top bit makes the fill ignore the clip.
    void Clear() { Send({0x62210900, 0x800C7804, 0, 0x00200000, 32}); }

    // A texture of the given format at kSource, 64 texels a line, of which 2 x 2 are used, unscaled and
    // unkeyed.
    void SetTexture(std::uint32_t format) {
        Send({0x8B8A8C89, kSource, 0x1A008100 | format, 0x00040406, 0x00040406});
        // One texel of 64 is a step of 0x4000. The keys have mask 0 in the high half and 0xFFFF in
        // the low half, which a masked texel can't equal.
        Send({0x8E8D8380, 0x4000, 0x4000, 0xFFFF, 0xFFFF});
        Send({0x15151588, 0x10000, 0, 0, 0});
    }
    void DrawTextured(int width, int height, std::uint32_t firstRow = 0) {
        Send({0x40872221, 0u + (width << 16), 0u + height, firstRow, 0x800C7076});
    }
};

TEST_F(ChipDrawing, FillsObeyDepthRasterOperationAndPlaneMask) {
    const std::pair<std::uint32_t, int> formats[] = {{0, 1}, {0x40000001, 2}, {3, 3}, {2, 4}};
    for (const auto& [format, bytes] : formats) {
        const std::uint32_t mask = ~0u >> (32 - 8 * bytes);
        const std::uint32_t line = kTarget + 2 * kPitch * bytes;
        SetFormat(format);
        SetPixels(line, bytes, Words(7, 0));
        Send({0x62210900, 0x800C7804, 0x12345678, 0x00060001, 0x00020001});
        // Pixel 2 is XORed with ones under the plane mask: 0x12345678 ^ 0x0F0F0F0F = 0x1D3B5977.
        // Register 0x07 then goes back to all ones, or the next format's fill would lose bits.
        Send({0x09210007, 0x0F0F0F0F, 0x80067814, 0x00030002, 0xFFFFFFFF, 0x15150762, 0x00020001, ~0u, 0, 0});
        const std::uint32_t color = 0x12345678 & mask;
        EXPECT_EQ(Pixels(line, bytes, 7), (Words{0, color, 0x1D3B5977 & mask, color, color, color, 0}))
            << bytes;
    }
}

TEST_F(ChipDrawing, TheClipIsInclusiveAndNegativePixelsAreAlwaysDropped) {
    Send({0x15272620, 0x00020001, 1 * kPitch, 2 * kPitch, 0});
    Send({0x62210900, 0x000C7804, 1, 0x00040000, 4});
    // This fill ignores the clip and spans columns -2 to 0 and lines -1 to 0, of which just pixel
    // (0, 0) exists.
    Send({0x62210900, 0x800C7804, 2, 0x0001FFFE, 0xFFFF0002});
    EXPECT_EQ(Corner(4, 4), "2... .11. .11. ....");
    EXPECT_EQ(Pixels(kTarget - kPitch - 2, 1, kPitch + 2), Words(kPitch + 2, 0));
}

TEST_F(ChipDrawing, AMonoPatternIsShiftedByItsOffset) {
    Send({0x09080014, 0x71, 0x800C3004, 1, 2, 0x62210504, 0x000000C0, 0x01000000, 0x00080000, 2});
    EXPECT_EQ(Corner(8, 2), "11111121 21111112");
    Clear();
    // The pattern outlives the clear but its offset no longer counts: row 0 puts 0xC0 in columns 0
    // and 1, and its zero bits draw nothing.
    Send({0x62210900, 0xC00C7004, 3, 0x00040000, 1});
    EXPECT_EQ(Corner(4, 1), "33..");
}

TEST_F(ChipDrawing, AColorPatternWrapsWithinItsSlot) {
    SetPixels(kSource + 8, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    SetPixels(kSource + 8 + 7 * 32, 1, {8, 7, 6, 5, 4, 3, 2, 1});
    // A blit's right edge is inclusive, unlike a fill's. Column -3 starts at slot column 2, so
    // column 1, the first inside the clip, reads column 6, a 2. After slot row 7 comes row 0.
    Send({0x151D0028, 1, 0x240C6008, 32, 0, 0x581B2221, 0x0008FFFD, 2, 8 + 7 * 32 + 2, 0});
    EXPECT_EQ(Corner(10, 2), ".21876543. .78123456.");
}

TEST_F(ChipDrawing, AnOverlappingBlitComesOutRightOnlyInTheRightDirection) {
    const auto copy = [&](std::uint32_t direction, std::uint32_t start, std::uint32_t last) {
        SetPixels(kTarget, 1, {1, 2, 3, 4});
        Send({0x2100161D, kPitch, direction, 0x840C4008, 0x00030001, 0x581B22AD, kTarget, 1, start, last});
        return Corner(4, 1);
    };
    // Going right to left reads each pixel before it is overwritten; going left to right spreads
    // the first 1 over the rest.
    EXPECT_EQ(copy(1, 2, 0), "1123");
    EXPECT_EQ(copy(0, 0, 2), "1111");

    SetPixels(kTarget + kPitch, 1, {5});
    Send({0x2100161D, 0u - kPitch, 4, 0x840C4008, 0, 0x581B22AD, kTarget, 0x00020002, kPitch, kPitch});
    EXPECT_EQ(Corner(1, 3), "1 1 5");
}

TEST_F(ChipDrawing, BlitsReachBusMemoryAndSkipTheKey) {
    Place(kSpare, {0x04130201});
    // Register 0x08 is the key's mask: 0x13 & 0x0F equals the key 3, so the third byte is skipped.
    // The low bits added to an address select bus memory.
    Send({0xAD080900, 0xC40C6008, 0x03030303, 0x0F, kSpare | 3, 0x581B2221, 0x00030000, 1, 0, 3});
    EXPECT_EQ(Corner(4, 1), "12.4");

    Send({0x15AEAD00, 0x840C6008, kTarget, kSpare | 1, 0, 0x581B2221, 0x00030000, 1, 0, 3});
    EXPECT_EQ(memory[(kSpare - kBuffer) / 4], 0x04000201u);
}

TEST_F(ChipDrawing, ABlitFromBeforeVideoMemoryKeepsItsOtherPixelsInPlace) {
    SetPixels(0, 1, {1, 2});
    Send({0x1515AD00, 0x840C6008, 0, 0, 0, 0x581B2221, 0x00030000, 1, 0u - 2, 1});
    EXPECT_EQ(Corner(4, 1), "..12");
}

TEST_F(ChipDrawing, ACachedGlyphIsOneStreamOfBits) {
    // Bits are taken lowest first and the lines aren't padded: nine bits, from bit 32 to 40
    // inclusive, give 111, 010, 111, the last one from the second byte.
    SetPixels(kSource + 4, 1, {0b11'010'111, 0b1});
    Send({0x15150009, 1, 0xC00C6088, 0, 0, 0x581B2221, 0x00020000, 3, 32, 40});
    EXPECT_EQ(Corner(4, 3), "111. .1.. 111.");
}

TEST_F(ChipDrawing, ImageLoadsPadTheirLinesAndTakeDataByEveryWay) {
    Send({0x00280908, 1, 2, 1, 0x080C6009, 0x581B2221, 0x0003FFFF, 2, 0, 4});
    // A line is five bits, highest first, in a dword of its own. 0xA8 gives 10101, whose first two
    // bits fall left of the clip; the other three bytes are padding.
    Send({0x15159190, kSpare | 1, Place(kSpare, {0xFFFFFFA8, 0x000000D0})});
    EXPECT_EQ(Corner(5, 2), ".212. .121.");

    SetFormat(3);
    Send({0x58222100, 0x840C6009, 0x00010000, 2, 1, 0x15150D0C, 0x44332211, 0xEEEE6655, 0, 0});
    EXPECT_TRUE(Read(0x1E14) & 0x10000);
    // The packet delivered the first line and the chip still waits for the second. The zeros
    // padding that packet weren't taken as image data, and the surplus 0xBAD draws nothing.
    for (const std::uint32_t dword : {0xAA998877u, 0xEEEECCBBu, 0xBADu}) Write(0x1C54, dword);
    EXPECT_EQ(Pixels(kTarget, 3, 3), (Words{0x332211, 0x665544, 0}));
    EXPECT_EQ(Pixels(kTarget + 3 * kPitch, 3, 3), (Words{0x998877, 0xCCBBAA, 0}));
    EXPECT_TRUE(chip.IsIdle());
}

TEST_F(ChipDrawing, LinesOmitTheirLastPixelAndSettleTiesByTheDirectionWord) {
    const auto line = [&](std::uint32_t direction, std::uint32_t from, std::uint32_t to) {
        Clear();
        Send({0x10160900, 0x840C4801, 1, direction, from, 0x15151551, to, 0, 0, 0});
        return Corner(3, 2);
    };
    // The middle pixel lies exactly between two lines. With the top bit set the tie goes to the
    // upper line from either end, without it to the lower.
    EXPECT_EQ(line(0x80000000, 0, 0x00010002), "11. ...");
    EXPECT_EQ(line(0x80000000, 0x00010002, 0), ".1. ..1");
    EXPECT_EQ(line(0, 0, 0x00010002), "1.. .1.");
    EXPECT_EQ(line(0, 0x00010002, 0), "... .11");

    // No start is sent: the line goes on from (0, 0), where the last one ended.
    Send({0x15155109, 2, 0x00020000, 0, 0});
    EXPECT_EQ(Corner(3, 3), "2.. 211 ...");

    Clear();
    // The error starts at -1; below zero it gains 2 and the line goes straight down, otherwise it
    // loses 4 and steps left. It runs -1, 1, -3, -1, so the step follows the second pixel.
    Send({0x1A191800, 0xC40C4800, 2, 0u - 1, 0u - 4, 0x6216092C, 2, 3, 2, 4});
    EXPECT_EQ(Corner(3, 4), "..3 ..3 .3. .3.");
}

TEST_F(ChipDrawing, AGradientAdvancesUnderTheClipAndIsTruncated) {
    SetFormat(0x40000001);
    // Colors have 15 fraction bits: red starts at 255 in column -1 and falls by 64 a pixel. Column
    // 0 thus holds 191, stored as 191 / 8 = 23, though column -1 is never shown. Blue 15 / 8
    // truncates to 1.
    Send({0x15159F00, 0x000C7074, 1, 0, 0, 0x36342221, 0x0002FFFF, 2, 0x7F8000, 0u - 0x200000});
    Send({0x3B3A3837, 0, 0x038000, 0, 0x020000, 0x553F3E3C, 0x078000, 0, 0, 0xBAD});
    EXPECT_EQ(Pixels(kTarget, 2, 3), (Words{0xB821, 0x7821, 0}));
    EXPECT_EQ(Pixels(kTarget + 2 * kPitch, 2, 1), Words{0xB841});
}

TEST_F(ChipDrawing, AnUnfilteredTextureOfTheSameFormatIsCopiedExactly) {
    const struct {
        std::uint32_t texture, target;
        int bytes;
    } cases[] = {{7, 0x50000000, 1}, {2, 0x80000001, 2}, {3, 0x40000001, 2}, {6, 0x40000002, 4}};
    for (const auto& [texture, target, bytes] : cases) {
        SetFormat(target);
        SetTexture(texture);
        SetPixels(kSource, bytes, {0x89ABCDEF, 0x01234567});
        DrawTextured(2, 1);
        EXPECT_EQ(Pixels(kTarget, bytes, 2), Pixels(kSource, bytes, 2)) << texture;
    }
}

TEST_F(ChipDrawing, TexturesAreStretchedTurnedClampedAndKeyed) {
    SetTexture(7);
    SetPixels(kSource, 1, {1, 2, 9});
    SetPixels(kSource + 64, 1, {3, 4, 9});
    // A third of a texel per pixel shows each texel three times. Pixels 6 and 7 would reach the 9
    // but stay on the last used texel.
    Send({0x15151580, 0x1555, 0, 0, 0});
    DrawTextured(8, 1);
    EXPECT_EQ(Corner(8, 1), "11122222");

    Clear();
    // The first coordinate starts at texel 1 and falls by one per line, while the second rises by
    // one per pixel: a quarter turn. The texel 3 at (0, 1) matches the key and leaves a gap.
    Send({0x83828180, 0, 0u - 0x4000, 0x4000, 0, 0x158E8D86, 0x4000, 0x00FF0003, 0, 0});
    DrawTextured(2, 2);
    EXPECT_EQ(Corner(2, 2), "24 1.");
}

TEST_F(ChipDrawing, TexturesAreConvertedAndFiltered) {
    Words table;
    // Each packet carries eight 16-bit entries, of which entry 2 is blue and entry 3 red. Index
    // 0xFB = 31 * 8 + 3 is red, and 0x0A = 8 + 2 is blue.
    for (std::uint32_t packet = 0; packet < 32; ++packet)
        table.insert(table.end(), {0x0F0E0D0C, packet, 0xF800001F, 0, 0});
    Send({0x17241B18, 0xFF, 0, 0, 0x100, 0x400121AE, 0, 0, 0x60000001, 0x840C4099});
    Send(table);
    // Loading the table redirected the target and its format, so both must be set again before
    // drawing.
    SetFormat(2);

    const auto twoPixels = [&](std::uint32_t format, std::uint32_t texels) {
        SetTexture(format);
        SetPixels(kSource, 4, {texels});
        DrawTextured(2, 1);
        return Pixels(kTarget, 4, 2);
    };
    EXPECT_EQ(twoPixels(1, 0x0AFB), (Words{0xFFFF0000, 0xFF0000FF}));
    // Luma lies in the even bytes here, 0xEB for white and 0x10 for black, and in the odd bytes in
    // the next format.
    EXPECT_EQ(twoPixels(10, 0x801080EB), (Words{0xFFFFFFFF, 0xFF000000}));
    EXPECT_EQ(twoPixels(11, 0x51F0515A), (Words{0xFFFF0000, 0xFFFF0000}));
    // Half a texel of offset makes the first pixel an even mix of red and blue; the second runs
    // past the edge and stays blue.
    Send({0x15158696, 0x02000022, 0x2000, 0, 0});
    EXPECT_EQ(twoPixels(3, 0x001FF800), (Words{0xFF7F007F, 0xFF0000FF}));
}

TEST_F(ChipDrawing, BlendsTakeAConstantOrAPremultipliedAlpha) {
    SetFormat(2);
    SetTexture(6);
    const auto blend = [&](std::uint32_t word) {
        SetPixels(kSource, 4, {0x80800040});
        SetPixels(kTarget, 4, {0x0000FF80});
        Send({0x15159C9F, word, 51 << 15, 0, 0});
        DrawTextured(1, 1);
        return Pixels(kTarget, 4, 1)[0];
    };
    // The constant is 51 / 255 = 0.2, so green is 0.8 * 0xFF = 0xCC and blue 0.2 * 0x40 + 0.8 *
    // 0x80 = 0x73.
    EXPECT_EQ(blend(0x01000154), 0x1A1ACC73u);
    // The source is added whole and the target scaled by 1 - 0x80 / 0xFF, so green becomes 0x7F.
    EXPECT_EQ(blend(0x151), 0x80807F80u);
}

}  // namespace
