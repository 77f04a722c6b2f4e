#include "core/offscreen_memory.h"

#include <algorithm>

#include "chip/draw_control.h"
#include "core/align.h"
#include "core/destination.h"
#include "core/engine_bitmap.h"
#include "core/mp_memory.h"
#include "display_config/board.h"

namespace {

constexpr ULONG kMegabyte = 1024 * 1024;

// In less video memory than this, device bitmaps are not evicted to make room.
constexpr ULONG kRoomyHeapBytes = 8 * kMegabyte;

constexpr ULONG kSmallestAgpHeap = kMegabyte;
constexpr ULONG kSmallestAgpRetry = 2 * kMegabyte;

constexpr ULONG kScreenAlignment = 64;
constexpr ULONG kLinearSlotPixels = 1024;
constexpr ULONG kLinearSlots = 128;

// The stride and the bits of a scratch bitmap until it is lent: not null, or the graphics engine would
// allocate pixels for it.
constexpr ULONG kScratchPlaceholder = 0xBADF00D;

// From the primary to the end of the head's share of video memory, so the screen is the first block.
bool InitVideoHeap(PDEV& pdev) {
    const DisplayMode& mode = pdev.mode;
    const ULONG ulWindowEnd = pdev.pConfig->window.ulEnd;
    if (ulWindowEnd <= mode.cjPrimaryOffset) return false;

    OffscreenHeap& heap = pdev.offscreen.videoHeap;
    heap.ppdev = &pdev;
    heap.ulChipBase = mode.cjPrimaryOffset;
    heap.ulPixelBase = mode.cPrimaryOffsetPixels;
    heap.pjBase = mode.pPrimary;
    heap.cjTotal = std::min(mode.cjVideoMemory, ulWindowEnd - mode.cjPrimaryOffset);

    pdev.offscreen.flBitmapPlacement =
        heap.cjTotal < kRoomyHeapBytes ? placement::kPermanent : placement::kNeverEvict;
    return InitHeapBlocks(heap);
}

OffscreenSurface* AllocScreenSurface(PDEV& pdev, LONG cLines) {
    return AllocOffscreenSurface(pdev.offscreen.videoHeap, {pdev.mode.sizlVideoMemory.cx, cLines},
                                 kScreenAlignment, placement::kPermanent);
}

// In a framed mode the CRTC also shows the border below the picture, so nothing else may be put there.
LONG ScannedLines(const DisplayMode& mode) {
    if (!mode.bHeadMaskHigh) return mode.sizlScreen.cy;
    const LONG cLinesAbove = (mode.cjPrimaryOffset - mode.cjFrameBase) / mode.lStride;
    return std::max<LONG>(mode.sizlScreen.cy, mode.cFrameLines - cLinesAbove);
}

// With rotated views the turned surface takes the place that is scanned out, and the primary follows it.
bool PlaceScreen(PDEV& pdev) {
    OffscreenMemory& offscreen = pdev.offscreen;
    DisplayMode& mode = pdev.mode;
    if (pdev.views.bOn) {
        pdev.views.layout = ChooseViewLayout(pdev.views);
        offscreen.pSecond = AllocScreenSurface(pdev, TurnedHeight(pdev.views.layout, mode.sizlScreen));
        if (!offscreen.pSecond) return false;
    }

    offscreen.pScreen = AllocScreenSurface(pdev, pdev.views.bOn ? mode.sizlScreen.cy : ScannedLines(mode));
    if (!offscreen.pScreen) return false;
    if (pdev.views.bOn) {
        mode.pPrimary = offscreen.pScreen->pjBits;
        mode.cjPrimaryOffset = offscreen.pScreen->ulOrigin;
        mode.cPrimaryOffsetPixels = offscreen.pScreen->ulPixelOrigin;
    }
    pdev.pAdapterShared->pLastDestination = offscreen.pScreen->pBlock;
    return true;
}

bool CreateScratchBitmaps(PDEV& pdev) {
    const SIZEL sizl = {static_cast<LONG>(pdev.pInfo->ulMaxWidth), pdev.mode.sizlVideoMemory.cy};
    for (ScratchSlot& slot : pdev.offscreen.aScratch) {
        slot.pso = CreateTempEngineSurface(pdev, sizl, kScratchPlaceholder,
                                           reinterpret_cast<void*>(kScratchPlaceholder));
        if (!slot.pso) return false;
        slot.bInUse = false;
    }
    return true;
}

// Its blocks go with the pools' pages.
void DestroyAgpHeap(PDEV& pdev, OffscreenHeap* pHeap) {
    if (pHeap && pHeap->pjBase) MpFreeChipMemory(pdev.hDriver, ChipMemoryKind::Agp, pHeap->pjBase);
    PoolFree(pHeap);
}

OffscreenHeap* TryCreateAgpHeap(PDEV& pdev, ULONG cjSize) {
    OffscreenHeap* pHeap = PoolAlloc<OffscreenHeap>();
    if (!pHeap) return nullptr;

    const ChipMemory memory = MpAllocChipMemory(pdev.hDriver, ChipMemoryKind::Agp, PagesFor(cjSize));
    pHeap->ppdev = &pdev;
    pHeap->ulChipBase = memory.ulBusAddress | origin::kBusMemory | origin::kAgpMemory;
    pHeap->pjBase = static_cast<BYTE*>(memory.pv);
    pHeap->cjTotal = cjSize;
    if (memory && InitHeapBlocks(*pHeap)) return pHeap;

    DestroyAgpHeap(pdev, pHeap);
    return nullptr;
}

void ClearStamps(OffscreenHeap& heap) {
    for (HeapBlock& block : heap.blocksByAddress) block.ulStamp = kStampIdle;
}

}  // namespace

