// Standard, clone and merged desktop, and how the manager moves two heads between them.
#include "display_config/mode_selection.h"
#include "tests/display_config/config_rig.h"

namespace {

using enum UsageType;
using Routes = std::vector<Route>;

// Drives the manager through standard, clone and merged desktops on a simulated board and checks
// four things: the usage mode that is active, the pending change flags, the requests that the
// miniport logged and the state of both CRTCs. A switch that keeps the desktop's size, depth and
// timing is programmed at once. One that needs another desktop leaves its proposal in
// Config().pending and takes effect when ChangeMode sets that mode. The log is often cleared after
// the set-up, so that counts cover just the step under test. The DeferredConfig tests run the same
// manager calls on a copy, which must leave the live heads as they were.
constexpr FLONG kNewDesktop = change::kTiming | change::kSize | change::kLayout;
constexpr MergeParams kSideBySide{TRUE, TRUE};
// The second value is the one that ends up in merge.bHorizontal, so FALSE puts one monitor above
// the other.
constexpr MergeParams kStacked{TRUE, FALSE};

// Expects head 0 at 640x480x32: side by side, two such monitors need a width of 2 * 640 = 1280.
// SwitchOn leaves the merge pending and ChangeMode completes it. A failed ASSERT here returns from
// this helper alone, so the calling test goes on.
void Merge(ConfigRig& rig) {
    ASSERT_TRUE(rig.SwitchOn(MergedDesktop));
    ASSERT_TRUE(rig.Head(0).ChangeMode({1280, 480, 32}));
}

TEST(Defaults, AreTakenFromTheMiniportWithStandardAsTheLastResort) {
    // The restorable column is true just for the rows whose defaults list Standard. Where Standard
    // is merely the fallback, RestoreStandard is not listed, though Has(Standard) holds in every
    // row.
    const struct {
        std::vector<UsageType> defaults;
        UsageType active;
        bool restorable;
        const char* crtcs;
    } kCases[] = {
        {{Standard}, Standard, true, "640x480x32 off"},
        {{Standard, Clone}, Clone, true, "640x480x32 640x480x32"},
        {{MergedDesktop}, Standard, false, "640x480x32 off"},  // two monitors cannot share this size
        {{UsageType{77}}, Standard, false, "640x480x32 off"},
        {{}, Standard, false, "640x480x32 off"},
    };
    for (const auto& [defaults, active, restorable, crtcs] : kCases) {
        SCOPED_TRACE(testing::PrintToString(defaults));
        ConfigRig rig;
        // The defaults and the refusal must be in place before Enable, which is when the head
        // picks its usage mode.
        rig.miniport.Config().defaultUsages[0] = defaults;
        rig.miniport.Config().refusesLayout = [](auto&, const HeadLayout& shown) {
            return shown.fl & layout::kMerged;
        };
        rig.Enable(0, kFirstMode);

        EXPECT_TRUE(rig.IsActive(active));
        EXPECT_TRUE(rig.Has(Standard));
        EXPECT_EQ(rig.Has(RestoreStandard), restorable);
        EXPECT_EQ(rig.Crtcs(), crtcs);
    }
}

TEST(Manager, LeavesAloneWhatItDoesNotHoldAndOnlyStoresTvSupport) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    rig.miniport.Log().clear();

    // Switching off a mode that is not held succeeds without doing anything, while switching on
    // None or an unknown type fails.
    EXPECT_TRUE(rig.SwitchOff(Clone));
    EXPECT_FALSE(rig.SwitchOn(None));
    EXPECT_FALSE(rig.SwitchOn(UsageType{3}));
    // For TvVideo the switch argument is kept as a number, not reduced to on or off: 7 arrives in
    // ulTvVideoSupport as 7, and TvVideo does not become a listed mode.
    EXPECT_TRUE(rig.Manager().ApplyUsageMode(rig.Config(), 7, TvVideo));
    // Merge parameters are stored even though no merged desktop exists to use them, and no mode is
    // set for it.
    EXPECT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), kStacked));
    rig.Manager().UsageModeOnPointerMove(rig.Config(), {3, 4});

    EXPECT_EQ(rig.Config().ulTvVideoSupport, 7u);
    EXPECT_FALSE(rig.Config().merge.bHorizontal);
    EXPECT_EQ(rig.Config().ptlPointer, (POINTL{3, 4}));
    EXPECT_FALSE(rig.Has(TvVideo));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
}

