// TV output of video: the picture that the second CRTC shows of the overlay's source, and what it costs.
#include "directdraw/tv_out.h"

#include <algorithm>

#include "chip/packet.h"
#include "core/channel.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/second_start_queue.h"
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
        // The TV weaves the buffer's two fields into the picture again.
        EXPECT_EQ(LitPart(shown), rclPicture);
        if (!IsRectEmpty(rclPicture)) {
            EXPECT_EQ(shown.At(rclPicture.left, rclPicture.top) & kWhite, kWhite);
        }
    }
}

// Frames of one colour each, told apart by the channel that outweighs the others.
enum Hue { kRed, kGreen, kBlue, kNoHue };
constexpr ULONG YuyvWord(ULONG y, ULONG u, ULONG v) {
    return v << 24 | y << 16 | u << 8 | y;
}
constexpr ULONG kHueWords[] = {YuyvWord(81, 90, 240), YuyvWord(145, 54, 34), YuyvWord(41, 240, 110)};

Hue HueOf(ULONG rgb) {
    const ULONG channels[] = {rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF};
    for (int i = 0; i < 3; ++i) {
        if (channels[i] > 0xC0 && channels[(i + 1) % 3] < 0x40 && channels[(i + 2) % 3] < 0x40) {
            return static_cast<Hue>(i);
        }
    }
    return kNoHue;
}

// A YUY2 surface whose even lines have one hue and whose odd lines another.
void PaintLines(sim::DdSurface& surface, Hue even, Hue odd) {
    const sim::SurfaceLock lock = surface.Lock();
    ASSERT_TRUE(lock);
    const SIZEL size = surface.Size();
    for (int y = 0; y < size.cy; ++y) {
        std::fill_n(reinterpret_cast<ULONG*>(lock.Row(y)), size.cx / 2, kHueWords[y % 2 ? odd : even]);
    }
}

// A player: an overlay chain of three frames, shown in a window of the first monitor by an update and
// flipped as the video goes on, while TV output of video shows it on the second.
struct TvPlayer {
    static constexpr int kFrames = 3;
    static constexpr RECTL kWindow{40, 40, 200, 160};

    struct Setting {
        ULONG ulPreserveAspect = 1;
        SIZEL sizlSource{64, 32};
        bool bTv = true;  // else a monitor takes the TV's part, field by field
        ULONG ulTvSwitch = 0;
        ULONG ulSyncMethod = 0;
        ULONG ulFieldScaling = 0;
    };

    explicit TvPlayer(const Setting& setting)
        : rig{{}, SmallMode(32), 0, Prepare(setting)},
          primary{rig.directDraw.CreatePrimary()},
          video{rig.Create({DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, setting.sizlSource,
                            sim::format::FourCC(four_cc::kYuy2), kFrames})} {
        for (int i = 0; i < kFrames; ++i) PaintLines(video[i], static_cast<Hue>(i), static_cast<Hue>(i));
    }

    static std::function<void(Rig&)> Prepare(const Setting& setting) {
        return [=](Rig& machine) {
            TvOptions(setting.ulPreserveAspect)(machine);
            machine.miniport.Config().tvAttached = setting.bTv;
            machine.miniport.Outputs().outputs[1].tvSwitch = setting.ulTvSwitch;
            machine.Option(u"KinoraSyncMethod") = setting.ulSyncMethod;
            machine.Option(u"KinoraFieldScaling") = setting.ulFieldScaling;
            // A monitor would take the largest mode whose buffers fit; a small one keeps the test quick.
            machine.miniport.Config().refusesLayout = [](const HeadModeRecord&, const HeadLayout& layout) {
                return layout.ulWidth > ULONG(kTv.cx);
            };
        };
    }

    sim::Answer Show(const RECTL& to, DWORD flags = DDOVER_SHOW) {
        return video->UpdateOverlay(*primary, video->Bounds(), to, flags);
    }

    // What the TV shows once the second CRTC has taken up the last frame that it was given.
    sim::Picture Tv() {
        rig.chip.RunUntilIdle();
        rig.chip.RunUntilVerticalBlank(1);
        return rig.Monitor(1);
    }

