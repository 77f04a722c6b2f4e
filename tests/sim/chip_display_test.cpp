/*
 * Drives the simulated chip's two display controllers and its cursor through register writes, then
 * compares the scanned-out picture with pixels placed in video memory. A controller needs a mode
 * first; until then its picture is empty. The timing tests advance the simulated clock by pausing
 * or by running to a vertical blank.
 */
#include <gtest/gtest.h>

#include "tests/sim/chip_rig.h"

namespace {

constexpr sim::CrtcMode kMode{
    .width = 80, .height = 55, .bitsPerPixel = 32, .pitchBytes = 320, .refreshHz = 50};
constexpr std::uint32_t kGrey = 0x404040;
constexpr std::uint32_t kWhite = 0xFFFFFF;

void WriteIndexed(ChipRig& rig, std::uint32_t indexPort, std::uint32_t dataPort, int index, int value) {
    rig.WriteByte(indexPort, index);
    rig.WriteByte(dataPort, value);
}

void WriteDac(ChipRig& rig, int index, int value) {
    WriteIndexed(rig, 0x3C00, 0x3C0A, index, value);
}

// Puts the cursor's corner at (3, 2) of a grey screen, and returns the first five pixels that it covers.
Words CursorCorner(ChipRig& rig) {
    rig.chip.Controller(0).SetMode(kMode, 0);
    rig.SetPixels(0, 4, Words(kMode.width * 3, kGrey));
    // Both positions are written with 64 added: 67 and 66 put the corner at x = 3 and y = 2.
    rig.WriteByte(0x3C0C, 64 + 3);
    rig.WriteByte(0x3C0E, 64 + 2);
    const sim::Picture picture = rig.chip.ScanOut(0);
    EXPECT_EQ(picture.At(2, 2), kGrey);
    const auto corner = picture.pixels.begin() + 2 * kMode.width + 3;
    return {corner, corner + 5};
}

TEST(ChipDisplay, ShowsEveryDepthThroughPaletteOrGamma) {
    ChipRig rig;
    sim::Crtc& crtc = rig.chip.Controller(1);
    EXPECT_EQ(rig.chip.ScanOut(1), sim::Picture{});

    crtc.palette[0x10] = 0x123456;
    rig.SetPixels(0x1000 + 64, 4, {0xFF338410});
    const std::pair<int, std::uint32_t> cases[] = {
        {8, 0x123456}, {15, 0x080084}, {16, 0x848284}, {24, 0x338410}, {32, 0x338410}};
    for (const auto& [depth, color] : cases) {
        crtc.SetMode({.width = 2, .height = 2, .bitsPerPixel = depth, .pitchBytes = 64}, 0x1000);
        EXPECT_EQ(rig.chip.ScanOut(1).At(0, 1), color) << depth;
    }
    // Only green's entry 0x84 is filled in, so red 0x33 and blue 0x10 map to zero.
    crtc.gamma.emplace()[1][0x84] = 0x99;
    EXPECT_EQ(rig.chip.ScanOut(1).At(0, 1), 0x009900u);
}

TEST(ChipDisplay, APollingLoopSeesEveryLineAndEveryRetrace) {
    ChipRig rig;
    rig.chip.Controller(1).SetMode(kMode, 0);
    const std::uint32_t first = rig.Read(0x3C48);
    const std::uint64_t began = rig.environment.clock.Now();
    for (std::uint32_t line = 1; line <= 100; ++line) {
        rig.chip.Pause();
        ASSERT_EQ(rig.Read(0x3C48), (first + line) % 100);
    }
    // The line counter wraps at 100, not at the 55 visible lines, so 100 pauses make one whole
    // frame at 50 Hz.
    EXPECT_EQ(rig.environment.clock.Now() - began, sim::Clock::kTicksPerSecond / 50);

    rig.environment.counters = {};
    for (const std::uint32_t awaited : {8, 0, 8, 0}) {
        while ((rig.chip.Read(0x1FDA, 1) & 8) != awaited) rig.chip.Pause();
        EXPECT_EQ(rig.chip.Peek(Reg::Status) & 8, awaited);
    }
    // From the first awaited 0 to the second lies a frame of 100 lines, so pauses of one line each
    // would need about 100 reads.
    EXPECT_LT(rig.environment.counters.registerReads, 50);
}

TEST(ChipDisplay, AStartAddressIsLatchedInTheVerticalBlankWhichInterrupts) {
    ChipRig rig;
    rig.chip.Controller(0).SetMode(kMode, 0);
    rig.chip.Controller(1).SetMode(kMode, 0);
    std::uint32_t sources = 0;
    rig.chip.ConnectInterrupt([&] {
        sources = rig.chip.Peek(Reg::Status) & 0x300;
        rig.chip.Poke(Reg::InterruptClear, 0x200);
    });
    rig.Write(0x1E1C, 0x200);

    // The low bytes 0x34 and 0x56 come from the first index pair, the 0x32 above them from the
    // second. The sum counts units of 8 bytes, whereas the other controller's 0x8000 is in bytes.
    WriteIndexed(rig, 0x1FD4, 0x1FD5, 0x0D, 0x56);
    WriteIndexed(rig, 0x1FD4, 0x1FD5, 0x0C, 0x34);
    WriteIndexed(rig, 0x1FDE, 0x1FDF, 8, 0x01);
    WriteIndexed(rig, 0x1FDE, 0x1FDF, 0, 0xF2);
    rig.Write(0x3C28, 0x8000);
    EXPECT_EQ(rig.chip.Read(0x1FDF, 1), 0xF2u);
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), 0u);

    rig.chip.RunUntilVerticalBlank(0);
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), 0x323456u * 8);
    EXPECT_EQ(rig.chip.Controller(1).DisplayedStart(), 0x8000u);
    EXPECT_EQ(sources, 0x300u);
    EXPECT_EQ(rig.environment.counters.interrupts, 1);
}

