// TV output of video: the picture that the second CRTC shows of the overlay's source, and what it costs.
#include "directdraw/tv_out.h"

#include <algorithm>

#include "chip/packet.h"
#include "core/channel.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "tests/support/directdraw_rig.h"

namespace {

constexpr SIZEL kTv{640, 480};  // what the miniport's TV shows
constexpr ULONG kWhite = 0xFFFFFF;
constexpr ULONG kFourByThree = 87381;

std::function<void(Rig&)> TvOptions(ULONG ulPreserveAspect) {
    return [=](Rig& rig) {
        rig.Option(u"KinoraSupport") = 1;
        rig.Option(u"KinoraAspectRatio") = kFourByThree;
        rig.Option(u"KinoraPreserveAspect") = ulPreserveAspect;
        rig.miniport.Config().tvAttached = true;
    };
}

// The part of the picture that is not black, or an empty rectangle.
RECTL LitPart(const sim::Picture& picture) {
    RECTL lit{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) == 0) continue;
            lit = {std::min(lit.left, LONG(x)), std::min(lit.top, LONG(y)), std::max(lit.right, LONG(x + 1)),
                   std::max(lit.bottom, LONG(y + 1))};
        }
    }
    return IsRectEmpty(lit) ? RECTL{} : lit;
}

class TvOutput {
public:
    TvOutput(ULONG ulPreserveAspect, SIZEL sizlSource)
        : rig{{}, SmallMode(16), 0, TvOptions(ulPreserveAspect)},
          video{rig.Create({.size = sizlSource, .format = sim::format::FourCC(four_cc::kYuy2)})} {
        // White in studio levels, which the engine turns into full white.
        for (int y = 0; y < sizlSource.cy; ++y) {
            auto* pul = reinterpret_cast<ULONG*>(video->Memory() + y * video->Pitch());
            std::fill_n(pul, sizlSource.cx / 2, 0x80EB80EB);
        }
        TvOutSetup(pdev, *video);
        TvOutEnable(pdev);
    }

    // One frame of the video, once the second CRTC has taken it up.
    sim::Picture Show(const RECTL& rclDest) {
        TvOutUpdate(pdev, *video, video->Bounds(), rclDest);
        rig.chip.RunUntilIdle();
        rig.chip.RunUntilVerticalBlank(1);
        return rig.Monitor(1);
    }

    ~TvOutput() { TvOutDisable(pdev); }

    DirectDrawRig rig;
    PDEV& pdev = rig.Pdev();
    TvOutState& tv = pdev.directDraw.tv;
    sim::SurfaceChain video;
};

TEST(TvOut, ThePictureHasTheSizeAndPlaceThatItsAspectOptionsAskFor) {
    const struct {
        ULONG ulPreserveAspect;
        SIZEL sizlSource;
        RECTL rclDest;
        RECTL rclPicture;
    } kCases[] = {
        {1, {64, 16}, {0, 0, 64, 16}, {0, 0, 640, 480}},     // the whole TV
        {0, {64, 16}, {0, 0, 64, 16}, {0, 0, 640, 480}},     // the TV's own aspect
        {2, {64, 16}, {0, 0, 64, 16}, {0, 160, 640, 319}},   // a wide source is letterboxed
        {2, {32, 32}, {0, 0, 64, 16}, {80, 0, 560, 480}},    // a narrow one pillarboxed
        {3, {32, 32}, {0, 0, 200, 100}, {0, 80, 640, 399}},  // as the overlay's window
        {3, {32, 32}, {0, 0, 200, 0}, {0, 0, 0, 0}},         // whose height is 0: nothing is known
    };
    for (const auto& [ulPreserveAspect, sizlSource, rclDest, rclPicture] : kCases) {
        SCOPED_TRACE(testing::Message{} << "aspect option " << ulPreserveAspect << ", window "
                                        << rclDest.right << "x" << rclDest.bottom);
        TvOutput out{ulPreserveAspect, sizlSource};
        ASSERT_EQ(out.tv.dwTvState & (tv_state::kOn | tv_state::kBuffers),
                  tv_state::kOn | tv_state::kBuffers);
        const sim::Picture shown = out.Show(rclDest);
        EXPECT_EQ(out.tv.rcTvPicture, rclPicture);
        ASSERT_EQ(shown.width, kTv.cx);
        ASSERT_EQ(shown.height, kTv.cy);
        // The second CRTC starts at the buffer's second line, which is its first field.
        RECTL rclShown = OffsetRect(rclPicture, 0, -1);
        rclShown.top = std::max(rclShown.top, LONG{0});
        EXPECT_EQ(LitPart(shown), IsRectEmpty(rclPicture) ? RECTL{} : rclShown);
        if (!IsRectEmpty(rclPicture)) {
            EXPECT_EQ(shown.At(rclPicture.left, rclPicture.top) & kWhite, kWhite);
        }
    }
}

