#include "display_config/mirror.h"

#include <algorithm>

#include "core/align.h"
#include "core/rect.h"
#include "core/timing.h"
#include "display_config/board.h"
#include "display_config/mirror_buffers.h"
#include "display_config/mirror_copy.h"
#include "display_config/mode_selection.h"

namespace {

constexpr ULONG kIntermediateAlignment = 64;

// A band of the banded pass is as wide as the engine reads in one go.
constexpr ULONG kBandBytes = 1365;

// A refresh that leaves less of its frame than this, in percent, is throttled.
constexpr LONGLONG kLeastSpareFrame = 20;

void ForgetBuffers(MirrorRecord& record) {
    record.intermediate.ulChipAddress = kNoMirrorAddress;
    record.flipSource.ulChipAddress = kNoMirrorAddress;
    for (MirrorEntry& entry : record.aRing) entry.ulChipAddress = kNoMirrorAddress;
}

// Half of a merged desktop is what is shown, and the intermediate buffer holds only that half. It must
// hold the whole copy, however the desktop's proportions work out.
void HalveIntermediate(MirrorEntry& intermediate, FLONG flLayout) {
    if (flLayout & layout::kMergedSideBySide) {
        intermediate.rclWhole.right /= 2;
        intermediate.rclCopied.right /= 2;
        const ULONG ulFourThirds = AlignUp(intermediate.ulHeight * 4 / 3, kIntermediateAlignment);
        const ULONG ulCopied = AlignUp(static_cast<ULONG>(std::max<LONG>(intermediate.rclCopied.right, 0)),
                                       kIntermediateAlignment);
        intermediate.ulWidth = intermediate.ulPitch = std::max(ulFourThirds, ulCopied);
    } else if (flLayout & layout::kMergedStacked) {
        intermediate.rclWhole.bottom /= 2;
        intermediate.rclCopied.bottom /= 2;
        intermediate.ulHeight /= 2;
    }
}

void SetUpIntermediate(MirrorRecord& record, FLONG flLayout) {
    const MirrorEntry& source = record.source;
    MirrorEntry& intermediate = record.intermediate;
    record.bLargeSource = source.ulPitch > kMirrorLargestSource || source.ulHeight > kMirrorLargestSource;
    intermediate = {};
    intermediate.ulChipAddress = kNoMirrorAddress;
    if (!record.bLargeSource) return;

    intermediate.bInUse = TRUE;
    intermediate.ulWidth = source.ulWidth;
    intermediate.ulHeight = source.ulHeight;
    intermediate.ulPitch = AlignUp(source.ulWidth, kIntermediateAlignment);
    intermediate.ulBitsPerPixel = source.ulBitsPerPixel;
    intermediate.ulFormat = source.ulFormat;
    intermediate.rclWhole = intermediate.rclCopied = source.rclCopied;
    HalveIntermediate(intermediate, flLayout);
}

void ClearTimingAndBands(MirrorRecord& record) {
    record.bBanded = record.bBandsComputed = FALSE;
    record.cBands = 0;
    std::ranges::fill(record.aBands, MirrorBand{});
}

bool IsLastRefreshDrawing(const MirrorRecord& record) {
    const PDEV& pdev = *record.ppdev;
    const AdapterShared& shared = *pdev.pAdapterShared;
    if (!IsBusMasterChannel(pdev)) return IsEngineBusy(pdev.pRegisters);
    return shared.ulFenceWord < record.ulLastFence;
}

bool PassesThrottle(MirrorRecord& record) {
    if (!record.bThrottle) return true;
    if (record.cThrottled >= record.cThrottleLimit) {
        record.cThrottled = 0;
        return true;
    }
    ++record.cThrottled;
    record.bRefreshPending = FALSE;
    return false;
}

// A source of 8 bits a pixel can only be shown through its 16-bit conversion.
bool CanShowSource(const MirrorRecord& record) {
    return record.source.ulBitsPerPixel != 8 || HasMirrorBuffer(record.conversion);
}

// The copied rectangle at the origin of the intermediate buffer's picture.
void PlaceIntermediate(MirrorRecord& record) {
    const RECTL& rclSource = record.source.rclCopied;
    record.intermediate.rclWhole = {0, 0, Width(rclSource), Height(rclSource)};
}

void Measure(MirrorRecord& record, LONGLONG llStart) {
    MirrorWaitIdle(record);
    const LONGLONG llElapsed = GetTimeStamp() - llStart;
    ULONG cLimit = 0;
    if (CheckThrottle(MeasureScanoutPeriod(*record.ppdev), llElapsed, cLimit)) {
        record.bThrottle = TRUE;
        record.cThrottleLimit = cLimit;
    }
    record.bMeasurementPending = FALSE;
}

}  // namespace

