#include "display_config/mirror.h"

#include "display_config/board.h"
#include "display_config/mirror_buffers.h"

namespace {

void ForgetBuffers(MirrorRecord& record) {
    record.intermediate.ulChipAddress = kNoMirrorAddress;
    record.flipSource.ulChipAddress = kNoMirrorAddress;
    for (MirrorEntry& entry : record.aRing) entry.ulChipAddress = kNoMirrorAddress;
}

}  // namespace

void ResetMirrorRecord(MirrorRecord& record) {
    record = {};
    record.ulRefreshMode = kMirrorRefreshByCopy;
    ForgetBuffers(record);
}

// TODO: the intermediate buffer of a large or merged source, the counters, the bands and the throttle.
bool ConfigureMirror(PDEV& pdev, FLONG flOutput, ULONG iHead, FLONG, MirrorRecord& record,
                     RefreshTiming timing) {
    if (!(flOutput & mirror_output::kAny) || iHead >= kHeadCount) return false;
    record.ppdev = &pdev;
    record.flOutput = flOutput;
    record.iHead = iHead;
    record.ulRefreshMode = kMirrorRefreshByCopy;
    record.flipSource.bInUse = FALSE;
    ForgetBuffers(record);
    if (timing != RefreshTiming::AsProposed) SetRefreshTiming(record, timing, record.bSwapFields);
    return true;
}

void SetRefreshTiming(MirrorRecord& record, RefreshTiming timing, bool bSwapFields) {
    record.bSynchronizedCopy = timing != RefreshTiming::Free;
    record.bBanded = timing >= RefreshTiming::Banded && bSwapFields;
    record.bBandsComputed = FALSE;
}

// TODO: only the books are kept. Hand the record to the miniport, take the second CRTC and set
// state::kMirrorAttached, so that drawing calls refresh the view.
void ApplyMirrorState(MirrorRecord& record) {
    if (!record.ppdev) return;
    PDEV& pdev = *record.ppdev;
    const bool bAttach = record.bActive;

    if (bAttach) ClearMirrorBuffers(record);
    record.bAttached = bAttach;
    pdev.pMirrorState = pdev.pBoard->pMirror = bAttach ? &record : nullptr;
    pdev.pBoard->abMirrorAttached[record.iHead] = bAttach;
    SetModeSelection(pdev, bAttach ? ModeSelectionChange::Withdraw : ModeSelectionChange::Restore);
}

void SwitchMirrorOff(MirrorRecord& record) {
    record.bActive = FALSE;
    ApplyMirrorState(record);
    ResetMirrorRecord(record);
}

// TODO: copy the source into the next ring buffer and show that.
void SecondViewRefresh(MirrorRecord*) {}

// TODO: fill the buffer with the drawing engine.
void ClearMirrorBuffer(MirrorRecord&, const MirrorEntry&) {}
