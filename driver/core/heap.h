// A heap of memory that the chip can draw into: a head's video memory, or AGP memory. It hands out
// blocks best-fit or top-down, merges them when they are freed, and evicts device bitmaps to make room.
#pragma once

#include "core/intrusive_list.h"
#include "platform/types.h"

struct OffscreenHeap;
struct OffscreenSurface;
struct PDEV;

// How a block or a surface is to be placed.
namespace placement {
constexpr FLONG kNeverEvict = 0x1;  // fail rather than evict others
constexpr FLONG kPermanent = 0x2;   // is never evicted itself
constexpr FLONG kTopDown = 0x4;
constexpr FLONG kLinearSlot = 0x8;  // surfaces only: keep a copy in system memory, if it is small
}  // namespace placement

enum class BlockState : ULONG { Free, Evictable, Permanent };

// Values of HeapBlock::ulStamp besides fences. Stamps compare unsigned, so the busy mark is the latest.
constexpr ULONG kStampIdle = 0;
constexpr ULONG kStampBusy = 0xFFFFFFFF;  // used by commands that no fence follows yet

struct HeapBlock {
    BlockState state;
    ULONG ulGeneration;  // new at every allocation: tells whether the engine is set up for this block
    ULONG ulOffset;
    ULONG cjSize;
    ULONG ulAlignedOffset;  // the part that its owner may use
    ULONG cjAligned;
    ListLink<HeapBlock> stateLink;
    ListLink<HeapBlock> addressLink;
    OffscreenHeap* pHeap;
    OffscreenSurface* pSurface;  // null for a bare block
    ULONG ulStamp;               // the fence after which the engine no longer touches the block
};

using BlockList = IntrusiveList<HeapBlock, &HeapBlock::stateLink>;

struct OffscreenHeap {
    PDEV* ppdev;
    ULONG ulChipBase;   // the heap's start as an origin register takes it
    ULONG ulPixelBase;  // the same in pixels of the screen's format; 0 in AGP memory
    BYTE* pjBase;
    ULONG cjTotal;
    ULONG cjLargestObtainable;  // no free or evictable block is larger

    BlockList freeBlocks;       // smallest first
    BlockList evictableBlocks;  // newest first
    BlockList permanentBlocks;
    IntrusiveList<HeapBlock, &HeapBlock::addressLink> blocksByAddress;
};

// Makes all of a heap, whose device, bases and size are filled in, one free block.
bool InitHeapBlocks(OffscreenHeap& heap);

// Any alignment will do, 0 for none. Bitmaps that were evicted on the way to a failure stay evicted.
HeapBlock* HeapAllocBlock(OffscreenHeap& heap, ULONG cjSize, ULONG cjAlignment, FLONG flPlacement);

// Returns the free block that now covers it. Null is ignored.
HeapBlock* HeapFreeBlock(HeapBlock* pBlock);

// False if any of the evictable blocks in the range had to stay.
bool HeapEvictRange(OffscreenHeap& heap, ULONG ulOffset, ULONG cjLength);
bool HeapEvictAll(OffscreenHeap* pHeap);

// Counts evictable blocks as free.
ULONG HeapGetFreeSpace(const OffscreenHeap& heap);
