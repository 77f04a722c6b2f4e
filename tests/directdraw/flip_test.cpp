// Each way of flipping, on a head that chooses it.
#include "core/command_stream.h"
#include "directdraw/fill_copy.h"
#include "directdraw/flip_status.h"
#include "directdraw/frame_period.h"
#include "display_config/board.h"
#include "tests/support/directdraw_rig.h"

namespace {

using namespace sim;

// The default channel takes flips as queued commands. With the register file, the first head flips
// by interrupt, or through the registers if the miniport has no interrupt to offer.
const RigConfig kQueued{};
const RigConfig kByInterrupt{.channel = ChannelMode::RegisterFile};

RigConfig WithoutInterrupt() {
    RigConfig config = kByInterrupt;
    config.machine.miniport.vsyncIrq = false;
    return config;
}

// Polls until the answer is anything but kBusy, an error included, so callers still have to look
// at the picture or the address. The pause between polls is what lets the flip come about.
void AwaitFlip(Rig& rig, const SurfaceChain& chain) {
    while (chain->FlipStatus() == kBusy) rig.chip.Pause();
}

// The last pixel of the frame lies farthest from the start address and is scanned out last.
Rgb Corner(Rig& rig, int crtc) {
    const Picture picture = rig.chip.ScanOut(crtc);
    return picture.At(picture.width - 1, picture.height - 1);
}

// Once the status says so, these controllers show the frame that was drawn last.
void CheckFrames(Rig& rig, SurfaceChain& chain, std::initializer_list<int> crtcs, DWORD flags = 0) {
    ASSERT_TRUE(chain);
    // Four colors for chains of two or three buffers, so each buffer is used again. The flags are
    // added to the color: with DDFLIP_NOVSYNC, 0x102030 becomes 0x102038, and a frame left over
    // from a pass without flags cannot be mistaken for a new one.
    for (const Rgb color : {0x102030, 0x405060, 0x708090, 0xA0B0C0}) {
        ASSERT_EQ(chain.Back().Fill(color + flags), kDone);
        ASSERT_EQ(chain.Flip(flags), kDone);
        // An immediate flip is not timed by the blank, so the chip first finishes its queue and
        // the picture is taken after all of that work.
        if (flags & DDFLIP_NOVSYNC) rig.chip.RunUntilIdle();
        AwaitFlip(rig, chain);
        for (const int crtc : crtcs) EXPECT_EQ(Corner(rig, crtc), color + flags) << "CRTC " << crtc;
    }
}

struct Method {
    const char* name;
    RigConfig config;
    int head;
    // True if the flip is still under way when the chip has run out of commands. The second half
    // of the test depends on it.
    bool staysPending;
    bool doneWhenScanned;  // false for the register flip, which is done once the address is written
};

class EveryMethod : public testing::TestWithParam<Method> {};

TEST_P(EveryMethod, ShowsTheTargetOnceTheStatusSaysDone) {
    const auto& [name, config, head, staysPending, doneWhenScanned] = GetParam();
    DirectDrawRig rig{config, SmallMode(), head};
    SurfaceChain chain = rig.directDraw.CreatePrimary(3);
    // Reset after the chain is created, so that the count covers the eight flips below, which must
    // do without allocating.
    rig.counters = {};
    CheckFrames(rig, chain, {head});
    CheckFrames(rig, chain, {head}, DDFLIP_NOVSYNC);
    EXPECT_EQ(rig.counters.allocations, 0);

    // Not only the next frame: the one being scanned comes from the target already.
    for (int i = 0; doneWhenScanned && i < 3; ++i) {
        ASSERT_EQ(chain.Flip(), kDone);
        AwaitFlip(rig, chain);
        // DisplayedStart is where the scan in progress comes from. ProgrammedStart may be ahead of
        // it, which is why the register flip is left out of this loop.
        EXPECT_EQ(rig.chip.Controller(head).DisplayedStart(), chain->lpGbl->fpVidMem) << "flip " << i;
    }
    if (!staysPending) return;

    // Starting just after a blank leaves nearly a whole frame in which the flip stays pending.
    rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
    ASSERT_EQ(chain.Flip(), kDone);
    rig.chip.RunUntilIdle();
    EXPECT_EQ(chain.Flip(0, Wait::No), kBusy);
    // A flip hands the memory round: buffers A, B, C become B, C, A. The last surface now has A,
    // which is scanned until the blank, and chain[1] has C, which was neither shown before nor is
    // shown next.
    EXPECT_EQ(chain[2].Lock({.wait = Wait::No}).DriverAnswer(), kBusy) << "it is still on the screen";
    EXPECT_EQ(chain[2].BltStatus(DDGBS_CANBLT), kBusy);
    EXPECT_TRUE(chain[1].Lock({.wait = Wait::No})) << "it has no part in the flip";
    EXPECT_NE(rig.chip.Controller(head).DisplayedStart(), chain->lpGbl->fpVidMem);

    // Wait::No does not make the driver refuse here. It accepts the fill and holds it back until
    // the old frame has left the screen, so the new address is on display when the call returns.
    EXPECT_EQ(chain[2].Fill(0, {.wait = Wait::No}), kDone);
    EXPECT_EQ(rig.chip.Controller(head).DisplayedStart(), chain->lpGbl->fpVidMem)
        << "a blit waits for the flip";
}

// SecondRegisters has the configuration of Interrupt and differs in the head alone. The one row
// that expects neither property is the one without the interrupt.
INSTANTIATE_TEST_SUITE_P(, EveryMethod,
                         testing::Values(Method{"Queued", kQueued, 0, true, true},
                                         Method{"Interrupt", kByInterrupt, 0, true, true},
                                         Method{"Registers", WithoutInterrupt(), 0, false, false},
                                         Method{"SecondQueued", kQueued, 1, true, true},
                                         Method{"SecondRegisters", kByInterrupt, 1, true, true}),
                         [](const auto& row) { return row.param.name; });

TEST(Flip, ByCopyFillsTheFrameAndLastsAFrame) {
    for (const bool waitsForBlank : {false, true}) {
        DirectDrawRig rig{{.schedule = Schedule::Eager}, SmallMode(), 0, WithOption(u"FPStretch")};
        PDEV& pdev = rig.Pdev();
        pdev.mode.bHeadMaskHigh = true;
        pdev.d3d.pBlock->settings.bFlipWait = waitsForBlank;
        // Has to follow the changes to the mode and the settings, which were made after the rig
        // had set itself up.
        SetupFrameRecord(pdev);
        rig.directDraw.SetExclusive(true);
        SurfaceChain chain = rig.directDraw.CreatePrimary(2);
        CheckFrames(rig, chain, {0});

        ASSERT_EQ(chain.Flip(), kDone);
        // With the wait, the call returns while the beam is still in the blank; without it, the
        // copy is made wherever the beam happens to be.
        EXPECT_EQ(rig.chip.Controller(0).InVerticalBlank(), waitsForBlank);
        // The controller stays on the frame and the picture is copied into it, so a flip of this
        // kind leaves the start address alone.
        EXPECT_EQ(rig.chip.Controller(0).ProgrammedStart(), pdev.mode.cjFrameBase);
        // The copy is done, yet the flip counts as pending for one frame period by the clock.
        // Moving the clock on by that period and a little more ends it.
        EXPECT_EQ(WaitForFlipDone(pdev, chain.Back().Memory()), DDERR_WASSTILLDRAWING);
        rig.clock.Advance(pdev.directDraw.period.qwFramePeriod + 100);
        EXPECT_EQ(chain->FlipStatus(), kDone);

        // Drawing to the front surface must reach the frame as well, without a flip.
        chain->Fill(0x123456);
        EXPECT_EQ(Corner(rig, 0), 0x123456u);
        // The lock ends with the statement, and that brings the change to the screen. The byte is
        // the lowest of pixel (319, 239), so 0x123456 turns into 0x123478.
        chain->Lock().Row(239)[319 * 4] = 0x78;
        EXPECT_EQ(Corner(rig, 0), 0x123478u);
        if (waitsForBlank) continue;

        // Nor does it wait for the channel, whose work may still be on the way to the buffer to show.
        rig.chip.RunUntilIdle();
        rig.chip.SetSchedule(Schedule::Held);
        ASSERT_EQ(chain.Back().Fill(0x654321, {.wait = Wait::No}), kDone);
        // The fill is queued but not carried out, so a copy made now would show the old contents.
        // The flip is refused and succeeds once the chip has caught up.
        EXPECT_EQ(chain.Flip(0, Wait::No), kBusy);
        rig.chip.SetSchedule(Schedule::Eager);
        ASSERT_EQ(chain.Flip(0, Wait::No), kDone);
        EXPECT_EQ(Corner(rig, 0), 0x654321u);
    }
}

TEST(Flip, InAFramedModeScansFromTheBorder) {
    DirectDrawRig rig;
    DisplayMode& mode = rig.Pdev().mode;
    // Three lines above the picture and 64 bytes to its left. The six extra frame lines are these
    // three and three below.
    const ULONG border = 3 * mode.lStride + 64;
    mode.bHeadMaskHigh = true;
    mode.cjPrimaryOffset += border;
    mode.cFrameLines += 6;
    SurfaceChain chain = rig.directDraw.CreatePrimary(2);
    ASSERT_EQ(chain.Flip(), kDone);
    AwaitFlip(rig, chain);
    // The surface begins inside the border, so the controller has to start that much earlier to
    // show the border too.
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), chain->lpGbl->fpVidMem - border);
}

