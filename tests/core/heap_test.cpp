/*
 * Tests the offscreen heap against a simple model and then rule by rule. IntervalList restates the
 * heap's placement, eviction and merging on a plain vector, and a long random run applies each
 * operation to both and compares blocks, list order, bound and free space after every step. The
 * later cases pin down single rules: splitting, generations, stamps, refusals, record pools and
 * running out of memory. The last group leaves the fixture and checks where each head's heap and
 * screen surfaces lie and when linear addressing is allowed.
 */
#include "core/heap.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "core/align.h"
#include "platform/ddi.h"
#include "tests/support/offscreen.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

using placement::kNeverEvict;
using placement::kPermanent;
using placement::kTopDown;

// One block as the model sees it. Intervals are kept in address order without gaps, so neighbours
// in the vector are neighbours in memory.
struct Interval {
    ULONG offset;
    ULONG size;
    BlockState state;
    ULONG stamp;
    int since;  // when it got its state

    // Leaves out since, which the heap's blocks have no counterpart for. Ages are compared
    // indirectly, through the order of the lists.
    bool operator==(const Interval& other) const {
        return offset == other.offset && size == other.size && state == other.state && stamp == other.stamp;
    }
};

std::vector<Interval> IntervalsOf(const OffscreenHeap& heap) {
    std::vector<Interval> intervals;
    for (const HeapBlock& block : heap.blocksByAddress) {
        intervals.push_back({block.ulOffset, block.cjSize, block.state, block.ulStamp, 0});
    }
    return intervals;
}

std::vector<ULONG> OffsetsOf(const BlockList& list) {
    std::vector<ULONG> offsets;
    for (const HeapBlock& block : list) offsets.push_back(block.ulOffset);
    return offsets;
}

const BlockList& ListOf(const OffscreenHeap& heap, BlockState state) {
    switch (state) {
        case BlockState::Free: return heap.freeBlocks;
        case BlockState::Evictable: return heap.evictableBlocks;
        default: return heap.permanentBlocks;
    }
}

constexpr BlockState kAllStates[] = {BlockState::Free, BlockState::Evictable, BlockState::Permanent};

// The heap's rules on a plain list in address order.
class IntervalList {
public:
    // The blocks that are there already take their ages from the heap's lists.
    explicit IntervalList(const OffscreenHeap& heap)
        : intervals{IntervalsOf(heap)}, bound{heap.cjLargestObtainable} {
        // The heap's lists put the newest first among equals, so walking them from the back hands
        // the lowest number to the oldest block. Only the order within a list matters, not the
        // numbers themselves.
        for (const BlockState state : kAllStates) {
            const std::vector<ULONG> offsets = OffsetsOf(ListOf(heap, state));
            for (auto at = offsets.rbegin(); at != offsets.rend(); ++at) At(*at).since = ++now_;
        }
    }

    std::optional<ULONG> Alloc(ULONG size, FLONG flags) {
        // Permanent requests skip the bound and search for themselves; the others give up here
        // before anything is evicted.
        if (!(flags & kPermanent) && size > bound) return {};
        const bool topDown = flags & kTopDown;
        // Normally the tightest fit wins and, among equal sizes, the newest; negating since makes
        // a higher age number sort first. From the top down, the highest offset wins regardless of
        // size.
        int index = Best(BlockState::Free, size, [&](const Interval& a, const Interval& b) {
            return topDown ? a.offset > b.offset : std::pair{a.size, -a.since} < std::pair{b.size, -b.since};
        });
        // No free interval was big enough, so only the one that an eviction has just enlarged can
        // become so, and that is the only one looked at again. Victims go oldest first, or highest
        // first from the top down. If the victims run out, those already evicted stay free.
        while (index < 0 || intervals[index].size < size) {
            const int victim = Best(BlockState::Evictable, 0, [&](const Interval& a, const Interval& b) {
                return topDown ? a.offset > b.offset : a.since < b.since;
            });
            if (victim < 0 || flags & kNeverEvict) return {};
            index = Free(intervals[victim].offset);
            ++evictions;
        }
        const BlockState state = flags & kPermanent ? BlockState::Permanent : BlockState::Evictable;
        const ULONG offset = Carve(index, size, topDown, state);
        // Only a permanent block takes space away for good. An evictable one can be thrown out
        // again, so the bound stays as it is.
        if (state == BlockState::Permanent) bound = Largest();
        return offset;
    }

