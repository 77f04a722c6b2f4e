// Fences: values that the chip writes back when it gets to them, by which the processor knows that the
// commands before them are done, and the stamps that tie a heap block to its last use.
#pragma once

#include "core/pdev.h"

// The chip keeps the low two bits of a fence value to itself.
constexpr ULONG kFenceStep = 4;

// Lets the chip finish, restarts the counter and clears every stamp. Only on a bus-master channel.
void DrainAndResetFence(PDEV& pdev);

// The next fence value, for a packet that the caller writes itself. This may write to the channel, so
// call it before reserving room there.
inline ULONG AdvanceFence(PDEV& pdev) {
    ULONG& ulCounter = pdev.pAdapterShared->ulFenceCounter;
    ulCounter += kFenceStep;
    if (ulCounter == 0) [[unlikely]] {
        DrainAndResetFence(pdev);
    }
    return ulCounter;
}

// `out` is a channel writer, a stream writer or a packet cursor.
void WriteFencePacket(auto&& out, ULONG ulFence) {
    out.template Packet<Reg::Pad, Reg::Fence>(ulFence);
}

// Writes the next fence into the channel, without a kick, and returns its value.
ULONG IssueFence(PDEV& pdev);

// Returns when everything written to the channel so far is done.
void IssueFenceAndWait(PDEV& pdev);

// The same, and the channel needs no look at the chip to know that it is idle.
void WaitForEngineFence(PDEV& pdev);

// For fence values, not for kStampBusy. One above the counter is from before the counter's last restart, as
// the stamps of a PDEV that was set aside at the time may be, and long done.
inline bool HasFencePassed(const AdapterShared& shared, ULONG ulFence) {
    return shared.ulFenceWord >= ulFence || ulFence > shared.ulFenceCounter;
}

// Kicks the channel if the fence may still be waiting there.
void WaitForFence(AdapterShared& shared, ULONG ulFence);

// Makes the surface the engine's destination, and fences the blocks that were in use before. The source
// block may be null.
void EmitSurfacePacket(PDEV& pdev, OffscreenSurface& surface, HeapBlock* pSource);

// Returns when the processor may touch the block's memory.
void WaitForBlockIdle(PDEV& pdev, const HeapBlock& block);
