/*
 * Follows colours from the driver to the simulated monitor. On 8-bpp modes the same colour has to
 * turn up in the engine's palette, in the PDEV and in the chip, while deeper modes have bit masks
 * and send no colours. The palette tests compare what the miniport was sent with what the driver
 * keeps, and the gamma test reads a pixel back through the loaded ramp.
 */
#include <cstring>

#include "tests/support/rig.h"

namespace {

using ioctl::SetColorLutData;
using ioctl::SetColorRegisters;

// Leaves out the Unused byte, which the tests check separately where it matters.
sim::Rgb RgbOf(const VIDEO_CLUTDATA& entry) {
    return sim::MakeRgb(entry.Red, entry.Green, entry.Blue);
}

TEST(Palette, TheDefaultIsAColorCubeBetweenTheSystemColors) {
    Rig rig;
    const PDEV& pdev = rig.Enable(0, SmallMode(8));
    // Indices 0 to 9 and 246 to 255 are the system colours. 10 and 245 are the two ends of the
    // cube between them, and 32 lies inside it.
    const std::pair<int, sim::Rgb> samples[] = {{0, 0x000000},   {1, 0x800000},   {7, 0xC0C0C0},
                                                {9, 0xA6CAF0},   {10, 0x0049AA},  {32, 0x240000},
                                                {245, 0xFFB655}, {246, 0xFFFBF0}, {255, 0xFFFFFF}};
    for (const auto& [index, color] : samples) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rig.Head(0).Colors().ToRgb(index), color);
        EXPECT_EQ(RgbOf(pdev.palette.aColors[index]), color);
        EXPECT_EQ(rig.chip.Controller(0).palette[index], color);
        const PALETTEENTRY& entry = pdev.palette.pDefaultColors[index];
        EXPECT_EQ(sim::MakeRgb(entry.peRed, entry.peGreen, entry.peBlue), color);
    }
}

TEST(Palette, OtherDepthsHaveBitFieldsAndLoadNoColors) {
    Rig rig;
    const std::pair<int, sim::Palette> cases[] = {{15, sim::Palette::Rgb555()},
                                                  {16, sim::Palette::Rgb565()},
                                                  {24, sim::Palette::Rgb888()},
                                                  {32, sim::Palette::Rgb888()}};
    for (const auto& [depth, palette] : cases) {
        rig.Enable(0, SmallMode(depth));
        EXPECT_TRUE(rig.Head(0).Colors() == palette) << depth;
        EXPECT_EQ(rig.Pdev().palette.pDefaultColors, nullptr) << depth;
        // One rig serves all four depths, so the head goes down before the next one is enabled.
        // The count after the loop therefore covers all of them.
        rig.Head(0).Disable();
    }
    EXPECT_EQ(rig.miniport.CountOf(SetColorRegisters::kCode), 0);
}

TEST(Palette, ColorsAreNarrowedForTheDacButKeptWhole) {
    // With a 6-bit DAC each component loses its two low bits on the way to the chip: 0xFF becomes
    // 0x3F, 0x80 becomes 0x20 and 0x04 becomes 0x01. The PDEV keeps the full 8 bits.
    Rig rig{{.machine = {.miniport = {.dacBits = 6}}}};
    const PDEV& pdev = rig.Enable(0, SmallMode(8));
    EXPECT_EQ(RgbOf(rig.miniport.Requests<SetColorRegisters>().at(0).LookupTable[255]), 0x3F3F3Fu);

    const PALETTEENTRY colors[] = {{0xFF, 0x80, 0x04, 0x01}, {0x10, 0x20, 0x30, 0}};
    ASSERT_TRUE(rig.Head(0).SetPalette(10, colors));
    const VIDEO_CLUT sent = rig.miniport.Requests<SetColorRegisters>().back();
    EXPECT_EQ(sent.FirstEntry, 10);
    EXPECT_EQ(sent.NumEntries, 2);
    EXPECT_EQ(RgbOf(sent.LookupTable[0]), 0x3F2001u);
    // The first colour carries 0x01 in its flags, which must not be passed on.
    EXPECT_EQ(sent.LookupTable[0].Unused, 0);
    EXPECT_EQ(RgbOf(sent.LookupTable[1]), 0x04080Cu);
    // The entry after the last one sent is zero, not a leftover.
    EXPECT_EQ(RgbOf(sent.LookupTable[2]), 0u);
    EXPECT_EQ(RgbOf(pdev.palette.aColors[10]), 0xFF8004u);
    EXPECT_EQ(RgbOf(pdev.palette.aColors[11]), 0x102030u);

    rig.miniport.Refuse<SetColorRegisters>();
    EXPECT_FALSE(rig.Head(0).SetPalette(10, colors));
}

TEST(Palette, ARangeBeyondItsEndIsRefused) {
    Rig rig;
    PDEV& pdev = rig.Enable(0, SmallMode(8));
    // Each range ends past 256 entries. The last one wraps: 0xFFFFFFFF + 2 is 1 in 32 bits, so
    // checking the sum alone would let it through. No palette is passed, as the refusal has to
    // come before one is needed.
    const std::pair<ULONG, ULONG> ranges[] = {{250, 7}, {0, 257}, {0xFFFFFFFF, 2}};
    for (const auto& [first, count] : ranges) EXPECT_FALSE(DrvSetPalette(&pdev, nullptr, 0, first, count));
}

TEST(Gamma, OnlyTheFirstHeadTakesARamp) {
    Rig rig;
    rig.Enable(0);
    rig.Enable(1);
    GAMMARAMP ramp;
    // Each channel gets a different curve, so that swapped channels show: red is unchanged, green
    // is inverted and blue is halved.
    for (int i = 0; i < 256; ++i) {
        ramp.Red[i] = i << 8;
        ramp.Green[i] = (255 - i) << 8;
        ramp.Blue[i] = i << 7;
    }

    EXPECT_FALSE(rig.Head(1).SetGammaRamp(ramp));
    EXPECT_FALSE(rig.Head(0).SetGammaRamp(ramp, 2));
    // Both refusals come before anything is sent to the miniport.
    EXPECT_EQ(rig.miniport.CountOf(SetColorLutData::kCode), 0);

    ASSERT_TRUE(rig.Head(0).SetGammaRamp(ramp));
    EXPECT_EQ(rig.miniport.Log().back().input.size(), 1547u);
    // Red 0x10 stays 0x10, green 0x20 becomes 255 - 32 = 0xDF, and blue 0x40 becomes 0x40 << 7 =
    // 0x2000, whose high byte is 0x20.
    const ULONG pixel = 0x102040;
    std::memcpy(rig.Pdev().mode.pPrimary, &pixel, sizeof pixel);
    EXPECT_EQ(rig.Monitor().At(0, 0), 0x10DF20u);

    rig.miniport.Refuse<SetColorLutData>();
    EXPECT_FALSE(rig.Head(0).SetGammaRamp(ramp));
}

}  // namespace