TEST(Flip, TakesTheSecondCrtcOfACloneOrAMergedDesktopAlong) {
    for (const RigConfig& config : {kQueued, kByInterrupt}) {
        for (const UsageType usage : {UsageType::Clone, UsageType::MergedDesktop}) {
            SCOPED_TRACE(testing::Message{} << config << ", usage " << static_cast<int>(usage));
            DirectDrawRig rig{config};
            DisplayConfig& head = *rig.Pdev().pConfig;
            head.clone.bDualCrtc = TRUE;
            head.merge = {TRUE, TRUE};
            ASSERT_TRUE(ManagerOf(rig.Pdev()).ApplyUsageMode(head, TRUE, usage));
            const bool merged = usage == UsageType::MergedDesktop;
            // A merged desktop is two halves of 320x240 side by side. A clone keeps the mode that
            // it has.
            ASSERT_TRUE(!merged || rig.Head(0).ChangeMode({640, 240, 32}));

            SurfaceChain chain = rig.directDraw.CreatePrimary(2);
            CheckFrames(rig, chain, {0, 1}, DDFLIP_NOVSYNC);
            CheckFrames(rig, chain, {0, 1});
            // The second half starts 320 pixels of 4 bytes, 1280 bytes, into the same line; a
            // clone shows the same address twice.
            EXPECT_EQ(rig.chip.Controller(1).DisplayedStart(),
                      chain->lpGbl->fpVidMem + (merged ? 320 * 4 : 0));
        }
    }
}