    // Returns the index of the free interval that covers it.
    int Free(ULONG offset) {
        // The offset must be the start of an existing interval; the search result is used
        // unchecked.
        auto at = std::ranges::find(intervals, offset, &Interval::offset);
        const bool wasPermanent = at->state == BlockState::Permanent;
        // Steps back to the first free neighbour and then swallows everything free that follows,
        // so two free intervals never stay side by side. Freeing the middle of three blocks of
        // 1000, with both others free, leaves one of 3000.
        at->state = BlockState::Free;
        while (at != intervals.begin() && at[-1].state == BlockState::Free) --at;
        while (at + 1 != intervals.end() && at[1].state == BlockState::Free) {
            at->size += at[1].size;
            // The merged space may be reused as a whole, so it has to wait for the latest drawing
            // done to any part of it.
            at->stamp = std::max(at->stamp, at[1].stamp);
            intervals.erase(at + 1);
        }
        at->since = ++now_;
        ++frees;
        // Returning permanent space calls for a full recount, which may also lower a bound that
        // was lagging. Otherwise the merged interval is the only one that can have raised it.
        bound = wasPermanent ? Largest() : std::max(bound, at->size);
        return at - intervals.begin();
    }

    void EvictRange(ULONG offset, ULONG length) {
        // Works on a copy because Free erases entries. The offsets in it stay valid, since merging
        // swallows only free intervals and never an evictable one that is still to come.
        std::vector<Interval> newestFirst = intervals;
        std::ranges::sort(newestFirst, std::greater{}, &Interval::since);
        for (const Interval& each : newestFirst) {
            // Both ranges exclude their end: a block at 100 of 100 bytes does not overlap a range
            // that starts at 200.
            const bool overlaps = each.offset < offset + length && offset < each.offset + each.size;
            if (each.state == BlockState::Evictable && overlaps) Free(each.offset);
        }
    }

    // The offset must exist, or this dereferences the end of the vector.
    Interval& At(ULONG offset) { return *std::ranges::find(intervals, offset, &Interval::offset); }

    // Counts evictable blocks as well as free ones, for both can be had by a new request.
    ULONG Obtainable() const {
        ULONG bytes = 0;
        for (const Interval& each : intervals) bytes += each.state == BlockState::Permanent ? 0 : each.size;
        return bytes;
    }

    // The largest single interval, not the largest run: three evictable neighbours of 1000 give
    // 1000, although evicting them all would yield 3000.
    ULONG Largest() const {
        const int index = Best(std::nullopt, 0, [](auto& a, auto& b) { return a.size > b.size; });
        return index < 0 ? 0 : intervals[index].size;
    }

    // Free blocks by size and, among equals, newest first; the others newest first.
    std::vector<ULONG> Order(BlockState state) const {
        // Recreates the list order from since by sorting, where the heap has to keep it up to date
        // on every change.
        std::vector<Interval> listed;
        std::ranges::copy_if(intervals, std::back_inserter(listed),
                             [&](const Interval& each) { return each.state == state; });
        std::ranges::sort(listed, [&](const Interval& a, const Interval& b) {
            if (state == BlockState::Free && a.size != b.size) return a.size < b.size;
            return a.since > b.since;
        });
        std::vector<ULONG> offsets;
        offsets.reserve(listed.size());
        for (const Interval& each : listed) offsets.push_back(each.offset);
        return offsets;
    }

    std::vector<Interval> intervals;
    ULONG bound;  // may lag behind what eviction and allocation leave, but never below the largest
    int evictions = 0;
    ULONG frees = 0;

private:
    // Without a state, among all that are not permanent.
    template <typename Better>
    int Best(std::optional<BlockState> state, ULONG size, Better better) const {
        // Returns -1 when nothing qualifies. A candidate replaces the best one only if it is
        // strictly better, so ties go to the lower address.
        int best = -1;
        for (int i = 0; i < std::ssize(intervals); ++i) {
            const Interval& each = intervals[i];
            const bool eligible = state ? each.state == state : each.state != BlockState::Permanent;
            if (eligible && each.size >= size && (best < 0 || better(each, intervals[best]))) best = i;
        }
        return best;
    }

