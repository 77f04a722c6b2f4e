#include "directdraw/tv_out.h"

// TODO: set the TV up and flip frames to it. There is nothing to show while the overlay is not usable.

void TvLimitsForCanCreate(PDEV&, const DDSURFACEDESC&) {}

void TvLimitsForCreate(PDEV&, const DD_SURFACE_LOCAL&) {}

void TvOutSetup(PDEV&, const DD_SURFACE_LOCAL&) {}

void TvOutEnable(PDEV&) {}

void TvOutDisable(PDEV&) {}

void TvOutOnUnlock(PDEV&, const DD_UNLOCKDATA&) {}

bool IsTvFlipPending(PDEV&) {
    return false;
}
