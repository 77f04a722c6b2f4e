/*
 * Puts rising fence values into the channel, waits until the chip has written them to the shared
 * fence word, and stamps heap blocks with the fence that ends their last use. The counter, the
 * fence word and the last source and destination lie in AdapterShared, so the stamps of both heads
 * belong to one sequence.
 */
#include "core/fence.h"

#include "core/channel_writer.h"
#include "core/engine_owner.h"
#include "core/heads.h"

namespace {

// Only equality will do here: the word may hold anything, as after the OpenGL client or at a restart.
void KickAndWaitForValue(PDEV& pdev, ULONG ulFence) {
    ChannelWriter{pdev}.Kick();
    SpinUntil([&] { return pdev.pAdapterShared->ulFenceWord == ulFence; });
}

void StampBlock(HeapBlock* pBlock, ULONG ulStamp) {
    if (pBlock) pBlock->ulStamp = ulStamp;
}

// The engine goes on using these two without another destination packet.
void MarkLoadedBlocksBusy(AdapterShared& shared) {
    StampBlock(shared.pLastSource, kStampBusy);
    StampBlock(shared.pLastDestination, kStampBusy);
}

}  // namespace

void DrainAndResetFence(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (!IsBusMaster(*shared.pChannel)) return;

    WriteFencePacket(ChannelWriter{pdev}, 0);
    KickAndWaitForValue(pdev, 0);
    // AdvanceFence returns the counter as it stands after the restart: 0xFFFFFFFC plus 4 wraps to
    // 0, and the caller gets 4.
    shared.ulFenceCounter = kFenceStep;
    shared.pChannel->bBusy = FALSE;
    shared.ulAlphaBlendFence = 0;

    for (StagingRing& ring : shared.aStagingRings) ClearCacheStamps(ring);
    ForEachHead(pdev, ClearHeapStamps);
    // Must follow the clearing of the stamps, which would wipe out the busy marks.
    MarkLoadedBlocksBusy(shared);
}

ULONG IssueFence(PDEV& pdev) {
    const ULONG ulFence = AdvanceFence(pdev);
    WriteFencePacket(ChannelWriter{pdev}, ulFence);
    return ulFence;
}

void IssueFenceAndWait(PDEV& pdev) {
    KickAndWaitForValue(pdev, IssueFence(pdev));
}

void WaitForEngineFence(PDEV& pdev) {
    IssueFenceAndWait(pdev);
    pdev.pAdapterShared->pChannel->bBusy = FALSE;
}

void WaitForFence(AdapterShared& shared, ULONG ulFence) {
    if (HasFencePassed(shared, ulFence)) return;
    // Without the kick, a fence that still waits in the channel would never reach the chip and the
    // loop would not end.
    KickIfPending(*shared.pChannel);
    SpinUntil([&] { return HasFencePassed(shared, ulFence); });
}

void EmitSurfacePacket(PDEV& pdev, OffscreenSurface& surface, HeapBlock* pSource) {
    const ULONG ulFence = AdvanceFence(pdev);
    ChannelWriter{pdev}.Packet<Reg::TargetPitch, Reg::TargetOrigin, Reg::PixelFormat, Reg::Fence>(
        surface.cPitch, surface.ulOrigin, surface.ulPixelFormat, ulFence);

    AdapterShared& shared = *pdev.pAdapterShared;
    // The old pair is stamped before the pointers move on. A block that is in the new pair too
    // ends up busy again, as the marking comes last.
    StampBlock(shared.pLastSource, ulFence);
    StampBlock(shared.pLastDestination, ulFence);
    shared.pLastSource = pSource;
    shared.pLastDestination = surface.pBlock;
    shared.ulDestinationId = surface.pBlock->ulGeneration;
    MarkLoadedBlocksBusy(shared);
    surface.bKnownBlack = false;
}

void WaitForBlockIdle(PDEV& pdev, const HeapBlock& block) {
    if (pdev.flEnginePath & engine_path::kNewerBusMaster) {
        SwitchEngineOwner(pdev, EngineOwner::Gdi);
        // The busy mark lies above the counter, so HasFencePassed would take it for a fence from
        // before a restart and not wait at all. A new fence is issued for it instead.
        if (block.ulStamp == kStampBusy) {
            WaitForEngineFence(pdev);
        } else {
            WaitForFence(*pdev.pAdapterShared, block.ulStamp);
        }
    } else {
        DrainEngine(pdev);
    }
    WriteReg(pdev.pRegisters, ByteReg::AfterIdle, 0);
}