bool ResetMirrorRecord(MirrorRecord* pRecord) {
    if (!pRecord) return false;
    ZeroBytes(pRecord, sizeof *pRecord);
    pRecord->ulRefreshMode = kMirrorRefreshByCopy;
    ForgetBuffers(*pRecord);
    return true;
}

bool ConfigureMirror(PDEV& pdev, FLONG flOutput, ULONG iHead, FLONG flLayout, MirrorRecord& record,
                     RefreshTiming timing) {
    if (!(flOutput & mirror_output::kAny) || iHead >= kHeadCount) return false;
    record.ppdev = &pdev;
    record.flOutput = flOutput;
    record.iHead = iHead;
    record.ulRefreshMode = kMirrorRefreshByCopy;
    record.cFlips = 0;
    record.bFollowExclusive = FALSE;
    record.ulLastFence = 0;
    record.cIdleFrames = 0;
    record.iRing = 0;
    SetUpIntermediate(record, flLayout);

    record.flipSource.bInUse = FALSE;
    record.flipSource.ulChipAddress = kNoMirrorAddress;
    for (MirrorEntry& buffer : record.aRing) {
        buffer.ulChipAddress = kNoMirrorAddress;
        buffer.ulReserved = 0;
    }
    if (timing != RefreshTiming::AsProposed) {
        ClearTimingAndBands(record);
        SetRefreshTiming(record, timing, record.bSwapFields);
    }

    ComputeBands(record);
    record.bMeasurementPending = TRUE;
    record.bThrottle = FALSE;
    record.cThrottleLimit = record.cThrottled = 0;
    return true;
}

void SetRefreshTiming(MirrorRecord& record, RefreshTiming timing, bool bSwapFields) {
    record.bSynchronizedCopy = timing != RefreshTiming::Free;
    record.bBanded = timing != RefreshTiming::Free && timing != RefreshTiming::Synchronized && bSwapFields;
    record.bBandsComputed = FALSE;
}

// A buffer too wide for the table is cut into wider bands rather than overrunning it.
void ComputeBands(MirrorRecord& record) {
    std::ranges::fill(record.aBands, MirrorBand{});
    record.cBands = 0;
    const RECTL& rcl = record.aRing[0].rclCopied;
    const ULONG cjPixel = BytesPerPixel(record.aRing[0].ulBitsPerPixel);
    const LONG cx = Width(rcl);
    if (cjPixel != 0 && cx > 0) {
        const ULONG cxBand = std::max(kBandBytes / cjPixel, DivideRoundingUp(cx, kMirrorBandLimit));
        record.cBands = DivideRoundingUp(cx, cxBand);
        for (ULONG i = 0; i < record.cBands; ++i) {
            const LONG xFirst = rcl.left + static_cast<LONG>(i * cxBand);
            record.aBands[i] = {xFirst, std::min<LONG>(xFirst + cxBand - 1, rcl.right)};
        }
        if (cx % cxBand != 0) record.aBands[record.cBands - 1].xLast = rcl.right;
    }
    record.bBandsComputed = TRUE;
}

void ApplyMirrorState(MirrorRecord& record) {
    if (!record.ppdev) return;
    if (record.bActive) {
        AttachMirror(&record);
    } else {
        DetachMirror(&record);
    }
}

void SetMirrorState(bool bOn, MirrorRecord& record) {
    if (bOn) return ApplyMirrorState(record);
    record.bActive = FALSE;
    ApplyMirrorState(record);
    ResetMirrorRecord(&record);
}

