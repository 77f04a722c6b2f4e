// The pixel formats offered to the OpenGL client, and the windows that take one.

#include "core/pixel_formats.h"

#include <vector>

#include "platform/ddi.h"
#include "tests/support/rig.h"

namespace {

// Calls through the driver's function table as the engine does. Size and pointer go through
// unchecked, so that tests can pass short, huge or null ones. Index 0 with no buffer just asks for
// the number of formats.
LONG Describe(Rig& rig, LONG index, ULONG size, PIXELFORMATDESCRIPTOR* pfd) {
    return rig.Driver().Call<INDEX_DrvDescribePixelFormat>(rig.Head(0).Pdev(), index, size, pfd);
}

// The built-in entries that the driver offers, found by their descriptors.
std::vector<ULONG> OfferedEntries(Rig& rig) {
    std::vector<ULONG> entries;
    const LONG count = Describe(rig, 0, 0, nullptr);
    // Format indices start at 1, and each successful call returns the highest index, not the one
    // that was asked for.
    for (LONG index = 1; index <= count; ++index) {
        PIXELFORMATDESCRIPTOR pfd{};
        EXPECT_EQ(Describe(rig, index, sizeof pfd, &pfd), count);
        for (ULONG n = 1; n <= kPixelFormatCount; ++n) {
            // The whole descriptor has to match. The driver puts the mode's colour layout into it,
            // so an entry is found only if the table has the same layout as the mode. A descriptor
            // that matches nothing adds nothing here, and the list comes out shorter than the
            // count.
            if (std::memcmp(&BuiltInPixelFormat(n), &pfd, sizeof pfd) == 0) entries.push_back(n);
        }
    }
    return entries;
}

TEST(PixelFormats, TheTableRunsThroughDepthBufferingAndColour) {
    const PIXELFORMATDESCRIPTOR& first = BuiltInPixelFormat(1);
    EXPECT_EQ(first.nSize, 40);
    EXPECT_EQ(first.nVersion, 1);
    // 0x34 is a window format with GDI and OpenGL support and a single buffer.
    EXPECT_EQ(first.dwFlags, 0x34u);
    EXPECT_EQ(std::tuple(first.cColorBits, first.cRedBits, first.cRedShift, first.cAlphaBits),
              std::tuple(16, 5, 10, 0));
    EXPECT_EQ(std::tuple(first.cDepthBits, first.cStencilBits, first.cAccumBits, first.cAccumAlphaBits),
              std::tuple(0, 8, 64, 16));

    const PIXELFORMATDESCRIPTOR& last = BuiltInPixelFormat(70);
    // 0x625 is double buffered, with the swap flags for both exchange and copy, and without GDI
    // support.
    EXPECT_EQ(last.dwFlags, 0x625u);
    EXPECT_EQ(
        std::tuple(last.cColorBits, last.cAlphaBits, last.cAlphaShift, last.cDepthBits, last.cStencilBits),
        std::tuple(32, 8, 24, 32, 8));
    // Six green bits mark entry 13 as a 5-6-5 format. Entry 42 has its alpha in bit 15, above
    // three 5-bit colours.
    EXPECT_EQ(BuiltInPixelFormat(13).cGreenBits, 6);
    EXPECT_EQ(BuiltInPixelFormat(42).cAlphaShift, 15);
}

// One combination of mode, options and chip with the table entries it should offer. The numbers
// count from 1 through the built-in table, and are not the indices that the client sees: entry 13
// is offered as format 1 in the first case.
struct OfferCase {
    int bitsPerPixel;
    bool useZ32, forceZ32;
    ULONG generation;
    std::vector<ULONG> entries;
};

TEST(PixelFormats, TheModeAndTheOptionsChooseTheOfferedEntries) {
    // At 32 bits, UseZ32 alone on generation 13 offers two groups, 14 to 30 and 44 to 60. ForceZ32
    // drops the first and keeps the second. Generation 11 draws on other entries of the table.
    // Depths of 8, 15 and 24 bits offer nothing.
    const OfferCase cases[] = {
        {16, false, false, 13, {13, 18, 23, 28}},
        {32, true, false, 13, {14, 15, 19, 20, 24, 25, 29, 30, 44, 45, 49, 50, 54, 55, 59, 60}},
        {16, false, false, 11, {33, 38}},
        {32, true, true, 11, {64, 65, 69, 70}},
        {32, true, true, 13, {44, 45, 49, 50, 54, 55, 59, 60}},
        {8, true, false, 13, {}},
        {24, true, false, 13, {}},
        {15, true, false, 13, {}},
    };
    for (const OfferCase& test : cases) {
        SCOPED_TRACE(testing::Message{} << test.bitsPerPixel << " bits, UseZ32 " << test.useZ32
                                        << ", ForceZ32 " << test.forceZ32 << ", generation "
                                        << test.generation);
        Rig rig;
        // The options and the generation have to be in place before the head is enabled.
        rig.Option(u"UseZ32") = test.useZ32;
        rig.Option(u"ForceZ32") = test.forceZ32;
        rig.Shared().info.ulChipGeneration = test.generation;
        rig.Enable(0, SmallMode(test.bitsPerPixel));
        EXPECT_EQ(OfferedEntries(rig), test.entries);
        // Catches a format that is offered but matches no table entry, which the list above would
        // leave out.
        EXPECT_EQ(Describe(rig, 0, 0, nullptr), static_cast<LONG>(test.entries.size()));
    }
}

TEST(PixelFormats, NoneAreOfferedWhereTheClientCannotRun) {
    // Each case takes away one condition. The same mode on an unchanged rig offers four formats,
    // as the next test asserts, so a zero here comes from that change.
    const struct {
        const char* why;
        RigConfig config;
        const char16_t* option;
        ULONG value;
    } cases[] = {
        {"3DEnable off", {}, u"3DEnable", 0},
        {"no bus mastering for 2-D", {}, u"BusMastering2D", 0},
        {"no bus mastering at all", {.channel = ChannelMode::RegisterFile}, nullptr, 0},
        {"a dual view without EnableOGLOnQX", {}, u"EnableOGLOnQX", 0},
        {"chip type 16", {.chip = ChipType::Type16}, nullptr, 0},
        {"chip type 13", {.chip = ChipType::Type13}, nullptr, 0},
    };
    for (const auto& [why, config, option, value] : cases) {
        SCOPED_TRACE(why);
        Rig rig{config};
        // Cases without an option name differ in the rig's configuration alone.
        if (option) rig.Option(option) = value;
        rig.Enable(0, SmallMode(16));
        EXPECT_EQ(Describe(rig, 0, 0, nullptr), 0);
    }
}

TEST(PixelFormats, ADescriptorIsFilledOnlyAsFarAsItHolds) {
    Rig rig;
    rig.Enable(0, SmallMode(16));
    ASSERT_EQ(Describe(rig, 0, 0, nullptr), 4);

    // An index outside the offered ones writes nothing.
    for (const LONG index : {0, 5, -1}) {
        PIXELFORMATDESCRIPTOR pfd;
        std::memset(&pfd, 0xCC, sizeof pfd);
        EXPECT_EQ(Describe(rig, index, sizeof pfd, &pfd), 4);
        // nSize is a 16-bit field, so two untouched filler bytes read as 0xCCCC.
        EXPECT_EQ(pfd.nSize, 0xCCCC);
    }

    // Eight bytes more than a descriptor's 40, so that writing too far hits filler and not other
    // memory.
    std::array<BYTE, 48> bytes;
    const auto describeInto = [&](ULONG size) {
        bytes.fill(0xCC);
        EXPECT_EQ(Describe(rig, 1, size, reinterpret_cast<PIXELFORMATDESCRIPTOR*>(bytes.data())), 4);
    };
    // A short buffer gets just its first 12 bytes, taken from entry 13, which is format 1 in this
    // mode.
    describeInto(12);
    EXPECT_EQ(bytes[12], 0xCC);
    EXPECT_EQ(std::memcmp(bytes.data(), &BuiltInPixelFormat(13), 12), 0);
    // A size larger than the descriptor is cut to 40.
    describeInto(0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(bytes.data(), &BuiltInPixelFormat(13), 40), 0);
    EXPECT_EQ(bytes[40], 0xCC);
    // Sixteen bytes end right after the blue shift at offset 15. The six bytes from offset 10 are
    // bits and shift for red, green and blue, here 5-6-5.
    describeInto(16);
    EXPECT_EQ(bytes[16], 0xCC);
    EXPECT_EQ(std::tuple(bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]),
              std::tuple(5, 11, 6, 5, 5, 0));
}

