// Whether a flip has taken effect, so that nobody draws into a surface that is still on the screen.
#pragma once

#include "platform/ddraw.h"

struct PDEV;

constexpr FLATPTR kAnySurface = 0xFFFFFFFF;

enum class FlipCheck {
    Ask,
    Wait,
    QueueWait,  // has the chip wait, ahead of the commands that follow, where it can; else the same as Wait
};

// A flip that no interrupt reports: it is over when the beam starts another frame.
struct TimedFlip {
    bool bPending;
    FLATPTR fpSurface;  // the one that was shown before
    LONGLONG qwTime;
    ULONG dwLine;
};

// DDERR_WASSTILLDRAWING while a flip from or to the surface at that offset is pending. A head that flips by
// copying may say so even when told to wait.
HRESULT CheckFlipStatus(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);

// For Direct3D, which knows a surface by its address. The second lets the chip do the waiting.
HRESULT WaitForFlipDone(PDEV& pdev, const BYTE* pjSurface);
HRESULT QueryFlipStatus(PDEV& pdev, const BYTE* pjSurface);