TEST(Manager, TellsTheMiniportEachHeadsShareOfMemoryAndBandwidth) {
    ConfigRig rig;
    // The reply has to be edited before Enable, since the bandwidth goes out with the head's first
    // mode set. With 700 for the second head the first is left 1300, the two adding up to 2000
    // here.
    rig.miniport.EditReplies<ioctl::GetTvSettings>(
        [](TvSettings& reply) { reply.ulSecondHeadBandwidth = 700; });
    rig.Enable(1, {400, 300, 16, 75});

    const HeadModeRequest request = rig.miniport.Requests<ioctl::SetHeadMode>().back();
    const sim::MemoryWindow window = rig.miniport.Window(1);
    EXPECT_EQ(rig.LastRoutes(), Routes{Route::SecondPipe});
    EXPECT_EQ(request.record.acjMemory[0], window.start);
    // Three quarters of the head's memory window. The division comes first, so a size that is no
    // multiple of 4 is rounded down before it is multiplied.
    EXPECT_EQ(request.record.acjMemory[1], (window.end - window.start) / 4 * 3);
    EXPECT_EQ(request.record.aulBandwidth[0], 1300u);
    EXPECT_EQ(request.record.aulBandwidth[1], 700u);
    EXPECT_EQ(request.layout.ulWindowStart, window.start);
    EXPECT_EQ(request.ulTimingValue, 75u);
    EXPECT_EQ(rig.Config(1).current.timing.ulRefresh, 75u);
    EXPECT_EQ(rig.Config(1).zoom.rclDesktop, (RECTL{0, 0, 400, 300}));
}

TEST(Manager, TheLastPdevPowersItsPipeDown) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    ASSERT_TRUE(rig.SwitchOn(Clone));
    rig.miniport.Log().clear();

    rig.Head(0).Disable();
    // One request for the first pipe is enough, although the clone had both CRTCs running: both
    // read as off afterwards.
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetHeadPowerState>(), std::vector{layout::kFirstPipe});
    EXPECT_EQ(rig.Crtcs(), "off off");
}

TEST(Clone, DisplacesTheOtherHeadUntilItIsSwitchedOff) {
    ConfigRig rig;
    rig.EnableBoth();
    rig.miniport.Log().clear();

    ASSERT_TRUE(rig.SwitchOn(Clone));
    // The clone keeps the 640x480x32 desktop, so neither size, depth nor timing is flagged and the
    // switch happens without a mode set.
    EXPECT_EQ(rig.Config().flChanges, change::kLayout);
    EXPECT_EQ(rig.LastRoutes(), (Routes{Route::CloneOnOwnCrtc, Route::CloneByCopy}));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadPowerState::kCode), 0) << "the clone takes the pipe over";
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
    EXPECT_FALSE(rig.IsActive(Standard, 0));
    // Being listed and being active are separate. The second head keeps Standard in its list while
    // the clone holds its CRTC, which is what lets SwitchOff bring 400x300x16 back.
    EXPECT_TRUE(rig.Manager().OtherHeadHasUsageMode(rig.Config(0), Standard));
    EXPECT_FALSE(rig.Manager().IsOtherHeadUsageModeActive(rig.Config(0), Standard));
    EXPECT_TRUE(rig.Manager().IsOtherHeadUsageModeActive(rig.Config(1), Clone));
    EXPECT_FALSE(rig.Pdev(0).mode.bSelectionRequested);

    const std::vector<UsageReport> reports = rig.miniport.Requests<ioctl::ReportUsageMode>();
    const UsageReport expected[] = {{0, 0, Clone, 1}, {0, 1, None, 0}};
    // This must be an ASSERT, because the memcmp below reads two whole reports from the vector.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::memcmp(reports.data(), expected, sizeof expected), 0);

    // Switching off removes Clone from the list, makes Standard active on both heads and asks for
    // the hardware cursor again.
    ASSERT_TRUE(rig.SwitchOff(Clone));
    EXPECT_FALSE(rig.Has(Clone));
    EXPECT_TRUE(rig.IsActive(Standard, 0) && rig.IsActive(Standard, 1));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
    EXPECT_TRUE(rig.Pdev(0).mode.bSelectionRequested);
}