    // Both parts keep the stamp of the whole.
    ULONG Carve(int index, ULONG size, bool topDown, BlockState state) {
        const Interval whole = intervals[index];
        // Less than 64 bytes is not worth a block of its own and goes to the taker. Asking for 937
        // of 1000 leaves 63 and takes all 1000; asking for 936 leaves 64, which becomes a free
        // block.
        const ULONG rest = whole.size - size < 64 ? 0 : whole.size - size;
        // From the top down the remainder stays below, so the taken part starts rest bytes further
        // up.
        const Interval taken = {whole.offset + (topDown ? rest : 0), whole.size - rest, state, whole.stamp,
                                ++now_};
        intervals[index] = taken;
        if (rest != 0) {
            const ULONG offset = topDown ? whole.offset : whole.offset + size;
            // Keeps the vector in address order: a remainder below goes in front of the taken
            // interval, one above goes behind it. It gets its age after the taken part.
            intervals.insert(intervals.begin() + index + !topDown,
                             {offset, rest, BlockState::Free, whole.stamp, ++now_});
        }
        return taken.offset;
    }

    int now_ = 0;
};

// Blocks, lists, the bound and the free space, all as the model has them.
testing::AssertionResult Agrees(const OffscreenHeap& heap, const IntervalList& model) {
    // Stops at the first difference and names it. The blocks come first, because the comparisons
    // after it mean little once the layouts differ.
    if (IntervalsOf(heap) != model.intervals) return testing::AssertionFailure() << "the blocks differ";
    for (const BlockState state : kAllStates) {
        if (OffsetsOf(ListOf(heap, state)) != model.Order(state)) {
            return testing::AssertionFailure() << "list " << static_cast<int>(state) << " is out of order";
        }
    }
    // A free block must have forgotten its last tenant: no surface, and an aligned part that spans
    // the whole block again.
    for (const HeapBlock& block : heap.freeBlocks) {
        if (block.ulAlignedOffset != block.ulOffset || block.cjAligned != block.cjSize || block.pSurface)
            return testing::AssertionFailure() << "free block " << block.ulOffset << " keeps what it held";
    }
    // The bound must match the model's and must not be below the largest interval, or the heap
    // would refuse requests that it could serve.
    if (heap.cjLargestObtainable != model.bound || model.bound < model.Largest())
        return testing::AssertionFailure() << "bound " << heap.cjLargestObtainable << ", not " << model.bound;
    if (HeapGetFreeSpace(heap) != model.Obtainable()) return testing::AssertionFailure() << "free space";
    return testing::AssertionSuccess();
}

class Heap : public testing::Test {
protected:
    // With a record, so that it can be evicted.
    DeviceBitmapRecord* AllocBitmap(SIZEL size, ULONG alignment, FLONG flags) {
        // Returns null when the surface can't be had, which the random run treats as a proper
        // outcome to be compared with the model.
        OffscreenSurface* surface = AllocOffscreenSurface(heap, size, alignment, flags);
        return surface ? AllocDeviceBitmapRecord(pdev, BitmapState::Offscreen, size, *surface) : nullptr;
    }

    // Returns a bare block without surface or bitmap record. Such a block counts as evictable by
    // its state but can't in fact be evicted, so the default flag keeps these tests from trying.
    HeapBlock* Alloc(ULONG size, FLONG flags = kNeverEvict) { return HeapAllocBlock(heap, size, 0, flags); }

    // The order of these members matters: each is initialised from the one before it.
    Rig rig;
    PDEV& pdev = rig.Enable(0, SmallMode(8));
    OffscreenHeap& heap = pdev.offscreen.videoHeap;
};