    Hue InWindow() {
        rig.chip.RunUntilVerticalBlank(0);
        return HueOf(
            rig.Monitor(0).At((kWindow.left + kWindow.right) / 2, (kWindow.top + kWindow.bottom) / 2));
    }

    DirectDrawRig rig;
    PDEV& pdev = rig.Pdev();
    TvOutState& tv = pdev.directDraw.tv;
    sim::SurfaceChain primary;
    sim::SurfaceChain video;
};

// Whether the TV shows one hue in the picture's place, and black around it.
::testing::AssertionResult ShowsFrame(const sim::Picture& shown, const RECTL& rclPicture, Hue hue) {
    if (shown.width != kTv.cx || shown.height != kTv.cy) {
        return ::testing::AssertionFailure() << "the TV shows " << shown.width << " x " << shown.height;
    }
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const bool bInside =
                x >= rclPicture.left && x < rclPicture.right && y >= rclPicture.top && y < rclPicture.bottom;
            const ULONG rgb = shown.At(x, y);
            if (bInside ? HueOf(rgb) != hue : rgb != 0) {
                return ::testing::AssertionFailure()
                       << "at " << x << ", " << y << " the TV shows " << std::hex << rgb << " where "
                       << (bInside ? "the frame" : "black") << " belongs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Through the runtime, as a player drives it: each flip's frame reaches the TV in the place that the
// aspect options give it, while the first monitor shows it in the window.
TEST(TvOut, FollowsTheOverlaysFlipsInThePlaceItsAspectOptionsAskFor) {
    const struct {
        const char* name;
        TvPlayer::Setting setting;
        RECTL rclPicture;
    } kCases[] = {
        {"the whole TV", {1, {64, 32}}, {0, 0, 640, 480}},
        {"a wide source letterboxed", {2, {64, 32}}, {0, 80, 640, 399}},  // 4:3 is a little less in 16.16
        {"a narrow one pillarboxed, at 30 frames", {2, {32, 32}, true, 1}, {80, 0, 560, 480}},
        {"as the window, which is 4:3", {3, {32, 32}}, {0, 0, 640, 480}},
        {"as the TV", {0, {64, 16}}, {0, 0, 640, 480}},
    };
    for (const auto& [name, setting, rclPicture] : kCases) {
        SCOPED_TRACE(name);
        TvPlayer player{setting};
        ASSERT_TRUE(player.video);
        ASSERT_EQ(player.tv.dwTvState & (tv_state::kOn | tv_state::kBuffers),
                  tv_state::kOn | tv_state::kBuffers);
        EXPECT_EQ(player.tv.dwTvStandard, setting.ulTvSwitch ? TvStandard::Frames30 : TvStandard::Frames25);

        ASSERT_EQ(player.Show(TvPlayer::kWindow), sim::kDone);
        EXPECT_EQ(player.tv.rcTvPicture, rclPicture);
        EXPECT_TRUE(ShowsFrame(player.Tv(), rclPicture, kRed));
        // The chain turns round: the frames show in the order in which they were painted.
        for (const Hue hue : {kGreen, kBlue, kRed, kGreen}) {
            ASSERT_EQ(player.video.Flip(), sim::kDone);
            EXPECT_TRUE(ShowsFrame(player.Tv(), rclPicture, hue));
            EXPECT_EQ(player.InWindow(), hue);
        }
    }
}

// A frame that comes before the second CRTC has taken up the one before it is not shown; the flip goes
// on without it.
TEST(TvOut, AFrameWaitsForTheSecondCrtcToTakeUpTheLastOne) {
    TvPlayer player{{}};
    constexpr RECTL kWhole{0, 0, 640, 480};
    ASSERT_EQ(player.Show(TvPlayer::kWindow), sim::kDone);
    ASSERT_TRUE(ShowsFrame(player.Tv(), kWhole, kRed));

    ASSERT_EQ(player.video.Flip(0, sim::Wait::No), sim::kDone);
    player.rig.chip.RunUntilIdle();
    const FlipShared& flip = player.rig.Shared().flip;
    const ULONG iShown = player.tv.dwTvBuffer;
    ASSERT_EQ(flip.fpFlipTo2, player.tv.aSlots[iShown].pRecord->ulChipAddr);
    ASSERT_EQ(TvOutGetFlipStatus(player.pdev, 0, nullptr), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(TvOutGetFlipStatus(player.pdev, flip.fpFlipTo2, nullptr), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(TvOutGetFlipStatus(player.pdev, flip.fpFlipFrom2, nullptr), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(TvOutGetFlipStatus(player.pdev, flip.fpFlipTo2 + 4, nullptr), DD_OK) << "another surface";

    // The third surface is not the one being shown by the overlay, so its flip is taken at once.
    ASSERT_EQ(player.video.Flip(0, sim::Wait::No), sim::kDone);
    EXPECT_EQ(player.tv.dwTvBuffer, iShown) << "no buffer was drawn";
    EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, kGreen));
    EXPECT_EQ(TvOutGetFlipStatus(player.pdev, 0, nullptr), DD_OK);
    EXPECT_EQ(player.InWindow(), kBlue);

    ASSERT_EQ(player.video.Flip(), sim::kDone);
    EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, kRed));
}

// With the sync method that follows unlocks, the source that the overlay shows goes to the TV when the
// player has written it; a surface that is not shown does not.
TEST(TvOut, AnUnlockOfTheShownSourceSendsItsFrame) {
    TvPlayer player{{.ulSyncMethod = 2}};
    constexpr RECTL kWhole{0, 0, 640, 480};
    ASSERT_EQ(player.Show(TvPlayer::kWindow), sim::kDone);
    ASSERT_TRUE(ShowsFrame(player.Tv(), kWhole, kRed));

    PaintLines(player.video.Back(), kBlue, kBlue);
    EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, kRed)) << "the back buffer is not shown";
    PaintLines(*player.video, kGreen, kGreen);
    EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, kGreen));
}