// A clone withdraws the hardware cursor and gives back what the mode allowed; a claim holds only where the
// mode allows it. Each row starts from the opposite of what the mode allows, so that a change that is
// skipped shows.
TEST(HardwareCursorPermission, ChangesAsTheModeAllowsIt) {
    using enum ModeSelectionChange;
    // The requested column follows from the starting value !allowed. Claim with allowed false
    // starts at true, is refused and leaves it true. Keep with allowed true starts at false,
    // succeeds and also leaves it, whereas Restore sets it to what the mode allows and Withdraw
    // clears it in both rows.
    const struct {
        ModeSelectionChange change;
        bool allowed;
        bool done, requested, offered;
    } kCases[] = {
        {Claim, false, false, true, false},   {Claim, true, true, true, true},
        {Keep, false, true, true, true},      {Keep, true, true, false, true},
        {Restore, false, true, false, false}, {Restore, true, true, true, false},
        {Withdraw, false, true, false, true}, {Withdraw, true, true, false, true},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.change) << " allowed " << test.allowed);
        const auto pdev = std::make_unique<PDEV>();
        pdev->mode.bSelectionCurrent = test.allowed;
        pdev->mode.bSelectionRequested = !test.allowed;
        // The query comes before the change so that the next check can prove it left the request
        // untouched. Its answer is not the result of SetModeSelection: for Restore it is false
        // although the change succeeds.
        EXPECT_EQ(QueryModeSelection(*pdev, test.change), test.offered);
        EXPECT_EQ(pdev->mode.bSelectionRequested, !test.allowed) << "only asked";
        EXPECT_EQ(SetModeSelection(*pdev, test.change), test.done);
        EXPECT_EQ(pdev->mode.bSelectionRequested, test.requested);
        EXPECT_EQ(pdev->mode.bSelectionCurrent, test.allowed);
    }
}

TEST(Clone, ByCopyPowersTheSecondPipeDown) {
    ConfigRig rig;
    rig.EnableBoth();
    // Without a second CRTC for the clone the second pipe has no use and is powered down. With
    // dual CRTCs, as in the test above, no power request is sent.
    rig.Config().clone.bDualCrtc = FALSE;
    rig.miniport.Log().clear();

    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetHeadPowerState>(), std::vector{layout::kSecondPipe});
}

TEST(Clone, IsReplacedWhenAppliedAgainAndStaysListedUnderStandard) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    ASSERT_TRUE(rig.SwitchOn(Clone));
    const int blocks = rig.MiniportBlocks();

    // Applying the clone again must release the old object's miniport memory. An unchanged block
    // count shows that none is left behind.
    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_EQ(rig.MiniportBlocks(), blocks);

    // Unlike SwitchOff(Clone), RestoreStandard makes Standard active and keeps Clone listed. The
    // second CRTC goes off, because no second head was enabled to take it back.
    ASSERT_TRUE(rig.SwitchOn(RestoreStandard));
    EXPECT_TRUE(rig.IsActive(Standard) && rig.Has(Clone) && !rig.IsActive(Clone));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 off");
}