TEST(ChipCursor, TheDacsOwnImageHasAnXorAndAnAndPlane) {
    ChipRig rig;
    // The control value picks the plane, and the address returns to 0 for each. A pixel becomes
    // (screen AND and-bit) XOR xor-bit: bit pairs 00, 10, 01, 11 give black, white, unchanged and
    // inverted.
    for (const auto& [control, bits] : {std::pair{0x0, 0b0101'0000}, {0x8, 0b0011'1000}}) {
        WriteDac(rig, 6, control);
        rig.WriteByte(0x3C00, 0);
        rig.WriteByte(0x3C0B, bits);
    }
    EXPECT_EQ(CursorCorner(rig), Words(5, kGrey));
    WriteDac(rig, 6, 0xA);
    EXPECT_EQ(CursorCorner(rig), (Words{0, kWhite, kGrey, kGrey ^ kWhite, kGrey}));
}

TEST(ChipCursor, ImagesInVideoMemoryTakeTheirColorsFromTheDac) {
    ChipRig rig;
    constexpr std::uint32_t kImage = 0x102 * 1024;
    for (const auto& [index, value] :
         {std::pair{4, 0x02}, {5, 0x01}, {8, 0x11}, {13, 0x22}, {0x86, 0x33}, {6, 2}}) {
        WriteDac(rig, index, value);
    }
    // Each 16-byte line holds two 8-byte planes, and the leftmost pixels sit in the top bits of a
    // plane's last byte: 0x50, then 0x38.
    rig.SetPixels(kImage, 4, {0, 0x50000000, 0, 0x38000000});
    EXPECT_EQ(CursorCorner(rig), (Words{0x110000, 0x002200, kGrey, kGrey ^ kWhite, kGrey}));

    WriteDac(rig, 6, 4);
    // Here 32 bytes of color nibbles come first, lowest nibble leftmost: 1, 15, 1. The two masks
    // that follow, 0x30 and 0x18, make the third pixel an XOR with color 1 and leave the next two
    // as they are.
    rig.SetPixels(kImage, 4, {0x000001F1, 0, 0, 0, 0, 0, 0, 0, 0, 0x30000000, 0, 0x18000000});
    EXPECT_EQ(CursorCorner(rig), (Words{0x002200, 0x000033, kGrey ^ 0x002200, kGrey, kGrey}));
}

}  // namespace
