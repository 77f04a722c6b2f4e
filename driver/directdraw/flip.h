// Flips: showing another surface of a chain, and knowing when that has happened.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdFlip(DD_FLIPDATA* pData);
DWORD APIENTRY DdGetFlipStatus(DD_GETFLIPSTATUSDATA* pData);

// For Direct3D, which knows a surface by the processor's address: DD_OK once it may be drawn into. The first
// waits itself, and the second leaves the waiting to the chip where it can.
HRESULT WaitForFlipDone(PDEV& pdev, const BYTE* pjSurface);
HRESULT QueryFlipStatus(PDEV& pdev, const BYTE* pjSurface);

void ArmVerticalInterrupt(PDEV& pdev);