TEST(Clone, ARefusedSwitchPutsBothHeadsBack) {
    ConfigRig rig;
    rig.EnableBoth();
    // Matches the clone's mode set because CloneOnOwnCrtc is the first of its two routes. The
    // failure must clear the pending flags and the list entry and give the second head its own
    // mode again.
    rig.RefuseToSet(Route::CloneOnOwnCrtc);

    EXPECT_FALSE(rig.SwitchOn(Clone));
    EXPECT_EQ(rig.Config().flChanges, 0u);
    EXPECT_FALSE(rig.Has(Clone));
    EXPECT_TRUE(rig.IsActive(Standard, 0) && rig.IsActive(Standard, 1));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST(Clone, StaysWhenEitherHeadCannotGoBack) {
    for (const Route refused : {Route::FirstPipe, Route::SecondPipe}) {
        ConfigRig rig;
        rig.EnableBoth();
        ASSERT_TRUE(rig.SwitchOn(Clone));
        // Set after the clone is on, because enabling the heads uses these same routes. Whichever
        // head is refused, the switch-off fails as a whole and the clone is programmed on both
        // CRTCs again, so no mixture of the two states remains.
        rig.RefuseToSet(refused);

        EXPECT_FALSE(rig.SwitchOff(Clone));
        EXPECT_TRUE(rig.IsActive(Clone));
        EXPECT_FALSE(rig.IsActive(Standard, 1));
        EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
    }
}

TEST(Clone, ProposesASmallerDesktopAndComesWithTheModeSet) {
    ConfigRig rig;
    rig.Enable(0, {1600, 1200, 8});

    // SwitchOn returns TRUE although nothing is cloned yet. The desktop of 1600x1200 is too large,
    // so 1280x1024 at the same depth is proposed and the second CRTC stays off until that mode is
    // set.
    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_EQ(rig.Config().flChanges, change::kSize | change::kLayout);
    EXPECT_EQ(SizeOf(rig.Config().pending.layout), "1280x1024x8");
    EXPECT_EQ(rig.Crtcs(), "1600x1200x8 off");

    ASSERT_TRUE(rig.Head(0).ChangeMode({1280, 1024, 8}));
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_EQ(rig.Crtcs(), "1280x1024x8 1280x1024x8");
}

TEST(Clone, AtAnotherRefreshWaitsForAModeSet) {
    // The refresh that the desktop was set with, the timing value that it runs at, and whether the clone
    // must wait for the graphics engine to set the desktop again.
    const struct {
        ULONG ulRequested;
        ULONG ulRunning;
        bool bWaits;
    } cases[] = {
        {60, 60, false},
        {75, 60, true},
        {50, kAnyTiming, false},  // a rate that the clone does not allow is left to the miniport, as now
        {50, 60, true},
    };
    for (const auto& [ulRequested, ulRunning, bWaits] : cases) {
        SCOPED_TRACE(ulRequested);
        ConfigRig rig;
        rig.Enable(0, kFirstMode);
        // Written straight into the configuration, so that the requested and the running rate can
        // differ without a mode set between them.
        rig.Config().modeSet.ulRefresh = ulRequested;
        rig.Config().current.ulTimingValue = ulRunning;

        ASSERT_TRUE(rig.SwitchOn(Clone));
        EXPECT_EQ(rig.Config().flChanges, bWaits ? change::kTiming | change::kLayout : change::kLayout);
        EXPECT_EQ(rig.Crtcs(), bWaits ? "640x480x32 off" : "640x480x32 640x480x32");
    }
}

TEST(Clone, ProposesAnotherDepthWhenNoSizeWillDo) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    // Refuses a layout on the second CRTC above 16 bits at whatever size, so the search cannot
    // succeed at 32 bits. It then keeps 640x480 and lowers the depth, which is why kSize is not
    // flagged.
    rig.miniport.Config().refusesLayout = [](auto&, const HeadLayout& shown) {
        return (shown.fl & layout::kSecondCrtc) && shown.ulBitsPerPixel > 16;
    };

    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_EQ(rig.Config().flChanges, change::kDepth | change::kLayout);
    EXPECT_EQ(SizeOf(rig.Config().pending.layout), "640x480x16");
}

TEST(Clone, YieldsOnlyToANewModeOfTheSecondHead) {
    ConfigRig rig;
    rig.EnableBoth();
    ASSERT_TRUE(rig.SwitchOn(Clone));

    // These are the values the second head already has, so the clone stays. 800x600x16 below is a
    // different mode and ends it, while head 0 keeps 640x480x32.
    ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(1), ModeSetParams{400, 300, 16, 60}));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");

    ASSERT_TRUE(rig.Head(1).ChangeMode({800, 600, 16}));
    EXPECT_TRUE(rig.IsActive(Standard, 0) && rig.IsActive(Standard, 1));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 800x600x16");
}

