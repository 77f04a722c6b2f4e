#include "directdraw/hardware.h"

#include "core/pdev.h"
#include "platform/ddi.h"

// TODO: DirectDraw. The driver declines it so far: there is no frame period, overlay, capture client or
// derived surface to look after.

bool DdEnableHardware(PDEV&) {
    return true;
}

void DdAssertMode(PDEV&, bool) {}

void DdResetPdev(const PDEV& pdevOld, PDEV& pdevNew) {
    pdevNew.directDraw.bExclusive = pdevOld.directDraw.bExclusive;
}

void NotifyClientCallback(PDEV&) {}

void FreeDerivedSurfacePool(PDEV&) {}

BOOL APIENTRY DrvGetDirectDrawInfo(DHPDEV, DD_HALINFO*, DWORD*, VIDEOMEMORY*, DWORD*, DWORD*) {
    return FALSE;
}

BOOL APIENTRY DrvEnableDirectDraw(DHPDEV, DD_CALLBACKS*, DD_SURFACECALLBACKS*, DD_PALETTECALLBACKS*) {
    return FALSE;
}

void APIENTRY DrvDisableDirectDraw(DHPDEV) {}

HBITMAP APIENTRY DrvDeriveSurface(DD_DIRECTDRAW_GLOBAL*, DD_SURFACE_LOCAL*) {
    return nullptr;
}
