/*
 * Moves the second CRTC to a new start in one of two ways. QueueSecondCrtcStart pushes the drawing
 * through the stream, packs the values into a free status record and sends it, so that the change
 * takes its turn behind the drawing. WriteSecondCrtcStartSynced waits until the scan line is clear
 * of the middle, writes the registers if the field suits, and in either case shares the values for
 * the interrupt.
 */
#include "directdraw/second_start_queue.h"

#include "core/status_records.h"
#include "directdraw/beam.h"
#include "directdraw/status_requests.h"
#include "directdraw/stream_batch.h"

namespace {

constexpr ULONG kNoOpsRoom = 0x2D0;
constexpr ULONG kNoOpsBeforeStart = 9;

// The controller is told which field it is in only this close to the middle line.
constexpr ULONG kUnsettledLines = 1;

// The fence carries the current value, so that nothing waits on it, and only pushes the drawing through.
void WriteLeadIn(PDEV& pdev) {
    {
        // A batch is submitted when it goes out of scope, so this block and the two temporaries
        // below make three separate submissions, in this order.
        StreamBatch out{pdev, kFenceRoom};
        WriteFencePacket(out, out.CurrentFence());
    }
    StreamBatch{pdev, kFenceRoom}.EmptyFill();
    StreamBatch{pdev, kNoOpsRoom}.NoOps(kNoOpsBeforeStart);
}

SecondCrtcRegisters RequestOf(const PDEV& pdev, const SecondCrtcStart& start) {
    SecondCrtcRegisters request{
        start.flRegisters | second_start::kRegisterSet, {}, pdev.directDraw.tv.dwTvHeight};
    ULONG cValues = 0;
    for (ULONG i = 0; i < kSecondStartRegisters; ++i) {
        // The values are packed without gaps: a mask with bits 0 and 2 puts value 2 at index 1. A
        // reader needs the mask to tell which register each belongs to.
        if (start.flRegisters & 1u << i) request.aulValues[cValues++] = start.aulValues[i];
    }
    return request;
}

// Whether a write now would be taken up by the field after the coming one.
bool IsInLateField(const PDEV& pdev, ULONG ulScan, ULONG ulMiddle) {
    const bool bOdd = ulScan & scan_line::kOddField;
    const ULONG ulExtra =
        ReadReg(pdev.pRegisters, Reg::SecondFieldExtraLines) >> (bOdd ? second_field::kOddExtraShift : 0) &
        second_field::kExtraLinesMask;
    const ULONG ulLine = ulScan & scan_line::kLineMask;
    const bool bInMiddle = ulLine >= ulMiddle && ulLine <= ulMiddle + ulExtra;
    return bInMiddle != bOdd;
}

bool IsTimeToWrite(const PDEV& pdev, FLONG flRegisters, ULONG ulScan, ULONG ulMiddle) {
    if (!(flRegisters & second_start::kAnyOneField)) return true;
    const bool bLate = IsInLateField(pdev, ulScan, ulMiddle);
    return flRegisters & (bLate ? second_start::kLateFieldOnly : second_start::kEarlyFieldOnly);
}

}  // namespace

void QueueSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start) {
    if (!HasDirectDrawStream(pdev)) return;
    WriteLeadIn(pdev);

    StatusRecord* const pRecord = FindFreeStatusRecordB(*pdev.pAdapterShared);
    if (!pRecord) return;
    pRecord->SetValues(RequestOf(pdev, start));
    // The flag is up before the request goes out, so it cannot lag behind a request already
    // carried out. The atomic OR keeps the other pending bits.
    __atomic_fetch_or(&pdev.pAdapterShared->flip.dwFlipPending2, flip_pending::kQueued, __ATOMIC_SEQ_CST);
    SendStatusRequest(pdev, *pRecord, StatusRequest::FlipSecondCrtc);
}

void WriteSecondCrtcStartSynced(PDEV& pdev, const SecondCrtcStart& start) {
    const ULONG ulMiddle = pdev.directDraw.tv.dwTvHeight / 2;
    ULONG ulScan;
    SpinUntil([&] {
        ulScan = ReadReg(pdev.pRegisters, Reg::SecondScanLine);
        const ULONG ulLine = ulScan & scan_line::kLineMask;
        return ulLine + kUnsettledLines < ulMiddle || ulLine > ulMiddle + kUnsettledLines;
    });
    if (IsTimeToWrite(pdev, start.flRegisters, ulScan, ulMiddle)) WriteSecondCrtcStart(pdev, start);

    FlipShared& flip = pdev.pAdapterShared->flip;
    ShareSecondCrtcStart(pdev, start);
    flip.dwLatchLine2 = ulMiddle;
    // Raised only when the values, the mask and the latch line are all in place.
    __atomic_fetch_or(&flip.dwFlipPending2, flip_pending::kAtInterrupt, __ATOMIC_SEQ_CST);
}