TEST_F(Heap, AgreesWithAnIntervalList) {
    Random random{1};
    LeaveVideoMemory(pdev, 48 * 1024);
    // The free list runs by size, so its last entry is the big block that was left over. The model
    // starts from the heap as it is now, after the filling.
    const ULONG start = heap.freeBlocks.Last()->ulOffset;
    IntervalList model{heap};
    const ULONG freesBefore = pdev.offscreen.cBlocksFreed;
    ULONG newestGeneration = 0;
    std::vector<DeviceBitmapRecord*> bitmaps;
    int refusedByTheBound = 0;

    for (int step = 0; step < 4000; ++step) {
        // One step in forty evicts a range. Deleting gets likelier with the number of bitmaps, n
        // in 60, so their number hovers and can't pass 60.
        if (random.OneIn(40)) {
            const ULONG offset = start + random.Between(0, 48 * 1024), length = random.Between(1, 4096);
            model.EvictRange(offset, length);
            ASSERT_TRUE(HeapEvictRange(heap, offset, length));
        } else if (random.Between(1, 60) <= std::ssize(bitmaps)) {
            // Moves a random bitmap to the back so that it can be popped without shifting the
            // others.
            std::swap(random.Pick(bitmaps), bitmaps.back());
            // An evicted bitmap has no block any more and the model freed its interval back then.
            // The offset must be read before the delete, which gives the block up.
            if (!IsEvicted(*bitmaps.back())) model.Free(bitmaps.back()->pSurface->pBlock->ulOffset);
            DrvDeleteDeviceBitmap(bitmaps.back());
            bitmaps.pop_back();
        } else {
            const SIZEL size = {random.Between(1, 128), random.Between(1, 64)};
            const ULONG alignment = random.OneOf({1, 1, 64, 192, 256});
            const FLONG flags = (random.OneIn(4) ? kNeverEvict : 0) | (random.OneIn(6) ? kPermanent : 0) |
                                (random.OneIn(3) ? kTopDown : 0);
            // At 8 bits a row takes its width rounded up to 32 bytes: 33 by 10 needs 64 * 10 =
            // 640. The request adds alignment - 1 bytes so that an aligned start fits wherever the
            // block lies; with 192 that makes 831.
            const ULONG bytes = AlignUp(size.cx, 32) * size.cy;
            // Counted before the model allocates, since a permanent allocation changes the bound.
            if (!(flags & kPermanent) && bytes + alignment - 1 > model.bound) ++refusedByTheBound;

            const std::optional<ULONG> expected = model.Alloc(bytes + alignment - 1, flags);
            DeviceBitmapRecord* bitmap = AllocBitmap(size, alignment, flags);
            ASSERT_EQ(bitmap != nullptr, expected.has_value()) << "step " << step;
            if (bitmap) {
                HeapBlock& block = *bitmap->pSurface->pBlock;
                ASSERT_EQ(block.ulOffset, *expected) << "step " << step;
                ASSERT_EQ(bitmap->pSurface->ulOrigin % alignment, 0u);
                ASSERT_GE(block.cjAligned, bytes);
                // The aligned part reaches to the end of the block, so any bytes lost to alignment
                // lie at its front.
                ASSERT_EQ(block.ulAlignedOffset + block.cjAligned, block.ulOffset + block.cjSize);
                // Generations rise with each allocation, so a remembered one can't match a later
                // tenant of the same block.
                ASSERT_GT(block.ulGeneration, newestGeneration) << "step " << step;
                newestGeneration = block.ulGeneration;

                // Drawn on, as far as the heap can tell: merges must keep the latest of the stamps.
                block.ulStamp = model.At(block.ulOffset).stamp = random.Between(0, 1 << 30);
                bitmaps.push_back(bitmap);
            }
        }
        ASSERT_TRUE(Agrees(heap, model)) << "step " << step;
        ASSERT_EQ(pdev.offscreen.cBlocksFreed - freesBefore, model.frees);
    }
    // Guards the test itself: with other sizes or probabilities the run might hardly evict or hit
    // the bound, and agreement would then say little.
    EXPECT_GT(model.evictions, 200);
    EXPECT_GT(refusedByTheBound, 50);
    for (DeviceBitmapRecord* bitmap : bitmaps) DrvDeleteDeviceBitmap(bitmap);
}