TEST(Flip, KeepsItsInterval) {
    // The last entry has 7 where DDFLIP_INTERVAL4 has 4. No such interval exists, and it counts as
    // one frame.
    const std::pair<DWORD, int> intervals[] = {
        {0, 1}, {DDFLIP_INTERVAL2, 2}, {DDFLIP_INTERVAL3, 3}, {DDFLIP_INTERVAL4, 4}, {0x7000000, 1}};
    for (const auto& [config, head] : {std::pair{kQueued, 0}, {kByInterrupt, 0}, {kQueued, 1}}) {
        DirectDrawRig rig{config, SmallMode(), head};
        SurfaceChain chain = rig.directDraw.CreatePrimary(2);
        // Brings the clock to the moment a flip completes, so that the next ones are measured over
        // whole frames.
        chain.Flip();
        AwaitFlip(rig, chain);
        for (const auto& [flags, frames] : intervals) {
            const std::uint64_t before = rig.clock.Now();
            ASSERT_EQ(chain.Flip(flags), kDone);
            AwaitFlip(rig, chain);
            EXPECT_NEAR(rig.clock.Now() - before, frames * Clock::kTicksPerSecond / 60.0, 3000);
        }
    }
}

// The timed flips last one frame, and without a picture to time a frame lasts a sixtieth of a second.
TEST(FramePeriod, FollowsTheRefreshRateWhileTheMonitorShowsGraphics) {
    // Integer arithmetic: 20833 for the frame, and 20833 / 240 = 86 for a line.
    constexpr LONGLONG kDefault = 1'250'000 / 60;
    for (const int refresh : {60, 75, 85}) {
        DirectDrawRig rig{{}, {320, 240, 32, refresh}};
        PDEV& pdev = rig.Pdev();
        const FramePeriod& period = pdev.directDraw.period;
        EXPECT_NEAR(period.qwFramePeriod, static_cast<double>(Clock::kTicksPerSecond) / refresh, 300)
            << refresh << " Hz";

        ModeTiming timing;
        ASSERT_TRUE(GetCurrentCrtcTiming(pdev, timing));
        // Either sync being off is enough to fall back to the default, and the measurement still
        // reports success.
        for (const BYTE off : {crtc::kHorizontalSyncOff, crtc::kVerticalSyncOff}) {
            rig.chip.Poke(crtc::kSyncControl, off);
            EXPECT_TRUE(MeasureFramePeriod(pdev, timing));
            EXPECT_EQ(period.qwFramePeriod, kDefault);
            EXPECT_EQ(period.ulLinePeriod, kDefault / 240);
        }
        rig.chip.Poke(crtc::kSyncControl, 0);
        // The default does not stick: with both syncs back, the real rate is measured again.
        EXPECT_TRUE(MeasureFramePeriod(pdev, timing));
        EXPECT_NEAR(period.qwFramePeriod, static_cast<double>(Clock::kTicksPerSecond) / refresh, 300);
    }
}

