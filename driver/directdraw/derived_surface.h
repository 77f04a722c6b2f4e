// Derived surfaces: DirectDraw surfaces wrapped in device bitmaps, so that GDI can draw into them.
#pragma once

#include "core/device_bitmap.h"
#include "core/record_pool.h"

struct DerivedSurface {
    DeviceBitmapRecord bitmap;  // first, so that the graphics engine's handle leads back to the whole
    OffscreenSurface surface;
};

using DerivedSurfacePool = RecordPool<DerivedSurface, 26>;

// A zero-filled record, or null when the pool cannot grow.
DerivedSurface* AllocDerivedSurface(PDEV& pdev);
void FreeDerivedSurface(PDEV& pdev, DeviceBitmapRecord& bitmap);
void FreeDerivedSurfacePool(PDEV& pdev);