// A descriptor that reaches past the blue shift gets the mode's own colour layout, whatever the table says.
TEST(PixelFormats, ADescriptorTakesTheColoursOfTheMode) {
    Rig rig;
    rig.Enable(0, SmallMode(32));
    DisplayMode& mode = rig.Pdev().mode;
    // Kept so that the real masks can be put back once the checks are done. Until then red and
    // blue are exchanged, which no 32-bit entry in the table describes.
    const DisplayMode shown = mode;
    mode.flRed = 0x000000FF;
    mode.flGreen = 0x0000FF00;
    mode.flBlue = 0x00FF0000;
    const auto colours = [&](ULONG size) {
        PIXELFORMATDESCRIPTOR pfd{};
        EXPECT_GT(Describe(rig, 1, size, &pfd), 0);
        return std::array{pfd.cRedBits,    pfd.cRedShift, pfd.cGreenBits,
                          pfd.cGreenShift, pfd.cBlueBits, pfd.cBlueShift};
    };
    EXPECT_EQ(colours(16), (std::array<BYTE, 6>{8, 0, 8, 8, 8, 16}));
    EXPECT_EQ(colours(0xFFFFFFFF), (std::array<BYTE, 6>{8, 0, 8, 8, 8, 16}));
    // One byte less leaves out the blue shift, and the driver's own colours are not filled in. Red
    // keeps the table's shift of 16, and the last 0 comes from the cleared descriptor.
    EXPECT_EQ(colours(15), (std::array<BYTE, 6>{8, 16, 8, 8, 8, 0})) << "the table's, cut short";
    mode = shown;
}

