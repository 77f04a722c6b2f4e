#include "directdraw/flip_status.h"

#include "core/channel.h"
#include "core/timing.h"
#include "directdraw/beam.h"
#include "directdraw/engine_access.h"
#include "directdraw/flip_methods.h"
#include "directdraw/scan_start.h"
#include "directdraw/status_requests.h"

namespace {

bool IsInvolved(FLATPTR fpSurface, FLATPTR fpFrom, FLATPTR fpTo) {
    return fpSurface == kAnySurface || fpSurface == fpFrom || fpSurface == fpTo;
}

HRESULT AskOrWait(FlipCheck check, auto isPending) {
    if (check == FlipCheck::Ask) return isPending() ? DDERR_WASSTILLDRAWING : DD_OK;
    SpinUntil([&] { return !isPending(); });
    return DD_OK;
}

// Of the flips that the miniport's interrupt service completes for a head on the first CRTC.
HRESULT CheckFirstPending(const PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    const FlipShared& flip = pdev.pAdapterShared->flip;
    if (!IsInvolved(fpSurface, flip.fpFlipFrom1, flip.fpFlipTo1)) return DD_OK;

    const bool bBothCrtcs = SecondCrtcShowsHead(pdev);
    return AskOrWait(check, [&] {
        return (flip.dwFlipPending1 | (bBothCrtcs ? flip.dwFlipPending2 : 0)) & flip_pending::kAny;
    });
}

HRESULT CheckAtAddress(PDEV& pdev, const BYTE* pjSurface, FlipCheck check) {
    const FLATPTR fpSurface =
        reinterpret_cast<FLATPTR>(pjSurface) - reinterpret_cast<FLATPTR>(pdev.pFrameBuffer);
    return CheckFlipStatus(pdev, fpSurface, check);
}

}  // namespace

HRESULT CheckFlipQueued(PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    if (check != FlipCheck::QueueWait || pdev.directDraw.merged.bActive) {
        return CheckFirstPending(pdev, fpSurface, check);
    }

    BOOL& bWaitQueued = pdev.pAdapterShared->flip.bFlipWaitQueued;
    if (!bWaitQueued && CheckFirstPending(pdev, fpSurface, FlipCheck::Ask) != DD_OK) {
        DdAcquireEngine(pdev);
        QueueFlipWait(pdev);
        bWaitQueued = TRUE;
    }
    return DD_OK;
}

HRESULT CheckFlipInterrupt(PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    if (const HRESULT hr = CheckFirstPending(pdev, fpSurface, check)) return hr;

    DmaChannel* const pChannel = pdev.pAdapterShared->pChannel;
    if (!pChannel) return DD_OK;
    if (check == FlipCheck::Ask) return pChannel->ops.IsBusy(*pChannel) ? DDERR_WASSTILLDRAWING : DD_OK;
    WaitIdle(*pChannel);
    return DD_OK;
}

HRESULT CheckFlipTimed(PDEV& pdev, FLATPTR fpSurface, FlipCheck) {
    TimedFlip& flip = pdev.directDraw.timedFlip;

    // A flip through the registers is over when it returns.
    if (!pdev.directDraw.frame.bCopyFlip) flip.bPending = false;
    if (!flip.bPending || !IsInvolved(fpSurface, flip.fpSurface, flip.fpSurface)) return DD_OK;

    // A caller that asks seldom misses the start of the frame, so the time counts too.
    const ULONG ulLine = ReadScanLine(pdev);
    flip.bPending =
        ulLine >= flip.dwLine && GetTimeStamp() - flip.qwTime <= pdev.directDraw.period.qwFramePeriod;
    flip.dwLine = ulLine;
    return flip.bPending ? DDERR_WASSTILLDRAWING : DD_OK;
}

HRESULT CheckFlipSecondQueued(PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    const FlipShared& flip = pdev.pAdapterShared->flip;
    if (!IsInvolved(fpSurface, flip.fpFlipFrom2, flip.fpFlipTo2)) return DD_OK;
    return AskOrWait(check, [&] { return flip.dwFlipPending2 & flip_pending::kAny; });
}

HRESULT CheckFlipSecondTimed(PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    const FlipShared& flip = pdev.pAdapterShared->flip;
    if (!IsInvolved(fpSurface, flip.fpFlipFrom2, flip.fpFlipTo2)) return DD_OK;
    return AskOrWait(check, [&] { return GetTimeStamp() - flip.qwFlipTime2 < flip.qwFramePeriod2; });
}

HRESULT CheckFlipStatus(PDEV& pdev, FLATPTR fpSurface, FlipCheck check) {
    return FlipMethodOf(pdev).Check(pdev, fpSurface, check);
}

HRESULT WaitForFlipDone(PDEV& pdev, const BYTE* pjSurface) {
    return CheckAtAddress(pdev, pjSurface, FlipCheck::Wait);
}

HRESULT QueryFlipStatus(PDEV& pdev, const BYTE* pjSurface) {
    return CheckAtAddress(pdev, pjSurface, FlipCheck::QueueWait);
}
