// The usage modes that give the second output a picture of its own making: mirrored views and TV video.
#include "display_config/mirror.h"
#include "tests/display_config/config_rig.h"

namespace {

using enum UsageType;

// 350 by 250 pixels, for which 400x300 is the next larger mode.
constexpr RECTL kZoomed{100, 50, 450, 300};
// A clone without a CRTC of its own is shown from copied buffers, so it needs the mirror just as
// the zoom does.
constexpr CloneParams kByCopy{FALSE, 0};

class SecondView : public testing::Test {
protected:
    SecondView() { config.zoom.rclZoom = kZoomed; }

    // Compares the free memory with that of the first mode, so a filler has to be freed before the
    // call. After a change of mode the tests look at pMirror alone.
    void ExpectNoMirror() {
        EXPECT_EQ(rig.Board().pMirror, nullptr);
        EXPECT_FALSE(rig.Board().abMirrorAttached[0]);
        EXPECT_EQ(rig.FreeVideoMemory(), freeBefore);
    }

    // Leaves the heap the given number of bytes.
    HeapBlock* FillHeapBut(ULONG bytes) {
        return HeapAllocBlock(*config.pHeap, rig.FreeVideoMemory() - bytes, 0, placement::kPermanent);
    }

    ConfigRig rig;
    // Enabling has to come before the two counts below, which are the baseline for what a view
    // takes. The mirror is still looked at after a mode change has replaced the PDEV.
    DisplayConfig& config = *rig.Enable(0, kFirstMode).pConfig;
    const MirrorRecord& mirror = *config.pMirror;
    const ULONG freeBefore = rig.FreeVideoMemory();
    const int blocksBefore = rig.MiniportBlocks();
};

TEST_F(SecondView, ZoomShowsItsRectangleInTheNextLargerMode) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x32");
    EXPECT_EQ(SizeOf(config.current.layout), "640x480x32");
    EXPECT_EQ(rig.Board().pMirror, &mirror);
    EXPECT_EQ(mirror.flOutput, mirror_output::kZoom);
    EXPECT_EQ(mirror.source.rclCopied, kZoomed);
    EXPECT_FALSE(mirror.bSynchronizedCopy);
    EXPECT_FALSE(rig.Pdev().mode.bSelectionRequested);

    // The lines are wider than the picture, and the buffers must hold all of them.
    ULONG end = 640 * 480 * 4;
    // The first buffer may not begin before the end of the screen at 640 * 480 * 4 = 1,228,800,
    // and each further one not before the end of the one ahead of it. The pitch counts pixels,
    // hence the factor 4.
    for (const MirrorEntry& buffer : mirror.aRing) {
        ASSERT_GT(buffer.ulPitch, buffer.ulWidth);
        EXPECT_GE(buffer.ulChipAddress, end);
        EXPECT_EQ(buffer.ulChipAddress % 64, 0u);
        end = buffer.ulChipAddress + buffer.ulPitch * buffer.ulHeight * 4;
    }

    ASSERT_TRUE(
        rig.Manager().SetUsageModeParam(config, ZoomParams{{0, 0, 100, 100}, 2, 1, {0, 0, 640, 480}}));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x32") << "a running view scales its new rectangle";
    EXPECT_EQ(mirror.source.rclCopied, (RECTL{0, 0, 100, 100}));
    EXPECT_TRUE(mirror.bSynchronizedCopy);

