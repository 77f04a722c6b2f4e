/*
 * Brings DirectDraw's state up for a mode and keeps it in step as modes switch. DdEnableHardware
 * fills in the timing, frame, desktop and overlay state before it sets the usable flag, without
 * which DdAssertMode does nothing. A flag in the adapter's shared state makes RecheckOverlayLimits
 * repeat the overlay lookup.
 */
#include "directdraw/hardware.h"

#include "core/channel.h"
#include "core/mp_services.h"
#include "core/pdev.h"
#include "directdraw/engine_access.h"
#include "directdraw/flip.h"
#include "directdraw/prescaler.h"

namespace {

constexpr ULONG kHighPixelClock = 136350;  // kHz
constexpr ULONG kModeChangeNotice = 2;

void LookUpOverlayLimits(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    ModeTimingRecord timing;
    const bool bFound = FindModeTiming(pdev, timing);
    // Runs after a failed lookup too, with the zeroed record and an argument that says so.
    UpdateOverlayLimits(pdev, timing, !bFound);
    // Can only raise the flag, so DdEnableHardware sets it from the mode's own clock before the
    // lookup.
    if (bFound && timing.ulPixelClock > kHighPixelClock) overlay.bHighPixelClock = true;
    if (pdev.identity.bFirstCrtc) pdev.pAdapterShared->bModeChanged = FALSE;
}

void StartFlipInterrupt(PDEV& pdev) {
    if (!HasBusMasterChannel(*pdev.pAdapterShared) && !pdev.options.bVsyncIrq) return;
    ArmVerticalInterrupt(pdev);
    EnableVsyncInterrupt(pdev);
}

}  // namespace

bool DdEnableHardware(PDEV& pdev) {
    DdAcquireEngine(pdev);
    ModeTiming timing;
    if (!GetCurrentCrtcTiming(pdev, timing)) return false;
    // An unknown period does not stop the enabling; it is stored as 0.
    MeasureFramePeriod(pdev, timing);

    pdev.directDraw.overlay.bHighPixelClock = pdev.mode.ulPixelClock >= kHighPixelClock;
    pdev.directDraw.overlay.bMirrorEnable = pdev.directDraw.overlay.bBesBit18 = true;
    SetOverlayDefaults(pdev);
    SetupFrameRecord(pdev);
    InitMergedDesktopRecord(pdev);
    ResetPrescaleState(pdev);
    LookUpOverlayLimits(pdev);

    StartFlipInterrupt(pdev);
    pdev.flState |= state::kDirectDrawUsable;
    return true;
}

void DdAssertMode(PDEV& pdev, bool bEnable) {
    if (!(pdev.flState & state::kDirectDrawUsable)) return;
    if (bEnable) {
        // Needed only on enabling; the overlay steps below run in both directions.
        StartFlipInterrupt(pdev);
        ApplyColorControl(pdev);
    }
    RequestOverlayLimitRefresh(pdev);
    SuspendOverlay(pdev, bEnable);
    RereadRegistryOptions(pdev);
}

void DdResetPdev(const PDEV& pdevOld, PDEV& pdevNew) {
    pdevNew.directDraw.bExclusive = pdevOld.directDraw.bExclusive;
}

void RecheckOverlayLimits(PDEV& pdev) {
    if (pdev.identity.bFirstCrtc && pdev.pAdapterShared->bModeChanged) LookUpOverlayLimits(pdev);
}

void NotifyClientCallback(const PDEV& pdev) {
    const ClientCallback& client = pdev.directDraw.client;
    if (pdev.mode.bPacked24 && client.pfnNotify) client.pfnNotify(kModeChangeNotice, client.pvContext, 0);
}
