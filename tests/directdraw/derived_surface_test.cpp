// GDI draws into DirectDraw's surfaces, and a capture tool gets its buffer at the end of video memory.
#include "directdraw/four_cc.h"
#include "sim/engine/drawing.h"
#include "tests/support/directdraw_rig.h"
#include "tests/support/offscreen.h"

namespace {

using namespace sim::format;

// Fills through DirectDraw and through the derived GDI bitmap alternate on the same pixels, and an
// in-memory copy records what should result. Both an offscreen surface and the screen go through
// this in every channel mode and at three depths.
TEST(DerivedSurface, GdiAndDirectDrawTakeTurnsOnIt) {
    for (const ChannelMode channel : kAllChannelModes) {
        for (const int depth : {8, 24, 32}) {
            SCOPED_TRACE(testing::Message{} << RigConfig{.channel = channel} << ", depth " << depth);
            DirectDrawRig rig{{.channel = channel}, SmallMode(depth), 1};
            const auto screen = rig.directDraw.CreatePrimary();
            const auto plain = rig.Create({.size = {50, 30}});
            for (sim::DdSurface* surface : {&*plain, &*screen}) {
                const auto derived = surface->Derive();
                sim::Bitmap expected = sim::Bitmap::Like(*derived, surface->Size());
                // Gives the surface the same starting content as the copy, so that the final
                // comparison covers the pixels outside the rectangles too.
                surface->Write(expected);
                // Cleared after the setup, so handBacks counts from the first fill onward.
                rig.counters = {};
                for (int i = 0; i < 4; ++i) {
                    // Neighbouring rectangles overlap, so a fill that lands out of turn leaves the
                    // wrong colour. The last one, for i = 3, is {15, 9, 35, 24} and still fits in
                    // 50 by 30.
                    const RECTL rect{5 * i, 3 * i, 5 * i + 20, 3 * i + 15};
                    sim::FillRect(expected, rect, 0x21 + i);
                    // Even rounds fill through DirectDraw and odd ones through GDI.
                    EXPECT_TRUE(i % 2 ? sim::FillRect(*derived, rect, 0x21 + i)
                                      : surface->Fill(0x21 + i, {.to = rect}) == sim::kDone);
                }
                EXPECT_TRUE(surface->Read() == expected);
                EXPECT_EQ(rig.counters.handBacks, 0);
            }
        }
    }
}

TEST(DerivedSurface, IsRefusedWhereGdiCannotDraw) {
    DirectDrawRig rig;
    const sim::SurfaceRequest kRefused[] = {
        {.size = {8, 8}, .format = kRgb565},
        {.caps = DDSCAPS_NONLOCALVIDMEM, .size = {8, 8}},
        {.caps = DDSCAPS_SYSTEMMEMORY, .size = {8, 8}},
        {.size = {8, 8}, .format = FourCC(four_cc::kZlm1, 32)},
    };
    for (const auto& request : kRefused) EXPECT_FALSE(rig.Create(request)->Derive()) << &request - kRefused;
    // The second surface of a mipmap chain gets no bitmap either.
    EXPECT_FALSE(rig.Create({.caps = DDSCAPS_MIPMAP, .size = {8, 8}, .count = 2})[1].Derive());

    // With the option off, even a surface that could otherwise be derived is refused.
    rig.Pdev().options.bDeriveSurface = false;
    EXPECT_FALSE(rig.Create({.size = {8, 8}})->Derive());
}

// The rig's end finds any bitmap or page that is left.
TEST(DerivedSurface, ThePoolGrowsByPagesAndStartsAfreshWithTheSurface) {
    DirectDrawRig rig;
    // The second round repeats the same counts after the screen surface was disabled and enabled,
    // which fails if the pool keeps anything from the first.
    for (int round = 0; round < 2; ++round) {
        const auto surface = rig.Create({.size = {8, 8}});
        const int blocks = rig.engine.LivePoolBlocks();
        // Every step of Derive is made to fail in turn. The lambda reports whether the failure was
        // met, so the search can end once Derive finishes before reaching the armed step.
        ForEachFailingStep([&](int step) {
            rig.failures.FailStep(step);
            const auto derived = surface->Derive();
            // Null exactly when a step failed: a failure must not yield a bitmap, and a clean run
            // must.
            EXPECT_EQ(derived == nullptr, rig.failures.Fired());
            return rig.failures.Fired();
        });
        rig.failures.FailStep(0);

        // The number of bitmaps that fit in one page: 26 add one block to the pool, and the 27th
        // adds a second.
        constexpr int kFirst = 26;
        std::vector<std::unique_ptr<sim::DeviceBitmap>> bitmaps;
        bitmaps.reserve(kFirst + 1);
        for (int i = 0; i < kFirst; ++i) bitmaps.push_back(surface->Derive());
        EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks + 1);
        bitmaps.push_back(surface->Derive());
        EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks + 2);

        // The bitmaps must go before the surface is disabled, because their pool ends with it.
        bitmaps.clear();
        rig.Head(0).DisableSurface();
        ASSERT_TRUE(rig.Head(0).EnableSurface());
    }
}

TEST(LiveWindow, TheFirstBufferLiesAtTheEndOfTheHeap) {
    Rig rig;
    // Set before Enable, which is where the first buffer gets allocated.
    rig.Option(u"4QLiveWindow") = 1;
    PDEV& pdev = rig.Enable(0, SmallMode(16));
    const OffscreenSurface* buffer = pdev.liveWindows.aBuffers[0].pSurface;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(SurfaceSize(*buffer), (SIZEL{736, 577}));
    EXPECT_EQ(buffer->pBlock, pdev.offscreen.videoHeap.blocksByAddress.Last());
    EXPECT_EQ(buffer->pBlock->state, BlockState::Permanent);
    EXPECT_EQ(pdev.liveWindows.aBuffers[1].pSurface, nullptr);

    // Freeing returns the block to the heap, so the end of video memory becomes available again.
    FreeLiveWindowBuffer(pdev, 0);
    EXPECT_EQ(pdev.offscreen.videoHeap.blocksByAddress.Last()->state, BlockState::Free);
    // A buffer of 736 by 577 needs 424,672 bytes even at one byte a pixel, far more than is left
    // here.
    LeaveVideoMemory(pdev, 4096);
    EXPECT_FALSE(AllocLiveWindowBuffer(pdev, 0));
    // A failed allocation must leave the slot null, so that nobody uses the freed surface.
    EXPECT_EQ(pdev.liveWindows.aBuffers[0].pSurface, nullptr);
}

}  // namespace
