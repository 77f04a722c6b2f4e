/*
 * Divides a heap into blocks that cover it without gaps, each on the address list and on the list
 * of its state. An allocation takes a free block, or evicts bitmaps until one is large enough,
 * then splits off the excess, aligns the rest and relists it. Freeing joins a block with its free
 * neighbours, so no two free blocks need lie side by side. Blocks keep their stamps through all
 * this, since the engine may still be at work on memory that has changed hands.
 */
#include "core/heap.h"

#include <algorithm>

#include "core/device_bitmap.h"
#include "core/pdev.h"

namespace {

// A smaller excess stays with the block that is handed out.
constexpr ULONG kSmallestRemainder = 64;

// Goes by the block's present state, so a block must be taken off its list before the state is
// changed.
BlockList& ListOf(const HeapBlock& block) {
    switch (block.state) {
        case BlockState::Evictable: return block.pHeap->evictableBlocks;
        case BlockState::Permanent: return block.pHeap->permanentBlocks;
        default: return block.pHeap->freeBlocks;
    }
}

bool IsFree(const HeapBlock* pBlock) {
    return pBlock && pBlock->state == BlockState::Free;
}

// Among free blocks of one size the newest comes first.
void ListAsFree(HeapBlock& block) {
    block.state = BlockState::Free;
    block.ulAlignedOffset = block.ulOffset;
    block.cjAligned = block.cjSize;
    block.pSurface = nullptr;

    BlockList& list = block.pHeap->freeBlocks;
    // Keeps the list sorted by size, on which others rely: the first block that is large enough is
    // the best fit, and the last one is the largest.
    list.InsertBefore(list.Find([&](const HeapBlock& other) { return other.cjSize >= block.cjSize; }), block);
}

bool AddFreeBlock(OffscreenHeap& heap, HeapBlock* pAbove, ULONG ulOffset, ULONG cjSize, ULONG ulStamp) {
    // The record is obtained before anything is linked, so a failure leaves the heap as it was.
    HeapBlock* pBlock = AllocHeapBlock(*heap.ppdev);
    if (!pBlock) return false;

    pBlock->pHeap = &heap;
    pBlock->ulGeneration = heap.ppdev->pAdapterShared->ulBlockGeneration++;
    pBlock->ulOffset = ulOffset;
    pBlock->cjSize = cjSize;
    pBlock->ulStamp = ulStamp;
    heap.blocksByAddress.InsertBefore(pAbove, *pBlock);
    ListAsFree(*pBlock);
    return true;
}

void RecomputeLargestObtainable(OffscreenHeap& heap) {
    const HeapBlock* pLargestFree = heap.freeBlocks.Last();
    ULONG cjLargest = pLargestFree ? pLargestFree->cjSize : 0;
    // The evictable list is in order of age, not size, and has to be searched whole.
    for (const HeapBlock& block : heap.evictableBlocks) cjLargest = std::max(cjLargest, block.cjSize);
    heap.cjLargestObtainable = cjLargest;
}

HeapBlock* FindHighest(const BlockList& list, ULONG cjAtLeast = 0) {
    HeapBlock* pHighest = nullptr;
    for (HeapBlock& block : list) {
        if (block.cjSize >= cjAtLeast && (!pHighest || block.ulOffset > pHighest->ulOffset))
            pHighest = &block;
    }
    return pHighest;
}

HeapBlock* FindFreeBlock(const OffscreenHeap& heap, ULONG cjNeeded, bool bTopDown) {
    if (bTopDown) return FindHighest(heap.freeBlocks, cjNeeded);
    return heap.freeBlocks.Find([=](const HeapBlock& block) { return block.cjSize >= cjNeeded; });
}

// Bottom-up the oldest bitmaps go first, so that those in recent use stay.
HeapBlock* EvictUntilFree(OffscreenHeap& heap, ULONG cjNeeded, bool bTopDown) {
    // The victim is chosen afresh in each round, as an eviction changes the lists. The search ends
    // with null when a bitmap cannot be evicted or none is left; what was freed by then stays
    // free.
    while (HeapBlock* pVictim = bTopDown ? FindHighest(heap.evictableBlocks) : heap.evictableBlocks.Last()) {
        HeapBlock* pFreed = EvictCachedBitmap(*heap.ppdev, *pVictim);
        if (!pFreed || pFreed->cjSize >= cjNeeded) return pFreed;
    }
    return nullptr;
}

// Makes what the block has too much a free block of its own: below it when top-down, else above.
bool SplitOffExcess(HeapBlock& block, ULONG cjNeeded, bool bTopDown) {
    const ULONG cjExcess = block.cjSize - cjNeeded;
    if (cjExcess < kSmallestRemainder) return true;

    // With 0x300 bytes wanted from a block of 0x400 at 0x1000, top-down keeps 0x1100 and frees
    // 0x100 bytes at 0x1000; bottom-up keeps 0x1000 and frees 0x100 bytes at 0x1300.
    HeapBlock* pAbove = bTopDown ? &block : block.addressLink.pNext;
    const ULONG ulExcessOffset = bTopDown ? block.ulOffset : block.ulOffset + cjNeeded;
    // The remainder inherits the stamp, because the engine may not be done with those bytes
    // either. The block itself is cut only after this has succeeded.
    if (!AddFreeBlock(*block.pHeap, pAbove, ulExcessOffset, cjExcess, block.ulStamp)) return false;

    if (bTopDown) block.ulOffset += cjExcess;
    // The block is still on the free list, now out of its order by size, until ListAsAllocated
    // removes it.
    block.cjSize = cjNeeded;
    return true;
}

// Alignment counts from the start of the frame buffer, and need not be a power of two.
void AlignBlock(HeapBlock& block, ULONG cjAlignment) {
    const OffscreenHeap& heap = *block.pHeap;
    const ULONG ulAddress = reinterpret_cast<ULONG_PTR>(heap.pjBase) + block.ulOffset -
                            reinterpret_cast<ULONG_PTR>(heap.ppdev->pFrameBuffer);
    // At address 1000 with an alignment of 48, the remainder is 40 and 8 bytes are skipped, to
    // 1008. The outer remainder turns a full step into 0 for an address that is aligned already.
    const ULONG cjSkipped = (cjAlignment - ulAddress % cjAlignment) % cjAlignment;
    block.ulAlignedOffset = block.ulOffset + cjSkipped;
    block.cjAligned = block.cjSize - cjSkipped;
}

void ListAsAllocated(HeapBlock& block, BlockState state) {
    OffscreenHeap& heap = *block.pHeap;
    heap.freeBlocks.Remove(block);
    block.state = state;
    // Also without a split: the engine may still be set up for the block's last owner.
    block.ulGeneration = heap.ppdev->pAdapterShared->ulBlockGeneration++;
    ListOf(block).PushFront(block);
    // An evictable block can be had again and still counts; a permanent one no longer does.
    if (state == BlockState::Permanent) RecomputeLargestObtainable(heap);
}

// Neither block is on a list of its state. The last source block may be left pointing at the absorbed one:
// the stamp that it is yet to get does no harm to a record of the pool.
void AbsorbBlockAbove(HeapBlock& block) {
    OffscreenHeap& heap = *block.pHeap;
    HeapBlock& above = *block.addressLink.pNext;
    block.cjSize += above.cjSize;
    // The later stamp covers both parts, and the busy mark, being the largest value, wins over any
    // fence.
    block.ulStamp = std::max(block.ulStamp, above.ulStamp);

    AdapterShared& shared = *heap.ppdev->pAdapterShared;
    // The record above goes back to the pool, so the stamp due to the destination must land on the
    // one that survives.
    if (shared.pLastDestination == &above) shared.pLastDestination = &block;

    heap.blocksByAddress.Remove(above);
    FreeHeapBlockNode(*heap.ppdev, &above);
}

// The block must be off its state list, and the result is on none either. If the lower neighbour
// is free, its record survives and the one passed in is gone, so callers must go on with the
// returned block.
HeapBlock& MergeWithFreeNeighbours(HeapBlock& block) {
    BlockList& freeBlocks = block.pHeap->freeBlocks;
    if (HeapBlock* pAbove = block.addressLink.pNext; IsFree(pAbove)) {
        freeBlocks.Remove(*pAbove);
        AbsorbBlockAbove(block);
    }
    if (HeapBlock* pBelow = block.addressLink.pPrevious; IsFree(pBelow)) {
        freeBlocks.Remove(*pBelow);
        AbsorbBlockAbove(*pBelow);
        return *pBelow;
    }
    return block;
}

bool Overlaps(const HeapBlock& block, ULONG ulOffset, ULONG cjLength) {
    // The sum is widened so that a range reaching past 32 bits does not wrap. Ends are exclusive:
    // a block of 0x100 bytes at 0x100 does not meet a range that starts at 0x200.
    return block.ulOffset < ULONGLONG{ulOffset} + cjLength && ulOffset < block.ulOffset + block.cjSize;
}

}  // namespace

