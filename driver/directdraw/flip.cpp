#include "directdraw/flip.h"

#include "core/crtc.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/flip_methods.h"
#include "display_config/mirror_hooks.h"

namespace {

bool IsUsableOverlay(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    return pdev.directDraw.overlay.bOverlayUsable && HasCaps(surface, DDSCAPS_OVERLAY);
}

// A head has one flip pending at most.
HRESULT FlipSurfaces(PDEV& pdev, const DD_FLIPDATA& data) {
    if (const HRESULT hr = CheckFlipStatus(pdev, kAnySurface, FlipCheck::Ask)) return hr;
    MirrorOnFlip(pdev, data);
    return FlipMethodOf(pdev).Flip(pdev, data);
}

}  // namespace

DWORD APIENTRY DdFlip(DD_FLIPDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    const bool bOverlay =
        IsUsableOverlay(pdev, *pData->lpSurfCurr) && IsUsableOverlay(pdev, *pData->lpSurfTarg);
    return Handled(*pData, bOverlay ? FlipOverlay(pdev, *pData) : FlipSurfaces(pdev, *pData));
}

DWORD APIENTRY DdGetFlipStatus(DD_GETFLIPSTATUSDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    if (IsUsableOverlay(pdev, *pData->lpDDSurface) && pdev.directDraw.overlay.dwOverlaySurfaces > 0) {
        return GetOverlayFlipStatus(pdev, *pData);
    }
    const HRESULT hr = CheckFlipStatus(pdev, kAnySurface, FlipCheck::Ask);
    return Handled(*pData, hr == DD_OK && pData->dwFlags == DDGFS_CANFLIP ? CheckEngineStatus(pdev) : hr);
}

// The interrupt is armed by the bit's rising edge.
void ArmVerticalInterrupt(PDEV& pdev) {
    using namespace crtc;
    ReplaceCrtcBits(pdev, kInterruptControl, kInterruptArmed, 0);
    ReplaceCrtcBits(pdev, kInterruptControl, kInterruptDisabled, 0);
    ReplaceCrtcBits(pdev, kInterruptControl, kInterruptArmed, kInterruptArmed);
}
