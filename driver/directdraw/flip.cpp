#include "directdraw/flip.h"

// TODO: flip. So far every flip is declined.

DWORD APIENTRY DdFlip(DD_FLIPDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdGetFlipStatus(DD_GETFLIPSTATUSDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

HRESULT WaitForFlipDone(PDEV&, const BYTE*) {
    return DD_OK;
}

HRESULT QueryFlipStatus(PDEV&, const BYTE*) {
    return DD_OK;
}

void ArmVerticalInterrupt(PDEV&) {}