bool InitHeapBlocks(OffscreenHeap& heap) {
    heap.cjLargestObtainable = heap.cjTotal;
    return AddFreeBlock(heap, nullptr, 0, heap.cjTotal, kStampIdle);
}

HeapBlock* HeapAllocBlock(OffscreenHeap& heap, ULONG cjSize, ULONG cjAlignment, FLONG flPlacement) {
    const bool bPermanent = flPlacement & placement::kPermanent;
    const bool bTopDown = flPlacement & placement::kTopDown;
    // Alignment 0 becomes 1, else the subtraction below would wrap and AlignBlock would divide by
    // zero.
    cjAlignment = std::max<ULONG>(cjAlignment, 1);

    ULONG cjNeeded;
    // Room for the worst offset: 100 bytes aligned to 48 need 147. A sum that overflows is
    // refused.
    if (__builtin_add_overflow(cjSize, cjAlignment - 1, &cjNeeded)) return nullptr;
    if (!bPermanent && cjNeeded > heap.cjLargestObtainable) return nullptr;

    HeapBlock* pBlock = FindFreeBlock(heap, cjNeeded, bTopDown);
    if (!pBlock && !(flPlacement & placement::kNeverEvict)) pBlock = EvictUntilFree(heap, cjNeeded, bTopDown);
    if (!pBlock || !SplitOffExcess(*pBlock, cjNeeded, bTopDown)) return nullptr;

    AlignBlock(*pBlock, cjAlignment);
    ListAsAllocated(*pBlock, bPermanent ? BlockState::Permanent : BlockState::Evictable);
    return pBlock;
}