TEST_F(Heap, SplitsOffOnlyAnExcessOf64BytesOrMore) {
    LeaveVideoMemory(pdev, 1000);
    HeapBlock* block = Alloc(1000 - 63);
    EXPECT_EQ(block->cjSize, 1000u);
    HeapFreeBlock(block);
    EXPECT_EQ(Alloc(1000 - 64)->cjSize, 1000u - 64);
}

TEST_F(Heap, AReusedBlockGetsAFreshGeneration) {
    LeaveVideoMemory(pdev, 1000);
    HeapBlock* block = Alloc(1000);
    const ULONG generation = block->ulGeneration;
    HeapFreeBlock(block);
    // The very same record comes back, so its address can't tell the new tenant from the old one;
    // the generation has to.
    ASSERT_EQ(Alloc(1000), block);
    EXPECT_NE(block->ulGeneration, generation);
}

TEST_F(Heap, MergingKeepsTheLatestStampAndRaisesTheBound) {
    LeaveVideoMemory(pdev, 3100);
    HeapBlock* blocks[] = {Alloc(1000), Alloc(1000), Alloc(1000)};
    // Fills the remaining 100 bytes, and being permanent makes the heap recount its bound, which
    // drops to 1000.
    ASSERT_TRUE(Alloc(100, kPermanent));
    ASSERT_EQ(heap.cjLargestObtainable, 1000u);
    blocks[0]->ulStamp = 8;
    blocks[1]->ulStamp = 4;
    blocks[2]->ulStamp = 12;
    rig.Shared().pLastDestination = blocks[2];

    HeapFreeBlock(blocks[0]);
    HeapFreeBlock(blocks[2]);
    // The middle block goes last and joins both sides. The stamps 8, 4 and 12 become 12, and the
    // pointer to the last destination must move from the swallowed record to the surviving one.
    HeapBlock* merged = HeapFreeBlock(blocks[1]);
    EXPECT_EQ(merged->ulStamp, 12u);
    EXPECT_EQ(rig.Shared().pLastDestination, merged);

    // Both halves of a split inherit the wait.
    EXPECT_EQ(Alloc(2000)->ulStamp, 12u);
    EXPECT_EQ(Alloc(1000)->ulStamp, 12u);
}

TEST_F(Heap, RefusesHopelessRequestsWithoutEvicting) {
    LeaveVideoMemory(pdev, 2048);
    DeviceBitmapRecord* bitmap = AllocBitmap({32, 32}, 1, 0);
    EXPECT_FALSE(Alloc(2049, 0));
    // Adding 255 for the alignment wraps to 239 in 32 bits. Being permanent, the request isn't
    // held back by the bound, so the overflow itself must be noticed.
    EXPECT_FALSE(HeapAllocBlock(heap, 0xFFFFFFF0, 256, kPermanent));
    // The first three products overflow: 0x10000 squared gives 0, as does 0x7FFFFFFF rounded up to
    // 0x80000000 and doubled, and 32 * 0x8000001 gives 32. Taken at face value they would look
    // like tiny requests. The last two have a negative side.
    for (const SIZEL size : {SIZEL{0x10000, 0x10000}, {0x7FFFFFFF, 2}, {32, 0x8000001}, {-1, 1}, {32, -1}}) {
        EXPECT_FALSE(AllocOffscreenSurface(heap, size, kDefaultAlignment, kPermanent)) << size.cx;
    }
    EXPECT_FALSE(IsEvicted(*bitmap));
    DrvDeleteDeviceBitmap(bitmap);
}

TEST_F(Heap, ABlockThatIsNoBitmapCannotBeEvicted) {
    LeaveVideoMemory(pdev, 1000);
    HeapBlock* bare = Alloc(1000);
    // Without kNeverEvict the heap does look for a victim, but the one it finds has no bitmap to
    // move out, so both this and evicting everything must fail and leave the block in place.
    EXPECT_FALSE(Alloc(500, 0));
    EXPECT_FALSE(HeapEvictAll(&heap));
    EXPECT_EQ(bare->state, BlockState::Evictable);
}

