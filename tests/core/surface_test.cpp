/*
 * Takes heads through enable, mode switches, mode changes and disable, and checks after each step
 * what the monitors show. Most tests make a small board, adjust the registry or the shared
 * information, and then enable a head, because the channel and the engine path are chosen at that
 * moment. The two heads share the channel and the staging rings, so many tests check that what one
 * head does leaves the other intact. Others make a request to the miniport fail, or reload the
 * driver, and look at what is left on the board.
 */
#include <algorithm>

#include "display_config/display_config.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/drawing.h"
#include "tests/core/head_checks.h"
#include "vertex_engine/global_instance.h"

namespace {

constexpr sim::Mode kTiny{64, 48, 32};

// Counts exact pairs: a write of another value to the same register is left out.
int CountWrites(const sim::ChipTrace& trace, ULONG offset, ULONG value) {
    return std::ranges::count(trace.direct, sim::RegisterWrite{Reg{offset}, value});
}

// Checks the miniport's view and the PDEV's on both sides of the switch, as the two must agree. It
// returns nothing because a failed ASSERT leaves the function; callers wrap it so that they stop
// as well.
void SwitchAwayAndBack(Rig& rig, int head) {
    EXPECT_TRUE(rig.miniport.Head(head).surfaceEnabled);
    ASSERT_TRUE(rig.Head(head).AssertMode(false));
    EXPECT_EQ(rig.Monitor(head).width, 0);
    EXPECT_FALSE(rig.miniport.Head(head).surfaceEnabled);
    EXPECT_FALSE(rig.Pdev(head).bSurfaceEnabled);
    ASSERT_TRUE(rig.Head(head).AssertMode(true));
    EXPECT_TRUE(rig.miniport.Head(head).surfaceEnabled);
    EXPECT_TRUE(rig.Pdev(head).bSurfaceEnabled);
}

class EveryChip : public testing::TestWithParam<int> {};

TEST_P(EveryChip, RunsBothHeadsThroughEveryDepth) {
    for (std::size_t i = 0; i < std::size(kAllDepths); ++i) {
        // Steps through the depths and wraps at the end. In round i head 0 starts at depth i and
        // head 1 at the next, and the mode changes later use the two after that.
        const auto depth = [&](int ahead) { return kAllDepths[(i + ahead) % std::size(kAllDepths)]; };
        // The channel mode changes with each round, so it is combined with different depths
        // without running every pair.
        const RigConfig config{ChipType(GetParam()), kAllChannelModes[i % std::size(kAllChannelModes)]};
        SCOPED_TRACE(config);
        Rig rig{SmallBoard(config)};

        sim::Mode modes[] = {{64, 48, depth(0)}, {100, 60, depth(1)}};
        const auto expectBothShow = [&] {
            for (int head : {0, 1}) ExpectHeadShows(rig, head, modes[head]);
        };
        // Even rounds bring up head 0 first and odd rounds head 1, so neither depends on being
        // first.
        const int firstHead = i % 2;
        for (int head : {firstHead, 1 - firstHead}) rig.Enable(head, modes[head]);
        EXPECT_EQ(rig.Channel().mode, config.channel);
        expectBothShow();

        for (int head : {0, 1}) {
            ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(rig, head));
            // Looks at both heads after each step, so damage to the head that was not touched
            // shows too.
            expectBothShow();
            modes[head] = {100, 60, depth(2 + head)};
            ASSERT_TRUE(rig.Head(head).ChangeMode(modes[head]));
            expectBothShow();
        }

        rig.Head(firstHead).Disable();
        // The first head takes nothing with it that the other still needs. Only after the second
        // has gone must the shared memory be released.
        ExpectHeadShows(rig, 1 - firstHead, modes[1 - firstHead]);
        rig.Head(1 - firstHead).Disable();
        ExpectOnlyLastingMemory(rig);
    }
}

INSTANTIATE_TEST_SUITE_P(Surface, EveryChip, testing::Values(10, 11, 12, 13, 15, 16, 17, 18),
                         testing::PrintToStringParamName());

TEST(Surface, ComesUpOnAnEmptyRegistry) {
    Rig rig{SmallBoard({.machine = {.miniport = {.registry = sim::RegistryProfile::Empty}}})};
    for (int head : {0, 1}) rig.Enable(head, kTiny);
    for (int head : {0, 1}) ExpectHeadShows(rig, head, kTiny);
    EXPECT_EQ(rig.Channel().mode, ChannelMode::RegisterFile);
}