bool AttachMirror(MirrorRecord* pRecord) {
    if (!pRecord || !pRecord->ppdev) return false;
    MirrorRecord& record = *pRecord;
    PDEV& pdev = *record.ppdev;
    BoardRecord& board = *pdev.pBoard;

    board.pMirror = &record;
    ClearMirrorBuffers(record);
    board.abMirrorAttached[record.iHead] = TRUE;
    pdev.flState |= state::kMirrorAttached;
    record.bMeasurementPending = TRUE;

    SetPdevMirrorState(pdev, true, &record);
    StoreMirrorStartPairs(pdev);
    StartMirror(true, record);
    SetModeSelection(pdev, ModeSelectionChange::Withdraw);
    return true;
}

bool DetachMirror(MirrorRecord* pRecord) {
    if (!pRecord || !pRecord->ppdev) return false;
    MirrorRecord& record = *pRecord;
    PDEV& pdev = *record.ppdev;

    StartMirror(false, record);
    SetPdevMirrorState(pdev, false, &record);
    pdev.pBoard->abMirrorAttached[record.iHead] = FALSE;
    pdev.flState &= ~state::kMirrorAttached;
    SetModeSelection(pdev, ModeSelectionChange::Restore);
    pdev.pBoard->pMirror = nullptr;
    return true;
}

void StartMirror(bool bEnable, MirrorRecord& record) {
    record.bDrawing = record.bDrawn = record.bRefreshPending = FALSE;
    record.bAttached = bEnable;
    MirrorNotifyMiniport(bEnable, record);
    MirrorWaitIdle(record);

    SecondReason& reason = record.ppdev->pAdapterShared->flip.dwSecondReason;
    if (bEnable) {
        reason = SecondReason::Mirror;
    } else if (reason == SecondReason::Mirror) {
        reason = SecondReason::None;
    }
}

void SecondViewRefresh(MirrorRecord* pRecord) {
    if (!pRecord || !pRecord->bActive) return;
    MirrorRecord& record = *pRecord;
    MirrorAcquireEngine(record);
    if (record.ulRefreshMode != kMirrorRefreshByCopy || !MirrorReadyToRefresh(record)) return;
    if (!CanShowSource(record)) return;

    record.iRing = (record.iRing + 1) % record.cRing;
    MirrorEntry& target = record.aRing[record.iRing];
    const bool bMeasure = record.bMeasurementPending;
    LONGLONG llStart = 0;
    if (bMeasure) {
        MirrorWaitIdle(record);
        llStart = GetTimeStamp();
    }

    const MirrorEntry* pSource = &record.source;
    if (record.bLargeSource) {
        PlaceIntermediate(record);
        MirrorBlitDma(record, *pSource, record.intermediate);
        pSource = &record.intermediate;
    }
    if (pSource->ulBitsPerPixel == 8) {
        MirrorBlitRect(record, *pSource, record.conversion, kMirrorConversion);
        pSource = &record.conversion;
    }
    MirrorReleaseEngine(record);

    MirrorBlitRect(record, *pSource, target, RefreshCopy(record.bSynchronizedCopy));
    if (record.bBanded) BandedCopy(record, target);
    if (bMeasure) Measure(record, llStart);

    record.ulLastFence = record.ppdev->pAdapterShared->ulFenceCounter;
    ShowMirrorBuffer(record, target);
    record.cIdleFrames = 0;
}

// The fence counter restarts after a drain, and then the last refresh's fence lies above it.
bool MirrorReadyToRefresh(MirrorRecord& record) {
    if (record.cRing == 0 || record.cRing > kMirrorRingSize) return false;
    if (record.ulLastFence > record.ppdev->pAdapterShared->ulFenceCounter) {
        MirrorWaitIdle(record);
        return true;
    }
    return !IsLastRefreshDrawing(record) && PassesThrottle(record);
}

void BandedCopy(MirrorRecord& record, MirrorEntry& entry) {
    if (!record.bBandsComputed) ComputeBands(record);
    MirrorBlitBands(record, entry, kMirrorBandPass);
}

bool CheckThrottle(LONGLONG llFrame, LONGLONG llElapsed, ULONG& cLimit) {
    if (llFrame <= 0) return false;
    if (llElapsed <= llFrame && (llFrame - llElapsed) * 100 / llFrame > kLeastSpareFrame) return false;
    cLimit = static_cast<ULONG>(llElapsed / llFrame + 1);
    return true;
}
