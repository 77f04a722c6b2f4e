// What DirectDraw is told when it is enabled, and the life of its command stream.
#include <cstring>

#include "core/command_stream.h"
#include "directdraw/four_cc.h"
#include "sim/engine/drawing.h"
#include "tests/support/directdraw_rig.h"
#include "tests/support/offscreen.h"

namespace {

// The overlay's capabilities are tested with the overlay.
constexpr DWORD kOverlayCaps = 0x7800;
// Apart from this one, the masks serve two ways: the tests clear them with ~ before they compare,
// and the large-mode test wants each of their bits set.
constexpr DWORD kOverlayCaps2 = 0x40;
constexpr DWORD kOverlayEffects = 0x0FFC0008;
constexpr DWORD kOverlayKeyCaps = 0x40190;

// One rig goes through the depths in turn, so a row also shows that nothing stays behind from the
// mode before. The 24 bpp row follows 16 bpp, which offers more, and has to lose the difference.
TEST(DirectDrawCaps, FollowTheDepth) {
    const struct {
        int depth;
        DWORD caps;
        DWORD surfaceCaps;
        DWORD effects;
        DWORD keyCaps;
        DWORD zDepths;
    } kCases[] = {
        {8, 0x85420240, 0x38C20250, 0x15400, 0x200, 0},
        {15, 0x95420341, 0x38C23258, 0x15400, 0x200, 0x400},
        {16, 0x95420341, 0x38C23258, 0x15400, 0x200, 0x400},
        {24, 0x84020040, 0x38C20250, 0, 0, 0},
        {32, 0x95420341, 0x38C23258, 0x15400, 0x200, 0x400},
    };
    DirectDrawRig rig;
    // A video port or a fitted video input can add effects 0x1400 on some chips, which would spoil
    // the 24 bpp row, where none are expected.
    rig.Shared().info.bVideoPort = 0;
    rig.Shared().info.flFitted &= ~fitted::kVideoInput;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.depth);
        ASSERT_TRUE(rig.Head(0).ChangeMode(SmallMode(c.depth)));
        const DDNTCORECAPS& caps = rig.directDraw.Caps();
        // The color key bit may come from the overlay as well, and kOverlayCaps does not cover it.
        // It matters at 24 bpp alone: with a usable overlay 0x84020040 becomes 0x84420040, while
        // the other rows have the bit already.
        const DWORD overlayKey = rig.Pdev().directDraw.overlay.bOverlayUsable ? DDCAPS_COLORKEY : 0;
        EXPECT_EQ(caps.dwCaps & ~kOverlayCaps, c.caps | overlayKey);
        EXPECT_EQ(caps.dwCaps2 & ~kOverlayCaps2, 0x60FA3Cu);
        EXPECT_EQ(caps.ddsCaps.dwCaps & ~DDSCAPS_OVERLAY, c.surfaceCaps);
        EXPECT_EQ(caps.dwFXCaps & ~kOverlayEffects, c.effects);
        EXPECT_EQ(caps.dwCKeyCaps & ~kOverlayKeyCaps, c.keyCaps);
        EXPECT_EQ(caps.dwZBufferBitDepths, c.zDepths);

        const DDPIXELFORMAT& format = rig.directDraw.Tables().halInfo.vmiData.ddpfDisplay;
        EXPECT_EQ(format.dwFlags, c.depth == 8 ? 0x60u : 0x40u);
        // Rounds up to whole bytes: 15 gives 22 / 8 * 8 = 16, so 15 bpp is reported as 16, and 24
        // stays 24.
        EXPECT_EQ(format.dwRGBBitCount, (c.depth + 7u) / 8 * 8);
    }
}

