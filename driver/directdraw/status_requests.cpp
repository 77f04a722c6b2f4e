/*
 * Sends the miniport requests in status records that take their place among the commands. The
 * queueing routines obtain a record, fill in the values that the request needs and pass it to
 * SendStatusRequest, which submits it and kicks the channel. PostMiniportValue also has a direct
 * way, for when there is no channel or stream to use.
 */
#include "directdraw/status_requests.h"

#include "core/engine_owner.h"
#include "core/mp_call.h"
#include "core/status_records.h"
#include "directdraw/engine_access.h"
#include "directdraw/stream_batch.h"

namespace {

constexpr ULONG kPostRoom = 880;
constexpr ULONG kNoOpsBeforePost = 9;

void WritePostLeadIn(PDEV& pdev) {
    // All three parts leave as one submission when the batch goes out of scope, which is before
    // the caller sends its request. The fence repeats the last issued value and so announces
    // nothing new.
    StreamBatch out{pdev, kPostRoom};
    WriteFencePacket(out, out.CurrentFence());
    out.EmptyFill();
    out.NoOps(kNoOpsBeforePost);
}

}  // namespace

void SendStatusRequest(PDEV& pdev, StatusRecord& record, StatusRequest request) {
    DmaChannel& channel = *pdev.pAdapterShared->pChannel;
    // The request code goes in first, because the record must be complete once it is submitted.
    record.SetRequest(request);
    channel.ops.SubmitStatusRecord(channel, record);
    channel.ops.Kick(channel);
}

StatusRecord& WaitForFreeStatusRecord(PDEV& pdev, StatusRecord* (*pfnFind)(const AdapterShared&)) {
    StatusRecord* pRecord;
    SpinUntil([&] { return (pRecord = pfnFind(*pdev.pAdapterShared)) != nullptr; });
    return *pRecord;
}

void QueueFlipRequest(PDEV& pdev, ULONG ulStart, bool bImmediate) {
    StatusRecord& record = AcquireStatusRecordA(*pdev.pAdapterShared);
    record.SetValues(FirstCrtcFlip{bImmediate, ulStart, 0});
    SendStatusRequest(pdev, record, StatusRequest::FlipFirstCrtc);
}

void QueueSecondFlipRequest(PDEV& pdev, ULONG cjStart) {
    StatusRecord& record = WaitForFreeStatusRecord(pdev, FindFreeStatusRecordB);
    record.SetValues(SecondCrtcFlip{cjStart, &pdev});
    SendStatusRequest(pdev, record, StatusRequest::FlipSecondCrtc);
}

void QueueFlipWait(PDEV& pdev) {
    SendStatusRequest(pdev, WaitForFreeStatusRecord(pdev, FindFreeStatusRecordC), StatusRequest::WaitForFlip);
}

void PostMiniportValue(PDEV& pdev, ULONG ulValue) {
    if (!HasBusMasterChannel(*pdev.pAdapterShared) || !DdAcquireStream(pdev)) {
        // The direct call has no place among the commands, so the engine has to finish the earlier
        // drawing before the value is handed over.
        SettleEngine(pdev);
        MpCall<ioctl::PostValue>(pdev.hDriver, ulValue);
        return;
    }
    WritePostLeadIn(pdev);
    StatusRecord& record = NextStatusRecordRing(*pdev.pAdapterShared);
    record.SetValues(ulValue);
    SendStatusRequest(pdev, record, StatusRequest::PostValue);
}
