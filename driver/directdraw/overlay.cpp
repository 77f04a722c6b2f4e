#include "directdraw/overlay.h"

// TODO: program the scaler and work out its limits. Until then the overlay is never usable.

DWORD APIENTRY DdUpdateOverlay(DD_UPDATEOVERLAYDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdControlColor(DD_COLORCONTROLDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

HRESULT FlipOverlay(PDEV&, const DD_FLIPDATA&) {
    return DDERR_NOOVERLAYHW;
}

HRESULT CheckOverlayFlip(PDEV&, FLATPTR) {
    return DD_OK;
}

void SetOverlayDefaults(PDEV&) {}

void SetOverlayColorKey(PDEV&, ULONG) {}

void ApplyColorControl(PDEV&) {}

void SuspendOverlay(PDEV&, bool) {}

void UpdateOverlayLimits(PDEV&, const ModeTimingRecord&) {}

void RequestOverlayLimitRefresh(PDEV&) {}