TEST(DirectDrawCaps, NameTheHeapTheFormatsAndTheCallbacks) {
    DirectDrawRig rig{{}, {400, 300, 16}, 1};
    const sim::DriverTables& tables = rig.directDraw.Tables();
    EXPECT_EQ(tables.halInfo.dwSize, 0x1A0u);
    EXPECT_EQ(tables.halInfo.dwFlags, 0xCu);
    EXPECT_EQ(tables.halInfo.vmiData.fpPrimary, rig.miniport.Window(1).start);
    // A line of 400 pixels at 16 bpp takes 800 bytes and is padded to 832, the next multiple of
    // 64.
    EXPECT_EQ(tables.halInfo.vmiData.lDisplayPitch, 832);
    EXPECT_EQ(tables.halInfo.ddCaps.dwSVBCaps, 0x80000040u);
    EXPECT_EQ(tables.halInfo.ddCaps.dwSVBRops[6], 0x1000u);
    EXPECT_EQ(tables.fourCCs, (std::vector<DWORD>{0x32595559, 0x59565955, 0x32315659, 0x314D4C5A}));
    EXPECT_EQ(tables.device.dwFlags, 0x800000B2u);
    EXPECT_EQ(tables.surface.dwFlags, 0xF7Bu);

    // Has to be an ASSERT, because the lines below index the first heap.
    ASSERT_EQ(tables.heaps.size(), 1u);
    EXPECT_EQ(tables.heaps[0].dwFlags, 0x19u);
    EXPECT_EQ(tables.heaps[0].fpEnd, 0xFFFFFFu);
    EXPECT_EQ(tables.heaps[0].ddsCaps.dwCaps, 0xA4u);

    // The second CRTC's head has the heap, but does not offer it, nor an overlay.
    EXPECT_FALSE(rig.directDraw.Caps().dwCaps2 & DDCAPS2_NONLOCALVIDMEM);
    EXPECT_FALSE(rig.directDraw.Caps().ddsCaps.dwCaps & (DDSCAPS_NONLOCALVIDMEM | DDSCAPS_OVERLAY));
}

