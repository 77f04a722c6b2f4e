// A two-dimensional surface of the screen's format in a heap block, described as the drawing engine
// and the processor each need it. The screen is one too.
#pragma once

#include "core/heap.h"
#include "core/linear_slots.h"
#include "platform/gdi.h"

struct OffscreenSurface {
    HeapBlock* pBlock;
    DeviceBitmapRecord* pBitmap;  // null when the surface is the driver's own

    ULONG cPitch;  // in pixels
    ULONG cLines;
    LONG lStride;
    BYTE* pjBits;

    ULONG ulOrigin;       // for Reg::TargetOrigin and Reg::SourceOrigin
    ULONG ulPixelFormat;  // for Reg::PixelFormat
    ULONG ulPixelOffset;  // from the heap's start
    ULONG ulPixelOrigin;  // from the start of video memory
    POINTL ptlInHeap;     // the pixel offset, with the heap seen as one bitmap of the screen's pitch

    // ANDed with a control word, these take draw::kLinearWrite out where the surface cannot have it.
    ULONG ulDestinationMask;
    ULONG ulSourceMask;

    bool bKnownBlack;  // cleared by the engine, and not drawn into since
    LinearSlot copy;
};

// Asks for the alignment that suits the screen's depth.
constexpr ULONG kDefaultAlignment = 0;

OffscreenSurface* AllocOffscreenSurface(OffscreenHeap& heap, SIZEL sizl, ULONG cjAlignment,
                                        FLONG flPlacement);

// Null is ignored.
void FreeOffscreenSurface(OffscreenSurface* pSurface);

// The same without a fence, for a surface that the chip is done with. Returns the free block that covers it.
HeapBlock* FreeIdleOffscreenSurface(OffscreenSurface& surface);

// Fills in everything that follows from a surface's block, pitch and height.
void DescribeOffscreenSurface(OffscreenSurface& surface, HeapBlock& block, ULONG cPitch, ULONG cLines,
                              ULONG ulOffsetInBlock = 0);

// Queues a fill with zeros. False, with nothing done, unless the channel is a bus master.
bool ClearOffscreenSurface(PDEV& pdev, OffscreenSurface& surface);

// The pixels for the processor, once the chip is done with them. A reader gets the copy in system memory,
// without a wait, if there is one.
const BYTE* BitsForReading(PDEV& pdev, const OffscreenSurface& surface);
BYTE* BitsForWriting(PDEV& pdev, OffscreenSurface& surface);

// As wide as the pitch.
inline SIZEL SurfaceSize(const OffscreenSurface& surface) {
    return {static_cast<LONG>(surface.cPitch), static_cast<LONG>(surface.cLines)};
}

inline ULONG SurfaceBytes(const OffscreenSurface& surface) {
    return surface.lStride * surface.cLines;
}

// For whatever changes the surface's video memory and not its copy in system memory.
inline void DropSystemCopy(OffscreenSurface& surface) {
    surface.copy.bValid = false;
}