TEST(Clone, LetsTheSecondHeadComeUpUnseen) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    ASSERT_TRUE(rig.SwitchOn(Clone));

    rig.Enable(1, kSecondMode);
    // The second head's mode is recorded in its own configuration although the CRTC goes on
    // showing the clone.
    EXPECT_EQ(SizeOf(rig.Config(1).current.layout), "400x300x16");
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");

    // The clone has to go first: setting the mode that the second head already has would not end
    // it.
    ASSERT_TRUE(rig.SwitchOff(Clone));
    ASSERT_TRUE(rig.Head(1).ChangeMode(kSecondMode));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST(Clone, LeavesAHeadWithoutAnOwnerAlone) {
    ConfigRig rig;
    rig.EnableBoth();
    ASSERT_TRUE(rig.SwitchOn(Clone));
    rig.Head(1).Disable();
    // Disabling the head clears its owner. The manager then no longer counts Standard as held
    // there, and switching the clone off leaves that CRTC dark instead of bringing back a mode
    // nobody draws to.
    EXPECT_EQ(rig.Config(1).ppdev, nullptr);
    EXPECT_FALSE(rig.Manager().OtherHeadHasUsageMode(rig.Config(0), Standard));

    ASSERT_TRUE(rig.SwitchOff(Clone));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 off");

    rig.Enable(1, kSecondMode);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST(MergedDesktop, WaitsForAModeSetOfTwiceTheSize) {
    const struct {
        MergeParams params;
        sim::Mode desktop;
        const char* pending;
        Route route;
        FLONG flag;
    } kCases[] = {
        {kSideBySide, {1280, 480, 32}, "1280x480x32", Route::MergeSideBySide, layout::kMergedSideBySide},
        {kStacked, {640, 960, 32}, "640x960x32", Route::MergeStacked, layout::kMergedStacked},
    };
    for (const auto& [params, desktop, pending, route, flag] : kCases) {
        ConfigRig rig;
        rig.EnableBoth();
        ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), params));
        ASSERT_TRUE(rig.SwitchOn(MergedDesktop));
        // All three flags are set and the CRTCs still show the two separate desktops: the merge
        // exists as a proposal until ChangeMode.
        EXPECT_EQ(rig.Config().flChanges, kNewDesktop);
        EXPECT_EQ(SizeOf(rig.Config().pending.layout), pending);
        EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");

        DisplayConfigSave(rig.Config());  // the next PDEV loads the direction
        ASSERT_TRUE(rig.Head(0).ChangeMode(desktop));
        EXPECT_EQ(rig.LastRoutes(), (Routes{Route::FirstPipe, route}));
        EXPECT_EQ(rig.Config().current.layout.fl & layout::kMerged, flag);
        EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
        EXPECT_FALSE(rig.IsActive(Standard, 1));
    }
}

TEST(MergedDesktop, TurningItKeepsTheOldObjectUntilTheModeSet) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    Merge(rig);
    const int blocks = rig.MiniportBlocks();

    // Turning the merge halves the width and doubles the height, 1280x480 to 640x960. The active
    // object must live on, since the screen still shows the old layout. The block count confirms
    // that it was neither freed nor joined by another.
    ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), kStacked));
    EXPECT_EQ(SizeOf(rig.Config().pending.layout), "640x960x32");
    EXPECT_TRUE(rig.IsActive(MergedDesktop));
    EXPECT_EQ(rig.MiniportBlocks(), blocks);

    DisplayConfigSave(rig.Config());
    ASSERT_TRUE(rig.Head(0).ChangeMode({640, 960, 32}));
    EXPECT_EQ(rig.Config().current.layout.split, DesktopSplit::TopBottom);
}

