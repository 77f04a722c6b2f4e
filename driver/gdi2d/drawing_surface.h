// Where the pixels of a drawing call's surface are: within the chip's reach, or in a bitmap that only the
// graphics engine draws on. An evicted device bitmap counts as the latter.
#pragma once

#include "core/device_bitmap.h"
#include "core/rect.h"

struct DrawingSurface {
    SURFOBJ* pso;                 // for an evicted bitmap, the one that holds its pixels now
    DeviceBitmapRecord* pBitmap;  // null unless the chip can reach the pixels

    bool IsDevice() const { return pBitmap != nullptr; }

    // Of a device surface only.
    OffscreenSurface& Surface() const { return *pBitmap->pSurface; }
    PDEV& Device() const { return *pBitmap->ppdev; }
    RECTL Bounds() const { return RectAt({}, pBitmap->sizl); }
};

// Takes null, for a call without a source.
inline DrawingSurface ResolveSurface(SURFOBJ* pso) {
    DeviceBitmapRecord* pBitmap = pso ? pso->dhsurf : nullptr;
    if (pBitmap && IsEvicted(*pBitmap)) return {pBitmap->psoEvicted, nullptr};
    return {pso, pBitmap};
}

// Null when neither is a device surface.
inline PDEV* DeviceOf(const DrawingSurface& target, const DrawingSurface& source) {
    if (source.IsDevice()) return &source.Device();
    return target.IsDevice() ? &target.Device() : nullptr;
}

// Whether the source's pixels go to the target as they are.
inline bool IsTrivialTranslation(const XLATEOBJ* pxlo) {
    return !pxlo || pxlo->flXlate & XO_TRIVIAL;
}