TEST(PixelFormats, MaskToBitsShiftCountsTheRunFromTheLowestBit) {
    const struct {
        ULONG mask;
        BYTE bits, shift;
    } cases[] = {{0xF800, 5, 11}, {0, 0, 0}, {0x7E0, 6, 5}, {0xFF000000, 8, 24}, {0x1, 1, 0}, {0xF0F0, 4, 4}};
    for (const auto& [mask, bits, shift] : cases) {
        // Filled with a value that no case expects, so an output left unwritten shows, above all
        // for the empty mask.
        BYTE cBits = 0xEE, cShift = 0xEE;
        MaskToBitsShift(mask, cBits, cShift);
        EXPECT_EQ(std::pair(cBits, cShift), std::pair(bits, shift)) << std::hex << mask;
    }
}

TEST(PixelFormats, AllocZeroedRefusesEmptyAndOverflowingSizes) {
    Rig rig;
    EXPECT_EQ(AllocZeroed(0, 16), nullptr);
    EXPECT_EQ(AllocZeroed(16, 0), nullptr);
    // 0x10000 * 0x10001 is 0x100010000, which wraps to 0x10000 in 32 bits. That looks like a
    // normal size, so the overflow has to be found by other means than a test for zero.
    EXPECT_EQ(AllocZeroed(0x10000, 0x10001), nullptr);
    auto* const bytes = static_cast<BYTE*>(AllocZeroed(3, 5));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 15, [](BYTE b) { return b == 0; }));
    FreeIfSet(bytes);
    // Null is accepted, so callers may free what was not allocated.
    FreeIfSet(nullptr);
}

// Makes distinct handles that are not null. They serve as keys and belong to no real window.
HWND Window(int n) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + n));
}