TEST(QueuedFlip, CostsItsPacketsAndNoWait) {
    DirectDrawRig rig;
    SurfaceChain chain = rig.directDraw.CreatePrimary(2);
    rig.chip.RunUntilIdle();
    rig.chip.SetSchedule(Schedule::Held);
    const CommandStream& stream = *rig.Shared().pDirectDrawStream;
    const ULONG* const start = stream.pulWrite;

    ASSERT_EQ(chain.Flip(DDFLIP_NOVSYNC, Wait::No), kDone);
    // Lines are 8 dwords long, so 105 is padded to 112 and 5 to 8. The pointer moves by 120.
    EXPECT_EQ(stream.pulWrite - start, 112 + 8) << "105 and 5 dwords, each batch on a line of its own";
    EXPECT_EQ(chain.Back().Lock({.wait = Wait::No}).DriverAnswer(), kBusy)
        << "until the chip passes the request";
    rig.chip.SetSchedule(Schedule::Eager);
    EXPECT_TRUE(chain.Back().Lock({.wait = Wait::No}));
}

TEST(QueuedFlip, LetsDirect3DDrawAheadWhileTheChipWaits) {
    DirectDrawRig rig{{.schedule = Schedule::Eager}};
    SurfaceChain chain = rig.directDraw.CreatePrimary(2);
    chain->Fill(1);
    rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
    ASSERT_EQ(chain.Flip(), kDone);

    // After the flip the back surface has the memory that was in front, which is filled with 1 and
    // still on the screen.
    BYTE* const shown = chain.Back().Memory();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(QueryFlipStatus(rig.Pdev(), shown), DD_OK);
    // Asking three times queues a single wait in the channel.
    EXPECT_EQ(rig.Channel().cTrapsOutstanding, 1);
    ASSERT_TRUE(FillSurfaceRect(*RecordOf(&chain.Back()), chain->Bounds(), 2, ~0u));
    // The fill is accepted but stands behind that wait, so the visible frame keeps its 1 even
    // though the chip runs eagerly.
    EXPECT_EQ(shown[0], 1);

    EXPECT_EQ(WaitForFlipDone(rig.Pdev(), shown), DD_OK);
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), chain->lpGbl->fpVidMem);
    EXPECT_EQ(shown[0], 2);
}

