/*
 * Follows device bitmaps through creation, drawing, eviction, mode switches and destruction.
 * Bitmaps are created through a simulated head, drawn on, and read back with a snapshot that is
 * compared with an ordinary bitmap given the same drawing. Pressure comes from taking away the
 * free video memory, limiting AGP memory or making a chosen step fail. Filler bytes of 0xEE are
 * put where stale or uncleared pixels would otherwise look right by chance.
 */
#include "sim/engine/device_bitmap.h"

#include <algorithm>

#include "core/destination.h"
#include "sim/engine/drawing.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/offscreen.h"

namespace {

constexpr ULONG kMegabyte = 1 << 20;

// Each head gets half.
RigConfig WithVideoMemory(ULONG bytes) {
    RigConfig config;
    config.machine.chip.videoMemoryBytes = bytes;
    return config;
}

// A device bitmap that has been drawn on, and what it should hold.
struct PaintedBitmap {
    // The expected image copies the format of the bitmap, so the bitmap has to be declared and
    // built first.
    PaintedBitmap(Rig& rig, SIZEL size, Random& random)
        : bitmap{rig.Head(0), size}, expected{RandomBitmapLike(random, bitmap, size)} {
        EXPECT_TRUE(bitmap.BelongsToDriver());
        sim::DrawImage(bitmap, {}, expected);
    }

    bool Evicted() { return IsEvicted(*bitmap.Object().dhsurf); }
    // Reads back through the bitmap itself, so it works whether the pixels are in video memory or
    // have been moved out.
    bool Intact() { return sim::Snapshot(bitmap) == expected; }

