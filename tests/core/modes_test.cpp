/*
 * Covers the path from the miniport's mode list to a mode that is set: filtering the list, copying
 * it out as DEVMODEW records, choosing one for a request, and programming head and engine with it.
 * Most tests first replace the simulated list or a miniport reply, then either call the selection
 * on a bare PDEV or enable a whole head and compare the PDEV, the simulated controller and the
 * logged requests. The last tests check the bank table and what remains mapped when a mapping is
 * refused.
 */
#include <algorithm>
#include <cstring>

#include "core/mode_list.h"
#include "display_config/display_config.h"
#include "tests/support/rig.h"

namespace {

// The 220 bytes of dmSize plus the 4 of dmDriverExtra, both checked below.
constexpr ULONG kRecordSize = 224;

// The miniport numbers the modes by their place in the list.
void Offer(Rig& rig, const std::vector<sim::Mode>& modes) {
    std::vector<VIDEO_MODE_INFORMATION>& list = rig.miniport.Head(0).modes;
    // Copied before the list is cleared, as it serves as the pattern for the fields that sim::Mode
    // lacks. The list must therefore hold at least one mode on entry.
    VIDEO_MODE_INFORMATION record = list.front();
    list.clear();
    for (const sim::Mode& mode : modes) {
        record.ModeIndex = list.size();
        record.VisScreenWidth = mode.width;
        record.VisScreenHeight = mode.height;
        record.BitsPerPlane = mode.bitsPerPixel;
        record.Frequency = mode.refresh;
        list.push_back(record);
    }
}

// Runs the selection on a PDEV with nothing but the miniport handle and the chip type filled in,
// so no head has to be enabled. The result is empty when no mode suits.
std::optional<sim::Mode> Chosen(Rig& rig, const RequestedMode& request, ChipType chip = ChipType::Type15) {
    const auto pdev = std::make_unique<PDEV>();
    pdev->hDriver = rig.miniport.Handle(0);
    pdev->identity.ulChipType = chip;
    const auto mode = SelectMode(*pdev, request);
    if (!mode) return {};
    return sim::Mode{static_cast<int>(mode->VisScreenWidth), static_cast<int>(mode->VisScreenHeight),
                     static_cast<int>(mode->BitsPerPlane), static_cast<int>(mode->Frequency)};
}

TEST(ModeList, LeavesOutWhatTheDriverCannotDrawIn) {
    Rig rig;
    Offer(rig, {{640, 480, 4}, {640, 480, 8}, {800, 600, 8}, {1024, 768, 8}, {320, 240, 15}, {400, 300, 8}});
    auto& list = rig.miniport.Head(0).modes;
    // Together with the 4-bit depth of entry 0, these edits give each unwanted entry one flaw: two
    // planes in entry 1, no graphics flag in entry 2, no length in entry 5. Only entries 3 and 4
    // are left.
    list[1].NumberOfPlanes = 2;
    list[2].AttributeFlags &= ~VIDEO_MODE_GRAPHICS;
    list[5].Length = 0;

    EXPECT_EQ(rig.Head(0).Modes(), (std::vector<sim::Mode>{{1024, 768, 8}, {320, 240, 15}}));
    EXPECT_FALSE(Chosen(rig, {800, 600, 8, 60}));

    // The modes themselves stay as they were. The reported record length alone must empty the list
    // and make enabling fail.
    rig.miniport.EditReplies<ioctl::QueryNumAvailModes>(
        [](auto& reply) { reply.ModeInformationLength = 76; });
    EXPECT_TRUE(rig.Head(0).Modes().empty());
    EXPECT_FALSE(rig.Head(0).EnablePdev({1024, 768, 8}));
}

TEST(ModeList, FillsOnlyTheRecordsThatFit) {
    Rig rig;
    Offer(rig, {{640, 480, 8, 60}, {800, 600, 16, 75}, {1024, 768, 32, 85}});
    rig.miniport.Head(0).modes[1].DriverSpecificAttributeFlags = 0xABCD;
    const HANDLE miniport = rig.miniport.Handle(0);
    // Without a buffer the size passed in is ignored, and the answer is the room needed for all
    // modes: 3 * 224 = 672.
    EXPECT_EQ(DrvGetModes(miniport, 500, nullptr), 3 * kRecordSize);

    const struct {
        ULONG size, result, written;
    } cases[] = {{1, 672, 0}, {223, 672, 0}, {224, 224, 224}, {1000, 672, 672}, {500, 448, 448}};
    std::vector<BYTE> buffer;
    for (const auto& c : cases) {
        buffer = std::vector<BYTE>(c.size, 0xEE);
        EXPECT_EQ(DrvGetModes(miniport, c.size, reinterpret_cast<DEVMODEW*>(buffer.data())), c.result);
        // Bytes that were not written still hold the filler, so the rest must have been written.
        // This works only while no record contains 0xEE itself.
        EXPECT_EQ(c.size - std::ranges::count(buffer, 0xEE), c.written) << c.size;
    }

    const auto& second = reinterpret_cast<const DEVMODEW&>(buffer[kRecordSize]);
    EXPECT_TRUE(std::u16string{second.dmDeviceName} == u"Q770QXD");
    EXPECT_EQ(std::tie(second.dmSpecVersion, second.dmDriverVersion, second.dmSize, second.dmDriverExtra),
              std::tuple(0x401, 0x401, 220, 4));
    EXPECT_EQ(second.dmFields, 0x7C0000u);
    EXPECT_EQ(reinterpret_cast<const ULONG&>(buffer[kRecordSize + 220]), 0xABCDu);
}

TEST(ModeSelection, PrefersTheRateAskedForThenTheFastestBelowIt) {
    // Asked for 72, the list 60, 70, 75 gives 70, in whatever order it comes. Nearness does not
    // count: 43 wins over 73, because 73 is too fast. If every rate is too fast, as with 75, 85
    // and 100, the slowest is taken. Asking for 0 or 1 names no rate, and the choice is then made
    // as if for 60, which gives 56 when the others are 43 and 75.
    const struct {
        std::vector<int> rates;
        ULONG asked;
        int chosen;
    } cases[] = {{{60, 70, 75}, 72, 70}, {{75, 70, 60}, 72, 70}, {{85, 75, 100}, 72, 75},
                 {{73, 43}, 72, 43},     {{43, 73}, 72, 43},     {{60, 72, 71}, 72, 72},
                 {{56, 75, 60}, 0, 60},  {{43, 56, 75}, 1, 56}};

    Rig rig;
    for (const auto& c : cases) {
        // These run at exactly 72 Hz but differ from the request in depth, height or width, so a
        // choice made by rate alone would be caught.
        std::vector<sim::Mode> modes = {{1024, 768, 15, 72}, {1024, 600, 16, 72}, {800, 768, 16, 72}};
        for (int rate : c.rates) modes.push_back({1024, 768, 16, rate});
        Offer(rig, modes);
        EXPECT_EQ(Chosen(rig, {1024, 768, 16, c.asked}), (sim::Mode{1024, 768, 16, c.chosen}));
    }
}

TEST(ModeSelection, APc98HasItsOwnUsualRates) {
    Rig rig{{.machine = {.processor = {.architecture = SystemArchitecture::Pc98}}}};
    Offer(rig, {{1024, 768, 8, 75}, {1024, 768, 8, 70}, {1024, 768, 8, 60}, {1024, 768, 8, 56}});
    // The same four rates give a different answer for each chip when 0 or 1 is asked for: 70, 75
    // and 56. A rate that is really named, such as 60, is still honoured.
    EXPECT_EQ(Chosen(rig, {1024, 768, 8, 1}, ChipType::Type10)->refresh, 70);
    EXPECT_EQ(Chosen(rig, {1024, 768, 8, 0}, ChipType::Type11)->refresh, 75);
    EXPECT_EQ(Chosen(rig, {1024, 768, 8, 0}, ChipType::Type15)->refresh, 56);
    EXPECT_EQ(Chosen(rig, {1024, 768, 8, 60}, ChipType::Type11)->refresh, 60);
}

TEST(ModeSelection, TheDefaultHasEightBitsAndIsLargeEnoughOrAtSixtyHertz) {
    Rig rig;
    // The first entry has the wrong depth, and the second is small without running at 60 Hz. The
    // third is large enough and wins, although a 60 Hz mode follows it. In the second list the
    // small mode comes first and passes by its rate alone.
    Offer(rig, {{640, 480, 16, 60}, {320, 240, 8, 75}, {800, 600, 8, 85}, {640, 480, 8, 60}});
    EXPECT_EQ(Chosen(rig, {}), (sim::Mode{800, 600, 8, 85}));
    Offer(rig, {{320, 240, 8, 60}, {640, 480, 8, 60}});
    EXPECT_EQ(Chosen(rig, {}), (sim::Mode{320, 240, 8, 60}));
}

TEST(ModeSelection, TheChoiceReachesTheMonitorAndIsMadeAgainAfterASwitch) {
    const std::pair<sim::Mode, sim::Mode> cases[] = {{{0, 0, 0, 0}, {320, 240, 8, 60}},
                                                     {{400, 300, 16, 0}, {400, 300, 16, 60}},
                                                     {{400, 300, 16, 1}, {400, 300, 16, 60}},
                                                     {{400, 300, 16, 85}, {400, 300, 16, 85}}};
    Rig rig;
    for (const auto& [request, expected] : cases) {
        SCOPED_TRACE(request.refresh);
        rig.Enable(0, request);
        // Switching away and back sets the mode a second time, so the controller is compared with
        // the repeated choice and not with the first.
        ASSERT_TRUE(rig.Head(0).AssertMode(false) && rig.Head(0).AssertMode(true));
        const sim::CrtcMode shown = rig.chip.Controller(0).Mode().value();
        EXPECT_EQ((sim::Mode{shown.width, shown.height, shown.bitsPerPixel, shown.refreshHz}), expected);
        EXPECT_EQ(rig.Head(0).GdiInfo().ulVRefresh, ULONG(expected.refresh));
        rig.Head(0).Disable();
    }
}

TEST(DeviceInfo, FollowsTheDepth) {
    const struct {
        int depth;
        ULONG format, halftone, colors, registers, caps, caps2, pixelFormat, colorMask, brushBytes,
            patternEnd;
    } cases[] = {
        {8, 3, 4, 20, 256, 0x294520, 0x20, 0, 0xFFFFFFFF, 88, 2},
        {15, 4, 5, ~0u, 0, 0x214500, 0x30, 0xC0000001, 0x7FFF7FFF, 152, 4},
        {16, 4, 5, ~0u, 0, 0x214500, 0x30, 0x40000001, 0xFFFFFFFF, 152, 4},
        {24, 5, 6, ~0u, 0, 0x214500, 0x30, 3, 0xFFFFFFFF, 408, 7},
        {32, 6, 7, ~0u, 0, 0x214500, 0x30, 2, 0x00FFFFFF, 280, 4},
    };

    Rig rig{{.chip = ChipType::Type17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_TRUE(rig.Head(0).EnablePdev({400, 300, c.depth, 75}));
        const GDIINFO& gdi = rig.Head(0).GdiInfo();
        const DEVINFO& dev = rig.Head(0).DevInfo();
        const DisplayMode& mode = rig.Pdev().mode;
        using Words = std::vector<ULONG>;
        EXPECT_EQ((Words{gdi.ulHorzRes, gdi.ulVertRes, gdi.cBitsPixel, gdi.ulVRefresh, gdi.ulLogPixelsY}),
                  (Words{400, 300, ULONG(c.depth), 75, 96}));
        EXPECT_EQ((Words{gdi.ulHTOutputFormat, gdi.ulNumColors, gdi.ulNumPalReg}),
                  (Words{c.halftone, c.colors, c.registers}));
        EXPECT_EQ((Words{dev.iDitherFormat, dev.flGraphicsCaps, dev.flGraphicsCaps2}),
                  (Words{c.format, c.caps, c.caps2}));
        EXPECT_EQ((Words{mode.ulPixelFormat, mode.ulColorMask, mode.brush.cjRealized,
                         mode.brush.ulPatternEndOffset}),
                  (Words{c.pixelFormat, c.colorMask, c.brushBytes, c.patternEnd}));
        EXPECT_EQ(rig.Pdev().flHooks, 0x39529u);
        rig.Head(0).Disable();
    }
}

TEST(ModeSet, PresetsTheEngineTwiceInTheTrialAndAgainForReal) {
    Rig rig;
    // Started before the head is enabled, so that the writes of the trial are recorded too.
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    const PDEV& pdev = rig.Enable(0, SmallMode(16));

    const std::vector<sim::RegisterWrite> presets = {
        {Reg{0x1E30}, 0x581B2221}, {Reg{0x1E34}, 0x62210900}, {Reg{0x1E38}, 0x64571724}};
    ASSERT_GE(trace.direct.size(), 9u);
    // The first nine direct writes must be the three presets, in order, three times over: two sets
    // from the trial and one from the real mode set. The count after the loop rules out a fourth
    // set later on.
    for (std::size_t set = 0; set < 3; ++set) {
        EXPECT_TRUE(std::ranges::equal(presets, std::span{trace.direct}.subspan(3 * set, 3))) << set;
    }
    EXPECT_EQ(std::ranges::count(trace.direct, presets[0]), 3);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::MapVideoMemory::kCode), 3);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::QueryPublicAccessRanges::kCode), 3);

    // Unlike the presets and the mappings, the mode itself is requested just once.
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetModeIndex>(), std::vector{pdev.mode.ulModeIndex});
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 1);
    EXPECT_EQ(pdev.mode.ulClipRightLimit, 4095u);
    EXPECT_EQ(pdev.mode.ulClipBottomLimit, pdev.mode.cjVideoMemory / 2 - 2);
    EXPECT_TRUE(pdev.mode.bSelectionCurrent);
}

