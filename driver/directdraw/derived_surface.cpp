/*
 * Wraps a DirectDraw surface in a device bitmap so that GDI can draw into it. DrvDeriveSurface
 * checks that the surface qualifies, takes a record from the head's pool, has the engine create a
 * bitmap on that record, and only then fills in the fields that drawing relies on. A refusal or
 * failure at any step gives a null handle and leaves neither record nor bitmap behind.
 */
#include "directdraw/derived_surface.h"

#include "core/pdev.h"
#include "platform/ddi.h"

namespace {

// GDI draws in the screen's format, and only into a block of the driver's own heap.
bool CanDerive(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const DdSurfaceRecord* const pRecord = RecordOf(&surface);
    // A screen of 4 bytes per pixel admits only 32-bit surfaces. The record is tested before its
    // fields, since a surface may have none.
    return pdev.options.bDeriveSurface && surface.lpGbl->ddpfSurface.dwRGBBitCount == pdev.mode.cjPixel * 8 &&
           pRecord && pRecord->bInitialized && GetVideoMemoryBlock(pRecord->pAllocation);
}

BYTE* BitsOf(const DD_SURFACE_LOCAL& surface) {
    const bool bManaged = surface.lpSurfMore->ddsCapsEx.dwCaps2 & DDSCAPS2_TEXTUREMANAGE;
    return bManaged ? reinterpret_cast<BYTE*>(surface.lpGbl->fpVidMem) : RecordOf(&surface)->pvCpu;
}

OffscreenSurface DescribeForGdi(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const DdSurfaceRecord& record = *RecordOf(&surface);
    if (record.bPrimary) return *pdev.offscreen.pScreen;

    // In a framed mode a flipping surface does not start where its block does.
    HeapBlock& block = *record.pAllocation->pBlock;
    OffscreenSurface described{};
    // The last argument is the image's distance from the start of its allocation: an image at
    // 0x11000 in an allocation at 0x10000 gives 0x1000.
    DescribeOffscreenSurface(described, block, record.lPitchPixels, record.dwHeight,
                             record.ulChipAddr - record.pAllocation->ulChipAddr);
    described.pjBits = BitsOf(surface);
    return described;
}

HBITMAP CreateBitmapFor(PDEV& pdev, DeviceBitmapRecord& bitmap, const DD_SURFACE_LOCAL& surface) {
    const HBITMAP hbm = EngCreateDeviceBitmap(&bitmap, SizeOf(*surface.lpGbl), pdev.mode.iBitmapFormat);
    if (!hbm) return nullptr;
    if (EngModifySurface(hbm, pdev.hdev, pdev.flHooks, MS_NOTSYSTEMMEMORY, &bitmap, BitsOf(surface),
                         surface.lpGbl->lPitch, nullptr)) {
        return hbm;
    }
    // The caller sees only null and has no handle to delete, so a bitmap that could not be tied to
    // the surface's bits must go here.
    EngDeleteSurface(hbm);
    return nullptr;
}

}  // namespace

HBITMAP APIENTRY DrvDeriveSurface(DD_DIRECTDRAW_GLOBAL* pDirectDraw, DD_SURFACE_LOCAL* pSurface) {
    PDEV& pdev = *pDirectDraw->dhpdev;
    // Null stands for both a surface that does not qualify and a pool that cannot grow.
    DerivedSurface* const pDerived = CanDerive(pdev, *pSurface) ? AllocDerivedSurface(pdev) : nullptr;
    if (!pDerived) return nullptr;

    DeviceBitmapRecord& bitmap = pDerived->bitmap;
    bitmap.hbm = CreateBitmapFor(pdev, bitmap, *pSurface);
    if (!bitmap.hbm) {
        FreeDerivedSurface(pdev, bitmap);
        return nullptr;
    }

    // The heap never evicts the block, so it needs no way back to this record, which may go before it does.
    pDerived->surface = DescribeForGdi(pdev, *pSurface);
    pDerived->surface.pBitmap = &bitmap;
    bitmap.state = RecordOf(pSurface)->bPrimary ? BitmapState::Screen : BitmapState::Offscreen;
    bitmap.sizl = SizeOf(*pSurface->lpGbl);
    bitmap.ppdev = &pdev;
    bitmap.bDerived = true;
    bitmap.pSurface = &pDerived->surface;
    return bitmap.hbm;
}

DerivedSurface* AllocDerivedSurface(PDEV& pdev) {
    return pdev.directDraw.derivedSurfaces.Alloc();
}

void FreeDerivedSurface(PDEV& pdev, DeviceBitmapRecord& bitmap) {
    pdev.directDraw.derivedSurfaces.Free(reinterpret_cast<DerivedSurface*>(&bitmap));
}

void FreeDerivedSurfacePool(PDEV& pdev) {
    pdev.directDraw.derivedSurfaces.FreePages();
}