    ASSERT_TRUE(rig.SwitchOff(Zoom));
    ExpectNoMirror();
    EXPECT_TRUE(rig.Pdev().mode.bSelectionRequested);
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

TEST_F(SecondView, ZoomRefusesARectangleOffTheDesktop) {
    // The first lies one pixel off the left edge, the second ends one pixel beyond the width of
    // 640. In the third, right minus left wraps to 1 in 32 bits, so a check of the width alone
    // would accept it.
    for (const RECTL rectangle :
         {RECTL{-1, 0, 100, 100}, {600, 0, 641, 100}, {INT32_MAX, 0, INT32_MIN, 100}}) {
        config.zoom.rclZoom = rectangle;
        EXPECT_FALSE(rig.SwitchOn(Zoom));
    }
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

TEST_F(SecondView, ZoomAtAnotherDepthWaitsAsThePendingType) {
    rig.miniport.Config().refusesLayout = [](auto&, const HeadLayout& shown) {
        return (shown.fl & layout::kMirrored) && shown.ulBitsPerPixel > 16;
    };
    // Accepted does not mean active: the mirrored layout is refused at 32 bits, so the zoom is
    // kept as pending, takes no blocks and starts only when the desktop itself changes to 16 bits.
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    EXPECT_EQ(config.flChanges, change::kDepth);
    EXPECT_EQ(SizeOf(config.pending.layout), "640x480x16");
    EXPECT_FALSE(rig.Has(Zoom));
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);

    ASSERT_TRUE(rig.Head(0).ChangeMode({640, 480, 16}));
    EXPECT_TRUE(rig.IsActive(Zoom));
    EXPECT_EQ(rig.Crtcs(), "640x480x16 400x300x16");

    ASSERT_TRUE(rig.Head(0).ChangeMode({800, 600, 16}));
    EXPECT_FALSE(rig.Has(Zoom)) << "it is not kept across a mode set";
    EXPECT_EQ(rig.Board().pMirror, nullptr);
}

TEST_F(SecondView, ZoomProposesSixteenBitsWhenTheDesktopTakesAllTheBandwidth) {
    // The whole bandwidth is set to what the desktop's timing uses, so nothing is left for a
    // second picture at the current depth.
    rig.Shared().info.ulBandwidth = config.current.timing.ulBandwidth;
    config.reservation.ulBandwidth = 0;

    ASSERT_TRUE(rig.SwitchOn(Zoom));
    EXPECT_EQ(config.flChanges, change::kDepth);
    EXPECT_EQ(SizeOf(config.pending.layout), "640x480x16");
    EXPECT_EQ(config.pending.record.aRoutes[0], Route::SecondPipe);
}

TEST_F(SecondView, ZoomTakesOnlyModesThatFitTheHeap) {
    // Two pictures of 400x300x32 take 960,000 bytes before the extra width of their lines, while
    // two of 320x240x32 take 614,400. The view thus falls back to a mode smaller than its
    // rectangle.
    HeapBlock* filler = FillHeapBut(1'000'000);
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 320x240x32");

    ASSERT_TRUE(rig.SwitchOn(Zoom)) << "its own buffers do not count against it";
    EXPECT_TRUE(rig.IsActive(Zoom));
    HeapFreeBlock(filler);
}

TEST_F(SecondView, ATrialLeavesTheRunningZoomAlone) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    DeferredConfig copy{config};
    EXPECT_TRUE(rig.Manager().SetUsageModeParam(*copy, ZoomParams{{0, 0, 100, 100}, 1, 1, {0, 0, 640, 480}}));

    EXPECT_EQ(copy->zoom.rclZoom, (RECTL{0, 0, 100, 100}));
    EXPECT_EQ(config.zoom.rclZoom, kZoomed);
    EXPECT_EQ(mirror.source.rclCopied, kZoomed);
}

TEST_F(SecondView, TheRingMakesDoWithTwoBuffersButNotWithOne) {
    // One 32-bit picture plus 64 bytes for the alignment of its address, 1,228,864 in all.
    constexpr ULONG kBuffer = 640 * 480 * 4 + 64;
    config.clone = kByCopy;
    HeapBlock* filler = FillHeapBut(2 * kBuffer);
    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_EQ(rig.LastRoutes(), (std::vector{Route::CloneByCopy, Route::CloneOnOwnCrtc}));
    EXPECT_EQ(mirror.cRing, 2u);
    ASSERT_TRUE(rig.SwitchOff(Clone));
    HeapFreeBlock(filler);

    filler = FillHeapBut(kBuffer);
    EXPECT_FALSE(rig.SwitchOn(Clone));
    HeapFreeBlock(filler);
    ExpectNoMirror();
}

