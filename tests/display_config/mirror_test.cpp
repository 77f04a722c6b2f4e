// The mirrored view: the second monitor shows a copy of a region of the first head's desktop, renewed from
// a ring of buffers after drawing calls and DirectDraw updates.
#include "display_config/mirror.h"

#include "core/command_stream.h"
#include "display_config/mirror_copy.h"
#include "sim/chip/color.h"
#include "sim/engine/drawing.h"
#include "sim/runtime/direct3d.h"
#include "sim/runtime/direct_draw.h"
#include "tests/display_config/config_rig.h"
#include "tests/support/d3d_rig.h"

namespace {

using enum UsageType;

constexpr CloneParams kByCopy{FALSE, 0};
// Right and bottom are exclusive, as in the fills and copies below, so this is 640 by 480 pixels,
// the size of the mode that the fixture enables on the first head.
constexpr RECTL kWholeScreen{0, 0, 640, 480};

// What a ring buffer holds, as a picture of the desktop's size.
sim::Picture BufferPicture(const PDEV& pdev, const MirrorEntry& buffer) {
    // The buffer must be of 32 bits a pixel, since its memory is read as whole 32-bit words.
    // ulPitch counts pixels, not bytes, so pixel (x, y) is word y * ulPitch + x from the buffer's
    // start. The chip must be idle before this is called, or copies still queued are missing from
    // the picture.
    sim::Picture picture(buffer.ulWidth, buffer.ulHeight);
    const auto* const pul = reinterpret_cast<const std::uint32_t*>(pdev.pFrameBuffer + buffer.ulChipAddress);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) picture.At(x, y) = pul[y * buffer.ulPitch + x];
    }
    return picture;
}

// A banded pass lays a buffer onto itself half a pixel to the right and averaged: each pixel becomes the
// mean of itself, its right neighbour and the two below them, channel by channel.
std::uint32_t MeanOfFour(const sim::Picture& picture, int x, int y) {
    // The caller keeps x + 1 and y + 1 inside the picture, as nothing is clipped here.
    constexpr int kChannelBits = 8;
    constexpr std::uint32_t kLevel = 0xFF;
    std::uint32_t mean = 0;
    for (int shift = 0; shift < 32; shift += kChannelBits) {
        // Starting at 2 rounds the quotient to the nearest level: samples 1, 1, 0 and 0 give (2 +
        // 2) / 4 = 1, where plain division would give 0. The largest sum is 4 * 255 + 2 = 1022,
        // which gives 255, so no channel carries into the next.
        std::uint32_t sum = 2;
        for (const int down : {0, 1}) {
            for (const int across : {0, 1}) sum += picture.At(x + across, y + down) >> shift & kLevel;
        }
        mean |= sum / 4 << shift;
    }
    return mean;
}

// The fixture enables the first head and leaves the view switched off, so that a test can alter
// the configuration or the miniport's replies before SwitchOn reads them. After that a test moves
// time itself: drawing fills the chip's queue, and blanks come when Tick asks for them.
class MirroredView : public testing::Test {
protected:
    MirroredView() { config.clone = kByCopy; }

    void Draw(const RECTL& rect, sim::Pixel color) {
        // A failed assertion returns from this helper alone; the test that called it goes on.
        ASSERT_TRUE(sim::FillRect(rig.Head(0).Screen(), rect, color));
    }

    // The miniport asks for a refresh in the second output's blank when something was drawn; the next
    // drawing call makes it, and the first blank after the chip has got to it shows it.
    void Tick() { rig.chip.RunUntilVerticalBlank(1); }
    void Show() {
        // The queue is drained first because a start still waiting in it would miss the blank that
        // follows, and the old buffer would stay on the monitor.
        rig.chip.RunUntilIdle();
        Tick();
    }
    // Makes one whole refresh and shows it. Something must have been drawn since the last refresh,
    // or the first blank asks for nothing. The single pixel is there to provide the drawing call
    // that carries the copy.
    void Refresh() {
        Tick();
        Draw({0, 0, 1, 1}, 0x102030);
        Show();
    }

    void DrawScene() {
        Draw(kWholeScreen, 0x102030);
        // The green rectangle overlaps the red one from (250, 150) to (300, 200), so the scene
        // shows the order of drawing as well as edges in both directions.
        Draw({100, 50, 300, 200}, 0xFF0000);
        Draw({250, 150, 500, 400}, 0x00FF00);
    }

    // The start that the second CRTC has taken up, as against mirror.iRing, which moves on as soon
    // as a copy is sent. The two agree after the next blank.
    ULONG ShownStart() { return rig.chip.Peek(Reg::SecondStart); }

    // As from a miniport whose second CRTC takes the fields the other way round.
    void AskForBandedPasses() {
        // The flag is set in the record as well as passed below, because SetRefreshTiming decides
        // from its argument while the pair of field starts is made from the record.
        mirror.bSwapFields = TRUE;
        SetRefreshTiming(mirror, RefreshTiming::Banded, true);
        ASSERT_TRUE(mirror.bBanded);
        // Changing the timing discards the band table, so the next refresh has to compute it
        // again.
        ASSERT_FALSE(mirror.bBandsComputed);
    }

