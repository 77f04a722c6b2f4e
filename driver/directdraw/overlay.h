// The overlay: a video surface that the chip scales into a window of the first CRTC's picture.
#pragma once

#include "directdraw/mode_timing.h"
#include "platform/adapter_info.h"
#include "platform/ddraw_queries.h"

struct OverlayState {
    ULONG dwOverlaySurfaces;
    bool bOverlayUsable;
    bool bHighPixelClock;  // the scaler can only keep up by doubling every pixel
    ULONG dwMinStretch;
    LimitTriple limitB;  // for 32-bit RGB and YV12 sources, and for any source without the prescaler

    // What the prescaler has to keep to, chosen with TV output in mind.
    LimitTriple activeLimitDeep;  // for 32-bit RGB and YV12
    LimitTriple activeLimitOther;

    bool bTrackerNotificationPending;
};

constexpr const LimitTriple& ActiveLimitForRgb(const OverlayState& overlay, ULONG cBitsPerPixel) {
    return cBitsPerPixel == 16 ? overlay.activeLimitOther : overlay.activeLimitDeep;
}

// Whether the overlay depends on what the second CRTC leaves of the memory's bandwidth.
constexpr bool IsDemandingMode(const CrtcInfo& crtc) {
    constexpr ULONG kBorderlineWidth = 1024;
    return crtc.ulWidth > kBorderlineWidth || (crtc.ulWidth == kBorderlineWidth && crtc.ulBitsPerPixel > 16);
}

DWORD APIENTRY DdUpdateOverlay(DD_UPDATEOVERLAYDATA* pData);
DWORD APIENTRY DdSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA* pData);
DWORD APIENTRY DdControlColor(DD_COLORCONTROLDATA* pData);

HRESULT FlipOverlay(PDEV& pdev, const DD_FLIPDATA& data);

// DDERR_WASSTILLDRAWING while a flip from or to the surface at that offset has yet to show.
HRESULT CheckOverlayFlip(PDEV& pdev, FLATPTR fpSurface);

void SetOverlayDefaults(PDEV& pdev);
void SetOverlayColorKey(PDEV& pdev, ULONG ulColor);

// Loads the brightness, the contrast and the colour switch as they were last set.
void ApplyColorControl(PDEV& pdev);

// Around a mode switch.
void SuspendOverlay(PDEV& pdev, bool bEnable);

// Decides from the mode's record whether the overlay is usable, and within which limits.
void UpdateOverlayLimits(PDEV& pdev, const ModeTimingRecord& timing);

// Has the next request for an overlay surface look the limits up again.
void RequestOverlayLimitRefresh(PDEV& pdev);