// A TV that takes fields shows each bob flip's field alone, the odd one from the second line down.
TEST(TvOut, ATvOfFieldsShowsTheFieldThatABobFlipAsksFor) {
    TvPlayer player{{.ulPreserveAspect = 1, .sizlSource = {64, 32}, .bTv = false}};
    ASSERT_TRUE(player.video);
    ASSERT_EQ(player.tv.dwTvStandard, TvStandard::Fields);
    ASSERT_EQ(std::pair(player.tv.dwTvWidth, player.tv.dwTvHeight), std::pair(ULONG(kTv.cx), ULONG(kTv.cy)));
    for (int i = 0; i < TvPlayer::kFrames; ++i) {
        PaintLines(player.video[i], static_cast<Hue>(i), static_cast<Hue>((i + 1) % TvPlayer::kFrames));
    }
    constexpr RECTL kWhole{0, 0, 640, 480};
    ASSERT_EQ(player.Show(TvPlayer::kWindow, DDOVER_SHOW | DDOVER_BOB | DDOVER_INTERLEAVED), sim::kDone);
    player.Tv();
    // Flips show frames 1, 2, 0, 1: the even field has the frame's own hue, the odd one the next.
    const struct {
        DWORD dwFlags;
        Hue hue;
    } kFlips[] = {{DDFLIP_EVEN, kGreen}, {DDFLIP_ODD, kRed}, {DDFLIP_EVEN, kRed}, {DDFLIP_ODD, kBlue}};
    for (const auto& [dwFlags, hue] : kFlips) {
        SCOPED_TRACE(dwFlags);
        ASSERT_EQ(player.video.Flip(dwFlags), sim::kDone);
        EXPECT_EQ(player.tv.bFirstField, dwFlags == DDFLIP_ODD);
        EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, hue));
    }
}

