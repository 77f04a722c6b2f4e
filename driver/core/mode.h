// A head's display mode: the one asked for, the one chosen, and what the drawing code derives from it.
#pragma once

#include "platform/types.h"

struct DisplayMode {
    SIZEL sizlScreen;
    SIZEL sizlVideoMemory;  // all of it as one bitmap; the width is the screen's pitch in pixels
    ULONG cjVideoMemory;
    LONG lStride;
    ULONG cBitsPerPixel;  // 8, 15, 16, 24 or 32
    ULONG cjPixel;
    ULONG iBitmapFormat;
    ULONG ulPixelFormat;  // for Reg::PixelFormat
    ULONG ulPlaneMask;

    BYTE* pPrimary;
    ULONG cjPrimaryOffset;
    ULONG cPrimaryOffsetPixels;

    // The widest clip rectangle that the engine can be given.
    ULONG ulClipRightLimit;
    ULONG ulClipBottomLimit;

    bool bLinearDestinations;
    bool bLinearSources;
    bool bWideAlignment;
};
