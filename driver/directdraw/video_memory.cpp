/*
 * Hands out memory for surfaces from two places, the driver's own heap in the frame buffer and a
 * DirectDraw heap of AGP memory. AllocateVideoMemory picks the place and returns a pooled record
 * that describes the block to both chip and processor. The record's bNonLocal later tells
 * FreeVideoMemory which way to give the block back, and TaggedChipAddress how to mark its address.
 */
#include "directdraw/video_memory.h"

#include "chip/draw_control.h"
#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/pool.h"

namespace {

// Does not take over the block on failure: a null return leaves it with the caller to free.
VidMemAllocation* NewLocalRecord(PDEV& pdev, HeapBlock& block) {
    auto* const pAllocation = PoolAlloc<VidMemAllocation>();
    if (!pAllocation) return nullptr;
    pAllocation->ulChipAddr = block.pHeap->ulChipBase + block.ulAlignedOffset;
    // The chip address doubles as the offset into the processor's view of the frame buffer.
    pAllocation->pjCpu = pdev.pFrameBuffer + pAllocation->ulChipAddr;
    pAllocation->cjSize = block.cjAligned;
    pAllocation->pBlock = &block;
    return pAllocation;
}

bool MapForProcessor(PDEV& pdev, VidMemAllocation& allocation) {
    const AgpMappingRequest request{allocation.ulChipAddr, 0, allocation.cjSize, FALSE};
    void* pvMapped = nullptr;
    if (!MpCall<ioctl::MapAgpBlock>(pdev.hDriver, request, pvMapped)) return false;
    allocation.pjCpu = static_cast<BYTE*>(pvMapped);
    return true;
}

VidMemAllocation* AllocateNonLocal(PDEV& pdev, ULONG cjSize, ULONG cjAlignment, bool bMapped) {
    const NonLocalHeap& agp = pdev.directDraw.agp;
    if (!pdev.bAgp || !agp.pHeapList) return nullptr;

    VIDEOMEMORY& heap = agp.pHeapList[agp.iHeap];
    SURFACEALIGNMENT alignment{};
    alignment.Linear.dwStartAlignment = cjAlignment;
    LONG lPitch;
    // The block is asked for as a single line of cjSize bytes, so the pitch that comes back is not
    // used.
    const FLATPTR fpAgp = HeapVidMemAllocAligned(&heap, cjSize, 1, &alignment, &lPitch);
    if (!fpAgp) return nullptr;

    auto* pAllocation = PoolAlloc<VidMemAllocation>();
    if (!pAllocation) {
        // Without a record nothing would remember fpAgp, so the memory goes back to its heap
        // first.
        VidMemFree(heap.lpHeap, fpAgp);
        return nullptr;
    }
    pAllocation->bNonLocal = true;
    pAllocation->ulChipAddr = BusAddressOf(agp, fpAgp);
    pAllocation->cjSize = cjSize;
    pAllocation->pHeap = heap.lpHeap;
    pAllocation->fpAgp = fpAgp;
    if (bMapped && !MapForProcessor(pdev, *pAllocation)) FreeVideoMemory(pdev, pAllocation);
    return pAllocation;
}

void ReleaseNonLocal(PDEV& pdev, const VidMemAllocation& allocation) {
    VidMemFree(allocation.pHeap, allocation.fpAgp);
    if (allocation.pjCpu) MpCall<ioctl::UnmapAgpBlock>(pdev.hDriver, {allocation.pjCpu, allocation.cjSize});
}

}  // namespace

VidMemAllocation* AllocateVideoMemory(PDEV& pdev, ULONG cjSize, ULONG cjAlignment, FLONG flPlace) {
    const FLONG flWhere = flPlace & (vidmem::kLocal | vidmem::kNonLocal);
    // Neither flag, or both, means that either place will do: the local heap is tried first, then
    // AGP memory. With one flag alone the other place is never tried.
    if (flWhere != vidmem::kNonLocal) {
        const FLONG flPlacement =
            placement::kPermanent | (flPlace & vidmem::kTopDown ? placement::kTopDown : 0);
        if (HeapBlock* pBlock = HeapAllocBlock(pdev.offscreen.videoHeap, cjSize, cjAlignment, flPlacement)) {
            VidMemAllocation* const pAllocation = NewLocalRecord(pdev, *pBlock);
            // A failed record ends the request with null, even where AGP memory would be allowed.
            if (!pAllocation) HeapFreeBlock(pBlock);
            return pAllocation;
        }
    }
    if (flWhere == vidmem::kLocal) return nullptr;
    return AllocateNonLocal(pdev, cjSize, cjAlignment, !(flPlace & vidmem::kChipOnly));
}

VidMemAllocation* NewScreenVideoMemoryRecord(PDEV& pdev) {
    return NewLocalRecord(pdev, *pdev.offscreen.pScreen->pBlock);
}

void FreeVideoMemory(PDEV& pdev, VidMemAllocation*& pAllocation) {
    if (!pAllocation) return;
    // A record from NewScreenVideoMemoryRecord only borrows the screen's block, so freeing it
    // drops the record and leaves the block allocated.
    if (pAllocation->bNonLocal) {
        ReleaseNonLocal(pdev, *pAllocation);
    } else if (pAllocation->pBlock != pdev.offscreen.pScreen->pBlock) {
        HeapFreeBlock(pAllocation->pBlock);
    }
    PoolFree(pAllocation);
}

ULONG TaggedChipAddress(const VidMemAllocation& allocation) {
    // Local addresses stay as they are; non-local ones get all bits of the space mask set.
    return allocation.ulChipAddr | (allocation.bNonLocal ? origin::kSpaceMask : 0);
}

// Expects an address already tagged. The AGP bit is dropped only for bus memory on chips with that
// capability.
ULONG TargetChipAddress(const PDEV& pdev, ULONG ulChipAddrTagged) {
    const bool bUnmarked =
        ulChipAddrTagged & origin::kBusMemory && pdev.ulInfoCaps & info_caps::kSurfacesWithoutAgpBit;
    return bUnmarked ? ulChipAddrTagged & ~origin::kAgpMemory : ulChipAddrTagged;
}

ULONG AlignmentForDepth(ULONG cBitsPerPixel) {
    switch (cBitsPerPixel) {
        case 8:
        case 24: return 64;
        case 15:
        case 16: return 512;
        case 32: return 1024;
        // A depth not listed gets its own number back, so 4 gives 4.
        default: return cBitsPerPixel;
    }
}