    // The current buffer holds the copy averaged over each band's columns, its last one too: the pixels to
    // its right are those of the next band, which is not yet averaged. On the last line and in the last
    // column the mean would take in pixels beyond the buffer, so those are left out.
    void ExpectAveragedInBands(const sim::Picture& copied) {
        // The passes are queued commands, so the buffer holds the averaged picture only once the
        // chip has run them.
        rig.chip.RunUntilIdle();
        const MirrorEntry& buffer = mirror.aRing[mirror.iRing];
        EXPECT_EQ(buffer.rclCopied, kWholeScreen) << "the bands leave the buffer's rectangle as it was";
        const sim::Picture banded = BufferPicture(pdev, buffer);
        int compared = 0;
        for (ULONG i = 0; i < mirror.cBands; ++i) {
            const MirrorBand& band = mirror.aBands[i];
            for (int y = 0; y + 1 < banded.height; ++y) {
                // xLast is inclusive and may equal the rectangle's right edge: for 640 columns the
                // second band is 341 to 640. The test on x + 1 therefore also keeps the loop
                // inside the picture.
                for (int x = band.xFirst; x <= band.xLast && x + 1 < banded.width; ++x) {
                    ++compared;
                    ASSERT_EQ(banded.At(x, y), MeanOfFour(copied, x, y)) << "at " << x << ", " << y;
                }
            }
        }
        // Guards against passing with few or no comparisons. With two bands over 640 by 480, 639 *
        // 479 = 306081 pixels are compared, and more than 275904 are required.
        EXPECT_GT(compared, banded.width * (banded.height - 1) * 9 / 10);
    }

    sim::Picture Monitor(int head) { return rig.Monitor(head); }

    // The order of these members matters, since each reference is bound from the one before it:
    // Enable yields the PDEV, the PDEV its configuration, and that the mirror record.
    ConfigRig rig;
    sim::DirectDraw directDraw{rig.Head(0)};
    PDEV& pdev = rig.Enable(0, kFirstMode);
    DisplayConfig& config = *pdev.pConfig;
    MirrorRecord& mirror = *config.pMirror;
};

TEST_F(MirroredView, ShowsWhatWasDrawnFromTheNextBufferOfTheRing) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    ASSERT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
    ASSERT_TRUE(mirror.bAttached && pdev.flState & state::kMirrorAttached);
    EXPECT_EQ(rig.Shared().flip.dwSecondReason, SecondReason::Mirror);

    DrawScene();
    // The blank itself copies nothing. It leaves the request in bRefreshPending, and the ring
    // index stays where it is until the next drawing call.
    Tick();
    EXPECT_TRUE(mirror.bRefreshPending);
    // The call that triggers the refresh is itself part of the copy: this blue rectangle has to be
    // in the view when the two monitors are compared below.
    Draw({600, 400, 640, 480}, 0x0000FF);
    EXPECT_FALSE(mirror.bRefreshPending);
    EXPECT_EQ(mirror.iRing, 1u);
    Show();
    EXPECT_EQ(ShownStart(), mirror.aRing[1].ulChipAddress);
    EXPECT_EQ(Monitor(1), Monitor(0));

    // The next call lands in the desktop, and the view keeps its picture until the next refresh.
    const sim::Picture shown = Monitor(1);
    Draw({10, 10, 20, 20}, 0xFFFFFF);
    EXPECT_EQ(Monitor(0).At(15, 15), 0xFFFFFFu);
    EXPECT_EQ(Monitor(1), shown);

    // The index advances before the copy and wraps after three buffers, so the first refresh used
    // buffer 1 and these two use 2 and 0.
    for (const ULONG next : {2u, 0u}) {
        Refresh();
        EXPECT_EQ(mirror.iRing, next);
        EXPECT_EQ(ShownStart(), mirror.aRing[next].ulChipAddress);
        EXPECT_EQ(Monitor(1), Monitor(0));
    }
    EXPECT_EQ(rig.counters.handBacks, 0);

    // Switching off has to withdraw the view everywhere it was announced: the PDEV's flag and
    // state pointer, the reason kept for second-head flips, and the interrupt side's pointer to
    // the record.
    ASSERT_TRUE(rig.SwitchOff(Clone));
    EXPECT_FALSE(pdev.flState & state::kMirrorAttached);
    EXPECT_EQ(pdev.pMirrorState, nullptr);
    EXPECT_EQ(rig.Shared().flip.dwSecondReason, SecondReason::None);
    EXPECT_EQ(rig.miniport.Interrupts().mirror, nullptr);
}

TEST_F(MirroredView, ZoomShowsItsRectangleScaledToTheSecondMonitor) {
    // The rectangle is 350 by 250 pixels and the second monitor 400 by 300, so the picture is
    // enlarged by a different factor in each direction.
    config.zoom.rclZoom = {100, 50, 450, 300};
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    ASSERT_EQ(rig.Crtcs(), "640x480x32 400x300x32");
    DrawScene();
    Refresh();

    // Nearest texels, so every view pixel whose neighbourhood in the source is of one colour is exact.
    const sim::Picture desktop = Monitor(0);
    const sim::Picture view = Monitor(1);
    int compared = 0;
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            // Maps a view pixel back to its source with the division rounded down: (200, 150)
            // gives 100 + 175 = 275 and 50 + 125 = 175. The results run from 100 to 449 and from
            // 50 to 299, so the neighbours read next stay on the desktop.
            const int sx = 100 + x * 350 / 400;
            const int sy = 50 + y * 250 / 300;
            const std::uint32_t color = desktop.At(sx, sy);
            // Rounding in the scaler may pick a texel next to the computed one, which matters only
            // at an edge. Pixels whose diagonal neighbours differ in colour are left out for that
            // reason.
            const bool flat = desktop.At(sx - 1, sy - 1) == color && desktop.At(sx + 1, sy + 1) == color &&
                              desktop.At(sx - 1, sy + 1) == color && desktop.At(sx + 1, sy - 1) == color;
            if (!flat) continue;
            ++compared;
            ASSERT_EQ(view.At(x, y), color) << "at " << x << ", " << y;
        }
    }
    // Most of the view has to be compared, more than 108000 of its 120000 pixels, or the skipping
    // above could hide a wrong picture.
    EXPECT_GT(compared, 400 * 300 * 9 / 10);
}