TEST(Surface, GetsTheBestChannelThatTheMachineAllows) {
    using enum ChannelMode;
    // Each row changes one condition on a board that would otherwise get AGP bus mastering. Losing
    // AGP leaves PCI bus mastering, and losing bus mastering leaves register writes. An AGP value
    // of 2 is nonzero but still rules out AGP for the channel.
    const struct {
        void (*prepare)(Rig&);
        ChannelMode mode;
        FLONG path;
    } cases[] = {
        {[](Rig&) {}, AgpBusMaster, 0x1008},
        {[](Rig& rig) { rig.Option(u"AGP") = 2; }, PciBusMaster, 0x8},
        {[](Rig& rig) { rig.Shared().info.flBusMemory = bus_memory::kPci; }, PciBusMaster, 0x8},
        {[](Rig& rig) { rig.Shared().info.flBusMemory = 0; }, RegisterFile, 0x2},
        {[](Rig& rig) { rig.Option(u"BusMastering2D") = 0; }, RegisterFile, 0x2},
        {[](Rig& rig) { rig.Shared().info.bBusMaster = 0; }, RegisterFile, 0x2},
        {[](Rig& rig) { rig.Shared().info.bBusMasterBroken = 1; }, RegisterFile, 0x2},
        {[](Rig& rig) { rig.Shared().info.bVsyncIrq = 0; }, RegisterFile, 0x2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Rig rig{SmallBoard()};
        c.prepare(rig);
        // Started before the enable, as the register write counted below happens during it.
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        const PDEV& pdev = rig.Enable(0, kTiny);
        EXPECT_EQ(rig.Channel().mode, c.mode);
        EXPECT_EQ(pdev.flEnginePath, c.path);
        // The 3-D setting follows the channel that was really made.
        EXPECT_EQ(pdev.d3d.pBlock->settings.bBusMasterChannel, c.mode != RegisterFile);
        // Written exactly once: the write-back address with bit 1 set for a bus master, or 0 to
        // leave write-back off for register writes.
        EXPECT_EQ(
            CountWrites(trace, 0x1E50, c.mode == RegisterFile ? 0 : rig.Shared().ulWriteBackAddress | 2), 1);
    }
}

TEST(Surface, TheOlderChipsHaveTheirOwnEnginePaths) {
    // These chips use 0x1, 0x4 and 0x1004 where the newer default uses 0x2, 0x8 and 0x1008. The
    // bit 0x1000 goes with AGP on both.
    const std::pair<ChannelMode, FLONG> paths[] = {{ChannelMode::RegisterFile, 0x1},
                                                   {ChannelMode::PciBusMaster, 0x4},
                                                   {ChannelMode::AgpBusMaster, 0x1004}};
    for (const auto& [mode, path] : paths) {
        Rig rig{SmallBoard({ChipType::Type16, mode})};
        EXPECT_EQ(rig.Enable(0, kTiny).flEnginePath, path);
    }
}

TEST(Surface, TheSecondHeadSharesTheChannelAndTheProgramMemory) {
    Rig rig{SmallBoard()};
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.Enable(0, kTiny);
    const DmaChannel* const channel = &rig.Channel();

    // On its own this head would now choose register writes. It gets 0x1008 all the same, because
    // it joins the channel that head 0 has made.
    rig.Option(u"BusMastering") = 0;
    EXPECT_EQ(rig.Enable(1, kTiny).flEnginePath, 0x1008u);
    EXPECT_EQ(&rig.Channel(), channel);
    // Counted over both enables, so the second head must not repeat the write.
    EXPECT_EQ(CountWrites(trace, 0x1EC8, 1), 1);
}

TEST(Surface, ABusMasterChannelThatCannotBeMadeGivesWayToRegisterWrites) {
    Rig rig{SmallBoard()};
    int requests = 0;
    // Refuses just the first request. The ones for the simpler channel succeed.
    rig.miniport.Refuse<ioctl::MemoryService>([&](const auto&) { return ++requests == 1; });
    rig.Enable(0, kTiny);
    EXPECT_EQ(rig.Channel().mode, ChannelMode::RegisterFile);
    ExpectHeadShows(rig, 0, kTiny);
}

TEST(Surface, AChannelThatCannotBeOpenedFailsTheEnable) {
    Rig rig{SmallBoard()};
    // With no AGP block to be had at all there is no channel to fall back on. The enable has to
    // fail and clear up after itself.
    rig.miniport.Memory().Limit(sim::MemoryKind::Agp).blocks = 0;
    EXPECT_FALSE(rig.Head(0).Enable(kTiny));
    EXPECT_EQ(rig.Shared().pChannel, nullptr);
    ExpectOnlyLastingMemory(rig);
}

TEST(Surface, CanBeDisabledTwiceAndEnabledAgain) {
    Rig rig{SmallBoard()};
    PDEV& pdev = rig.Enable(0, kTiny);
    rig.Enable(1, kTiny);
    rig.Head(0).DisableSurface();
    // The second call comes when the surface is already gone. It must neither unmap the memory
    // again nor give back the reference that belongs to head 1.
    DrvDisableSurface(&pdev);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::UnmapVideoMemory::kCode), 1);
    EXPECT_EQ(rig.Shared().aStagingRings[0].cReferences, 1u);

    // The PDEV is still there, so the surface can be made again without a new one.
    ASSERT_TRUE(rig.Head(0).EnableSurface());
    for (int head : {0, 1}) ExpectHeadShows(rig, head, kTiny);
}

