// TV output of video: the overlay's picture is also shown full-screen by the second CRTC.
#pragma once

#include "core/options.h"
#include "platform/ddraw_callbacks.h"

constexpr bool IsTvVideoSupported(const DriverOptions& options) {
    return options.bTvSubPicture || options.ulKinoraSupport;
}

// Both choose the overlay's active limits for such a source.
void TvLimitsForCanCreate(PDEV& pdev, const DDSURFACEDESC& desc);
void TvLimitsForCreate(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// Before and after the first overlay surface gets its memory, and when one goes.
void TvOutSetup(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
void TvOutEnable(PDEV& pdev);
void TvOutDisable(PDEV& pdev);

void TvOutOnUnlock(PDEV& pdev, const DD_UNLOCKDATA& data);

// Whether the second CRTC has yet to take up the last buffer that it was pointed at.
bool IsTvFlipPending(PDEV& pdev);