// A zoom that filters is copied in bands when the second CRTC takes the fields the other way round.
TEST_F(MirroredView, AFilteredZoomOfSwappedFieldsTakesBandedPasses) {
    // The reply is edited before the first SwitchOn, because the record gets its field order while
    // the view is being switched on.
    rig.miniport.EditReplies<ioctl::SetHeadMode>(
        [](HeadModeReply& reply) { reply.mirror.bSwapFields = TRUE; });
    config.zoom.rclZoom = {100, 50, 450, 300};
    constexpr ULONG kBilinear = kZoomUnfiltered + 1;
    // With the fields swapped in both rounds, the filter alone decides: an unfiltered zoom takes
    // neither banding nor synchronization, a filtered one takes both. The view is switched off
    // after each round so that the next one configures it afresh.
    for (const auto& [filtering, banded] : {std::pair{kZoomUnfiltered, FALSE}, std::pair{kBilinear, TRUE}}) {
        config.zoom.ulFiltering = filtering;
        ASSERT_TRUE(rig.SwitchOn(Zoom));
        EXPECT_EQ(mirror.bBanded, banded) << filtering;
        EXPECT_EQ(mirror.bSynchronizedCopy, banded) << filtering;
        ASSERT_TRUE(rig.SwitchOff(Zoom));
    }
}

// The buffers lie after the desktop, and are sized by their lines, which may be longer than the picture.
TEST_F(MirroredView, AttachingClearsEveryBufferToBlackAndNothingBeyond) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    const MirrorEntry& buffer = mirror.aRing[0];
    // The pitch is in pixels, hence the factor of 4 bytes. The padding to the right of the picture
    // counts as part of the buffer and has to be cleared too.
    const ULONG cjBuffer = buffer.ulPitch * buffer.ulHeight * 4;
    ASSERT_EQ(buffer.cjBuffer, cjBuffer);
    BYTE* const pBuffer = pdev.pFrameBuffer + buffer.ulChipAddress;
    // Attaching has queued clears of its own. They must finish before the pattern is written, or
    // they could erase it and the call under test would prove nothing.
    rig.chip.RunUntilIdle();
    // Four bytes past the end get the pattern as well, so that a clear which runs too far shows in
    // the byte after the buffer.
    std::fill_n(pBuffer, cjBuffer + 4, 0xAB);

    EXPECT_TRUE(ClearMirrorBuffer(&mirror, &buffer));
    rig.chip.RunUntilIdle();
    EXPECT_EQ(std::count(pBuffer, pBuffer + cjBuffer, 0), static_cast<long>(cjBuffer));
    EXPECT_EQ(pBuffer[cjBuffer], 0xAB);

    // Nothing is written for an empty buffer, nor for none.
    MirrorEntry empty = buffer;
    // A copy of the entry is emptied, so the ring's own buffer keeps its height.
    empty.ulHeight = 0;
    rig.counters = {};
    EXPECT_FALSE(ClearMirrorBuffer(&mirror, &empty));
    EXPECT_FALSE(ClearMirrorBuffer(&mirror, nullptr));
    EXPECT_FALSE(ClearMirrorBuffer(nullptr, &buffer));
    EXPECT_EQ(rig.counters.registerWrites, 0);
}

TEST_F(MirroredView, BandedPassesAverageEachBandOfTheCopy) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    AskForBandedPasses();
    DrawScene();
    Refresh();

    EXPECT_TRUE(mirror.bBandsComputed);
    ASSERT_EQ(mirror.cBands, 2u) << "640 pixels of 4 bytes";
    // The source still holds exactly what was copied, since nothing has been drawn after the
    // refresh, and so it can serve as the unaveraged picture.
    ExpectAveragedInBands(BufferPicture(pdev, mirror.source));
    EXPECT_EQ(rig.counters.handBacks, 0);
}

TEST_F(MirroredView, ARefreshCostsOneBlitAHandOverAndAQueuedStart) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    DrawScene();
    Refresh();
    // The first drawing call after a refresh also pays for restoring the engine's state. This one
    // takes that cost, so that the call measured as plain below is free of it.
    Draw({0, 0, 1, 1}, 0x102030);
    rig.chip.RunUntilIdle();

    const auto cost = [&](auto call) {
        rig.counters = {};
        call();
        // The chip runs dry inside the measurement, so work that a call leaves queued is counted
        // with that call and not with the next.
        rig.chip.RunUntilIdle();
        return rig.counters;
    };
    const sim::Counters plain = cost([&] { Draw({0, 0, 1, 1}, 0x102030); });
    // The plain call has just drawn something, so this blank requests a refresh and the next call
    // measured has to make it.
    Tick();
    const sim::Counters refreshing = cost([&] { Draw({0, 0, 1, 1}, 0x102030); });
    const sim::Counters after = cost([&] { Draw({0, 0, 1, 1}, 0x102030); });

    // DirectDraw's stream reaches the channel as six lists of 3-dword calls, and the start as a trap.
    EXPECT_EQ(refreshing.dwords - plain.dwords, 40 + 20 + 55 + 6 * 3 + 2);
    EXPECT_EQ(refreshing.allocations, 0);
    // The state, the fence that the reload waits for, and the destination.
    EXPECT_EQ(after.dwords - plain.dwords, 25 + 5 + 5);
    EXPECT_LT(refreshing.registerReads, 20) << "only the first refresh waits for idle and a frame";
}