TEST_F(Heap, OneAllocationServesAPageOfRecords) {
    const auto servedByOnePage = [&](auto take) {
        // Uses up the current page until a new one is allocated. The take that opened the page
        // isn't counted, but the one that opens the next page is, so the result is exactly the
        // number of records in a page.
        const int before = rig.counters.allocations;
        while (rig.counters.allocations == before) take();
        int served = 0;
        for (; rig.counters.allocations == before + 1; ++served) take();
        return served;
    };
    EXPECT_EQ(servedByOnePage([&] { Alloc(64); }), 75);
    EXPECT_EQ(servedByOnePage([&] { AllocOffscreenSurfaceRecord(pdev); }), 37);
    EXPECT_EQ(servedByOnePage([&] { pdev.offscreen.bitmapPool.Alloc(); }), 98);
}

TEST_F(Heap, PoolsHandBackZeroedRecordsAndNullWhenNoPageCanBeHad) {
    const auto check = [&](auto take, auto give, auto dirty) {
        auto* record = take();
        ASSERT_NE(record, nullptr);
        dirty(*record);
        give(record);
        // A record that was given back is the next one handed out, which lets the test see that
        // the dirt it left has been wiped.
        EXPECT_EQ(take(), record);
        EXPECT_TRUE(std::ranges::all_of(std::as_bytes(std::span{record, 1}),
                                        [](std::byte b) { return b == std::byte{}; }));
        give(nullptr);

        // Only the next page allocation fails, so the takes first use up what is left of the
        // current page. The limit of 100 is more than a page of either kind holds and keeps a pool
        // that never runs dry from looping forever.
        rig.failures.FailStep(1);
        int taken = 0;
        while (take() && taken < 100) ++taken;
        EXPECT_TRUE(rig.failures.Fired());
        EXPECT_LT(taken, 100);
        rig.failures.FailStep(0);
    };
    check([&] { return AllocHeapBlock(pdev); }, [&](HeapBlock* block) { FreeHeapBlockNode(pdev, block); },
          [](HeapBlock& block) { block.cjSize = block.ulStamp = 7; });
    check([&] { return AllocOffscreenSurfaceRecord(pdev); },
          [&](OffscreenSurface* surface) { FreeOffscreenSurfaceRecord(pdev, surface); },
          [](OffscreenSurface& surface) { surface.cLines = surface.cPitch = 7; });
}

TEST_F(Heap, RunningOutOfRecordsLeavesTheHeapAsItWas) {
    int refusals = 0;
    for (int i = 0; i < 160; ++i) {
        const std::vector<Interval> before = IntervalsOf(heap);
        rig.failures.FailStep(1);
        // The failure is armed anew each round but strikes only when a pool needs another page;
        // most rounds succeed untouched.
        if (AllocOffscreenSurface(heap, {32, 4}, kDefaultAlignment, kPermanent)) continue;
        ++refusals;
        EXPECT_TRUE(IntervalsOf(heap) == before);
        // The failed step is spent, so the same request must now go through, which shows that the
        // refusal left nothing half done.
        ASSERT_TRUE(AllocOffscreenSurface(heap, {32, 4}, kDefaultAlignment, kPermanent));
    }
    EXPECT_EQ(refusals, 5);  // two pages of blocks and four of surfaces, one of each wanted at once
}

TEST(OffscreenMemory, EachHeadsHeapRunsFromItsScreenToTheEndOfItsWindow) {
    Rig rig;
    for (int head : {0, 1}) {
        PDEV& pdev = rig.Enable(head, SmallMode(head == 0 ? 24 : 16));
        const OffscreenHeap& heap = pdev.offscreen.videoHeap;
        EXPECT_EQ(pdev.offscreen.pScreen->ulOrigin, pdev.mode.cjPrimaryOffset);
        EXPECT_EQ(pdev.offscreen.pScreen->pjBits, pdev.mode.pPrimary);
        // Each head has a window of 16 MiB: the first from 0, the second from 16 MiB up to 32 MiB.
        // The heap must stay inside its own and miss less than 4096 bytes of it.
        EXPECT_GE(heap.ulChipBase, head * (16u << 20));
        EXPECT_LE(heap.ulChipBase + heap.cjTotal, (head + 1) * (16u << 20));
        EXPECT_GT(heap.cjTotal, (16u << 20) - 4096);
    }
}

