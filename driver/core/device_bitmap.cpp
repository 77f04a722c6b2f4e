/*
 * Puts the graphics engine's bitmaps into video or AGP memory and takes them out again. Creation
 * ties three things together: a surface in one of the heaps, a record that points to it and is
 * pointed back at, and the engine's handle, whose dhsurf is the record. Eviction copies the pixels
 * to a system-memory bitmap and switches the record over, so the handle stays valid while the heap
 * gets its block back. Deletion therefore has to ask first which of the two holds the pixels.
 * HeapAssertMode evicts in bulk before the display is given up.
 */
#include "core/device_bitmap.h"

#include "chip/packet.h"
#include "core/destination.h"
#include "core/engine_bitmap.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/derived_surface.h"
#include "display_config/display_config.h"
#include "gdi2d/drawing_bracket.h"
#include "gdi2d/screen_read.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

namespace {

constexpr LONG kLargestPatternSide = 8;
constexpr SIZEL kDeclinedStripSize = {256, 16};
constexpr ULONG kAgpHeapBytes = 8 * 1024 * 1024;

// A pattern is left to the graphics engine, which reads it with the processor to make brushes.
bool SuitsVideoMemory(const PDEV& pdev, SIZEL sizl, ULONG iFormat) {
    // Both sides must be small: 8 by 8 counts as a pattern and is refused, 8 by 9 does not.
    const bool bPattern = sizl.cx <= kLargestPatternSide && sizl.cy <= kLargestPatternSide;
    return iFormat == pdev.mode.iBitmapFormat && !bPattern && sizl != kDeclinedStripSize &&
           static_cast<ULONG>(sizl.cx) <= pdev.pInfo->ulMaxWidth && sizl.cy <= kLargestCoordinate;
}

// A request matches once, even when the bitmap is then refused.
LiveWindowBuffer* ClaimLiveWindowBuffer(PDEV& pdev, SIZEL sizl) {
    for (LiveWindowBuffer& buffer : pdev.liveWindows.aBuffers) {
        if (buffer.pSurface && !buffer.bInUse && buffer.sizlRequested == sizl) {
            buffer.sizlRequested = {};
            return &buffer;
        }
    }
    return nullptr;
}

LiveWindowBuffer* LiveWindowBufferOf(PDEV& pdev, const OffscreenSurface& surface) {
    for (LiveWindowBuffer& buffer : pdev.liveWindows.aBuffers) {
        if (buffer.pSurface == &surface) return &buffer;
    }
    return nullptr;
}

OffscreenSurface* AllocBitmapSurface(PDEV& pdev, SIZEL sizl) {
    OffscreenMemory& offscreen = pdev.offscreen;
    // Video memory comes first, and only there is a linear slot allowed as well.
    OffscreenSurface* pSurface = AllocOffscreenSurface(offscreen.videoHeap, sizl, kDefaultAlignment,
                                                       offscreen.flBitmapPlacement | placement::kLinearSlot);
    // Returns the surface that was found, or null on a chipset where AGP memory must not be
    // written.
    if (pSurface || pdev.flChipset & chipset::kNoAgpWrites) return pSurface;

    // The AGP heap is made when a bitmap first fails to fit in video memory, and is kept. A failed
    // attempt leaves the pointer null, so the next such bitmap tries again.
    if (!offscreen.pAgpHeap) offscreen.pAgpHeap = CreateAgpHeap(pdev, kAgpHeapBytes);
    if (!offscreen.pAgpHeap) return nullptr;
    return AllocOffscreenSurface(*offscreen.pAgpHeap, sizl, kDefaultAlignment, offscreen.flBitmapPlacement);
}

// A live-window buffer keeps its surface and only becomes claimable again; any other surface goes
// back to its heap.
void ReleaseBitmapSurface(PDEV& pdev, OffscreenSurface& surface) {
    if (LiveWindowBuffer* pBuffer = LiveWindowBufferOf(pdev, surface)) {
        pBuffer->bInUse = false;
        // The surface lives on while the record is freed by the code around this call, so the link
        // to it has to go.
        surface.pBitmap = nullptr;
    } else {
        FreeOffscreenSurface(&surface);
    }
}

// Hooked like the screen.
HBITMAP CreateBitmapOver(PDEV& pdev, OffscreenSurface& surface, SIZEL sizl) {
    // The record comes first because the engine's bitmap takes it as its dhsurf. On failure it is
    // freed here, but the surface stays with the caller.
    DeviceBitmapRecord* pBitmap = AllocDeviceBitmapRecord(pdev, BitmapState::Offscreen, sizl, surface);
    if (!pBitmap) return nullptr;

    const HBITMAP hbm = EngCreateDeviceBitmap(pBitmap, sizl, pdev.mode.iBitmapFormat);
    if (hbm && EngAssociateSurface(hbm, pdev.hdev, pdev.flHooks & ~HOOK_SYNCHRONIZE)) {
        pBitmap->hbm = hbm;
        return hbm;
    }
    if (hbm) EngDeleteSurface(hbm);
    FreeDeviceBitmapRecord(pdev, pBitmap);
    return nullptr;
}

// The tests run from the block to its surface to its record, as each of the first two links may be
// null.
bool HoldsOrdinaryBitmap(PDEV& pdev, const HeapBlock& block) {
    const DeviceBitmapRecord* pBitmap = block.pSurface ? block.pSurface->pBitmap : nullptr;
    return pBitmap && pBitmap->state == BitmapState::Offscreen && !pBitmap->bDerived &&
           !LiveWindowBufferOf(pdev, *block.pSurface);
}

// With little video memory bitmaps are permanent, but they would no more survive a reset of the device.
bool EvictPermanentBitmaps(PDEV& pdev) {
    bool bAllEvicted = true;
    for (HeapBlock& block : pdev.offscreen.videoHeap.permanentBlocks) {
        if (HoldsOrdinaryBitmap(pdev, block) && !EvictCachedBitmap(pdev, block)) bAllEvicted = false;
    }
    return bAllEvicted;
}

}  // namespace