TEST_F(SecondView, AModeRestoredAfterAFailedSwitchGetsItsMirrorBack) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    // The clone is refused only when it is being set, so the zoom has to be put back in force
    // together with its mirror.
    rig.RefuseToSet(Route::CloneOnOwnCrtc);

    EXPECT_FALSE(rig.SwitchOn(Clone));
    EXPECT_TRUE(rig.IsActive(Zoom));
    EXPECT_TRUE(mirror.bAttached);
    EXPECT_EQ(rig.Board().pMirror, &mirror);
}

TEST_F(SecondView, AMirroredCloneMovesToTheNextPdevsHeap) {
    config.clone = kByCopy;
    // A configuration that is loaded again takes its settings from the registry, so the choice of
    // copying has to be stored there to last.
    DisplayConfigSave(config);
    ASSERT_TRUE(rig.SwitchOn(Clone));

    ASSERT_TRUE(rig.Head(0).ChangeMode({800, 600, 16}));
    EXPECT_EQ(mirror.ppdev, &rig.Pdev());
    // The new screen ends at 960,000 bytes, ahead of the old one's 1,228,800.
    EXPECT_GE(mirror.aRing[0].ulChipAddress, 800u * 600 * 2);

    // The head's modes outlive its surface and its PDEV while the other head keeps the board.
    rig.Enable(1, kSecondMode);
    rig.Head(0).Disable();
    EXPECT_EQ(rig.Board().pMirror, nullptr);
    rig.Enable(0, kFirstMode);
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_EQ(mirror.ppdev, &rig.Pdev());
}

TEST_F(SecondView, AMirrorGoesWithTheModeThatAPendingOneCovers) {
    config.clone = kByCopy;
    ASSERT_TRUE(rig.SwitchOn(Clone));
    ASSERT_TRUE(rig.SwitchOn(MergedDesktop));

    // Twice the width of 640 is the size of the pending merged desktop. Setting it activates the
    // merge and covers the clone, whose mirror must not stay attached.
    ASSERT_TRUE(rig.Head(0).ChangeMode({1280, 480, 32}));
    EXPECT_TRUE(rig.IsActive(MergedDesktop));
    EXPECT_EQ(rig.Board().pMirror, nullptr);
}