TEST(OffscreenMemory, ATurnedSurfaceTakesThePlaceThatIsScannedOut) {
    struct Case {
        bool bSideBySide;
        bool bStacked;
        bool bSideBySideToStacked;
        ULONG cLines;
    };
    // The first switch that is set wins.
    constexpr Case kCases[] = {{false, false, false, 320},
                               {true, true, false, 160},
                               {false, true, true, 640},
                               {false, false, true, 320}};
    Rig rig;
    for (const Case& each : kCases) {
        // A copy by value, made while the surface is enabled, keeps the mode's values after the
        // real surface is gone. Its offscreen part is then emptied so that the heaps are built
        // from nothing.
        PDEV copy = rig.Enable(0, SmallMode(16));
        rig.Head(0).DisableSurface();
        const ULONG scannedOut = copy.mode.cjPrimaryOffset;
        copy.offscreen = {};
        copy.views.bOn = true;
        copy.views.bSideBySide = each.bSideBySide;
        copy.views.bStacked = each.bStacked;
        copy.views.bSideBySideToStacked = each.bSideBySideToStacked;

        ASSERT_TRUE(InitOffscreenHeaps(copy));
        EXPECT_EQ(copy.offscreen.pSecond->ulOrigin, scannedOut);
        EXPECT_EQ(copy.offscreen.pSecond->cLines, each.cLines);
        // The second surface takes over the scanned-out place, and the primary moves behind it:
        // past cLines rows and 64 bytes more.
        EXPECT_EQ(copy.mode.cjPrimaryOffset, scannedOut + each.cLines * copy.mode.lStride + 64);
        EXPECT_EQ(copy.mode.pPrimary, copy.offscreen.pScreen->pjBits);
        // The copy owns the heaps it built, so they are destroyed through it, while the rig's head
        // disables its own PDEV afterwards.
        DestroyOffscreenHeaps(copy);
        rig.Head(0).Disable();
    }
}

TEST(OffscreenMemory, LinearAddressingNeedsAnAlignedPitch) {
    struct Case {
        ChannelMode channel;
        int depth;
        bool wide;
        LONG width;
        bool destination;
        bool source;
    };
    using enum ChannelMode;
    // A true expects the full mask, a false one with bit 0x40 missing. Source and destination are
    // listed apart because through AgpBusMaster a pitch can qualify as destination and still not
    // as source.
    constexpr Case kCases[] = {
        {AgpBusMaster, 8, false, 32, false, false},  {AgpBusMaster, 8, true, 64, true, false},
        {AgpBusMaster, 24, false, 96, false, false}, {AgpBusMaster, 16, true, 32, true, false},
        {RegisterFile, 8, false, 64, true, true},    {RegisterFile, 8, true, 64, false, false},
        {RegisterFile, 16, false, 32, true, true},   {RegisterFile, 16, true, 32, false, false},
        {RegisterFile, 24, false, 64, true, true},   {RegisterFile, 32, true, 1, true, true},
    };
    for (const Case& each : kCases) {
        SCOPED_TRACE(&each - kCases);
        Rig rig{{.channel = each.channel}};
        PDEV& pdev = rig.Enable(0, SmallMode(each.depth));
        // Has to be set between enabling the head and allocating the surface, whose masks are
        // worked out at allocation.
        pdev.mode.bWideAlignment = each.wide;
        const OffscreenSurface& surface =
            *AllocOffscreenSurface(pdev.offscreen.videoHeap, {each.width, 4}, kDefaultAlignment, kPermanent);
        EXPECT_EQ(surface.ulDestinationMask, each.destination ? 0xFFFFFFFF : 0xFFFFFFBF);
        EXPECT_EQ(surface.ulSourceMask, each.source ? 0xFFFFFFFF : 0xFFFFFFBF);
        // The division into pixels must leave no remainder, even at 24 bits, where the origin has
        // to be a multiple of 3 as well.
        EXPECT_EQ(surface.ulPixelOrigin * pdev.mode.cjPixel, surface.ulOrigin);
    }
}

}  // namespace