TEST(WindowTracking, AWindowIsTrackedFromItsFormatUntilItGoes) {
    Rig rig;
    rig.Enable(0, SmallMode(32));
    SURFOBJ* const screen = &rig.Head(0).Screen();
    const auto setFormat = [&](LONG index, HWND window) {
        return rig.Driver().Call<INDEX_DrvSetPixelFormat>(screen, index, window);
    };
    const LONG count = Describe(rig, 0, 0, nullptr);
    ASSERT_GT(count, 0);

    // Valid indices run from 1 to count, so both neighbours are refused.
    EXPECT_FALSE(setFormat(0, Window(1)));
    EXPECT_FALSE(setFormat(count + 1, Window(1)));
    EXPECT_FALSE(setFormat(1, nullptr)) << "no format draws to a bitmap";
    ASSERT_TRUE(setFormat(1, Window(1)));
    ASSERT_TRUE(setFormat(count, Window(2)));
    EXPECT_FALSE(setFormat(2, Window(1))) << "the engine tracks a window once";

    // New records go to the front of the list, so the second window comes first and leads to the
    // first one.
    const WindowRecord* newest = TrackedWindows();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(std::tuple(newest->hwnd, newest->iPixelFormat, newest->ppdev),
              std::tuple(Window(2), count, &rig.Pdev()));
    ASSERT_NE(newest->pNext, nullptr);
    EXPECT_EQ(newest->pNext->hwnd, Window(1));

    // A changed client region keeps the record; only the deletion removes it. Window 1 is the last
    // record and window 2 is then the only one, so unlinking is tried both behind another record
    // and at the head of the list.
    rig.engine.ChangeWindow(Window(1), WOC_RGN_CLIENT);
    EXPECT_EQ(TrackedWindows()->pNext->hwnd, Window(1));
    rig.engine.ChangeWindow(Window(1), WOC_DELETE);
    EXPECT_EQ(TrackedWindows()->hwnd, Window(2));
    EXPECT_EQ(TrackedWindows()->pNext, nullptr);
    rig.engine.ChangeWindow(Window(2), WOC_DELETE);
    EXPECT_EQ(TrackedWindows(), nullptr);
}

// The client presents its own frames through an escape, so a swap has nothing to send or change.
TEST(WindowTracking, ASwapTouchesNeitherTheChipNorTheWindows) {
    Rig rig;
    rig.Enable(0, SmallMode(32));
    SURFOBJ* const screen = &rig.Head(0).Screen();
    ASSERT_TRUE(rig.Driver().Call<INDEX_DrvSetPixelFormat>(screen, 1, Window(1)));
    const sim::Picture shown = rig.Monitor();
    const WindowRecord* const tracked = TrackedWindows();

    // Reset after the format is set, so that the counters show the two swaps alone.
    rig.counters = {};
    EXPECT_TRUE(rig.Driver().Call<INDEX_DrvSwapBuffers>(screen, nullptr));
    // A swap without a surface succeeds too.
    EXPECT_TRUE(rig.Driver().Call<INDEX_DrvSwapBuffers>(nullptr, nullptr));
    EXPECT_EQ(std::tuple(rig.counters.dwords, rig.counters.registerWrites, rig.counters.registerReads,
                         rig.counters.ioControls, rig.counters.allocations, rig.counters.handBacks),
              std::tuple(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(rig.Monitor(), shown);
    EXPECT_EQ(TrackedWindows(), tracked);
    EXPECT_EQ(tracked->iPixelFormat, 1);
    // The list is reached without a PDEV, so a record left behind could show up in a later test.
    rig.engine.ChangeWindow(Window(1), WOC_DELETE);
}

TEST(WindowTracking, AFailedRecordLeavesTheWindowToTheEngine) {
    ForEachFailingStep([](int step) {
        Rig rig;
        rig.Enable(0, SmallMode(32));
        // Armed after the enable, so the failure can hit only the call below. It is disarmed
        // before the cleanup.
        rig.failures.FailStep(step);
        const BOOL set = rig.Driver().Call<INDEX_DrvSetPixelFormat>(&rig.Head(0).Screen(), 1, Window(1));
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        // Success and a record go together: a failed call leaves no record, and a successful one
        // leaves one.
        EXPECT_EQ(set != FALSE, TrackedWindows() != nullptr);
        rig.engine.ChangeWindow(Window(1), WOC_DELETE);
        EXPECT_EQ(TrackedWindows(), nullptr);
        // Tells the caller whether the failing step was reached at all.
        return fired;
    });
}

}  // namespace
