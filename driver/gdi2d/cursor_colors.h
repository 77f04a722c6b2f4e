// Turns a colour pointer into what the video-memory cursor can show: four bits a pixel and a palette.
#pragma once

#include "chip/cursor.h"
#include "platform/gdi.h"

struct CursorColorImage {
    static constexpr BYTE kBlack = 0;  // the palette always starts with it

    BYTE aajIndices[cursor::kSize][cursor::kSize];  // by row and column
    ULONG aulPalette[cursor::kColors];              // 0x00RRGGBB
    ULONG cColors;
};

// The bitmap is no larger than the cursor. False when its format cannot be read or it has too many colours;
// with "ForceHardwareColorCursor" they are first coarsened step by step.
bool BuildCursorColorImage(const PDEV& pdev, const SURFOBJ& so, const XLATEOBJ* pxlo,
                           CursorColorImage& image);