TEST_F(SecondView, TheOtherHeadWaitsUntilNoModeNeedsTheSecondOutput) {
    rig.Enable(1, kSecondMode);
    ASSERT_TRUE(rig.SwitchOn(Clone));
    // The zoom covers the clone, which stays present and comes back when the zoom goes. Only after
    // both are gone does the second head get its own desktop again.
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x32");
    EXPECT_FALSE(rig.IsActive(Standard, 1));

    ASSERT_TRUE(rig.SwitchOff(Zoom));
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
    EXPECT_FALSE(rig.IsActive(Standard, 1));
    ExpectNoMirror();

    ASSERT_TRUE(rig.SwitchOff(Clone));
    EXPECT_TRUE(rig.IsActive(Standard, 0) && rig.IsActive(Standard, 1));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST_F(SecondView, FailingEachStepOfASwitchLeavesOneModeInForceAndNothingTaken) {
    rig.miniport.Config().tvAttached = true;
    rig.Enable(1, kSecondMode);
    config.clone = kByCopy;

    for (const UsageType type : {Clone, Zoom}) {
        // Fails the first step, then the second and so on, until a round passes in which no
        // failure fired.
        ForEachFailingStep([&](int step) {
            // Counted anew in each round, because a block whose freeing failed in an earlier one
            // may still be there.
            const int blocks = rig.MiniportBlocks();
            rig.failures.FailStep(step);
            const bool accepted = rig.SwitchOn(type);
            const bool fired = rig.failures.Fired();
            rig.failures.FailStep(0);

            EXPECT_TRUE(accepted || fired);
            // Exactly one of the two is active, neither both nor none.
            EXPECT_NE(rig.IsActive(type), rig.IsActive(Standard));
            EXPECT_TRUE(accepted || !rig.Has(type));
            EXPECT_TRUE(rig.SwitchOff(type));
            EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
            ExpectNoMirror();

            // A switch goes on when freeing a block is the step that fails.
            EXPECT_LE(rig.MiniportBlocks(), blocks + (accepted && fired));
            return fired;
        });
    }
}

TEST_F(SecondView, TvVideoTakesTheTvsSizeAndRestoresItsProperties) {
    rig.miniport.Config().tvAttached = true;
    config.tvSource = {720, 576, 16, 0, 0};

    ASSERT_TRUE(rig.Manager().ApplyTvVideoMode(config, true));
    EXPECT_EQ(config.flChanges, change::kTvVideo);
    // The picture gets the TV's 640x480 and not the 720x576 of the video, but keeps the video's 16
    // bits.
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x16");
    EXPECT_TRUE(config.bTvVideoActive);
    EXPECT_EQ(rig.Shared().flip.dwSecondReason, SecondReason::TvVideo);
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetOutputProperties>().back().ulSelector, 1u);
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetOutputProperties>().back().flChanged, 0x2FFu);

    ASSERT_TRUE(rig.Manager().ApplyTvVideoMode(config, false));
    EXPECT_FALSE(config.bTvVideoActive || rig.Has(TvVideo));

    rig.miniport.EditReplies<ioctl::GetOutputProperties>([](auto& reply) { reply.bValid = FALSE; });
    EXPECT_FALSE(rig.Manager().ApplyTvVideoMode(config, true));
    EXPECT_FALSE(config.bTvVideoActive);
}

TEST_F(SecondView, TvVideoOnAMonitorTakesTheBestModeWhoseBuffersFit) {
    HeapBlock* filler = FillHeapBut(5'000'000);
    // With 5,000,000 bytes free, one 1024x768x32 buffer of 3,145,728 fits but two do not, while
    // two of 800x600x32 take 3,840,000. Three fit at 1024x768x16 with 4,718,592, eight at
    // 640x480x16 with 4,915,200, and nine of those would need 5,529,600. The last count times an
    // even size is 0 in 32 bits, so a wrapped product would seem to fit.
    const std::pair<ULONG, const char*> kCases[] = {{0, "1024x768x32"}, {2, "800x600x32"},
                                                    {3, "1024x768x16"}, {8, "640x480x16"},
                                                    {9, "none"},        {0x80000000, "none"}};
    for (const auto& [buffers, expected] : kCases) {
        DeferredConfig copy{config};
        copy->tvSource.cBuffers = buffers;
        EXPECT_EQ(rig.Manager().ApplyTvVideoMode(*copy, true) ? SizeOf(copy->pending.layout) : "none",
                  expected);
    }
    HeapFreeBlock(filler);

    config.tvSource = {800, 600, 32, 2, 0};
    ASSERT_TRUE(rig.Manager().ApplyTvVideoMode(config, true));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 800x600x32");
}

TEST_F(SecondView, ACoveredTvVideoIsDroppedWithoutASwitch) {
    config.tvSource = {800, 600, 32, 0, 0};
    ASSERT_TRUE(rig.Manager().ApplyTvVideoMode(config, true));
    ASSERT_TRUE(rig.SwitchOn(Clone));
    // Cleared so that the count below covers the removal alone.
    rig.miniport.Log().clear();

    ASSERT_TRUE(rig.Manager().ApplyTvVideoMode(config, false));
    EXPECT_TRUE(rig.IsActive(Clone) && !rig.Has(TvVideo));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
}

}  // namespace