HeapBlock* HeapFreeBlock(HeapBlock* pBlock) {
    if (!pBlock) return nullptr;
    OffscreenHeap& heap = *pBlock->pHeap;
    // Read now, as the merge may give this record back and ListAsFree overwrites the state.
    const bool bWasPermanent = pBlock->state == BlockState::Permanent;
    ++heap.ppdev->offscreen.cBlocksFreed;

    ListOf(*pBlock).Remove(*pBlock);
    HeapBlock& merged = MergeWithFreeNeighbours(*pBlock);
    ListAsFree(merged);
    heap.cjLargestObtainable = std::max(heap.cjLargestObtainable, merged.cjSize);
    if (bWasPermanent) RecomputeLargestObtainable(heap);
    return &merged;
}

bool HeapEvictRange(OffscreenHeap& heap, ULONG ulOffset, ULONG cjLength) {
    bool bAllEvicted = true;
    // Evicting the current block does not upset the loop: the iterator already holds the next one,
    // and merging absorbs only free blocks. A bitmap that has to stay does not stop the others
    // from going.
    for (HeapBlock& block : heap.evictableBlocks) {
        if (Overlaps(block, ulOffset, cjLength) && !EvictCachedBitmap(*heap.ppdev, block))
            bAllEvicted = false;
    }
    return bAllEvicted;
}

bool HeapEvictAll(OffscreenHeap* pHeap) {
    return !pHeap || HeapEvictRange(*pHeap, 0, pHeap->cjTotal);
}

// The sum of scattered blocks, so an allocation of this size may still fail.
ULONG HeapGetFreeSpace(const OffscreenHeap& heap) {
    ULONG cjFree = 0;
    for (const HeapBlock& block : heap.blocksByAddress) {
        if (block.state != BlockState::Permanent) cjFree += block.cjSize;
    }
    return cjFree;
}