// With field scaling one field of a packed source fills the whole picture: on a TV of frames the even one,
// on a TV of fields the one that each bob flip asks for.
TEST(TvOut, APackedFieldFillsThePictureWithFieldScaling) {
    constexpr RECTL kWhole{0, 0, 640, 480};
    for (const ULONG ulFieldScaling : {0u, 1u}) {
        SCOPED_TRACE(ulFieldScaling);
        TvPlayer player{{.ulFieldScaling = ulFieldScaling}};
        ASSERT_TRUE(player.video);
        PaintLines(*player.video, kRed, kBlue);
        ASSERT_EQ(player.Show(TvPlayer::kWindow), sim::kDone);
        const sim::Picture shown = player.Tv();
        if (ulFieldScaling) {
            EXPECT_TRUE(ShowsFrame(shown, kWhole, kRed));
        } else {
            // Both fields are stretched, each line of the source to a band of the picture.
            EXPECT_EQ(HueOf(shown.At(kTv.cx / 2, 0)), kRed);
            EXPECT_EQ(HueOf(shown.At(kTv.cx / 2, kTv.cy - 1)), kBlue);
        }
    }

    TvPlayer player{{.bTv = false, .ulFieldScaling = 1}};
    ASSERT_EQ(player.tv.dwTvStandard, TvStandard::Fields);
    for (int i = 0; i < TvPlayer::kFrames; ++i) PaintLines(player.video[i], kRed, kBlue);
    ASSERT_EQ(player.Show(TvPlayer::kWindow, DDOVER_SHOW | DDOVER_BOB), sim::kDone);
    player.Tv();
    for (const auto& [dwFlags, hue] :
         {std::pair{DDFLIP_EVEN, kRed}, {DDFLIP_ODD, kBlue}, {DDFLIP_EVEN, kRed}}) {
        SCOPED_TRACE(dwFlags);
        ASSERT_EQ(player.video.Flip(dwFlags), sim::kDone);
        EXPECT_TRUE(ShowsFrame(player.Tv(), kWhole, hue));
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

// Leaves the second CRTC just before `ulLine` of the field asked for, where the driver's next look at its
// line counter finds that line.
void StandBefore(Rig& rig, ULONG ulLine, bool bOdd) {
    const sim::Crtc& crtc = rig.chip.Controller(1);
    while (static_cast<ULONG>(crtc.Line()) + 1 != ulLine || crtc.InOddField() != bOdd) {
        rig.clock.Advance(crtc.NextLineAt() - rig.clock.Now());
    }
}

// Where the field ends, the controller may not yet have said which one comes, so the write waits. Elsewhere
// a start meant for one field is written only where that field takes it up, and is left to the interrupt
// service either way.
TEST(TvOut, AStartForOneFieldIsWrittenOnlyWhereThatFieldTakesItUp) {
    TvOutput out{1, {64, 16}};
    out.Show({0, 0, 64, 16});
    const sim::Crtc& crtc = out.rig.chip.Controller(1);
    ASSERT_TRUE(crtc.Mode() && crtc.Mode()->interlaced);
    const ULONG ulMiddle = out.tv.dwTvHeight / 2;
    const ULONG ulStart = out.tv.aSlots[0].pRecord->ulChipAddr;
    constexpr ULONG kExtraEven = 3;
    constexpr ULONG kExtraOdd = 3 << second_field::kOddExtraShift;
    const struct {
        ULONG ulLine;  // that the driver's first look finds
        bool bOdd;
        ULONG ulExtraLines;
        ULONG ulSeen;  // the line that it goes by
        bool bLate;    // a write there is taken up by the field after the coming one
    } kCases[] = {
        {ulMiddle + 2, false, kExtraEven, ulMiddle + 2, true},
        {ulMiddle + 3, false, kExtraEven, ulMiddle + 3, true},
        {ulMiddle + 4, false, kExtraEven, ulMiddle + 4, false},
        {ulMiddle + 2, true, kExtraOdd, ulMiddle + 2, false},
        {ulMiddle + 2, true, kExtraEven, ulMiddle + 2, true},  // the odd field's own count is 0
        {ulMiddle - 1, false, kExtraEven, ulMiddle + 2, true},
        {10, false, kExtraEven | kExtraOdd, 10, false},
        {10, true, kExtraEven | kExtraOdd, 10, true},
    };
    const FlipShared& flip = out.rig.Shared().flip;
    for (const auto& c : kCases) {
        for (const FLONG flField : {second_start::kEarlyFieldOnly, second_start::kLateFieldOnly, FLONG{0}}) {
            SCOPED_TRACE(testing::Message{} << "line " << c.ulLine << (c.bOdd ? " odd" : " even") << ", mask "
                                            << std::hex << flField);
            out.rig.chip.Poke(Reg::SecondFieldExtraLines, c.ulExtraLines);
            StandBefore(out.rig, c.ulLine, c.bOdd);
            const sim::ChipTrace& trace = out.rig.chip.StartTrace();
            const FLONG flRegisters = flField | second_start::kOneField;
            WriteSecondCrtcStartSynced(out.pdev, {flRegisters, {ulStart}});
            ASSERT_EQ(static_cast<ULONG>(crtc.Line()), c.ulSeen);
            const bool bWritten =
                std::ranges::find(trace.direct, sim::RegisterWrite{Reg::SecondStart, ulStart}) !=
                trace.direct.end();
            const bool bMeant = flField == second_start::kLateFieldOnly    ? c.bLate
                                : flField == second_start::kEarlyFieldOnly ? !c.bLate
                                                                           : true;
            EXPECT_EQ(bWritten, bMeant);
            EXPECT_EQ(flip.dwSecondUpdate, flRegisters);
            EXPECT_EQ(flip.adwSecondStart[0], ulStart);
            EXPECT_EQ(flip.dwLatchLine2, ulMiddle);
            EXPECT_TRUE(flip.dwFlipPending2 & flip_pending::kAtInterrupt);
            out.rig.chip.RunUntilVerticalBlank(1);
            EXPECT_FALSE(flip.dwFlipPending2 & flip_pending::kAtInterrupt);
        }
    }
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

// With field scaling one field of the source fills the whole picture: of lines that alternate between two
// values, the TV's luma gets those of the first field only.
TEST(TvOut, AYv12FieldFillsThePictureWithFieldScaling) {
    constexpr BYTE kEven = 0x10;
    constexpr BYTE kOdd = 0xF0;
    for (const ULONG ulFieldScaling : {0u, 1u}) {
        SCOPED_TRACE(ulFieldScaling);
        DirectDrawRig rig{{}, SmallMode(16), 0, TvOptions(1)};
        PDEV& pdev = rig.Pdev();
        sim::SurfaceChain video =
            rig.Create({.size = {64, 16}, .format = sim::format::FourCC(four_cc::kYuy2)});
        // The bytes of a packed surface do as planes, whose lines are half its pitch apart.
        const LONG cjPlaneLine = video->Pitch() / 2;
        for (int y = 0; y < 16; ++y) {
            std::fill_n(video->Memory() + y * cjPlaneLine, cjPlaneLine, y % 2 ? kOdd : kEven);
        }
        TvOutSetup(pdev, *video);
        TvOutState& tv = pdev.directDraw.tv;
        tv.dwTvFormat = TvFormat::Planar;
        TvOutEnable(pdev);
        tv.dwKinoraFieldScaling = ulFieldScaling;
        TvOutUpdate(pdev, *video, video->Bounds(), {0, 0, 64, 16});
        rig.chip.RunUntilIdle();

        const BYTE* const pjLuma = tv.aSlots[tv.dwTvBuffer].pRecord->pvCpu;
        bool bEvenSeen = false;
        bool bOddSeen = false;
        for (LONG y = tv.rcTvPicture.top; y < tv.rcTvPicture.bottom; ++y) {
            for (LONG x = tv.rcTvPicture.left; x < tv.rcTvPicture.right; ++x) {
                const BYTE jLuma = pjLuma[y * tv.dwTvPitch + x];
                ASSERT_TRUE(jLuma == kEven || jLuma == kOdd) << x << ", " << y;
                (jLuma == kEven ? bEvenSeen : bOddSeen) = true;
            }
        }
        EXPECT_TRUE(bEvenSeen);
        EXPECT_EQ(bOddSeen, ulFieldScaling == 0);
        TvOutDisable(pdev);
    }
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