    sim::DeviceBitmap bitmap;
    sim::Bitmap expected;
};

bool Accepts(Rig& rig, SIZEL size) {
    // The bitmap is a temporary that is gone on return, so a call only asks whether the driver
    // would take this size and leaves no bitmap behind.
    return sim::DeviceBitmap{rig.Head(0), size}.BelongsToDriver();
}

TEST(DeviceBitmap, RefusesWhatDoesNotSuitVideoMemory) {
    Rig rig;
    PDEV& pdev = rig.Enable(0, SmallMode(8));
    const LONG widest = pdev.pInfo->ulMaxWidth;
    for (const SIZEL size : {SIZEL{9, 8}, {8, 9}, {256, 17}, {widest, 1}, {9, 32767}}) {
        EXPECT_TRUE(Accepts(rig, size)) << size.cx << " x " << size.cy;
    }
    // Most of these miss an accepted size by one: 8 x 8 is refused but 9 x 8 is taken, and 256 x
    // 16 is refused but 256 x 17 is taken. At one byte per pixel, 32 x 0x8000001 needs 0x100000020
    // bytes, which wraps to just 32 in 32-bit arithmetic.
    for (const SIZEL size : {SIZEL{8, 8}, {256, 16}, {widest + 1, 1}, {9, 32768}, {32, 0x8000001}, {-9, 9}}) {
        EXPECT_FALSE(DrvCreateDeviceBitmap(&pdev, size, BMF_8BPP)) << size.cx << " x " << size.cy;
    }
    // The size is fine, but the format is not that of the 8-bit mode.
    EXPECT_FALSE(DrvCreateDeviceBitmap(&pdev, {20, 20}, BMF_16BPP));

    ASSERT_TRUE(rig.Head(0).AssertMode(false));
    EXPECT_FALSE(Accepts(rig, {20, 20}));
    rig.Option(u"DeviceBitmapsCaching") = 0;
    // The option only takes effect when the surface is enabled again.
    rig.Head(0).Disable();
    rig.Enable();
    EXPECT_FALSE(Accepts(rig, {20, 20}));
}

TEST(DeviceBitmap, IsClearedByTheEngineWithTenDwords) {
    Rig rig;
    PDEV& pdev = rig.Enable(0, SmallMode(16));
    // Takes care of any work that only the first bitmap causes, which would otherwise be counted
    // among the ten dwords.
    sim::DeviceBitmap warmUp{rig.Head(0), {16, 16}};
    rig.chip.RunUntilIdle();
    // Spoils the start of the free block from which the new bitmap is expected to come, so that a
    // missing clear shows up.
    std::ranges::fill(
        rig.chip.VideoMemory().subspan(pdev.offscreen.videoHeap.freeBlocks.Last()->ulOffset, 8192), 0xEE);

    rig.counters = {};
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    sim::DeviceBitmap bitmap{rig.Head(0), {40, 20}};
    rig.chip.RunUntilIdle();
    EXPECT_EQ(rig.counters.dwords - rig.counters.paddingDwords, 10);
    const std::vector<std::uint32_t> fill = {0x62210900, 0x800C7844, 0, 64 << 16, 20};
    // The fill is searched for as an unbroken run, since other words are fetched around it.
    EXPECT_NE(std::search(trace.fetched.begin(), trace.fetched.end(), fill.begin(), fill.end()),
              trace.fetched.end());

    EXPECT_TRUE(SurfaceOf(bitmap).bKnownBlack);
    EXPECT_TRUE(sim::Snapshot(bitmap) == sim::Bitmap::Like(bitmap, {40, 20}));
    // Making the bitmap the destination is enough to drop the flag, even though nothing has been
    // drawn yet.
    SetDestination(pdev, SurfaceOf(bitmap));
    EXPECT_FALSE(SurfaceOf(bitmap).bKnownBlack);
}

TEST(DeviceBitmap, ASmallOneIsReadFromItsCopyUntilItIsDrawnOn) {
    Rig rig;
    Random random{2};
    rig.Enable();
    sim::DeviceBitmap bitmap{rig.Head(0), {32, 32}};
    // The held chip cannot have cleared the bitmap, and no register reads means nobody waited for
    // it, so the black pixels must come from the copy.
    rig.chip.SetSchedule(sim::Schedule::Held);
    rig.counters = {};
    EXPECT_TRUE(sim::Snapshot(bitmap) == sim::Bitmap::Like(bitmap, {32, 32}));
    EXPECT_EQ(rig.counters.registerReads, 0);

    rig.chip.SetSchedule(sim::Schedule::Lazy);
    sim::Bitmap image = RandomBitmapLike(random, bitmap, {32, 32});
    sim::DrawImage(bitmap, {}, image);
    // The image appears only if drawing has put the copy out of use.
    EXPECT_TRUE(sim::Snapshot(bitmap) == image);
}

TEST(DeviceBitmap, KeepsItsPixelsThroughEvictionOldestFirst) {
    Random random{3};
    for (const ChannelMode channel : kAllChannelModes) {
        for (const int depth : kAllDepths) {
            Rig rig{{.channel = channel}};
            PDEV& pdev = rig.Enable(0, SmallMode(depth));
            // Declarators are initialised from left to right, so the first bitmap really is the
            // older one.
            PaintedBitmap older{rig, {45, 30}, random}, newer{rig, {45, 30}, random};
            LeaveVideoMemory(pdev, 0);

            // With no free space left, the allocation has to evict. One bitmap is enough: even at
            // 8 bits, 45 x 30 pixels take 1350 bytes.
            HeapBlock* block = HeapAllocBlock(pdev.offscreen.videoHeap, 1000, 0, placement::kPermanent);
            ASSERT_TRUE(block);
            // Overwrites the space that was given up, so the evicted bitmap cannot pass by being
            // read from its old place.
            std::fill_n(pdev.offscreen.videoHeap.pjBase + block->ulOffset, 1000, 0xEE);
            EXPECT_TRUE(older.Evicted() && !newer.Evicted());
            EXPECT_TRUE(older.Intact() && newer.Intact()) << depth;

            // It can still be drawn on, and from.
            for (SURFOBJ* target : {&older.bitmap.Object(), static_cast<SURFOBJ*>(&older.expected)}) {
                sim::FillRect(*target, {3, 4, 20, 10}, 0x35);
            }
            sim::DrawImage(newer.bitmap, {}, older.bitmap);
            EXPECT_TRUE(sim::Snapshot(newer.bitmap) == older.expected);
        }
    }
}

TEST(DeviceBitmap, EvictionWaitsForTheChip) {
    Rig rig;
    PDEV& pdev = rig.Enable();
    // Done before the bitmap exists. If eviction copied the pixels out before the pending clear
    // had run, this filler would come back instead of black.
    std::ranges::fill(rig.chip.VideoMemory().first(kMegabyte), 0xEE);
    sim::DeviceBitmap bitmap{rig.Head(0), {64, 64}};
    ASSERT_FALSE(rig.chip.IsIdle());
    ASSERT_TRUE(HeapEvictAll(&pdev.offscreen.videoHeap));
    EXPECT_TRUE(sim::Snapshot(bitmap) == sim::Bitmap::Like(bitmap, {64, 64}));
}

TEST(DeviceBitmap, KeepsItsPixelsThroughAModeSwitchWithLittleOrMuchMemory) {
    Random random{4};
    for (const ULONG megabytes : {8, 32}) {
        Rig rig{WithVideoMemory(megabytes * kMegabyte)};
        rig.Enable(0, SmallMode(16));
        PaintedBitmap painted{rig, {70, 50}, random};
        // Each head has 4 or 16 megabytes here. The bitmap is permanent in the smaller heap, yet
        // its pixels must survive the switch all the same.
        EXPECT_EQ(SurfaceOf(painted.bitmap).pBlock->state,
                  megabytes == 8 ? BlockState::Permanent : BlockState::Evictable);

        ASSERT_TRUE(rig.Head(0).AssertMode(false));
        ASSERT_TRUE(rig.Head(0).AssertMode(true));
        EXPECT_TRUE(painted.Intact()) << megabytes;
        EXPECT_FALSE(IsEvicted(*rig.Head(0).Screen().dhsurf));
    }
}

TEST(DeviceBitmap, AModeSwitchFailsWhenABitmapCannotBeMovedOut) {
    Random random{5};
    for (const ULONG megabytes : {8, 32}) {
        Rig rig{WithVideoMemory(megabytes * kMegabyte)};
        rig.Enable();
        PaintedBitmap painted{rig, {70, 50}, random};

        // The switch begins by reading the options again.
        rig.counters = {};
        ReadRegistryOptions(rig.Pdev());
        // Counts the calls that reading the options takes and fails the one after them. If reading
        // took 12, step 13 would fail, the first that belongs to moving the bitmap out.
        rig.failures.FailStep(rig.counters.ioControls + 1);
        EXPECT_FALSE(rig.Head(0).AssertMode(false));
        // A failed switch must leave the bitmap where it was, with its pixels usable.
        EXPECT_FALSE(painted.Evicted());
        EXPECT_TRUE(painted.Intact());
    }
}

TEST(DeviceBitmap, GoesToAgpMemoryRatherThanEvictAnother) {
    Random random{6};
    for (const int depth : {8, 24, 32}) {
        Rig rig;
        PDEV& pdev = rig.Enable(0, SmallMode(depth));
        PaintedBitmap inVideoMemory{rig, {50, 50}, random};
        LeaveVideoMemory(pdev, 0);

        PaintedBitmap inAgpMemory{rig, {50, 50}, random};
        EXPECT_EQ(SurfaceOf(inAgpMemory.bitmap).pBlock->pHeap, pdev.offscreen.pAgpHeap);
        EXPECT_EQ(pdev.offscreen.pAgpHeap->cjTotal, 8 * kMegabyte);
        EXPECT_FALSE(inVideoMemory.Evicted());

        // Drawing an image would hide a missing clear, so this bitmap is only created and read
        // back.
        sim::DeviceBitmap clearedByTheChip{rig.Head(0), {50, 50}};
        EXPECT_TRUE(sim::Snapshot(clearedByTheChip) == sim::Bitmap::Like(clearedByTheChip, {50, 50}));

        ASSERT_TRUE(rig.Head(0).AssertMode(false));
        // Switching the mode off moves bitmaps out of AGP memory as well.
        EXPECT_TRUE(inAgpMemory.Evicted() && inAgpMemory.Intact());
    }
}

TEST(DeviceBitmap, TheAgpHeapShrinksToTwoMegabytesAndGoesWithTheSurface) {
    for (const ULONG limit : {2 * kMegabyte, 2 * kMegabyte - 1}) {
        Rig rig;
        rig.Enable();
        rig.Head(0).Disable();
        // The baseline is taken after one full cycle, because some allocations outlast the
        // surface.
        const sim::LiveBlocks lasting = rig.miniport.Memory().Live();

        PDEV& pdev = rig.Enable();
        LeaveVideoMemory(pdev, 0);
        // Set after the surface is enabled and still effective, as the AGP heap is only made when
        // a bitmap first needs it. A limit one byte under two megabytes leaves no size it will
        // accept.
        rig.miniport.Memory().Limit(sim::MemoryKind::Agp).blockBytes = limit;
        EXPECT_EQ(Accepts(rig, {50, 50}), limit == 2 * kMegabyte);
        rig.Head(0).Disable();
        EXPECT_TRUE(rig.miniport.Memory().Live() == lasting);
    }
}

TEST(DeviceBitmap, HasNoAgpHeapWhereTheChipCannotDrawThere) {
    RigConfig noAgpWrites;
    noAgpWrites.machine.miniport.chipset = chipset::kNoAgpWrites;
    for (const RigConfig& config : {noAgpWrites, RigConfig{.channel = ChannelMode::PciBusMaster},
                                    RigConfig{.chip = ChipType::Type12}}) {
        Rig rig{config};
        // With video memory full, only an AGP heap could take the bitmap, so a refusal shows there
        // is none.
        LeaveVideoMemory(rig.Enable(), 0);
        EXPECT_FALSE(Accepts(rig, {50, 50})) << config;
    }
}

TEST(DeviceBitmap, AFailedCreationLeavesNothingTaken) {
    for (const bool inAgpMemory : {false, true}) {
        ForEachFailingStep([&](int step) {
            Rig rig;
            PDEV& pdev = rig.Enable();
            if (inAgpMemory) LeaveVideoMemory(pdev, 0);
            // Armed after the setup, so that only steps of the creation can fail. The bitmap may
            // still be accepted after a failure, but a refusal without one is an error.
            rig.failures.FailStep(step);
            const bool accepted = Accepts(rig, {20, 20});
            EXPECT_TRUE(accepted || rig.failures.Fired());
            EXPECT_FALSE(pdev.offscreen.videoHeap.evictableBlocks.First());
            // The AGP heap may not exist at all, either because it was not needed or because
            // making it failed.
            EXPECT_FALSE(pdev.offscreen.pAgpHeap && pdev.offscreen.pAgpHeap->evictableBlocks.First());
            return rig.failures.Fired();
        });
    }
}

TEST(DeviceBitmap, ALiveWindowBufferIsLentOnceAndNeverFreedOrMoved) {
    Rig rig;
    // With caching off, the buffer is the only thing that can satisfy a request.
    rig.Option(u"DeviceBitmapsCaching") = 0;
    PDEV& pdev = rig.Enable();
    OffscreenHeap& heap = pdev.offscreen.videoHeap;
    LiveWindowBuffer& buffer = pdev.liveWindows.aBuffers[1];
    buffer = {
        AllocOffscreenSurface(heap, {64, 48}, kDefaultAlignment, placement::kPermanent), {60, 40}, false};
    const ULONG freeSpace = HeapGetFreeSpace(heap);

    // The surface is 48 lines high, but the size on offer is 60 x 40, so 41 lines are too many.
    EXPECT_FALSE(Accepts(rig, {60, 41}));
    {
        sim::DeviceBitmap bitmap{rig.Head(0), {60, 40}};
        ASSERT_TRUE(bitmap.BelongsToDriver());
        EXPECT_TRUE(buffer.bInUse);
        ASSERT_TRUE(HeapAssertMode(pdev, false));
        // The heap has been told that the mode is off, and the bitmap still has to use the
        // buffer's own surface.
        EXPECT_EQ(bitmap.Object().dhsurf->pSurface, buffer.pSurface);

        // As the colours of a pointer shape, for one.
        EXPECT_EQ(EvictCachedBitmap(pdev, *buffer.pSurface->pBlock), nullptr);
        EXPECT_EQ(EvictCachedBitmap(pdev, *pdev.offscreen.pScreen->pBlock), nullptr);
        EXPECT_FALSE(IsEvicted(*bitmap.Object().dhsurf));
        EXPECT_FALSE(IsEvicted(*pdev.offscreen.pScreen->pBitmap));
    }
    EXPECT_FALSE(buffer.bInUse);
    // Equal free space shows that destroying the bitmap returned the buffer without freeing its
    // block.
    EXPECT_EQ(HeapGetFreeSpace(heap), freeSpace);
    EXPECT_FALSE(Accepts(rig, {60, 40}));
}

}  // namespace