TEST_F(MirroredView, ARefreshWhoseLastCopyIsNotDoneIsSkippedAndNoLongerPending) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    DrawScene();
    Refresh();
    Draw({0, 0, 1, 1}, 0x102030);

    // A fence issued with the last copy that the chip has not reached yet.
    rig.Shared().ulFenceCounter += 4;
    mirror.ulLastFence = rig.Shared().ulFenceCounter;
    Tick();
    // Set by hand, so that the case does not depend on whether the blank made the request.
    mirror.bRefreshPending = TRUE;
    Draw({0, 0, 1, 1}, 0x102030);
    // The request is dropped, not postponed, and the drawing call does not wait for the chip. The
    // ring stays at 1, so the buffer being shown keeps its picture until a later request.
    EXPECT_FALSE(mirror.bRefreshPending);
    EXPECT_EQ(mirror.iRing, 1u);
}

TEST_F(MirroredView, AThrottleOfTwoMakesOneRefreshInThree) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    DrawScene();
    Refresh();
    mirror.bThrottle = TRUE;
    mirror.cThrottleLimit = 2;

    std::vector<ULONG> rings;
    for (int i = 0; i < 6; ++i) {
        // Each round needs a drawing before its blank, because the miniport makes no request for
        // an unchanged desktop.
        Draw({0, 0, 1, 1}, 0x102030);
        Tick();
        EXPECT_TRUE(mirror.bRefreshPending);
        Draw({0, 0, 1, 1}, 0x102030);
        // A skipped refresh uses up its request just as a made one does, so skips are counted in
        // requests and not in drawing calls.
        EXPECT_FALSE(mirror.bRefreshPending);
        rings.push_back(mirror.iRing);
    }
    // Starting from buffer 1, two requests are skipped and the third advances to 2; two more are
    // skipped and the sixth wraps to 0.
    EXPECT_EQ(rings, (std::vector<ULONG>{1, 1, 2, 2, 2, 0}));
}

TEST_F(MirroredView, ADesktopOfTableIndicesWithoutAConversionBufferIsNotCopied) {
    ASSERT_TRUE(rig.Head(0).ChangeMode({640, 480, 8}));
    // The choice of copying is made again after the mode change, and before SwitchOn, which reads
    // it.
    config.clone = kByCopy;
    ASSERT_TRUE(rig.SwitchOn(Clone));
    ASSERT_TRUE(mirror.bAttached);
    // As from a miniport that offers no conversion.
    mirror.conversion.bInUse = FALSE;
    mirror.conversion.ulChipAddress = kNoMirrorAddress;
    DrawScene();
    Tick();
    // Taken after the blank, so that a difference later can come only from the drawing call and
    // the blank that follow.
    const ULONG shown = ShownStart();
    Draw({0, 0, 1, 1}, 1);
    Tick();
    EXPECT_EQ(mirror.iRing, 0u);
    EXPECT_EQ(ShownStart(), shown);

    // The engine was left as the drawing calls need it.
    Draw({20, 20, 40, 40}, 7);
    rig.chip.RunUntilIdle();
    // The PDEV is asked for again after the mode change, and the fixture's reference is not used
    // for the new mode.
    const PDEV& shallow = rig.Pdev();
    const BYTE* const pScreen = shallow.pFrameBuffer + shallow.mode.cjPrimaryOffset;
    // At one byte a pixel, the row length in pixels is also its length in bytes, so this reads
    // pixel (30, 30), inside the rectangle just filled.
    EXPECT_EQ(pScreen[30 * shallow.mode.sizlVideoMemory.cx + 30], 7);
}

// The view of a desktop of table indices is their colours in the head's palette, cut to 5-6-5.
TEST_F(MirroredView, ADesktopOfTableIndicesIsShownInItsColoursThroughTheConversion) {
    ASSERT_TRUE(rig.Head(0).ChangeMode({640, 480, 8}));
    // The entries are loaded from index 1 on, so index 2 is the second colour, 0xFF0700. Several
    // channels have low bits that 5-6-5 cannot hold, so a view that showed the colours uncut would
    // fail.
    const PALETTEENTRY colors[] = {{0x10, 0x20, 0x30, 0}, {0xFF, 0x07, 0x00, 0}, {0x0C, 0xF3, 0x85, 0}};
    ASSERT_TRUE(rig.Head(0).SetPalette(1, colors));
    config.clone = kByCopy;
    ASSERT_TRUE(rig.SwitchOn(Clone));
    ASSERT_EQ(rig.Crtcs(), "640x480x8 640x480x16");
    ASSERT_TRUE(HasMirrorBuffer(mirror.conversion));
    ASSERT_EQ(mirror.conversion.ulBitsPerPixel, 16u);

    Draw(kWholeScreen, 1);
    Draw({100, 50, 300, 200}, 2);
    Draw({250, 150, 500, 400}, 3);
    Refresh();
    ASSERT_EQ(ShownStart(), mirror.aRing[mirror.iRing].ulChipAddress);

    const sim::Picture desktop = Monitor(0);
    const sim::Picture view = Monitor(1);
    ASSERT_EQ(desktop.At(120, 60), 0xFF0700u);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            const std::uint32_t color = desktop.At(x, y);
            // Packing and unpacking gives the nearest thing the 16-bit view can show. The mask
            // removes the top byte, which is no part of the colour compared.
            const std::uint32_t cut = sim::kRgb565.unpack(sim::kRgb565.pack(color)) & 0xFFFFFF;
            ASSERT_EQ(view.At(x, y), cut) << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(rig.counters.handBacks, 0);
}