TEST(ModeSet, PlacesThePrimaryAndAddressesItAsTheTimingBlockSays) {
    // Bit 0x1 stands for linear destinations, 0x2 for linear sources and 0x8 for wide alignment.
    // The value 0x3 sets the first two together, and 0x0 leaves all three off.
    const struct {
        ULONG addressing;
        int depth;
    } cases[] = {{0x0, 24}, {0x8, 16}, {0x3, 32}, {0x1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        Rig rig;
        rig.miniport.EditReplies<ioctl::ComputeHeadTiming>(
            [&](auto& reply) { reply.value.flAddressing = c.addressing; });
        // Head 0 goes first so that the primary of head 1 lies at an offset other than zero. At
        // offset 0 the comparisons of pixels, bytes and pointers below would prove little.
        rig.Enable(0, SmallMode(c.depth));
        const PDEV& pdev = rig.Enable(1, SmallMode(c.depth));
        const DisplayMode& mode = pdev.mode;

        EXPECT_EQ(mode.bLinearDestinations, (c.addressing & 0x1) != 0);
        EXPECT_EQ(mode.bLinearSources, (c.addressing & 0x2) != 0);
        EXPECT_EQ(mode.bWideAlignment, (c.addressing & 0x8) != 0);
        EXPECT_EQ(mode.bPacked24, c.depth == 24);
        // Rounds up to whole bytes: (24 + 7) / 8 is 3, and (8 + 7) / 8 is 1.
        EXPECT_EQ(mode.cjPixel, ULONG(c.depth + 7) / 8);

        const HeadTiming& timing = pdev.pConfig->current.timing;
        EXPECT_NE(timing.ulPrimaryPixelOffset, 0u);
        EXPECT_EQ(mode.cPrimaryOffsetPixels, timing.ulPrimaryPixelOffset);
        EXPECT_EQ(mode.cjPrimaryOffset, timing.ulPrimaryPixelOffset * mode.cjPixel);
        EXPECT_EQ(mode.pPrimary, pdev.pFrameBuffer + mode.cjPrimaryOffset);
        EXPECT_EQ(mode.cjFrameBase, timing.ulBase);
    }
}

TEST(ModeSet, FindsTheBankBoundariesOfTheOlderChips) {
    // The count does not simply grow with the memory: 7 MB gives no boundary at all, although 4 MB
    // gives one.
    const std::pair<ULONG, ULONG> boundariesByMegabytes[] = {{4, 1}, {7, 0}, {8, 3}, {16, 7}};
    Rig rig{{.chip = ChipType::Type12}};
    for (const auto& [megabytes, boundaries] : boundariesByMegabytes) {
        for (auto& mode : rig.miniport.Head(0).modes) {
            // The memory size is conveyed as a number of lines, so it is divided by each mode's
            // own stride. At a stride of 2048 bytes, 4 MB would make 2048 lines.
            mode.VideoMemoryBitmapHeight = (megabytes << 20) / mode.ScreenStride;
        }
        const BankTable& banks = rig.Enable(0, {1024, 768, 16}).mode.banks;
        EXPECT_EQ(banks.cBoundaries, boundaries);
        EXPECT_EQ(banks.ulPixelAlignMask, 31u);
        EXPECT_EQ(banks.ayBoundary[0], 1024u);
        // The last entry is filled in whatever the number of boundaries, even when that is 0.
        EXPECT_EQ(banks.ayBoundary[7], 8192u);
        rig.Head(0).Disable();
    }
}

// Refuses one request and expects the surface to fail before any register is written, with no
// register mapping left behind. The miniport's log is not cleared here, so call this before the
// rig's first successful mode set, or the count of SetHeadMode would not be 0. Behave ends the
// refusal, which lets the next call test its own request alone.
template <typename Control>
void ExpectEnableFailsUntouchedWithout(Rig& rig) {
    rig.miniport.Refuse<Control>();
    rig.counters = {};
    EXPECT_FALSE(rig.Head(0).EnableSurface());
    EXPECT_EQ(rig.counters.registerWrites, 0);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
    EXPECT_EQ(rig.Pdev().pRegisters, nullptr);
    rig.miniport.Behave();
}

TEST(ModeSet, FailsAtOnceWhenAMappingIsRefused) {
    Rig rig;
    ASSERT_TRUE(rig.Head(0).EnablePdev(SmallMode()));
    ExpectEnableFailsUntouchedWithout<ioctl::QueryPublicAccessRanges>(rig);
    ExpectEnableFailsUntouchedWithout<ioctl::MapVideoMemory>(rig);

    // From here on the head has a working surface. A refusal while switching back must fail as
    // well, but the earlier mappings have to stay in place, whereas a failed first enable leaves
    // pRegisters null.
    ASSERT_TRUE(rig.Head(0).EnableSurface() && rig.Head(0).AssertMode(false));
    rig.miniport.Refuse<ioctl::MapVideoMemory>();
    EXPECT_FALSE(rig.Head(0).AssertMode(true));
    EXPECT_EQ(rig.Pdev().pRegisters, rig.chip.Registers());
    EXPECT_EQ(rig.Pdev().pFrameBuffer, rig.chip.VideoMemory().data());
}

}  // namespace
