#include "directdraw/flip_methods.h"

#include "core/engine_owner.h"
#include "core/timing.h"
#include "directdraw/beam.h"
#include "directdraw/scan_start.h"
#include "directdraw/status_requests.h"
#include "directdraw/stream_batch.h"
#include "directdraw/stretch.h"

namespace {

constexpr ULONG kLeadInRoom = 0x690;
constexpr ULONG kNoOpsBeforeFlip = 21;

FLATPTR SurfaceBefore(const DD_FLIPDATA& data) {
    return data.lpSurfCurr->lpGbl->fpVidMem;
}

FLATPTR SurfaceAfter(const DD_FLIPDATA& data) {
    return data.lpSurfTarg->lpGbl->fpVidMem;
}

bool IsImmediate(const DD_FLIPDATA& data) {
    return data.dwFlags & DDFLIP_NOVSYNC;
}

// In vertical blanks from one flip to the next.
ULONG IntervalOf(const DD_FLIPDATA& data) {
    switch (data.dwFlags & (DDFLIP_INTERVAL2 | DDFLIP_INTERVAL3 | DDFLIP_INTERVAL4)) {
        case DDFLIP_INTERVAL2: return 2;
        case DDFLIP_INTERVAL3: return 3;
        case DDFLIP_INTERVAL4: return 4;
        default: return 1;
    }
}

// In a framed mode the scan starts with the border, for which each flipping surface has room before it.
ULONG ScanStart(const PDEV& pdev, const DD_FLIPDATA& data) {
    const DisplayMode& mode = pdev.mode;
    const bool bBordered = mode.bHeadMaskHigh && !pdev.directDraw.frame.bCopyFlip;
    return SurfaceAfter(data) - (bBordered ? mode.cjPrimaryOffset - mode.cjFrameBase : 0);
}

ULONG FirstCrtcStart(const PDEV& pdev, const DD_FLIPDATA& data) {
    return ScanStart(pdev, data) / crtc::kStartUnitBytes;
}

SecondView SecondViewAfter(const PDEV& pdev, const DD_FLIPDATA& data) {
    return SecondViewOf(pdev, ScanStart(pdev, data), data.lpSurfTarg->lpGbl->lPitch);
}

// The interrupt service may clear another bit at any moment, which must not be written back.
void SetPending(volatile ULONG& dwPending, FLONG fl) {
    __atomic_fetch_or(&dwPending, fl, __ATOMIC_SEQ_CST);
}

void RecordFirstFlip(FlipShared& flip, const DD_FLIPDATA& data) {
    flip.fpFlipFrom1 = SurfaceBefore(data);
    flip.fpFlipTo1 = SurfaceAfter(data);
    flip.dwFlipInterval1 = IntervalOf(data);
    flip.bFlipWaitQueued = FALSE;
}

void RecordSecondFlip(FlipShared& flip, const DD_FLIPDATA& data) {
    flip.fpFlipFrom2 = SurfaceBefore(data);
    flip.fpFlipTo2 = SurfaceAfter(data);
}

void RecordTimedFlip(PDEV& pdev, const DD_FLIPDATA& data) {
    pdev.directDraw.timedFlip = {true, SurfaceBefore(data), GetTimeStamp(), ReadScanLine(pdev)};
}

void UpdateSecondPeriod(PDEV& pdev) {
    FlipShared& flip = pdev.pAdapterShared->flip;
    const ULONG ulRefresh = pdev.pInfo->aCrtc[1].timing.ulRefresh;
    if (ulRefresh == flip.dwRefresh2 || ulRefresh == 0) return;
    flip.dwRefresh2 = ulRefresh;
    flip.qwFramePeriod2 = TicksPerSecond() / ulRefresh;
}

// The second CRTC takes its start up on the first line of the blank, and must not find it half written.
void WriteSecondStartTimed(PDEV& pdev, const SecondCrtcStart& start) {
    FlipShared& flip = pdev.pAdapterShared->flip;
    const ULONG ulLatchLine = pdev.mode.sizlVisible.cy;
    SpinUntil([&] { return (flip.dwFlipLine2 = ReadScanLine(pdev, Reg::SecondScanLine)) != ulLatchLine; });
    WriteSecondCrtcStart(pdev, start);
    flip.qwFlipTime2 = GetTimeStamp();
    UpdateSecondPeriod(pdev);
}

// The surface that was shown is released by a fence behind the request, so nobody has to wait here.
void QueueBehindDrawing(PDEV& pdev, const DD_FLIPDATA& data, auto sendRequest) {
    StreamBatch{pdev, kLeadInRoom}.NoOps(kNoOpsBeforeFlip);
    sendRequest();
    StreamBatch{pdev, kFenceRoom}.Fence({RecordOf(data.lpSurfCurr)});
}

void WaitForRetraceEnd(const PDEV& pdev) {
    const auto InRetrace = [&] {
        return ReadReg(pdev.pRegisters, ByteReg::DisplayStatus) & display_status::kVerticalRetrace;
    };
    SpinUntil(InRetrace);
    SpinUntil([&] { return !InRetrace(); });
}

HRESULT FlipQueued(PDEV& pdev, const DD_FLIPDATA& data) {
    if (!HasDirectDrawStream(pdev)) return DD_OK;
    FlipShared& flip = pdev.pAdapterShared->flip;
    const bool bImmediate = IsImmediate(data);

    RecordFirstFlip(flip, data);
    if (!bImmediate) SetPending(flip.dwFlipPending1, flip_pending::kQueued);
    if (SecondCrtcShowsHead(pdev)) {
        const SecondView view = SecondViewAfter(pdev, data);
        UpdateSecondPeriod(pdev);
        flip.dwSecondReason = view.reason;
        ShareSecondCrtcStart(pdev, view.start);
        SetPending(flip.dwFlipPending2, bImmediate ? flip_pending::kImmediate : flip_pending::kQueued);
    }
    QueueBehindDrawing(pdev, data, [&] { QueueFlipRequest(pdev, FirstCrtcStart(pdev, data), bImmediate); });
    return DD_OK;
}

HRESULT FlipSecondQueued(PDEV& pdev, const DD_FLIPDATA& data) {
    if (!HasDirectDrawStream(pdev)) return DD_OK;
    FlipShared& flip = pdev.pAdapterShared->flip;

    RecordSecondFlip(flip, data);
    flip.dwFlipInterval2 = IntervalOf(data);
    flip.dwSecondReason = SecondReason::OwnDesktop;
    flip.dwLatchLine2 = pdev.mode.sizlVisible.cy;
    UpdateSecondPeriod(pdev);
    SetPending(flip.dwFlipPending2, flip_pending::kQueued);
    QueueBehindDrawing(pdev, data, [&] { QueueSecondFlipRequest(pdev, ScanStart(pdev, data)); });
    return DD_OK;
}

void FlipBothAtOnce(PDEV& pdev, const DD_FLIPDATA& data) {
    WriteFirstCrtcStart(pdev, FirstCrtcStart(pdev, data));
    if (IsMirrorActive(pdev) || SecondCrtcShowsHead(pdev)) {
        WriteSecondCrtcStart(pdev, SecondViewAfter(pdev, data).start);
    }
}

void FlipAtNextInterrupt(PDEV& pdev, const DD_FLIPDATA& data) {
    FlipShared& flip = pdev.pAdapterShared->flip;
    RecordFirstFlip(flip, data);
    flip.dwPendingStart1 = FirstCrtcStart(pdev, data);
    SetPending(flip.dwFlipPending1, flip_pending::kAtInterrupt);
    if (!SecondCrtcShowsHead(pdev)) return;

    // The second CRTC is written here, and the interrupt only tells when that has taken effect.
    const SecondView view = SecondViewAfter(pdev, data);
    WaitForFifo(pdev.pRegisters, 1);
    WriteSecondStartTimed(pdev, view.start);
    flip.dwSecondReason = view.reason;
    flip.dwSecondUpdate = 0;
    SetPending(flip.dwFlipPending2, flip_pending::kAtInterrupt);
}

HRESULT FlipInterrupt(PDEV& pdev, const DD_FLIPDATA& data) {
    DrainEngine(pdev);
    if (IsImmediate(data)) {
        FlipBothAtOnce(pdev, data);
    } else {
        FlipAtNextInterrupt(pdev, data);
    }
    return DD_OK;
}

HRESULT FlipRegisters(PDEV& pdev, const DD_FLIPDATA& data) {
    DrainEngine(pdev);
    if (!IsImmediate(data) && HasVerticalSync(pdev)) WaitForRetraceEnd(pdev);
    WriteFirstCrtcStart(pdev, FirstCrtcStart(pdev, data));
    RecordTimedFlip(pdev, data);
    return DD_OK;
}

HRESULT FlipSecondRegisters(PDEV& pdev, const DD_FLIPDATA& data) {
    DrainEngine(pdev);
    WriteSecondStartTimed(pdev, {second_start::kOneField, {ScanStart(pdev, data)}});
    RecordSecondFlip(pdev.pAdapterShared->flip, data);
    return DD_OK;
}

HRESULT CopyInVerticalBlank(PDEV& pdev, const DD_FLIPDATA& data) {
    DrainEngine(pdev);
    if (const HRESULT hr = CheckFlipTimed(pdev, kAnySurface, FlipCheck::Ask)) return hr;
    RecordTimedFlip(pdev, data);
    SpinUntil([&] { return IsInVerticalBlank(pdev); });
    StretchCopyFramedPrimary(pdev, *data.lpSurfTarg);
    return DD_OK;
}

HRESULT CopyAtOnce(PDEV& pdev, const DD_FLIPDATA& data) {
    if (const HRESULT hr = CheckFlipInterrupt(pdev, kAnySurface, FlipCheck::Ask)) return hr;
    DrainEngine(pdev);
    StretchCopyFramedPrimary(pdev, *data.lpSurfTarg);
    RecordTimedFlip(pdev, data);
    return DD_OK;
}

HRESULT FlipByCopy(PDEV& pdev, const DD_FLIPDATA& data) {
    return pdev.d3d.pBlock->settings.bFlipWait ? CopyInVerticalBlank(pdev, data) : CopyAtOnce(pdev, data);
}

}  // namespace

FlipMethod FlipMethodOf(const PDEV& pdev) {
    const bool bInterrupt = pdev.options.bVsyncIrq;
    const bool bQueued = bInterrupt && HasBusMasterChannel(*pdev.pAdapterShared);
    if (!pdev.identity.bFirstCrtc) {
        if (bQueued) return {FlipSecondQueued, CheckFlipSecondQueued};
        return {FlipSecondRegisters, CheckFlipSecondTimed};
    }
    if (pdev.directDraw.frame.bCopyFlip) return {FlipByCopy, CheckFlipTimed};
    if (bQueued) return {FlipQueued, CheckFlipQueued};
    if (bInterrupt) return {FlipInterrupt, CheckFlipInterrupt};
    return {FlipRegisters, CheckFlipTimed};
}
