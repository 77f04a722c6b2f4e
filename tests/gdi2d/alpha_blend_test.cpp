/*
 * Draws each blend through the driver and again on a reference side, then compares the pixels of
 * the two. A canvas holds both sides, and Blend points the call at the source belonging to the
 * side being drawn. Random blends check the pixels, chosen ones check which calls are handed back,
 * and a pair of blends checks the waiting between chip and processor. The last tests look at the
 * command words and the hook flags themselves.
 */
#include "core/rect.h"
#include "platform/ddi.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

// Returns whether the driver kept the call from the graphics engine.
bool Blend(DrawingRig& rig, Canvas& target, Canvas& source, sim::Blend call) {
    return rig.Draw([&](Side side) {
        call.source = &source[side];
        EXPECT_TRUE(sim::AlphaBlend(target[side], call));
    });
}

using AlphaBlends = DepthTest;

TEST_P(AlphaBlends, MatchTheGraphicsEnginesWithinAStep) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        const bool accelerated = IsBusMaster(rig.Channel()) && (GetParam() == 16 || GetParam() == 32);
        Canvas* const canvases[] = {&rig.AddBitmap({30, 20}), &rig.AddBitmap({70, 40}),
                                    &rig.AddBitmap({130, 20}), &rig.Screen()};
        for (Canvas* canvas : canvases) rig.Scramble(*canvas, random);

        // The eviction at step 25 needs the long run. That step also draws into the evicted bitmap
        // itself, since 25 % 4 = 1.
        for (int step = 0; step < (accelerated ? 32 : 4); ++step) {
            if (step == 25) rig.Evict(*canvases[1]);
            Canvas& target = *canvases[step % 4];
            // An offset of 1 to 3 keeps the source apart from the target: at step 6 the target is
            // canvas 2 and the source is 3, 0 or 1.
            Canvas& source = *canvases[(step + random.Between(1, 3)) % 4];
            const RECTL from = RandomRect(random, source.Bounds());
            const RECTL rect = RectAt({random.Between(-5, 25), random.Between(-5, 15)}, SizeOf(from));
            const sim::Clip clip = RandomClip(random, rect);
            const bool kept = Blend(
                rig, target, source,
                {.rect = rect, .sourceRect = from, .alpha = static_cast<BYTE>(random.Next()), .clip = &clip});
            // A hand-back is accepted only where the chip could not have drawn: no acceleration,
            // or a canvas outside video memory.
            EXPECT_TRUE(kept || !accelerated || !target.InVideoMemory() || !source.InVideoMemory());
            // The flag doubles as the tolerance: one step where the chip may blend, none
            // elsewhere.
            ASSERT_TRUE(target.Agrees(accelerated));
            // Removes an accepted difference of one step, which later blends could otherwise build
            // up past the tolerance.
            target.Resynchronize();
        }
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(AlphaBlends);

TEST(AlphaBlend, HandsBackWhatTheTextureUnitCannotDo) {
    DrawingRig rig{32};
    Random random{1};
    Canvas& target = rig.AddBitmap({40, 30});
    Canvas& wide = rig.AddBitmap({2049, 4});
    Canvas& widest = rig.AddBitmap({2048, 4});
    Canvas& tall = rig.AddBitmap({9, 2049});
    for (Canvas* canvas : {&target, &wide, &widest, &tall}) rig.Scramble(*canvas, random);

    constexpr RECTL kRect = {0, 0, 8, 4};
    // The width of the whole surface counts, however narrow the part read, but for the height it
    // is the bottom of the source rectangle: 2048 passes and 2049 does not. The last two cases
    // fail for stretching 8 pixels to 16 and for per-pixel alpha.
    const struct {
        Canvas& source;
        sim::Blend call;
        bool kept;
    } cases[] = {
        {widest, {.rect = kRect, .sourceRect = {2040, 0, 2048, 4}, .alpha = 99}, true},
        {wide, {.rect = kRect, .sourceRect = kRect, .alpha = 99}, false},
        {tall, {.rect = kRect, .sourceRect = {0, 2044, 8, 2048}, .alpha = 99}, true},
        {tall, {.rect = kRect, .sourceRect = {0, 2045, 8, 2049}, .alpha = 99}, false},
        {tall, {.rect = {0, 0, 16, 4}, .sourceRect = kRect, .alpha = 99}, false},
        {tall, {.rect = kRect, .sourceRect = kRect, .perPixelAlpha = true}, false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Blend(rig, target, each.source, each.call), each.kept) << &each - cases;
        ASSERT_TRUE(target.Agrees(1)) << &each - cases;
        target.Resynchronize();
    }
}

