// What the two hardware cursors, the DAC's own and the one in video memory, have in common: the position
// registers, and the reading of a shape's masks.
#pragma once

#include "chip/cursor.h"
#include "core/pdev.h"

// One row of a cursor plane, the leftmost pixel in the top bit.
using PlaneBits = ULONGLONG;

constexpr PlaneBits LeftmostPixels(LONG cPixels) {
    return cPixels == 0 ? 0 : ~PlaneBits{0} << (cursor::kSize - cPixels);
}

// A mask bitmap holds the AND mask above the XOR mask.
constexpr SIZEL ShapeSizeOf(const SURFOBJ& soMask) {
    return {soMask.sizlBitmap.cx, soMask.sizlBitmap.cy / 2};
}

constexpr bool FitsHardwareCursor(SIZEL sizl) {
    return sizl.cx <= cursor::kSize && sizl.cy <= cursor::kSize;
}

// Beyond the shape's width, both read as transparent.
PlaneBits AndMaskRow(const SURFOBJ& soMask, LONG y);
PlaneBits XorMaskRow(const SURFOBJ& soMask, LONG y);

// Where on the monitor the image's top left corner belongs when the hot spot is at that place on the head.
POINTL HardwareCursorCorner(const PDEV& pdev, POINTL ptl);

// The registers' values, which count from cursor::kPositionBias pixels outside the picture.
void WriteCursorPosition(PDEV& pdev, ULONG x, ULONG y);

void MoveCursorOffScreen(PDEV& pdev);

// False while the monitor is powered down: a wait for a retrace would not end.
bool IsRetraceRunning(const PDEV& pdev);
bool IsInRetrace(const PDEV& pdev);

bool IsTvOnSecondOutput(const PDEV& pdev);

// Makes a hardware cursor the current one. Being no part of the primary, it never needs restoring.
void AdoptHardwareCursor(PDEV& pdev, CursorKind kind, void (*pfnMove)(PDEV&, POINTL), void (*pfnHide)(PDEV&),
                         void (*pfnAssertMode)(PDEV&, bool));