// A source too large for the engine blit is first copied whole into the intermediate buffer, and no
// further than its last column.
TEST_F(MirroredView, ALargeSourceIsShownThroughTheIntermediateBuffer) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    MirrorEntry& intermediate = mirror.intermediate;
    // The third ring buffer is turned into the intermediate one: size, depth and rectangle come
    // from the source, address and pitch from the buffer whose memory it takes over.
    intermediate = mirror.source;
    intermediate.bInUse = TRUE;
    intermediate.ulChipAddress = mirror.aRing[2].ulChipAddress;
    intermediate.ulPitch = mirror.aRing[2].ulPitch;
    mirror.bLargeSource = TRUE;
    // The ring is cut to buffers 0 and 1. With three, a refresh would sooner or later copy the
    // view into the very memory that serves as the intermediate buffer.
    mirror.cRing = 2;
    rig.chip.RunUntilIdle();
    const ULONG cjIntermediate = intermediate.ulPitch * intermediate.ulHeight * 4;
    BYTE* const pIntermediate = pdev.pFrameBuffer + intermediate.ulChipAddress;
    // Painted beyond its end as well, so that a copy which passes the last column of the last line
    // is noticed.
    std::fill_n(pIntermediate, cjIntermediate + 4, 0xAB);

    DrawScene();
    Refresh();
    EXPECT_EQ(mirror.intermediate.rclWhole, kWholeScreen);
    EXPECT_EQ(BufferPicture(pdev, intermediate), Monitor(0));
    EXPECT_EQ(pIntermediate[cjIntermediate], 0xAB);
    EXPECT_EQ(ShownStart(), mirror.aRing[mirror.iRing].ulChipAddress);
    EXPECT_EQ(Monitor(1), Monitor(0));
}

// The plain copy, word for word: its bounds are inclusive, and an empty one sends nothing.
TEST_F(MirroredView, ThePlainCopyWritesTheChipsOwnWords) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    MirrorEntry source = mirror.source;
    // The source and target rectangles are both 100 by 50 but start at different places, so a
    // mix-up of the two would change the words.
    source.rclCopied = {10, 20, 110, 70};
    MirrorEntry target = mirror.aRing[0];
    target.rclCopied = {4, 6, 104, 56};
    const CommandStream& stream = *rig.Shared().pDirectDrawStream;
    const auto wordsOf = [&](const MirrorEntry& to, bool sent) {
        rig.chip.RunUntilIdle();
        // The stream is a live reference, so its write pointer is read once before the call and
        // once after; the words between are what the call sent. This holds as long as the stream
        // does not wrap in between.
        const ULONG* const pulStart = stream.pulWrite;
        EXPECT_EQ(MirrorBlitDma(mirror, source, to), sent);
        return std::vector<ULONG>(pulStart, static_cast<const ULONG*>(stream.pulWrite));
    };

    const ULONG ulStart = 20 * source.ulPitch + 10;
    const std::vector<ULONG> expected{
        0x0123AEAD,    source.ulChipAddress, target.ulChipAddress, target.ulPitch,
        0x40000002,    0x0021161D,           source.ulPitch,       0,
        103 << 16 | 4, 0x840C4008,           0x15581B22,           6 << 16 | 50,
        ulStart,       ulStart + 99};
    std::vector<ULONG> words = wordsOf(target, true);
    ASSERT_EQ(words.size(), 16u);
    // Sixteen words are sent and the first fourteen are compared; the last two are checked by
    // count alone.
    words.resize(expected.size());
    EXPECT_EQ(words, expected);

    // One rectangle has no width and the other no height. Each must be caught by itself, since
    // inclusive bounds made from it would run backwards.
    for (const RECTL& empty : {RECTL{4, 6, 4, 56}, RECTL{4, 6, 104, 6}}) {
        target.rclCopied = empty;
        EXPECT_TRUE(wordsOf(target, false).empty());
    }
}

TEST_F(MirroredView, APresentWaitsForTheSecondCrtcToTakeUpTheLastStart) {
    ASSERT_TRUE(rig.SwitchOn(Clone));
    // With a start still queued, the present gives up at once. It must not wait or send anything,
    // which the zero sum of words and register writes confirms.
    rig.Shared().flip.dwFlipPending2 = flip_pending::kQueued;
    rig.counters = {};
    EXPECT_FALSE(MirrorPresentBuffer(pdev));
    EXPECT_EQ(rig.counters.dwords + rig.counters.registerWrites, 0);

    rig.Shared().flip.dwFlipPending2 = 0;
    // Presenting shows the current buffer and does not advance the ring, so the index is set by
    // hand here.
    mirror.iRing = 2;
    EXPECT_TRUE(MirrorPresentBuffer(pdev));
    Tick();
    EXPECT_EQ(ShownStart(), mirror.aRing[2].ulChipAddress);
}

// These tests start from an attached view after one refresh, so mirror.iRing is 1. An index of 2
// below therefore means exactly one more copy, and 1 means none.
class MirroredDirectDraw : public MirroredView {
protected:
    MirroredDirectDraw() {
        // EXPECT is used because a constructor cannot contain an ASSERT, which returns on failure.
        EXPECT_TRUE(rig.SwitchOn(Clone));
        DrawScene();
        Refresh();
    }

    // Reads the buffer of the latest copy and not the monitor, so a test can check the copy before
    // any blank has shown it.
    sim::Picture Current() {
        rig.chip.RunUntilIdle();
        return BufferPicture(pdev, mirror.aRing[mirror.iRing]);
    }
};