// The chip lags, so the processor would get to the source first.
TEST(AlphaBlend, KeepsTheProcessorOffItsSourceAndWaitsForTheBlendBefore) {
    DrawingRig rig{32};
    Random random{2};
    Canvas& source = rig.AddBitmap({60, 40});
    rig.Scramble(source, random);
    const sim::Blend call{.rect = source.Bounds(), .sourceRect = source.Bounds(), .alpha = 255};
    EXPECT_TRUE(Blend(rig, rig.Screen(), source, call));
    const ULONG firstFence = rig.Shared().ulAlphaBlendFence;
    // The first blend is still pending here; without that lag the next check would prove nothing.
    EXPECT_LT(+rig.Shared().ulFenceWord, firstFence);
    EXPECT_TRUE(Blend(rig, rig.Screen(), source, call));
    // The second blend waited until the first had finished, and no longer.
    EXPECT_EQ(+rig.Shared().ulFenceWord, firstFence);

    // A 5 by 5 brush makes the driver hand the call back, so the processor writes the source.
    // Doing so before the second blend has read it would put pattern pixels on the screen.
    sim::Brush unrealizable{RandomBitmapLike(random, source.Reference(), {5, 5})};
    EXPECT_FALSE(rig.Draw([&](Side side) {
        sim::BitBlt(source[side],
                    {.rect = source.Bounds(), .rop = sim::kPatternCopy, .brush = &unrealizable});
    }));
    EXPECT_TRUE(rig.AllAgree());
}

TEST(AlphaBlend, SendsTheseWordsCutToTheTarget) {
    DrawingRig rig{16};
    Canvas& source = rig.AddBitmap({992, 20});
    const auto wordsFor = [&](const RECTL& rect) {
        constexpr RECTL kFrom = {3, 5, 33, 15};
        BLENDOBJ blend{{AC_SRC_OVER, 0, 0x80, 0}};
        return PacketsOf(rig, [&] {
            EXPECT_TRUE(DrvAlphaBlend(&rig.Head(0).Screen(), &source[Side::Driver], nullptr, nullptr, &rect,
                                      &kFrom, &blend));
        });
    };
    // Drawn once and ignored, so that words needed only by a first blend stay out of the
    // comparison.
    wordsFor({0, 0, 30, 10});
    EXPECT_EQ(wordsFor({320, 0, 350, 10}), Dwords{});

    const ULONG page = rig.Pdev().alphaPage.memory.ulBusAddress;
    // Read before the blend, which moves the counter. In the words below, the right edge is cut
    // from 330 to 320, and the two rows above the screen move the source's top from 5 to 7.
    const ULONG fence = rig.Shared().ulFenceCounter + 4;
    // clang-format off
    EXPECT_EQ(wordsFor({300, -2, 330, 8}), (Dwords{
        0x808A898C, 0x1A000103 | 992 << 9, source.InVideoMemory()->ulOrigin, 991 << 18 | 10, 0x400,
        0x91908786, 3 * 0x400, 7 << 9, page, (page + 0x50) | 2,
        0x9F8FBFBE, 0, 0, 0x8000, 0x01000154,
        0x81968D8B, 0x1FFC000B, 0xFFFF, 0, 0,
        0x85848382, 0, 0x200, 0, 0,
        0x009E9D88, 0x10000, 0, 0, 0x800C7076,
        0x1562219C, 0x80 << 15, 320 << 16 | 300, 8, 0,
        0x15159315, 0, fence, 0, 0}));
    // clang-format on
    EXPECT_EQ(rig.Shared().ulTextureStage, 0x8000u);
}

bool HooksBlends(Rig& rig) {
    return sim::Surface::Of(&rig.Head(0).Screen()).hooks & HOOK_ALPHABLEND;
}

// Without its page of presets the texture unit cannot blend, so the graphics engine must not offer the driver
// a blend; with the page, it must.
TEST(AlphaBlend, IsHookedExactlyWhenThePresetPageIsThere) {
    // The last four cases each break one condition met by the first two: depth, depth again,
    // channel and chip.
    const struct {
        ChipType chip;
        ChannelMode channel;
        int depth;
        bool hooked;
    } cases[] = {
        {ChipType::Type15, ChannelMode::AgpBusMaster, 32, true},
        {ChipType::Type17, ChannelMode::PciBusMaster, 16, true},
        {ChipType::Type15, ChannelMode::AgpBusMaster, 8, false},
        {ChipType::Type17, ChannelMode::AgpBusMaster, 24, false},
        {ChipType::Type15, ChannelMode::RegisterFile, 32, false},
        {ChipType::Type13, ChannelMode::AgpBusMaster, 32, false},
    };
    for (const auto& each : cases) {
        Rig rig{{.chip = each.chip, .channel = each.channel}};
        rig.Enable(0, SmallMode(each.depth));
        EXPECT_EQ(HooksBlends(rig), each.hooked) << &each - cases;
        EXPECT_EQ(static_cast<bool>(rig.Pdev().alphaPage.memory), each.hooked) << &each - cases;
    }

    // Proves that some failing step left the mode enabled without its page; otherwise the loop
    // could pass without testing that.
    bool bPageRefused = false;
    ForEachFailingStep([&](int step) {
        Rig rig;
        rig.failures.FailStep(step);
        const bool enabled = rig.Head(0).Enable(SmallMode(32));
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        if (enabled) {
            const bool hasPage = static_cast<bool>(rig.Pdev().alphaPage.memory);
            EXPECT_EQ(HooksBlends(rig), hasPage);
            bPageRefused |= !hasPage;
        }
        return fired;
    });
    EXPECT_TRUE(bPageRefused) << "no failure reached the preset page";
}

}  // namespace