// Shown at 24 bpp, where nothing else offers these effects.
TEST(DirectDrawCaps, OfferShrinkingToAVideoInput) {
    // Neither half is enough: Type16 has both the port and the fitted input and offers nothing,
    // and Type15 without either offers nothing. Type13 manages with the port alone, Type15 with
    // the fitted input alone.
    const struct {
        ChipType chip;
        BYTE videoPort;
        ULONG fitted;
        DWORD effects;
    } kCases[] = {
        {ChipType::Type13, 1, 0, 0x1400},
        {ChipType::Type15, 0, fitted::kVideoInput, 0x1400},
        {ChipType::Type17, 1, fitted::kVideoInput, 0x1400},
        {ChipType::Type16, 1, fitted::kVideoInput, 0},
        {ChipType::Type15, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        // Gives the row's index, which works because c is a reference into kCases; with a copy the
        // subtraction would have no meaning.
        SCOPED_TRACE(&c - kCases);
        DirectDrawRig rig{{.chip = c.chip}, SmallMode(24)};
        // The rig has enabled DirectDraw by now, so the same mode is set once more below to have
        // the capabilities worked out from the changed info.
        rig.Shared().info.bVideoPort = c.videoPort;
        rig.Shared().info.flFitted = c.fitted;
        ASSERT_TRUE(rig.Head(0).ChangeMode(SmallMode(24)));
        EXPECT_EQ(rig.directDraw.Caps().dwFXCaps & ~kOverlayEffects, c.effects);
    }
}

TEST(DirectDrawCaps, LeaveOutWhatTheRegistryTurnsOff) {
    // The options go in through the callback because the capabilities are already settled when the
    // constructor returns.
    DirectDrawRig rig{{.channel = ChannelMode::RegisterFile}, SmallMode(), 0, [](Rig& machine) {
                          for (const char16_t* name : {u"EnableD3DOnQX", u"AGP", u"VPEEnable"})
                              machine.Option(name) = 0;
                          machine.Option(u"KinoraSupport") = 1;
                      }};
    const DDNTCORECAPS& caps = rig.directDraw.Caps();
    EXPECT_EQ(caps.dwCaps & ~kOverlayCaps, 0x95420340u);
    // Against the 0x60FA3C of the depth test, the bits 0x20020C are gone.
    EXPECT_EQ(caps.dwCaps2 & ~kOverlayCaps2, 0x40F830u);
    EXPECT_EQ(caps.ddsCaps.dwCaps & ~DDSCAPS_OVERLAY, 0x258u);
    EXPECT_EQ(caps.dwMaxVideoPorts, 0u);
    EXPECT_EQ(rig.directDraw.Tables().halInfo.lpD3DHALCallbacks, nullptr);
    EXPECT_TRUE(rig.directDraw.Tables().heaps.empty());
    // The option was set to 1 above, so a request in the registry does not win against the rest of
    // this setup.
    EXPECT_EQ(rig.Pdev().options.ulKinoraSupport, 0u);

    EXPECT_FALSE(rig.directDraw.Query<DWORD>(GUID_ZPixelFormats));
    EXPECT_FALSE(rig.directDraw.Query<DD_MISCELLANEOUS2CALLBACKS>(GUID_Miscellaneous2Callbacks));
    // Still answered, so the two refusals above concern those GUIDs and not queries as such.
    EXPECT_TRUE(rig.directDraw.Query<DD_NTPRIVATEDRIVERCAPS>(GUID_NTPrivateDriverCaps));
    EXPECT_FALSE(rig.Create({.caps = DDSCAPS_NONLOCALVIDMEM, .size = {8, 8}}));

    // Nor is a list that the runtime offers written.
    VIDEOMEMORY heap;
    // Filled with a pattern, so that even a write of zeros would show in the comparison.
    std::memset(&heap, 0xCD, sizeof heap);
    const VIDEOMEMORY before = heap;
    DD_HALINFO info{};
    // Both counts start at a value that is no right answer, so 0 and 4 must have been written by
    // the call. The codes are counted although no list is passed for them.
    DWORD heaps = 7;
    DWORD codes = 7;
    EXPECT_TRUE(
        rig.Driver().Call<INDEX_DrvGetDirectDrawInfo>(&rig.Pdev(), &info, &heaps, &heap, &codes, nullptr));
    EXPECT_EQ(heaps, 0u);
    EXPECT_EQ(std::memcmp(&heap, &before, sizeof heap), 0);
    EXPECT_EQ(codes, 4u);
}

TEST(DirectDrawCaps, ALargeModeOffersTheOverlayInAnyCase) {
    DirectDrawRig rig{{}, {1600, 1200, 8}};
    const DDNTCORECAPS& caps = rig.directDraw.Caps();
    EXPECT_EQ(caps.dwCaps & kOverlayCaps, kOverlayCaps);
    EXPECT_EQ(caps.dwFXCaps & kOverlayEffects, kOverlayEffects);
    EXPECT_EQ(caps.dwCKeyCaps & kOverlayKeyCaps, kOverlayKeyCaps);
    // Stretch factors are in thousandths: 63 is about 1/16, 32 about 1/32, and 16000 is
    // sixteenfold.
    EXPECT_EQ(caps.dwMinOverlayStretch, rig.Pdev().directDraw.overlay.bHighPixelClock ? 63u : 32u);
    EXPECT_EQ(caps.dwMaxOverlayStretch, 16000u);
}

TEST(DirectDrawEnable, IsDeclinedWithoutASurface) {
    Rig rig;
    // Only the PDEV is enabled here, with no surface to go with it, which is why this test uses a
    // plain Rig.
    ASSERT_TRUE(rig.Head(0).EnablePdev(SmallMode()));
    DD_HALINFO info{};
    info.ddCaps.dwCaps = 1;
    DWORD heaps = 1;
    DWORD codes = 1;
    EXPECT_FALSE(
        rig.Driver().Call<INDEX_DrvGetDirectDrawInfo>(&rig.Pdev(), &info, &heaps, nullptr, &codes, nullptr));
    // A refusal still has to clear what the caller may read: each of the three started at 1.
    EXPECT_EQ(info.ddCaps.dwCaps + heaps + codes, 0u);
    EXPECT_FALSE(rig.Driver().Call<INDEX_DrvEnableDirectDraw>(&rig.Pdev(), nullptr, nullptr, nullptr));
}

TEST(DirectDrawEnable, BothHeadsShareOneStreamThatGoesWithTheLast) {
    Rig rig;
    rig.Enable(0);
    rig.Enable(1);
    // Taken with both heads enabled but before any DirectDraw, so the comparison at the end is
    // about DirectDraw's own memory.
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    {
        const sim::DirectDraw first{rig.Head(0)};
        const CommandStream* stream = rig.Shared().pDirectDrawStream;
        EXPECT_EQ(stream->cChunks * stream->cjChunk, 4u * 32768);
        {
            const sim::DirectDraw second{rig.Head(1)};
            EXPECT_EQ(stream->cOpens, 2u);
        }
        // The second head has closed by now. That may lower the count but must not free or replace
        // the stream, which the first head still uses.
        EXPECT_EQ(rig.Shared().pDirectDrawStream, stream);
    }
    EXPECT_EQ(rig.Shared().pDirectDrawStream, nullptr);
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
}

TEST(DirectDrawEnable, AFailingStepLeavesNoStream) {
    Rig rig;
    rig.Enable();
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    // The callback reports whether the failure struck, and so whether enabling has a step of that
    // number at all.
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        const sim::DirectDraw directDraw{rig.Head(0)};
        // Read before the failure is disarmed. Disarming in turn comes before directDraw goes out
        // of scope, so that disabling is not made to fail too.
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        // A failed step need not prevent enabling. What counts is that the stream exists exactly
        // when DirectDraw says it is enabled.
        EXPECT_EQ(rig.Shared().pDirectDrawStream != nullptr, directDraw.IsEnabled());
        EXPECT_TRUE(directDraw.IsEnabled() || rig.miniport.Memory().Live() == before);
        return fired;
    });
}

