/*
 * Follows fences from the packet that issues them to the wait that ends on them. A block that is
 * loaded as destination or source carries kStampBusy; once another surface packet replaces it, it
 * gets that packet's fence value, and a wait compares this stamp with the fence word that the chip
 * writes. The counter is shared by both heads and starts again when it runs out, which makes old
 * stamps meaningless. The cases therefore also cover the restart and a stamp that it missed.
 */
#include "core/fence.h"

#include "core/engine_owner.h"
#include "tests/core/channel_rig.h"

namespace {

using sim::Schedule;

// The highest multiple of the step of 4. One step further wraps to 0 in 32 bits, so this is the
// last value before a restart.
constexpr ULONG kLastFence = 0xFFFFFFFC;

// The heap takes it back when the surface is disabled.
OffscreenSurface& NewSurface(PDEV& pdev) {
    // Permanent, so that no later allocation can evict the block whose stamp a test is watching.
    return *AllocOffscreenSurface(pdev.offscreen.videoHeap, {64, 8}, kDefaultAlignment,
                                  placement::kPermanent);
}

// Starts one step short and issues a fence, so that value itself is the one issued and the chip's
// fence word has reached it too. Setting the counter alone would leave the word behind.
void SetFenceCounter(PDEV& pdev, ULONG value) {
    pdev.pAdapterShared->ulFenceCounter = value - kFenceStep;
    IssueFenceAndWait(pdev);
}

TEST(Fence, ADestinationPacketStampsTheBlocksThatItReplaces) {
    ChannelRig rig;
    OffscreenSurface &a = NewSurface(rig.pdev), &b = NewSurface(rig.pdev), &c = NewSurface(rig.pdev);
    const auto stamps = [&] { return Dwords{a.pBlock->ulStamp, b.pBlock->ulStamp, c.pBlock->ulStamp}; };
    SetFenceCounter(rig.pdev, 100);

    // Set by hand to show that becoming a destination clears it, since drawing may change the
    // contents.
    a.bKnownBlack = true;
    EXPECT_EQ(rig.WordsOf([&] { EmitSurfacePacket(rig.pdev, a, b.pBlock); }),
              (Dwords{0x9301AE23, 64, a.ulOrigin, 2, 104}));
    EXPECT_EQ(stamps(), (Dwords{kStampBusy, kStampBusy, kStampIdle}));
    EXPECT_EQ(rig.shared.ulDestinationId, a.pBlock->ulGeneration);
    EXPECT_FALSE(a.bKnownBlack);

    // Starting at 100, the first packet carries 104. This one carries 108 and replaces a and b,
    // but a stays loaded as its source and remains busy, so only b is stamped 108. The next one
    // drops c with 112.
    EmitSurfacePacket(rig.pdev, c, a.pBlock);
    EXPECT_EQ(stamps(), (Dwords{kStampBusy, 108, kStampBusy}));
    EmitSurfacePacket(rig.pdev, a, nullptr);
    EXPECT_EQ(stamps(), (Dwords{kStampBusy, 108, 112}));
}

TEST(Fence, TheProcessorWaitsForItsBlockAndNoLonger) {
    ChannelRig rig;
    OffscreenSurface &a = NewSurface(rig.pdev), &b = NewSurface(rig.pdev);
    SwitchEngineOwner(rig.pdev, EngineOwner::Gdi);
    rig.chip.SetSchedule(Schedule::Lazy);

    // Nobody kicks here, as when everything that was to be drawn is clipped away.
    EmitSurfacePacket(rig.pdev, a, nullptr);
    // Replacing a gives it a real stamp to wait for. The hundred packets behind it are what must
    // still be pending after the wait.
    EmitSurfacePacket(rig.pdev, b, nullptr);
    for (int i = 0; i < 100; ++i) rig.out.Packet<Reg::Foreground>(i);
    WaitForBlockIdle(rig.pdev, *a.pBlock);
    EXPECT_EQ(rig.shared.ulFenceWord, a.pBlock->ulStamp);
    EXPECT_FALSE(rig.chip.IsIdle());

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.counters = {};
    // The stamp has been reached, so the second wait reads no register and sends nothing; a single
    // direct write is all that remains.
    WaitForBlockIdle(rig.pdev, *a.pBlock);
    EXPECT_TRUE(SameWrites(trace.direct, {{Reg{0x1FFF}, 0}}));
    EXPECT_EQ(rig.counters.registerReads + rig.counters.dwords, 0);

    // b is still the loaded destination and has no stamp to compare, so the wait issues a fence of
    // its own, one step after a's. That one lies behind all queued work, hence the idle chip, and
    // b stays busy because nothing has replaced it.
    const Dwords words = rig.WordsOf([&] { WaitForBlockIdle(rig.pdev, *b.pBlock); });
    EXPECT_EQ(WithoutPadding(words), (Dwords{0x15159315, 0, a.pBlock->ulStamp + 4, 0, 0}));
    EXPECT_TRUE(rig.chip.IsIdle());
    EXPECT_EQ(b.pBlock->ulStamp, kStampBusy);
}

TEST(Fence, OnOtherPathsTheWaitIsForTheWholeEngine) {
    for (const ChannelShape& shape : {ChannelShape{.mode = ChannelMode::RegisterFile, .buffers = 1},
                                      ChannelShape{.buffers = 1, .type = ChipType::Type11}}) {
        ChannelRig rig{shape};
        SwitchEngineOwner(rig.pdev, EngineOwner::Gdi);
        rig.chip.SetSchedule(Schedule::Lazy);
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.out.Packet<Reg::Foreground>(1);
        rig.out.Kick();

        // The block is fresh and was never drawn to, yet the pending packet must be carried out,
        // which shows that its stamp plays no part here.
        WaitForBlockIdle(rig.pdev, *NewSurface(rig.pdev).pBlock);
        Writes expected{{Reg::Foreground, 1}};
        // Grows the list to nine: the Foreground write, then eight writes of 2 to PixelFormat.
        if (shape.type == ChipType::Type11) expected.resize(1 + 8, {Reg::PixelFormat, 2});
        EXPECT_TRUE(SameWrites(trace.drawing, expected));
    }
}

TEST(Fence, ARestartClearsTheStampsOfBothHeadsButNotOfTheLoadedBlocks) {
    Rig rig;
    PDEV& first = rig.Enable(0);
    PDEV& second = rig.Enable(1);
    AdapterShared& shared = rig.Shared();
    OffscreenSurface &other = NewSurface(second), &own = NewSurface(first);
    OffscreenSurface &source = NewSurface(first), &target = NewSurface(first);

    // Leaves four steps before the end. The staging allocation and the three surface packets use
    // them up, so own, replaced by the last packet, is stamped with kLastFence itself.
    SetFenceCounter(first, kLastFence - 4 * kFenceStep);
    StagingRing& ring = *first.staging.pLoad;
    shared.ulAlphaBlendFence = AllocStagingSpace(first, ring, 64).ulFence;
    EmitSurfacePacket(second, other, nullptr);
    EmitSurfacePacket(first, own, nullptr);
    EmitSurfacePacket(first, target, source.pBlock);
    ASSERT_EQ(own.pBlock->ulStamp, kLastFence);

    // The restart skips 0 and issues 4, with the fence word set to 0, so the new fence still
    // counts as outstanding until the chip reaches it.
    EXPECT_EQ(IssueFence(first), 4u);
    EXPECT_EQ(shared.ulFenceWord, 0u);
    EXPECT_EQ(shared.ulAlphaBlendFence, 0u);
    EXPECT_EQ(reinterpret_cast<StagingNode*>(ring.pjStart)->ulStamp, kStampIdle);
    EXPECT_EQ(own.pBlock->ulStamp, kStampIdle);
    EXPECT_EQ(other.pBlock->ulStamp, kStampIdle);
    // These two are loaded in the engine, so their marks must survive; clearing them would let the
    // processor touch memory that is still being drawn to.
    EXPECT_EQ(source.pBlock->ulStamp, kStampBusy);
    EXPECT_EQ(target.pBlock->ulStamp, kStampBusy);
}

// A PDEV that has been set aside for a mode change is no head's owner, so a restart cannot reach it.
TEST(Fence, AStampThatMissedTheRestartIsNotWaitedFor) {
    ChannelRig rig;
    HeapBlock& block = *NewSurface(rig.pdev).pBlock;
    SwitchEngineOwner(rig.pdev, EngineOwner::Gdi);
    block.ulStamp = kLastFence;

    const std::uint64_t start = rig.clock.Now();
    // The stamp lies far ahead of any fence issued here. Waiting for the word to climb to it would
    // take almost the whole counter range, so the clock may move by one unit at most.
    WaitForBlockIdle(rig.pdev, block);
    EXPECT_LE(rig.clock.Now() - start, 1u);
}

}  // namespace
