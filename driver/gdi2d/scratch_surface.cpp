/*
 * Lends bitmaps laid over pixels that the driver owns. A free slot of the head is pointed at the
 * pixels, or a temporary surface is created when all slots are taken, and the destructor returns
 * whichever it was.
 */
#include "gdi2d/scratch_surface.h"

#include "core/engine_bitmap.h"
#include "core/pdev.h"

namespace {

SURFOBJ* GetScratchSurface(PDEV& pdev, SIZEL sizl, LONG lStride, void* pvBits) {
    for (ScratchSlot& slot : pdev.offscreen.aScratch) {
        if (slot.bInUse) continue;
        slot.bInUse = true;

        SURFOBJ& so = *slot.pso;
        so.sizlBitmap = sizl;
        so.cjBits = lStride * sizl.cy;
        // The first line lies at the start of the bits, so the pixels must run from the top down.
        so.pvBits = so.pvScan0 = pvBits;
        so.lDelta = lStride;
        return &so;
    }
    return CreateTempEngineSurface(pdev, sizl, lStride, pvBits);
}

void ReleaseScratchSurface(PDEV& pdev, SURFOBJ* pso) {
    for (ScratchSlot& slot : pdev.offscreen.aScratch) {
        // The pointer alone tells a lent slot from a temporary surface.
        if (slot.pso != pso) continue;
        slot.bInUse = false;
        return;
    }
    DeleteTempEngineSurface(pso);
}

}  // namespace

ScratchSurface::ScratchSurface(PDEV& pdev, SIZEL sizl, LONG lStride, void* pvBits)
    : pLender_{&pdev}, pso_{GetScratchSurface(pdev, sizl, lStride, pvBits)} {}

ScratchSurface::ScratchSurface(const DrawingSurface& side, SurfaceAccess access)
    : pLender_{nullptr}, pso_{side.pso} {
    // With pLender_ null the destructor leaves the surface alone, and a missing source still
    // counts as success.
    if (!side.IsDevice()) return;
    PDEV& pdev = side.Device();
    OffscreenSurface& surface = side.Surface();

    BYTE* pjBits = access == SurfaceAccess::Write ? BitsForWriting(pdev, surface)
                                                  : const_cast<BYTE*>(BitsForReading(pdev, surface));
    pLender_ = &pdev;
    pso_ = GetScratchSurface(pdev, SurfaceSize(surface), surface.lStride, pjBits);
}

ScratchSurface::~ScratchSurface() {
    if (pLender_) ReleaseScratchSurface(*pLender_, pso_);
}