HeapBlock* AllocHeapBlock(PDEV& pdev) {
    return pdev.offscreen.blockPool.Alloc();
}

void FreeHeapBlockNode(PDEV& pdev, HeapBlock* pBlock) {
    pdev.offscreen.blockPool.Free(pBlock);
}

OffscreenSurface* AllocOffscreenSurfaceRecord(PDEV& pdev) {
    return pdev.offscreen.surfacePool.Alloc();
}

void FreeOffscreenSurfaceRecord(PDEV& pdev, OffscreenSurface* pSurface) {
    pdev.offscreen.surfacePool.Free(pSurface);
}

bool InitOffscreenHeaps(PDEV& pdev) {
    ForgetDestination(pdev);
    if (!InitVideoHeap(pdev) || !PlaceScreen(pdev) || !CreateScratchBitmaps(pdev)) {
        DestroyOffscreenHeaps(pdev);
        return false;
    }

    // Without the slots, small bitmaps are merely slower to read.
    InitLinearSlots(pdev.offscreen.linearSlots, kLinearSlotPixels * pdev.mode.cjPixel, kLinearSlots);
    pdev.pConfig->pHeap = &pdev.offscreen.videoHeap;
    return true;
}

void DestroyOffscreenHeaps(PDEV& pdev) {
    OffscreenMemory& offscreen = pdev.offscreen;
    ManagerOf(pdev).ForgetHeap(offscreen.videoHeap);
    DestroyAgpHeap(pdev, offscreen.pAgpHeap);
    FreeLinearSlots(offscreen.linearSlots);
    for (const ScratchSlot& slot : offscreen.aScratch) DeleteTempEngineSurface(slot.pso);
    offscreen.blockPool.FreePages();
    offscreen.surfacePool.FreePages();
    offscreen.bitmapPool.FreePages();
    offscreen = {};

    // Until the heaps are made again, a drawing call that wants a scratch surface gets one of its own.
    for (ScratchSlot& slot : offscreen.aScratch) slot.bInUse = true;

    // After a mode change the configuration already names the next device record's heap.
    if (pdev.pConfig->pHeap == &offscreen.videoHeap) pdev.pConfig->pHeap = nullptr;

    ForgetDestination(pdev);
    pdev.pAdapterShared->pLastDestination = nullptr;
    pdev.pAdapterShared->pLastSource = nullptr;
}

OffscreenHeap* CreateAgpHeap(PDEV& pdev, ULONG cjWanted) {
    if (cjWanted < kSmallestAgpHeap || !pdev.bAgp || !(pdev.flEnginePath & engine_path::kNewer))
        return nullptr;

    for (ULONG cjSize = cjWanted;; cjSize /= 2) {
        OffscreenHeap* pHeap = TryCreateAgpHeap(pdev, cjSize);
        if (pHeap || cjSize <= kSmallestAgpRetry) return pHeap;
    }
}

void ClearHeapStamps(PDEV& pdev) {
    ClearStamps(pdev.offscreen.videoHeap);
    if (pdev.offscreen.pAgpHeap) ClearStamps(*pdev.offscreen.pAgpHeap);
}
