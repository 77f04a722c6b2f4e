// The cache in video memory from which colour patterns are drawn. Its slots are handed out in a circle;
// a brush finds out at its next use whether its slot is still its own.
#pragma once

#include "platform/types.h"

struct OffscreenSurface;
struct PDEV;
struct RealizedBrush;

constexpr ULONG kNoBrushSlot = 0xFFFFFFFF;

struct BrushCacheSlot {
    const RealizedBrush* pOwner;  // only ever compared: the brush may be gone
    POINTL ptl;                   // where the pattern is loaded, at a pitch of pattern::kColorPitch
    ULONG ulLinear;               // where the pattern blit reads it
};

struct BrushCache {
    OffscreenSurface* pSurface;
    BrushCacheSlot* pSlots;
    ULONG cSlots;
    ULONG iNextSlot;
};

// The first for the older chips, the second for the newer ones, which address the cache from its own start.
bool CreateBrushCache(PDEV& pdev);
bool CreateBrushCacheLinear(PDEV& pdev);

// Safe when there is no cache.
void FreeBrushCache(PDEV& pdev);

void InvalidateBrushCache(PDEV& pdev, bool bEnable);

// The slot that holds a colour brush's pattern. Loading it, if need be, changes the engine's destination.
const BrushCacheSlot& CachedPattern(PDEV& pdev, RealizedBrush& brush);
