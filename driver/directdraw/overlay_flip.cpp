// Overlay flips: the scaler has four sets of plane addresses, and a flip points the one it shows at a new
// surface, at once or through the miniport in the next vertical blank.
#include <utility>

#include "core/channel.h"
#include "core/engine_owner.h"
#include "core/pdev.h"
#include "core/status_records.h"
#include "directdraw/beam.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/overlay.h"
#include "directdraw/prescaler.h"
#include "directdraw/status_requests.h"
#include "directdraw/stream_batch.h"
#include "directdraw/tv_out.h"

namespace {

constexpr ULONG kLeadInRoom = 0x50;
constexpr ULONG kPushRoom = 0x6E0;
constexpr ULONG kNoOpsBeforeOverlayFlip = 10;

bool IsBob(const DD_SURFACE_LOCAL& surface) {
    return surface.lpSurfMore && surface.lpSurfMore->dwOverlayFlags & DDOVER_BOB;
}

bool IsWoven(const DD_SURFACE_LOCAL& surface) {
    return surface.lpSurfMore && surface.lpSurfMore->dwOverlayFlags & DDOVER_INTERLEAVED;
}

bool AsksOddField(const DD_FLIPDATA& data) {
    return (data.dwFlags & (DDFLIP_ODD | DDFLIP_EVEN)) == DDFLIP_ODD;
}

// Without bob the sets go round; with it, each field has two sets, so that a field that comes twice in a
// row does not overwrite the one being shown.
ULONG NextBuffer(const OverlayState& overlay, bool bBob, const DD_FLIPDATA& data) {
    if (!bBob) return (overlay.dwBesBuffer + 1) % kOverlayBuffers;
    const ULONG iBuffer = data.dwFlags & DDFLIP_EVEN ? 0 : 1;
    return iBuffer == overlay.dwBesLastBuffer ? iBuffer + 2 : iBuffer;
}

ULONG ControlForFlip(const OverlayState& overlay) {
    ULONG ulControl = overlay.dwBesCtl & ~bes_ctl::kSetMask & ~bes_ctl::kEnable;
    ulControl |= bes_ctl::Set(overlay.dwBesBuffer);
    // A hidden or suspended overlay stays off, whatever the flip shows.
    const bool bRunning =
        (overlay.dwBesState & (bes_state::kEnabled | bes_state::kSuspended)) == bes_state::kEnabled;
    return bRunning ? ulControl | bes_ctl::kEnable : ulControl;
}

void WriteOverlayFlip(PDEV& pdev, const OverlayFlip& flip) {
    DrainEngine(pdev);
    const ULONG ulLatch = pdev.directDraw.overlay.dwBesLatchLine;
    if (ReadScanLine(pdev) == ulLatch) SpinUntil([&] { return ReadScanLine(pdev) != ulLatch; });
    RegisterWindow* const pRegisters = pdev.pRegisters;
    WriteReg(pRegisters, Reg::OverlayControl, flip.ulControl);
    for (ULONG i = 0; i < std::size(kOverlayPlanes); i++) {
        WriteReg(pRegisters, OverlayPlaneReg(kOverlayPlanes[i], flip.iBuffer), flip.aulPlanes[i]);
    }
}

// While the prescaler works in the stream, a flip must follow its blits there.
bool IsOverlayFlipQueued(const PDEV& pdev) {
    return HasBusMasterChannel(*pdev.pAdapterShared) && HasDirectDrawStream(pdev) &&
           IsPrescaleActive(pdev.directDraw.prescale);
}

}  // namespace

bool QueueOverlayFlip(PDEV& pdev, ULONG iBuffer, ULONG ulControl, ULONG ulA, ULONG ulB, ULONG ulC) {
    StatusRecord* const pRecord = FindFreeStatusRecordD(*pdev.pAdapterShared);
    if (!pRecord) return false;
    // The empty fill loads the destination registers, which 2-D drawing must know to load again.
    DdAcquireEngine(pdev);
    StreamBatch{pdev, kLeadInRoom}.EmptyFill();
    StreamBatch{pdev, kPushRoom}.NoOps(kNoOpsBeforeOverlayFlip);
    pRecord->SetValues(OverlayFlip{iBuffer, ulControl, {ulA, ulB, ulC}});
    SendStatusRequest(pdev, *pRecord, StatusRequest::FlipOverlay);
    return true;
}

