// Flips: showing another surface of a chain, and knowing when that has happened.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdFlip(DD_FLIPDATA* pData);
DWORD APIENTRY DdGetFlipStatus(DD_GETFLIPSTATUSDATA* pData);

void ArmVerticalInterrupt(PDEV& pdev);