// The handle is left for the caller to fill in, since the engine's bitmap is created from this
// record and does not exist yet.
DeviceBitmapRecord* AllocDeviceBitmapRecord(PDEV& pdev, BitmapState state, SIZEL sizl,
                                            OffscreenSurface& surface) {
    DeviceBitmapRecord* pBitmap = pdev.offscreen.bitmapPool.Alloc();
    if (!pBitmap) return nullptr;

    pBitmap->state = state;
    pBitmap->sizl = sizl;
    pBitmap->ppdev = &pdev;
    pBitmap->pSurface = &surface;
    surface.pBitmap = pBitmap;
    return pBitmap;
}

void FreeDeviceBitmapRecord(PDEV& pdev, DeviceBitmapRecord* pBitmap) {
    pdev.offscreen.bitmapPool.Free(pBitmap);
}

HBITMAP APIENTRY DrvCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat) {
    PDEV& pdev = *dhpdev;
    if (!pdev.bSurfaceEnabled) return nullptr;

    LiveWindowBuffer* pBuffer = ClaimLiveWindowBuffer(pdev, sizl);
    // A bitmap that answers a live-window request is made even when caching is switched off.
    if (!pBuffer && !pdev.options.bDeviceBitmapsCaching) return nullptr;
    if (!SuitsVideoMemory(pdev, sizl, iFormat)) return nullptr;

    const DrawingBracket bracket{pdev};
    OffscreenSurface* pSurface = pBuffer ? pBuffer->pSurface : AllocBitmapSurface(pdev, sizl);
    if (!pSurface) return nullptr;
    // Set before the bitmap is created, so that ReleaseBitmapSurface can undo it if that fails.
    if (pBuffer) pBuffer->bInUse = true;
    // The result is only remembered; a clear that does not succeed does not stop the creation.
    pSurface->bKnownBlack = ClearOffscreenSurface(pdev, *pSurface);

    const HBITMAP hbm = CreateBitmapOver(pdev, *pSurface, sizl);
    if (!hbm) ReleaseBitmapSurface(pdev, *pSurface);
    return hbm;
}

void APIENTRY DrvDeleteDeviceBitmap(DHSURF dhsurf) {
    PDEV& pdev = *dhsurf->ppdev;
    // FreeDerivedSurface takes over entirely: neither the release nor the freeing of the record
    // below is reached.
    if (dhsurf->bDerived) {
        FreeDerivedSurface(pdev, *dhsurf);
        return;
    }

    // An evicted record has a null pSurface, so this must be settled before the surface is
    // touched.
    if (IsEvicted(*dhsurf)) {
        DeleteTempEngineSurface(dhsurf->psoEvicted);
    } else {
        ReleaseBitmapSurface(pdev, *dhsurf->pSurface);
    }
    FreeDeviceBitmapRecord(pdev, dhsurf);
}

HeapBlock* EvictCachedBitmap(PDEV& pdev, HeapBlock& block) {
    // The screen, a DirectDraw surface and a live-window buffer have owners that go on using the memory.
    if (!HoldsOrdinaryBitmap(pdev, block)) return nullptr;
    OffscreenSurface& surface = *block.pSurface;
    DeviceBitmapRecord& bitmap = *surface.pBitmap;

    // Without system memory nothing has changed yet, and the bitmap stays where it is.
    SURFOBJ* pso = CreateTempEngineSurface(pdev, bitmap.sizl);
    if (!pso) return nullptr;
    // The copy reads through the record, so it must be done while that still points to video
    // memory. Only afterwards may the state change and the surface be freed.
    CopyBitmapBits(*pso, bitmap, RectAt({}, bitmap.sizl), {});

    bitmap.state = BitmapState::Evicted;
    bitmap.psoEvicted = pso;
    bitmap.pSurface = nullptr;
    return FreeIdleOffscreenSurface(surface);
}

bool HeapAssertMode(PDEV& pdev, bool bEnable) {
    OffscreenMemory& offscreen = pdev.offscreen;
    if (bEnable) {
        // Makes the next SetDestination load the registers again instead of relying on what was
        // recorded before the switch.
        ForgetDestination(pdev);
        pdev.pConfig->pHeap = &offscreen.videoHeap;
        return true;
    }

    // A video port must not go on writing into memory that is about to be somebody else's.
    WriteReg(pdev.pRegisters, Reg::VideoPortPitch0, 0);
    WriteReg(pdev.pRegisters, Reg::VideoPortPitch1, 0);
    // Whatever can go, goes, even when something has to stay.
    const bool bVideoHeapEmptied = HeapEvictAll(&offscreen.videoHeap);
    const bool bPermanentMovedOut = EvictPermanentBitmaps(pdev);
    const bool bAgpHeapEmptied = HeapEvictAll(offscreen.pAgpHeap);
    // The three results are gathered first because joining the calls themselves with && would skip
    // the later ones after a failure.
    return bVideoHeapEmptied && bPermanentMovedOut && bAgpHeapEmptied;
}