// The second head's screen does not start at 0, which is what the origin register is cleared to.
TEST(DirectDrawEnable, DoesNotDisturbGdiAndMovesItsBitmapsOut) {
    Rig rig;
    rig.Enable(1);
    SURFOBJ& screen = rig.Head(1).Screen();
    sim::DeviceBitmap bitmap{rig.Head(1), {40, 40}};
    sim::FillRect(bitmap, {0, 0, 40, 40}, 0x445566);
    sim::FillRect(screen, {0, 0, 10, 10}, 0x112233);

    const sim::DirectDraw directDraw{rig.Head(1)};
    sim::FillRect(screen, {10, 0, 20, 10}, 0x778899);
    // Pixel 0 was drawn before DirectDraw came and must survive. Pixel 10 was drawn afterwards and
    // lands here only if GDI's origin is still right.
    EXPECT_EQ(sim::Snapshot(screen, {0, 0, 20, 1}).Get(0, 0), 0x112233u);
    EXPECT_EQ(sim::Snapshot(screen, {0, 0, 20, 1}).Get(10, 0), 0x778899u);
    EXPECT_TRUE(IsEvicted(*bitmap.Object().dhsurf));
    // The last pixel, read after the eviction, shows that the contents moved out with the bitmap.
    EXPECT_EQ(sim::Snapshot(bitmap).Get(39, 39), 0x445566u);
}

TEST(DirectDrawEnable, FollowsAModeChangeWhichLosesTheSurfaces) {
    DirectDrawRig rig;
    rig.directDraw.SetExclusive(true);
    const auto old = rig.Create({.caps = DDSCAPS_NONLOCALVIDMEM, .size = {8, 8}});
    ASSERT_TRUE(rig.Head(0).ChangeMode({400, 300, 16}));

    EXPECT_EQ(old->Fill(0), sim::Refused(DDERR_SURFACELOST));
    // Exclusive mode was set before the mode change and outlasts it, unlike the surfaces.
    EXPECT_TRUE(rig.Pdev().directDraw.bExclusive);
    EXPECT_EQ(rig.directDraw.CreatePrimary(2).Back().Pitch(), 832);
}

TEST(ModeTiming, TakesTheLowestClockThatCoversTheMode) {
    // A recordClock of 0 means that no timing is found. The limits are inclusive: 49126 is met by
    // the record of just that clock, and 49127 moves on to 50419. Above 51712 nothing is left for
    // this mode without the enhanced overlay.
    const struct {
        ULONG fitted;
        ULONG memorySpeed;
        ULONG modeClock;
        ULONG recordClock;
    } kCases[] = {
        {0, 1, 51713, 0},
        {0, 1, 51712, 51712},
        {0, 1, 49127, 50419},
        {0, 1, 49126, 49126},
        {0, 1, 1, 11635},
        {fitted::kEnhancedOverlay, 0, 72000, 72196},
        {fitted::kEnhancedOverlay, 7, 70345, 70345},
        {fitted::kEnhancedOverlay, 1, 84000, 84697},
        {fitted::kEnhancedOverlay, 2, 82000, 82580},
        {fitted::kEnhancedOverlay, 3, 78000, 78345},
    };
    Rig rig;
    PDEV& pdev = rig.Enable(0, {640, 480, 8});
    ModeTimingRecord record;
    for (const auto& c : kCases) {
        // The lookup reads these fields on each call, so the rows need no mode change. The memory
        // speed sits in the straps from bit 14 up.
        pdev.pInfo->flFitted = c.fitted;
        pdev.pInfo->flStraps = c.memorySpeed << 14;
        pdev.mode.ulPixelClock = c.modeClock;
        EXPECT_EQ(FindModeTiming(pdev, record), c.recordClock != 0);
        EXPECT_EQ(record.ulPixelClock, c.recordClock);
        // One record serves the whole loop, so a row without a timing also shows that the lookup
        // clears what the caller passed.
        EXPECT_EQ(record.ulWidth, c.recordClock ? 640 : 0);
        EXPECT_EQ(record.aLimits.back().cMaxWidth, c.recordClock ? 1024 : 0);
    }

    pdev.options.bForceOverlayBandwidthTable = true;
    EXPECT_FALSE(FindModeTiming(pdev, record));
    ASSERT_TRUE(rig.Head(0).ChangeMode({1600, 1200, 16, 85}));
    EXPECT_TRUE(FindModeTiming(rig.Pdev(), record));
    // The lookup goes by the width in the shared info, and a single pixel beyond 1600 is enough to
    // find nothing.
    rig.Shared().info.aCrtc[0].ulWidth = 1601;
    EXPECT_FALSE(FindModeTiming(rig.Pdev(), record));
}

}  // namespace