TEST_F(MirroredDirectDraw, AFlipToAPageCopiesThatPage) {
    sim::SurfaceChain pages = directDraw.CreatePrimary(2);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages.Back().Fill(0x00FFFF).code, DD_OK);
    ASSERT_EQ(pages.Flip().code, DD_OK);

    EXPECT_EQ(mirror.cFlips, 1u);
    // The flip makes the copy itself: no blank and no drawing call comes in between, unlike a
    // refresh of the desktop.
    EXPECT_EQ(mirror.iRing, 2u);
    EXPECT_EQ(mirror.cIdleFrames, 0u);
    const sim::Picture page = Current();
    EXPECT_EQ(std::ranges::count(page.pixels, 0x00FFFFu), 640 * 480);
}

TEST_F(MirroredDirectDraw, AFlippedPageIsAveragedInBandsToo) {
    AskForBandedPasses();
    // Gives the first blank in Refresh something to ask for. That refresh computes the band table,
    // which the flip below then uses.
    Draw({0, 0, 1, 1}, 0x102030);
    Refresh();
    ASSERT_TRUE(mirror.bBandsComputed);
    sim::SurfaceChain pages = directDraw.CreatePrimary(2);
    ASSERT_TRUE(pages);
    // The rectangle crosses from the first band into the second at column 341, and its edges make
    // the averaging visible: at column 99, beside the lit area, the mean is (2 * 0x80 + 2) / 4 =
    // 0x40.
    constexpr RECTL kLit{100, 50, 500, 300};
    ASSERT_EQ(pages.Back().Fill(0).code, DD_OK);
    ASSERT_EQ(pages.Back().Fill(0x808080, {.to = kLit}).code, DD_OK);
    ASSERT_EQ(pages.Flip().code, DD_OK);

    // The expected page is built here and not read back from the surface, so an error in the fill
    // or the flip cannot hide in both pictures.
    sim::Picture page{640, 480};
    for (int y = kLit.top; y < kLit.bottom; ++y) {
        for (int x = kLit.left; x < kLit.right; ++x) page.At(x, y) = 0x808080;
    }
    ExpectAveragedInBands(page);
}

TEST_F(MirroredDirectDraw, AWholeScreenBlitOntoThePrimaryIsFollowedOnlyInExclusiveMode) {
    sim::SurfaceChain primary = directDraw.CreatePrimary();
    sim::SurfaceChain picture = directDraw.Create({});
    ASSERT_TRUE(primary && picture);
    ASSERT_EQ(picture->Fill(0xFF00FF).code, DD_OK);

    // Outside exclusive mode the same whole-screen blit leaves the ring alone, so the later step
    // to 2 is due to the mode and not to the blit.
    ASSERT_EQ(primary->Blt(*picture).code, DD_OK);
    EXPECT_EQ(mirror.iRing, 1u);

    ASSERT_EQ(directDraw.SetExclusive(true).code, DD_OK);
    EXPECT_TRUE(mirror.bFollowExclusive);
    ASSERT_EQ(primary->Blt(*picture).code, DD_OK);
    EXPECT_EQ(mirror.iRing, 2u);
    EXPECT_EQ(Current().At(0, 0), 0xFF00FFu);
    Tick();
    EXPECT_EQ(ShownStart(), mirror.aRing[2].ulChipAddress);
    EXPECT_EQ(Monitor(1), Monitor(0));

    // A part of the screen is not followed.
    ASSERT_EQ(primary->Blt(*picture, {.to = RECTL{0, 0, 320, 480}, .from = RECTL{0, 0, 320, 480}}).code,
              DD_OK);
    EXPECT_EQ(mirror.iRing, 2u);
}

TEST_F(MirroredDirectDraw, AnUnlockedPageIsCopiedAndShown) {
    sim::SurfaceChain pages = directDraw.CreatePrimary(2);
    ASSERT_TRUE(pages);
    {
        // The lock ends with this block, and the copy is made by the unlock, so the ring is
        // checked after the closing brace.
        const sim::SurfaceLock lock = pages->Lock();
        ASSERT_TRUE(lock);
        // Row 7, column 9, which is read back below as At(9, 7).
        reinterpret_cast<std::uint32_t*>(lock.Row(7))[9] = 0x123456;
    }
    EXPECT_EQ(mirror.iRing, 2u);
    EXPECT_EQ(Current().At(9, 7), 0x123456u);
    Tick();
    EXPECT_EQ(ShownStart(), mirror.aRing[2].ulChipAddress);
}