// The chip's wait would hold the second CRTC's half of the desktop back too, so the processor waits instead.
TEST(QueuedFlip, OfAMergedDesktopIsWaitedForAtOnce) {
    DirectDrawRig rig{{.schedule = Schedule::Eager}};
    DisplayConfig& head = *rig.Pdev().pConfig;
    head.merge = {TRUE, TRUE};
    ASSERT_TRUE(ManagerOf(rig.Pdev()).ApplyUsageMode(head, TRUE, UsageType::MergedDesktop));
    ASSERT_TRUE(rig.Head(0).ChangeMode({640, 240, 32}));
    SurfaceChain chain = rig.directDraw.CreatePrimary(2);
    rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
    ASSERT_EQ(chain.Flip(), kDone);

    // Same answer as on a single head, but the flip is complete by the time it returns, and
    // nothing was queued for the chip to wait on.
    EXPECT_EQ(QueryFlipStatus(rig.Pdev(), chain.Back().Memory()), DD_OK);
    EXPECT_EQ(rig.Channel().cTrapsOutstanding, 0);
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), chain->lpGbl->fpVidMem);
    EXPECT_EQ(rig.chip.Controller(1).DisplayedStart(), chain->lpGbl->fpVidMem + 320 * 4);
}

TEST(Flip, ThroughTheRegistersReachesEveryAddressBitOnAnyMachine) {
    for (const bool multiProcessor : {false, true}) {
        DirectDrawRig rig{WithoutInterrupt()};
        rig.Pdev().identity.bMultiProcessor = multiProcessor;
        SurfaceChain chain = rig.directDraw.CreatePrimary(2);
        // These bits share their registers with the address and must come through the flips
        // unchanged.
        rig.chip.Poke(crtc::kStartUpper, 0xB0);
        rig.chip.Poke(crtc::kStartTop, 0xFE);
        rig.chip.Poke(crtc::kSyncControl, crtc::kVerticalSyncOff);
        rig.chip.RunUntilIdle();

        for (const FLATPTR start : {0x1A5C3F8u, 0x05A3C00u}) {
            // The back surface gets a made-up address. The flip passes it on to the front surface,
            // which is therefore where its own address is put back. The first start has bit 24 set
            // and the second has it clear, so a bit that is not cleared again would show.
            const FLATPTR own = std::exchange(chain.Back().lpGbl->fpVidMem, start);
            const std::uint64_t before = rig.clock.Now();
            ASSERT_EQ(chain.Flip(), kDone);
            EXPECT_LT(rig.clock.Now() - before, 500u) << "there is no retrace to wait for";
            EXPECT_EQ(rig.chip.Controller(0).ProgrammedStart(), start);
            chain->lpGbl->fpVidMem = own;
        }
        EXPECT_EQ(rig.chip.Peek(crtc::kStartUpper) & 0xB0, 0xB0);
        EXPECT_EQ(rig.chip.Peek(crtc::kStartTop), 0xFE);
        // With several processors the registers are written through the miniport; with one, that
        // request is not made at all.
        EXPECT_EQ(rig.miniport.CountOf(ioctl::AccessCrtc::kCode) > 0, multiProcessor);
        rig.chip.Poke(crtc::kSyncControl, 0);
    }
}

TEST(Flip, ThatIsPendingAtAModeChangeIsDropped) {
    DirectDrawRig rig;
    SurfaceChain chain = rig.directDraw.CreatePrimary(2);
    ASSERT_EQ(chain.Flip(DDFLIP_INTERVAL4), kDone);
    ASSERT_TRUE(rig.Head(0).ChangeMode(SmallMode(16)));
    // One blank more than the longest interval, so a flip that had survived the mode change would
    // have shown itself.
    for (int i = 0; i < 5; ++i) rig.chip.RunUntilVerticalBlank(0);
    EXPECT_EQ(rig.chip.Controller(0).DisplayedStart(), rig.Pdev().mode.cjFrameBase);
    EXPECT_EQ(rig.directDraw.CreatePrimary(2).Flip(0, Wait::No), kDone);
}

}  // namespace
