// Memory for DirectDraw's and Direct3D's surfaces and buffers: blocks of the head's own heap in video
// memory, or else of the AGP heap that the runtime manages.
#pragma once

#include "platform/ddraw_objects.h"

struct HeapBlock;

// What AllocateVideoMemory is asked for.
namespace vidmem {
constexpr FLONG kAnywhere = 0;  // video memory while there is any
constexpr FLONG kLocal = 0x1;
constexpr FLONG kNonLocal = 0x2;
constexpr FLONG kTopDown = 0x4;
constexpr FLONG kChipOnly = 0x8;  // the processor will not touch it, so AGP memory need not be mapped
}  // namespace vidmem

// The runtime's AGP heap, as far as the driver has been told of it.
struct NonLocalHeap {
    VIDEOMEMORY* pHeapList;  // null until the runtime has passed its list
    ULONG iHeap;
    FLATPTR fpGARTLin;   // the heap's start among the runtime's linear addresses
    FLATPTR fpGARTDev;   // and on the bus
    ULONG ulLastOffset;  // of the latest plain surface or depth buffer there, for the OpenGL client
};

constexpr ULONG BusAddressOf(const NonLocalHeap& heap, FLATPTR fpLinear) {
    return fpLinear - heap.fpGARTLin + heap.fpGARTDev;
}

struct VidMemAllocation {
    bool bNonLocal;
    ULONG ulChipAddr;  // in video memory or on the bus, without the bits that tell the chip which
    BYTE* pjCpu;       // null for AGP memory that is the chip's only
    ULONG cjSize;

    HeapBlock* pBlock;  // video memory only
    VMEMHEAP* pHeap;    // AGP memory only, like the next
    FLATPTR fpAgp;
};

// Null when the memory cannot be had.
VidMemAllocation* AllocateVideoMemory(PDEV& pdev, ULONG cjSize, ULONG cjAlignment, FLONG flPlace);

// A record of the screen's own block, which FreeVideoMemory spares.
VidMemAllocation* NewScreenVideoMemoryRecord(PDEV& pdev);

// Clears the pointer. Null is ignored.
void FreeVideoMemory(PDEV& pdev, VidMemAllocation*& pAllocation);

// Null without an allocation, and for AGP memory.
inline HeapBlock* GetVideoMemoryBlock(const VidMemAllocation* pAllocation) {
    return pAllocation ? pAllocation->pBlock : nullptr;
}

// What a surface's fpVidMem holds.
inline FLATPTR VidMemAddress(const VidMemAllocation& allocation) {
    return allocation.bNonLocal ? allocation.fpAgp : allocation.ulChipAddr;
}

// The address with the bits that say which memory it lies in.
ULONG TaggedChipAddress(const VidMemAllocation& allocation);

// A tagged address as this board's drawing engine takes it for a destination.
ULONG TargetChipAddress(const PDEV& pdev, ULONG ulChipAddrTagged);

ULONG AlignmentForDepth(ULONG cBitsPerPixel);