TEST(Surface, AHeadWithoutStagingRingsLeavesTheOtherHeadsAlone) {
    Rig rig{SmallBoard({.machine = {.miniport = {.chipset = chipset::kNoAgpWrites}}})};
    // Head 0 comes up without bus mastering and takes no reference to the rings. Head 1 then takes
    // one for each.
    rig.Option(u"BusMastering") = 0;
    rig.Enable(0, kTiny);
    rig.Option(u"BusMastering") = 1;
    rig.Enable(1, kTiny);

    // Must leave the counts alone. Dropping a reference here would free both rings under head 1.
    rig.Head(0).Disable();
    for (const StagingRing& ring : rig.Shared().aStagingRings) {
        EXPECT_EQ(ring.cReferences, 1u);
        EXPECT_NE(ring.cjSize, 0u);
    }
}

TEST(Surface, AReloadedDriverTakesOverTheChannel) {
    for (ChannelMode mode : kAllChannelModes) {
        Rig rig{SmallBoard({.channel = mode})};
        rig.Enable(0, kTiny);
        ExpectHeadShows(rig, 0, kTiny);
        const DmaChannel* const channel = &rig.Channel();

        // The operations pointed into the image that is gone.
        rig.ReloadDriver();
        // Clears the operations to stand for the stale pointers, so that the new driver has to put
        // in its own before it uses the channel.
        rig.Channel().ops = {};
        ASSERT_TRUE(rig.Head(1).EnablePdev(kTiny));
        // The first attempt finds the channel but cannot map video memory. The failure must leave
        // the channel in place for the next attempt.
        rig.miniport.Refuse<ioctl::MapVideoMemory>();
        EXPECT_FALSE(rig.Head(1).EnableSurface());
        rig.miniport.Behave();

        // Cleared once more, so the second attempt cannot live on what the failed one put in.
        rig.Channel().ops = {};
        ASSERT_TRUE(rig.Head(1).EnableSurface());
        EXPECT_EQ(&rig.Channel(), channel);
        ExpectHeadShows(rig, 1, kTiny);
    }
}

// The channel stays on the board for the next driver, but the builder's program memory goes with its record:
// a driver loaded again and again holds one block of it at a time.
TEST(Surface, AnUnloadedDriverGivesBackItsProgramMemory) {
    Rig rig{SmallBoard()};
    const auto agpBlocks = [&] { return rig.miniport.Memory().Live().agp; };
    rig.Enable(0, kTiny);
    // The enable has created the record. Without this check, finding it gone after the reload
    // would prove nothing.
    ASSERT_NE(SP_OpenGlobal(), nullptr);
    const int loaded = agpBlocks();
    for (int load = 1; load <= 3; ++load) {
        rig.ReloadDriver();
        EXPECT_EQ(SP_OpenGlobal(), nullptr);
        rig.Enable(0, kTiny);
        // If the old block were kept, the count would grow by one with each load.
        EXPECT_EQ(agpBlocks(), loaded) << "load " << load;
    }
}

TEST(Surface, KeepsTheOriginThatItIsTold) {
    Rig rig{SmallBoard()};
    const PDEV& pdev = rig.Enable(0, kTiny);
    rig.Head(0).SetOrigin({-64, 10});
    POINTL other{1, 1};
    // A notification of another type carries a point as well, and must not replace the origin.
    DrvNotify(&rig.Head(0).Screen(), DN_DEVICE_ORIGIN + 1, &other);
    EXPECT_EQ(pdev.ptlDeviceOrigin, (POINTL{-64, 10}));
    EXPECT_EQ(static_cast<sim::Surface&>(rig.Head(0).Screen()).hooks, 0x38529u);
}