// A Direct3D frame reaches the view with the flip that shows it, and with a blit of it onto the whole screen.
TEST_F(MirroredDirectDraw, AFrameOfTrianglesIsWhatTheViewShows) {
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain pages = directDraw.CreatePrimary(2, DDSCAPS_3DDEVICE);
    sim::SurfaceChain picture = directDraw.Create({DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {640, 480}});
    ASSERT_TRUE(pages && picture);
    ASSERT_EQ(directDraw.SetExclusive(true).code, DD_OK);

    const auto drawFrame = [&](sim::DdSurface& target, D3DCOLOR color) {
        sim::D3DDevice device{direct3d, target};
        ASSERT_TRUE(device);
        ASSERT_EQ(device.Send(sim::Commands{}.BeginScene().Clear({}, {kWholeScreen})), sim::kDrawn);
        for (const RECTL& area : {RECTL{40, 30, 300, 200}, RECTL{250, 150, 600, 450}}) {
            ASSERT_EQ(device.Send(sim::Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{area, color}),
                      sim::kDrawn);
            // The second area gets the complement with full alpha: 0xFF2080C0 becomes 0xFFDF7F3F.
            // The overlap of the two areas thus shows which was drawn last.
            color = ~color | 0xFF000000;
        }
        ASSERT_EQ(device.Send(sim::Commands{}.EndScene()), sim::kDrawn);
    };
    const auto expectShown = [&](std::uint32_t first) {
        SCOPED_TRACE(first);
        Show();
        // Pixel (50, 40) lies in the first area and outside the second, so it keeps the colour
        // passed to drawFrame, without its alpha byte.
        EXPECT_EQ(Monitor(0).At(50, 40), first);
        EXPECT_EQ(ShownStart(), mirror.aRing[mirror.iRing].ulChipAddress);
        EXPECT_EQ(Monitor(1), Monitor(0));
    };

    drawFrame(pages.Back(), 0xFF2080C0);
    ASSERT_EQ(pages.Flip().code, DD_OK);
    EXPECT_EQ(mirror.iRing, 2u);
    expectShown(0x2080C0);

    drawFrame(*picture, 0xFFC01040);
    ASSERT_EQ(pages->Blt(*picture).code, DD_OK);
    // The blit takes the next buffer after 2, which is 0 again. It is followed because the test is
    // in exclusive mode and the blit covers the whole screen.
    EXPECT_EQ(mirror.iRing, 0u);
    expectShown(0xC01040);
    EXPECT_EQ(rig.counters.handBacks, 0);
}

// Drawing of DirectDraw's own that touches nothing the view shows renews it only once it has gone stale.
TEST_F(MirroredDirectDraw, AStaleViewIsRenewedFromTheDesktop) {
    sim::SurfaceChain offscreen = directDraw.Create({.size = {64, 64}});
    ASSERT_TRUE(offscreen);
    Draw({0, 0, 64, 64}, 0xABCDEF);
    ASSERT_EQ(offscreen->Fill(0x111111).code, DD_OK);
    // The desktop has changed, but the off-screen fill does not touch it and no blank has passed,
    // so the view is left as it was.
    EXPECT_EQ(mirror.iRing, 1u);

    for (int i = 0; i < 6; ++i) Tick();
    // Clears any request the blanks have made, which leaves the age of the view as the reason for
    // the copy that follows.
    mirror.bRefreshPending = FALSE;
    ASSERT_EQ(offscreen->Fill(0x111111).code, DD_OK);
    EXPECT_EQ(mirror.iRing, 2u);
    EXPECT_EQ(mirror.cIdleFrames, 0u);
    EXPECT_EQ(Current().At(10, 10), 0xABCDEFu);
}

// A desktop wider than the engine blit reads goes through an intermediate buffer; a merged one shows half.
TEST_F(MirroredView, ALargeSourceGetsAnIntermediateBufferThatHoldsTheWholeCopy) {
    struct Case {
        ULONG width, height;
        FLONG flLayout;
        bool large;
        ULONG pitch;
        RECTL copied;
    };
    // A merged desktop is halved along the side it is joined on: 3840 by 1200 side by side copies
    // 1920 columns, 1600 by 2400 stacked copies 1200 lines. The pitch may exceed the copied width,
    // as in the case of 1280 columns with a pitch of 1600.
    const Case cases[] = {
        {2048, 1536, 0, false, 0, {}},
        {2560, 1600, 0, true, 2560, {0, 0, 2560, 1600}},
        {3840, 1200, layout::kMergedSideBySide, true, 1920, {0, 0, 1920, 1200}},
        {2560, 1200, layout::kMergedSideBySide, true, 1600, {0, 0, 1280, 1200}},
        {1600, 2400, layout::kMergedStacked, true, 1600, {0, 0, 1600, 1200}},
    };
    for (const Case& c : cases) {
        MirrorRecord record{};
        record.source.ulWidth = record.source.ulPitch = c.width;
        record.source.ulHeight = c.height;
        record.source.ulBitsPerPixel = 32;
        record.source.rclCopied = {0, 0, static_cast<LONG>(c.width), static_cast<LONG>(c.height)};
        ASSERT_TRUE(ConfigureMirror(pdev, mirror_output::kClone, 0, c.flLayout, record, RefreshTiming::Free));
        EXPECT_EQ(record.bLargeSource, c.large) << c.width;
        EXPECT_EQ(record.intermediate.bInUse, c.large) << c.width;
        // Configuring only describes the intermediate buffer; it has no memory yet at this point,
        // whether it is in use or not.
        EXPECT_EQ(record.intermediate.ulChipAddress, kNoMirrorAddress);
        if (!c.large) continue;
        EXPECT_EQ(record.intermediate.ulPitch, c.pitch) << c.width;
        EXPECT_GE(record.intermediate.ulPitch, static_cast<ULONG>(record.intermediate.rclCopied.right));
        EXPECT_EQ(record.intermediate.rclCopied, c.copied) << c.width;
    }

    MirrorRecord record{};
    EXPECT_FALSE(ConfigureMirror(pdev, 0xFFF0, 0, 0, record, RefreshTiming::Free));
    EXPECT_FALSE(ConfigureMirror(pdev, mirror_output::kZoom, 2, 0, record, RefreshTiming::Free));
    // A refused configuration leaves the record unbound, so the same record can be used for the
    // accepted call that follows.
    EXPECT_EQ(record.ppdev, nullptr);
    EXPECT_TRUE(ConfigureMirror(pdev, mirror_output::kOther, 1, 0, record, RefreshTiming::Free));
    EXPECT_TRUE(record.bMeasurementPending);
}