TEST(TvOut, BroadcastSizesCountAsFourByThree) {
    DirectDrawRig rig{{}, SmallMode(16), 0, TvOptions(2)};
    PDEV& pdev = rig.Pdev();
    pdev.directDraw.tv.dwKinoraPreserveAspect = 2;
    for (const ULONG cx : {720, 704}) {
        for (const ULONG cy : {480, 576}) EXPECT_EQ(SourceAspect(pdev, cx, cy), kFourByThree);
    }
    EXPECT_EQ(SourceAspect(pdev, 720, 400), (720u << 16) / 400);
    EXPECT_EQ(SourceAspect(pdev, 720, 0), 0u) << "no height, no aspect";
}

TEST(TvOut, EachFrameGoesToTheNextBufferAndCostsACopyAndAStart) {
    TvOutput out{1, {64, 16}};
    out.Show({0, 0, 64, 16});
    const ULONG iFirst = out.tv.dwTvBuffer;
    const FlipShared& flip = out.rig.Shared().flip;
    EXPECT_EQ(flip.fpFlipTo2, out.tv.aSlots[iFirst].pRecord->ulChipAddr);

    out.rig.counters = {};
    out.Show({0, 0, 64, 16});
    EXPECT_EQ(out.tv.dwTvBuffer, (iFirst + 1) % kTvBuffers);
    EXPECT_EQ(flip.fpFlipFrom2, out.tv.aSlots[iFirst].pRecord->ulChipAddr);
    // The stretch with its fence, then the start behind a fence, a flush and nine no-ops, and its trap: four
    // batches, each called as a secondary list.
    EXPECT_EQ(out.rig.counters.dwords, 40 + 55 + 2 + 4 * int{kListCallDwords});
    EXPECT_EQ(out.rig.chip.Controller(1).DisplayedStart(),
              out.tv.aSlots[out.tv.dwTvBuffer].pRecord->ulChipAddr + out.tv.dwTvPitch * 4);

    // While the second CRTC has not taken a buffer up, a frame changes nothing.
    TvOutUpdate(out.pdev, *out.video, out.video->Bounds(), {0, 0, 64, 16});
    const ULONG iPending = out.tv.dwTvBuffer;
    EXPECT_TRUE(IsTvFlipPending(out.pdev));
    TvOutUpdate(out.pdev, *out.video, out.video->Bounds(), {0, 0, 64, 16});
    EXPECT_EQ(out.tv.dwTvBuffer, iPending);
    out.rig.chip.RunUntilIdle();
    out.rig.chip.RunUntilVerticalBlank(1);
    EXPECT_FALSE(IsTvFlipPending(out.pdev));
}

// Without KinoraSupport nothing allocates the buffers, so a flip must not draw into them.
TEST(TvOut, TheSubPictureOptionAloneDrawsNothing) {
    DirectDrawRig rig{{}, SmallMode(16), 0, WithOption(u"VideoTVHWSubPic")};
    rig.miniport.Config().tvAttached = true;
    PDEV& pdev = rig.Pdev();
    sim::SurfaceChain video = rig.Create({.size = {64, 16}, .format = sim::format::FourCC(four_cc::kYuy2)});
    TvOutSetup(pdev, *video);
    TvOutEnable(pdev);
    EXPECT_EQ(pdev.directDraw.tv.dwTvState & tv_state::kBuffers, 0u);
    DD_FLIPDATA flip{};
    flip.lpSurfCurr = flip.lpSurfTarg = &*video;
    rig.counters = {};
    TvOutputFrame(pdev, *video, &flip);
    EXPECT_EQ(rig.counters.dwords + rig.counters.registerWrites, 0);

    TvOutUpdate(pdev, *video, video->Bounds(), {0, 0, 64, 16});
    EXPECT_EQ(pdev.directDraw.tv.dwTvState & tv_state::kOn, 0u) << "an update turns it off";
    TvOutDisable(pdev);
}

