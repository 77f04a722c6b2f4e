// Everything that a head keeps about its video memory while its surface is enabled: the heaps, the
// screen's place in them, and the pools of the records that describe them.
#pragma once

#include "core/device_bitmap.h"
#include "core/heap.h"
#include "core/linear_slots.h"
#include "core/offscreen_surface.h"
#include "core/record_pool.h"

// An engine bitmap that is lent out to show the graphics engine a surface: see ScratchSurface.
struct ScratchSlot {
    SURFOBJ* pso;
    bool bInUse;
};

struct OffscreenMemory {
    OffscreenHeap videoHeap;
    OffscreenHeap* pAgpHeap;  // made when the first device bitmap finds no room in video memory
    FLONG flBitmapPlacement;
    ULONG cBlocksFreed;  // by their owners or by eviction, in all of the head's heaps

    OffscreenSurface* pScreen;  // the primary: what the graphics engine draws the desktop into
    OffscreenSurface* pSecond;  // with rotated views only: the turned copy that the monitors show

    LinearSlotTable linearSlots;
    ScratchSlot aScratch[2];  // a source and a destination

    RecordPool<HeapBlock, 75> blockPool;
    RecordPool<OffscreenSurface, 37> surfacePool;
    RecordPool<DeviceBitmapRecord, 98> bitmapPool;
};

// The head's records, zero-filled; null when no page can be had. Freeing null does nothing.
HeapBlock* AllocHeapBlock(PDEV& pdev);
void FreeHeapBlockNode(PDEV& pdev, HeapBlock* pBlock);
OffscreenSurface* AllocOffscreenSurfaceRecord(PDEV& pdev);
void FreeOffscreenSurfaceRecord(PDEV& pdev, OffscreenSurface* pSurface);

// Needs the mode's layout. Leaves nothing behind when it fails.
bool InitOffscreenHeaps(PDEV& pdev);

// Safe on heaps that were never made, or are already gone.
void DestroyOffscreenHeaps(PDEV& pdev);

// Settles for less when that much AGP memory cannot be had. Null when the head cannot draw there.
OffscreenHeap* CreateAgpHeap(PDEV& pdev, ULONG cjWanted);

// For when the fence counter restarts: marks every block of the head's heaps idle.
void ClearHeapStamps(PDEV& pdev);