TEST(Surface, SynchronizingWaitsForTheChipUnlessTheBitmapHasMovedOut) {
    Rig rig{SmallBoard()};
    PDEV& pdev = rig.Enable(0, kTiny);
    sim::DeviceBitmap bitmap{rig.Head(0), {40, 40}};
    ASSERT_TRUE(bitmap.BelongsToDriver());
    OffscreenSurface& surface = *bitmap.Object().dhsurf->pSurface;
    // Writes through the processor's mapping, so the bytes are known before the chip is asked to
    // clear them.
    std::fill_n(surface.pjBits, SurfaceBytes(surface), 0xFF);

    ASSERT_TRUE(ClearOffscreenSurface(pdev, surface));
    // The clear is only queued so far. This makes sure that the zero below comes from the wait in
    // DrvSynchronizeSurface.
    ASSERT_EQ(surface.pjBits[0], 0xFF);
    DrvSynchronizeSurface(&bitmap.Object(), nullptr, 0);
    EXPECT_EQ(surface.pjBits[0], 0);

    // Switching away moves the bitmap out of video memory, so the surface referred to above is not
    // used again.
    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(rig, 0));
    rig.counters = {};
    DrvSynchronizeSurface(&bitmap.Object(), nullptr, 0);
    // The chip has nothing to finish for this bitmap, so it is neither started nor asked.
    EXPECT_EQ(rig.counters.kicks + rig.counters.registerReads, 0);
}

TEST(AssertMode, DeviceBitmapsSurviveTheSwitch) {
    Rig rig{SmallBoard()};
    rig.Enable(0, kTiny);
    sim::DeviceBitmap bitmap{rig.Head(0), {40, 40}};
    ASSERT_TRUE(bitmap.BelongsToDriver());
    // The colour is read back at the far corner after the switch, so the contents have to be
    // copied out completely.
    sim::FillRect(bitmap, {0, 0, 40, 40}, 0x123456);

    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(rig, 0));
    EXPECT_EQ(sim::Snapshot(bitmap).Get(39, 39), 0x123456u);
}

TEST(AssertMode, ARefusedResetLeavesTheHeadInGraphicsMode) {
    Rig rig{SmallBoard()};
    const PDEV& pdev = rig.Enable(0, kTiny);
    // The reset is what ends graphics mode. If it is refused, the surface has to stay enabled and
    // the picture intact.
    rig.miniport.Refuse<ioctl::ResetDevice>();
    EXPECT_FALSE(rig.Head(0).AssertMode(false));
    EXPECT_TRUE(pdev.bSurfaceEnabled);
    ExpectHeadShows(rig, 0, kTiny);
}

TEST(AssertMode, OnlyChipType11IsCoaxedIntoIdleness) {
    // Type 11 gets 16 writes of the pixel format it already has while it is being switched away,
    // and type 12 gets none.
    const std::pair<ChipType, int> formatWrites[] = {{ChipType::Type11, 16}, {ChipType::Type12, 0}};
    for (const auto& [chip, writes] : formatWrites) {
        Rig rig{SmallBoard({chip})};
        const PDEV& pdev = rig.Enable(0, kTiny);
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        ASSERT_TRUE(rig.Head(0).AssertMode(false));
        EXPECT_EQ(CountWrites(trace, 0x1C04, pdev.ulEnginePixelFormat), writes);
    }
}

TEST(AssertMode, LetsAFrameGoByWhenItsLengthIsKnown) {
    Rig rig{SmallBoard()};
    PDEV& pdev = rig.Enable(0, kTiny);
    // A period of 0 means that the frame length is not known.
    for (LONGLONG period : {0, 1000}) {
        pdev.directDraw.period.qwFramePeriod = period;
        rig.counters = {};
        const auto start = rig.clock.Now();
        ASSERT_TRUE(rig.Head(0).AssertMode(false));
        EXPECT_GE(LONGLONG(rig.clock.Now() - start), period);
        // The time is passed with register writes, at least 262144 of them when a period is set.
        // Without one there must be fewer, so the switch does not wait.
        EXPECT_EQ(rig.counters.registerWrites >= 262144, period != 0);
        ASSERT_TRUE(rig.Head(0).AssertMode(true));
    }
}

TEST(AssertMode, TheSecondHeadStaysItselfAfterAFailedModeChange) {
    Rig rig{SmallBoard()};
    rig.Enable(0, kTiny);
    const PDEV& pdev = rig.Enable(1, kTiny);

    // No such mode exists, so the change fails and the old PDEV stays in use. The head's
    // configuration must then name that PDEV, its heap and head 1 again, not those of the failed
    // attempt.
    EXPECT_FALSE(rig.Head(1).ChangeMode({999, 999, 16}));
    EXPECT_EQ(pdev.pConfig->iHead, 1u);
    EXPECT_EQ(pdev.pConfig->ppdev, &pdev);
    EXPECT_EQ(pdev.pConfig->pHeap, &pdev.offscreen.videoHeap);
    for (int head : {0, 1}) ExpectHeadShows(rig, head, kTiny);
}

}  // namespace