TEST(MirrorTiming, OnlyABandedTimingOfSwappedFieldsTakesBandedPasses) {
    struct Case {
        RefreshTiming timing;
        bool swap;
        BOOL synchronized;
        BOOL banded;
    };
    // Any timing but Free synchronizes the copy, and banding needs swapped fields besides. A value
    // outside the named ones, 7 here, is treated as Banded.
    for (const Case& c :
         {Case{RefreshTiming::Free, true, FALSE, FALSE}, Case{RefreshTiming::Synchronized, true, TRUE, FALSE},
          Case{RefreshTiming::Banded, false, TRUE, FALSE}, Case{RefreshTiming::Banded, true, TRUE, TRUE},
          Case{RefreshTiming{7}, true, TRUE, TRUE}}) {
        MirrorRecord record{};
        // Set beforehand to show that the table is discarded in every case, even where no bands
        // are used.
        record.bBandsComputed = TRUE;
        SetRefreshTiming(record, c.timing, c.swap);
        EXPECT_EQ(record.bSynchronizedCopy, c.synchronized) << static_cast<ULONG>(c.timing);
        EXPECT_EQ(record.bBanded, c.banded) << static_cast<ULONG>(c.timing);
        EXPECT_FALSE(record.bBandsComputed);
    }
}

TEST(MirrorStartPair, TheOtherFieldStartsOneWholeLineOnAndComesFirstWhenSwapped) {
    struct Case {
        ULONG bitsPerPixel;
        BOOL swap;
        MirrorStartPair expected;
    };
    // The pitch is in pixels and the starts in bytes: 100 pixels are 400 bytes at 32 bits and 200
    // at 16. A depth of 15 also takes 2 bytes a pixel, so its bits must be rounded up to whole
    // bytes.
    for (const Case& c :
         {Case{32, FALSE, {0x10000, 0x10000 + 4 * 100}}, Case{16, TRUE, {0x10000 + 200, 0x10000}},
          Case{15, FALSE, {0x10000, 0x10000 + 200}}, Case{8, TRUE, {0x10000 + 100, 0x10000}}}) {
        MirrorRecord record{};
        record.bSwapFields = c.swap;
        MirrorEntry entry{};
        entry.ulChipAddress = 0x10000;
        entry.ulPitch = 100;
        entry.ulBitsPerPixel = c.bitsPerPixel;
        const MirrorStartPair pair = MirrorStartPairOf(record, entry);
        EXPECT_EQ(pair.ulFirst, c.expected.ulFirst) << c.bitsPerPixel;
        EXPECT_EQ(pair.ulOther, c.expected.ulOther) << c.bitsPerPixel;
    }
}

TEST(MirrorThrottle, OnlyARefreshThatLeavesLittleOfItsFrameIsThrottled) {
    struct Case {
        LONGLONG frame;
        LONGLONG elapsed;
        bool throttled;
        ULONG limit;
    };
    // Taking 80 of 100 is already enough to throttle, while 75 is not. The limit grows with the
    // frames the refresh reaches into: 85 stays within one, 250 reaches into a third. A frame time
    // of 0 gives no throttling, whatever the time elapsed.
    for (const Case& c : {Case{100, 85, true, 1}, Case{100, 75, false, 0}, Case{100, 80, true, 1},
                          Case{100, 250, true, 3}, Case{0, 85, false, 0}, Case{1000, 1, false, 0}}) {
        ULONG limit = 0;
        EXPECT_EQ(CheckThrottle(c.frame, c.elapsed, limit), c.throttled) << c.frame << " " << c.elapsed;
        EXPECT_EQ(limit, c.limit) << c.frame << " " << c.elapsed;
    }
}

TEST(MirrorBands, EachBandIsAsWideAsTheEngineReadsAndTheTableNeverOverflows) {
    struct Case {
        LONG left;
        LONG right;
        ULONG bitsPerPixel;
        std::vector<MirrorBand> expected;
    };
    // A band holds at most 1365 bytes of a line: 341 pixels at 32 bits, 1365 at 8. From column 10,
    // full bands are 10 to 350 and 351 to 691. A last band that is not full ends at the
    // rectangle's right edge, as 640 in the first case.
    const Case cases[] = {
        {0, 640, 32, {{0, 340}, {341, 640}}},
        {10, 692, 32, {{10, 350}, {351, 691}}},
        {0, 1365, 8, {{0, 1364}}},
        {0, 1366, 8, {{0, 1364}, {1365, 1366}}},
        {0, 0, 32, {}},
    };
    for (const Case& c : cases) {
        MirrorRecord record{};
        record.aRing[0].ulBitsPerPixel = c.bitsPerPixel;
        record.aRing[0].rclCopied = {c.left, 0, c.right, 10};
        ComputeBands(record);
        // An empty rectangle also counts as computed, with no bands.
        EXPECT_TRUE(record.bBandsComputed);
        EXPECT_EQ(std::vector(record.aBands, record.aBands + record.cBands), c.expected) << c.right;
    }

    MirrorRecord wide{};
    wide.aRing[0].ulBitsPerPixel = 32;
    // At 341 columns each, 4000 would need twelve bands. The table keeps to its limit by widening
    // them: ten bands ending at 3999 average 400 columns.
    wide.aRing[0].rclCopied = {0, 0, 4000, 10};
    ComputeBands(wide);
    ASSERT_EQ(wide.cBands, kMirrorBandLimit);
    EXPECT_EQ(wide.aBands[0].xFirst, 0);
    EXPECT_EQ(wide.aBands[9].xLast, 3999);
    // The bands must join without gap or overlap, or some columns would be left unaveraged and
    // others averaged twice.
    for (ULONG i = 1; i < wide.cBands; ++i) EXPECT_EQ(wide.aBands[i].xFirst, wide.aBands[i - 1].xLast + 1);
}

}  // namespace