HRESULT FlipOverlay(PDEV& pdev, const DD_FLIPDATA& data) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const DD_SURFACE_LOCAL& target = *data.lpSurfTarg;
    const FLATPTR fpTarget = target.lpGbl->fpVidMem;
    const bool bBob = IsBob(target);
    if (CheckOverlayFlip(pdev, fpTarget) != DD_OK) {
        // The odd field of a bob pair goes to the other set of its parity, so it may wait for the even one.
        if (!(bBob && AsksOddField(data))) return DDERR_WASSTILLDRAWING;
        SpinUntil([&] { return CheckOverlayFlip(pdev, fpTarget) == DD_OK; });
    }
    DdSurfaceRecord* const pTarget = RecordOf(&target);
    if (!pTarget) return DDERR_WASSTILLDRAWING;

    // A queued flip that finds no free record must leave everything as it was.
    const bool bQueued = IsOverlayFlipQueued(pdev);
    if (bQueued && !FindFreeStatusRecordD(*pdev.pAdapterShared)) return DDERR_WASSTILLDRAWING;

    if (IsTvVideoSupported(pdev.options)) TvOutputFrame(pdev, target, &data);
    overlay.dwBesBuffer = NextBuffer(overlay, bBob, data);
    overlay.dwBesCtl = ControlForFlip(overlay);

    // While prescaling, the scaler shows the buffer that holds the target narrowed, a line of which is
    // the buffer's own.
    const PrescaleState& prescale = pdev.directDraw.prescale;
    const bool bPrescaled = IsPrescaleActive(prescale);
    ULONG ulBase = bPrescaled ? PrescaleForFlip(pdev, *pTarget, data) : pTarget->ulChipAddrTagged;
    if (bBob && AsksOddField(data) && IsWoven(target)) {
        ulBase += bPrescaled ? prescale.aBuffers[prescale.dwPrescaleBuffer].lPitch : target.lpGbl->lPitch;
    }
    const PlaneOffsets& offsets = overlay.aOffsets[bBob ? overlay.dwBesBuffer : 0];
    const OverlayFlip flip{
        overlay.dwBesBuffer, overlay.dwBesCtl, {ulBase + offsets.a, ulBase + offsets.b, ulBase + offsets.c}};
    if (bQueued) {
        overlay.bFlipQueued = QueueOverlayFlip(pdev, flip.iBuffer, flip.ulControl, flip.aulPlanes[0],
                                               flip.aulPlanes[1], flip.aulPlanes[2]);
    } else {
        WriteOverlayFlip(pdev, flip);
    }

    overlay.pBesSource = pTarget;
    overlay.fpBesSource = overlay.fpBesFlipTo = fpTarget;
    overlay.fpBesFlipFrom = data.lpSurfCurr->lpGbl->fpVidMem;
    overlay.dwBesLastBuffer = overlay.dwBesBuffer;
    return DD_OK;
}

HRESULT CheckOverlayFlip(PDEV& pdev, FLATPTR fpSurface) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    if (fpSurface != kAnySurface && fpSurface != overlay.fpBesFlipFrom && fpSurface != overlay.fpBesFlipTo) {
        return DD_OK;
    }
    if (overlay.dwBesLastBuffer == kNoOverlayBuffer) return DD_OK;
    const ULONG iShown = ReadReg(pdev.pRegisters, Reg::OverlayStatus) & kOverlayShownSetMask;
    return iShown == overlay.dwBesLastBuffer ? DD_OK : DDERR_WASSTILLDRAWING;
}

void WaitForQueuedOverlayFlip(PDEV& pdev) {
    // Without vertical sync the miniport gets no blank to load the set in, and the wait would not end.
    if (!std::exchange(pdev.directDraw.overlay.bFlipQueued, false) || !HasVerticalSync(pdev)) return;
    SpinUntil([&] { return CheckOverlayFlip(pdev, kAnySurface) == DD_OK; });
}

// It only asks: the settling writes that the primary's status makes on some chips are not made here.
DWORD GetOverlayFlipStatus(PDEV& pdev, DD_GETFLIPSTATUSDATA& data) {
    HRESULT hr = CheckOverlayFlip(pdev, data.lpDDSurface->lpGbl->fpVidMem);
    if (hr == DD_OK && data.dwFlags == DDGFS_CANFLIP && IsEngineBusy(pdev.pRegisters))
        hr = DDERR_WASSTILLDRAWING;
    return Handled(data, hr);
}