TEST(MergedDesktop, SwitchingItOffProposesOneMonitorsSize) {
    ConfigRig rig;
    rig.EnableBoth();
    Merge(rig);

    ASSERT_TRUE(rig.SwitchOff(MergedDesktop));
    EXPECT_EQ(rig.Config().flChanges, kNewDesktop);
    EXPECT_EQ(SizeOf(rig.Config().pending.layout), "640x480x32");
    // The second head gets its own mode back at once. Head 0's CRTC was already at 640x480 for its
    // half, but its desktop is still 1280 wide, hence the pending change.
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST(MergedDesktop, FallsBackOnTheClosestMergedMode) {
    ConfigRig rig;
    rig.Enable(0, {1600, 1200, 8});
    // Doubling 1600x1200 would give 3200x1200, which this refuses along with other merges wider
    // than 1280. The manager settles for 1280x480x8, two monitors of 640x480 at the old depth.
    rig.miniport.Config().refusesLayout = [](auto&, const HeadLayout& shown) {
        return (shown.fl & layout::kMerged) && shown.ulWidth > 1280;
    };

    ASSERT_TRUE(rig.SwitchOn(MergedDesktop));
    EXPECT_EQ(rig.Config().flChanges, change::kSize);
    EXPECT_EQ(SizeOf(rig.Config().pending.layout), "1280x480x8");
    EXPECT_EQ(rig.Config().pending.record.aRoutes[0], Route::MergeSideBySide);
}

TEST(MergedDesktop, IsClonedByShowingOneHalfTwice) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    Merge(rig);

    ASSERT_TRUE(rig.SwitchOn(Clone));
    // No flag is set because the desktop stays 1280x480. The second pipe is merely pointed at a
    // 640x480 part of it, so the clone needs no mode set.
    EXPECT_EQ(rig.Config().flChanges, 0u);
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetHeadConfig>().back().use, HeadUse::CloneOfSplit);
    EXPECT_EQ(rig.LastRoutes(), Routes{Route::SecondPipe});
    EXPECT_EQ(SizeOf(rig.miniport.Requests<ioctl::SetHeadMode>().back().layout), "640x480x32");
    EXPECT_EQ(SizeOf(rig.Config().current.layout), "1280x480x32");
}

TEST(DeferredConfig, IsACopyWithItsOwnMirrorBuffer) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    rig.Config().pMirror->cFlips = 7;
    const sim::LiveBlocks before = rig.miniport.Memory().Live();

    // Reset here so that the count of 4 below covers both making the copy and releasing it at the
    // end of the block.
    rig.counters = {};
    {
        DeferredConfig copy{rig.Config()};
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->pMirror, rig.Config().pMirror);
        EXPECT_EQ(copy->pMirror->cFlips, 7u);
        EXPECT_EQ(copy->current.layout, rig.Config().current.layout);
    }
    EXPECT_EQ(rig.counters.ioControls, 4);

    // Fails the first and then the second step of making the copy. Either way the object tests as
    // false, and the comparison with the earlier block count shows that a half-made copy releases
    // what it had obtained.
    for (const int step : {1, 2}) {
        rig.failures.FailStep(step);
        EXPECT_FALSE(DeferredConfig{rig.Config()});
    }
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
}

TEST(DeferredConfig, RecordsResultsAndProgramsNothing) {
    ConfigRig rig;
    rig.Enable(0, kFirstMode);
    ASSERT_TRUE(rig.SwitchOn(Clone));
    DisplayManager& manager = rig.Manager();
    DeferredConfig copy{rig.Config()};
    rig.miniport.Log().clear();

    // The result lands in the copy's layout, while the manager's own list keeps Clone active. That
    // is why the modes tried next are still judged as clones: 1600x1200 fails, and 800x600 carries
    // the second output.
    EXPECT_TRUE(manager.ApplyUsageMode(*copy, FALSE, Clone));
    EXPECT_EQ(copy->current.layout.fl, layout::kFirstPipe);

    EXPECT_FALSE(manager.SetUsageModeParam(*copy, ModeSetParams{1600, 1200, 8, 60})) << "too large to clone";
    EXPECT_TRUE(
        manager.SetUsageModeParam(*copy, ModeSetParams{800, 600, 16, 75, HeadConfigKind::SecondTrial}));
    EXPECT_EQ(SizeOf(copy->current.layout), "800x600x16");
    EXPECT_TRUE(copy->current.layout.fl & layout::kSecondOutput);

    // The copy remembers the SecondTrial kind from the mode set before, so this evaluation asks
    // the miniport for that range too.
    EXPECT_TRUE(manager.ApplyUsageMode(*copy, TRUE, Standard));
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetHeadConfig>().back().range, ModeRange::SecondTrial);
    EXPECT_TRUE(manager.ApplyUsageMode(*copy, TRUE, MergedDesktop));
    // Built on the 800x600x16 just recorded in the copy: side by side, 2 * 800 = 1600. The live
    // desktop is still 640x480x32.
    EXPECT_EQ(SizeOf(copy->pending.layout), "1600x600x16");

    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
    EXPECT_TRUE(rig.IsActive(Clone) && !rig.Has(MergedDesktop));
    EXPECT_EQ(SizeOf(rig.Config().current.layout), "640x480x32");
}

}  // namespace
