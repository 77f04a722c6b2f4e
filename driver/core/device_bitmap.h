// Device bitmaps: the graphics engine's bitmaps that the driver keeps where the chip can draw into them.
// One that has to make room moves to system memory, keeps its handle, and never comes back.
#pragma once

#include "core/offscreen_surface.h"
#include "platform/gdi.h"

// The screen is in video memory too: to learn whether the chip can reach a bitmap, use IsEvicted.
enum class BitmapState : ULONG { Screen, Offscreen, Evicted };

// What a SURFOBJ's dhsurf points to.
struct DeviceBitmapRecord {
    BitmapState state;
    SIZEL sizl;
    PDEV* ppdev;
    HBITMAP hbm;
    bool bDerived;               // wraps a DirectDraw surface
    OffscreenSurface* pSurface;  // until it is evicted
    SURFOBJ* psoEvicted;         // from then on
};

inline bool IsEvicted(const DeviceBitmapRecord& bitmap) {
    return bitmap.state == BitmapState::Evicted;
}

// A record of the surface, which is pointed back at it. Null when the pool is exhausted.
DeviceBitmapRecord* AllocDeviceBitmapRecord(PDEV& pdev, BitmapState state, SIZEL sizl,
                                            OffscreenSurface& surface);

// Leaves the surface alone. Null is ignored.
void FreeDeviceBitmapRecord(PDEV& pdev, DeviceBitmapRecord* pBitmap);

// Moves the block's bitmap to system memory and returns the free block that then covers it. Null when
// the block holds no bitmap of the graphics engine's own, or system memory is short.
HeapBlock* EvictCachedBitmap(PDEV& pdev, HeapBlock& block);

// Before the head gives up the display, moves every device bitmap out of video memory; false if one had
// to stay. Coming back cannot fail.
bool HeapAssertMode(PDEV& pdev, bool bEnable);
