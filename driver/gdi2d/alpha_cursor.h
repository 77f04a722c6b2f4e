// The pointer with per-pixel alpha, which the drawing engine blends into the primary itself. What lies
// under it is kept aside, and put back before anything else draws there.
#pragma once

#include "core/mp_memory.h"
#include "platform/types.h"

struct OffscreenSurface;
struct PDEV;

// A preset secondary list that sets the texture unit up to draw the image.
struct CursorList {
    ULONG ulStart;
    ULONG ulEnd;
};

struct AlphaCursor {
    OffscreenSurface* pImage;  // always 32 bits a pixel
    OffscreenSurface* pSave;
    OffscreenSurface* pCompose;  // optional: there a change is put together, so that it does not flicker

    ChipMemory page;
    CursorList plainList;
    CursorList zoomedList;
    ULONG ulTextureStage;  // as the lists leave the register

    // Of the current shape.
    CursorList list;
    POINTL ptlHotSpot;
};

// Where the head cannot draw such a pointer, its shapes stay declined.
void InitAlphaCursor(PDEV& pdev);
void FreeAlphaCursor(PDEV& pdev);