TEST(TvOut, ARateCloseToTheStandardsWritesTheStartInItsField) {
    const struct {
        TvStandard standard;
        int iFramesPerTenSeconds;
        bool bFieldSync;
    } kCases[] = {
        {TvStandard::Frames25, 250, true},
        {TvStandard::Frames25, 231, true},
        {TvStandard::Frames25, 300, false},
        {TvStandard::Frames30, 300, true},
        {TvStandard::Frames30, 250, false},
        {TvStandard::Frames30, 0, false},  // no time at all passes: no rate can be told
    };
    for (const auto& [standard, iFramesPerTenSeconds, bFieldSync] : kCases) {
        SCOPED_TRACE(iFramesPerTenSeconds);
        TvOutput out{1, {64, 16}};
        out.tv.dwTvStandard = standard;
        if (!iFramesPerTenSeconds) {
            // A start left pending keeps the frames from drawing, or waiting, while they are counted.
            TvOutputFrame(out.pdev, *out.video, nullptr);
            out.tv.cFrames = 0;
        }
        for (int i = 0; i < 30; ++i) {
            TvOutputFrame(out.pdev, *out.video, nullptr);
            if (iFramesPerTenSeconds) out.rig.chip.RunUntilIdle();
            if (iFramesPerTenSeconds)
                out.rig.clock.Advance(sim::Clock::kTicksPerSecond * 10 / iFramesPerTenSeconds);
        }
        EXPECT_EQ(out.tv.flFieldSync != 0, bFieldSync);
        EXPECT_EQ(out.tv.cFrames, 0u);
    }
}

}  // namespace

namespace {

// Three planes go to the TV buffer one by one, and the second CRTC is given the start of each.
TEST(TvOut, AYv12FrameIsCopiedPlaneByPlane) {
    DirectDrawRig rig{{}, SmallMode(16), 0, TvOptions(1)};
    PDEV& pdev = rig.Pdev();
    // The bytes of a packed surface do as planes: only the words are looked at.
    sim::SurfaceChain video = rig.Create({.size = {64, 16}, .format = sim::format::FourCC(four_cc::kYuy2)});
    TvOutSetup(pdev, *video);
    pdev.directDraw.tv.dwTvFormat = TvFormat::Planar;
    TvOutEnable(pdev);
    const TvOutState& tv = pdev.directDraw.tv;
    ASSERT_EQ(tv.dwTvFormat, TvFormat::Planar);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    TvOutUpdate(pdev, *video, video->Bounds(), {0, 0, 64, 16});
    rig.chip.RunUntilIdle();
    rig.chip.RunUntilVerticalBlank(1);

    const ULONG ulBuffer = tv.aSlots[tv.dwTvBuffer].pRecord->ulChipAddr;
    const ULONG cjLuma = tv.dwTvPitch * tv.dwTvHeight;
    std::vector<ULONG> targets;
    for (const sim::RegisterWrite& write : trace.drawing) {
        if (write.reg == Reg::TargetOrigin && write.value != 0) targets.push_back(write.value);
    }
    EXPECT_EQ(targets, (std::vector<ULONG>{ulBuffer, ulBuffer + cjLuma, ulBuffer + cjLuma + cjLuma / 4}));
    EXPECT_EQ(rig.chip.Controller(1).DisplayedStart(), ulBuffer + tv.dwTvPitch);
    EXPECT_EQ(rig.chip.Peek(Reg::SecondPlane3Start), ulBuffer + cjLuma + tv.dwTvPitch / 2);
    TvOutDisable(pdev);
}

}  // namespace

namespace {

// A step of the enable that fails leaves TV output off, and nothing of it behind.
TEST(TvOut, AFailedBufferSwitchesItOffAndLeavesNothing) {
    DirectDrawRig rig{{}, SmallMode(16), 0, TvOptions(1)};
    PDEV& pdev = rig.Pdev();
    TvOutState& tv = pdev.directDraw.tv;
    const sim::SurfaceChain video =
        rig.Create({.size = {64, 16}, .format = sim::format::FourCC(four_cc::kYuy2)});
    TvOutSetup(pdev, *video);
    const ULONG ulSetUp = tv.dwTvState;
    const ULONG ulFree = rig.directDraw.Available()->free;
    const int cBlocks = rig.engine.LivePoolBlocks();
    int cFailed = 0;
    ForEachFailingStep([&](int step) {
        tv.dwTvState = ulSetUp;
        rig.failures.FailStep(step);
        TvOutEnable(pdev);
        const bool bFired = rig.failures.Fired();
        rig.failures.FailStep(0);
        EXPECT_EQ((tv.dwTvState & tv_state::kOn) != 0, !bFired);
        EXPECT_EQ(tv.aSlots[0].pRecord != nullptr, !bFired);
        TvOutDisable(pdev);
        EXPECT_EQ(rig.directDraw.Available()->free, ulFree);
        EXPECT_EQ(rig.engine.LivePoolBlocks(), cBlocks);
        cFailed += bFired;
        return bFired;
    });
    EXPECT_GE(cFailed, 3) << "a record for each of the three buffers, at least";
}

}  // namespace
