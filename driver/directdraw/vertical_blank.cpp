/*
 * Tells DirectDraw about the beam by polling it: one callback waits for an edge of the vertical
 * blank or tests for the blank, the other reads the current line. Both enter a callback scope and
 * acquire the engine before they look.
 */
#include "directdraw/vertical_blank.h"

#include "directdraw/beam.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"

namespace {

// Returns just as the beam enters the blank, or leaves it.
void WaitForBlankEdge(PDEV& pdev, bool bEntering) {
    if (!HasVerticalSync(pdev)) return;
    // One spin would return at once if the beam were already in the wanted state. A wait for the
    // start, called in mid-blank, first lets that blank end and then catches the next.
    SpinUntil([&] { return IsInVerticalBlank(pdev) != bEntering; });
    SpinUntil([&] { return IsInVerticalBlank(pdev) == bEntering; });
}

}  // namespace

DWORD APIENTRY DdWaitForVerticalBlank(DD_WAITFORVERTICALBLANKDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    DdAcquireEngine(pdev);

    switch (pData->dwFlags) {
        case DDWAITVB_BLOCKBEGIN: WaitForBlankEdge(pdev, true); break;
        case DDWAITVB_BLOCKEND: WaitForBlankEdge(pdev, false); break;
        case DDWAITVB_I_TESTVB: pData->bIsInVB = IsInVerticalBlank(pdev); break;
        default: return DDHAL_DRIVER_NOTHANDLED;
    }
    return Handled(*pData);
}

DWORD APIENTRY DdGetScanLine(DD_GETSCANLINEDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    DdAcquireEngine(pdev);

    const bool bSynchronized = HasVerticalSync(pdev);
    const ULONG ulLine = ReadScanLine(pdev);
    if (bSynchronized && IsBlankLine(pdev, ulLine)) return Handled(*pData, DDERR_VERTICALBLANKINPROGRESS);
    // In an interlaced mode the count is doubled into lines of the frame: 100 is reported as 200.
    pData->dwScanLine = pdev.mode.bInterlaced ? 2 * ulLine : ulLine;
    return Handled(*pData);
}
