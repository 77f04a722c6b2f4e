// The routines behind ChannelOperations, and what they share. Only the channel's own files include this.
#pragma once

#include "core/adapter_shared.h"
#include "core/channel.h"

inline RegisterWindow* RegistersOf(const DmaChannel& channel) {
    return channel.pAdapterShared->pRegisters;
}

// The ring of buffers.
bool AllocateChannelBuffers(DmaChannel& channel, HANDLE hDriver);
void FreeChannelBuffers(DmaChannel& channel, HANDLE hDriver);
DmaBuffer* AllocateChannelBuffer(DmaChannel& channel, ULONG cDwords, HANDLE hDriver);
void FreeChannelBuffer(DmaChannel& channel, DmaBuffer* pBuffer, HANDLE hDriver);
void StartWritingIn(DmaChannel& channel, DmaBuffer& buffer);
void RewindBuffer(DmaChannel& channel);
void ReuseOnlyBuffer(DmaChannel& channel);
// ChannelWriter::Reserve comes here once cFree has dropped below zero, with cDwords already
// subtracted. The address returned is where it writes next, and it sets pulWrite to cDwords past
// that.
ULONG* MakeRoom(DmaChannel& channel, LONG cDwords, ULONG* pulWrite);
SecondaryList ReserveSecondary(DmaChannel& channel, LONG cListDwords, LONG cMainDwords);

// Bus mastering.
void KickDmaChannel(DmaChannel& channel);
bool IsDmaChannelBusy(DmaChannel& channel);
void EmitTrap(DmaChannel& channel, StatusRecord& record);
void SubmitStatusRecord(DmaChannel& channel, StatusRecord& record);
void RestartDmaBuffer(DmaChannel& channel);
void NextDmaBuffer(DmaChannel& channel);
bool TestDma(DmaChannel& channel);

// Asks through channel.ops, so the installed operations decide what counts as busy.
inline void WaitWhileBusy(DmaChannel& channel) {
    SpinUntil([&] { return !channel.ops.IsBusy(channel); });
}

// The throttle.
void MeasureLoadAtSwitch(DmaChannel& channel, const DmaBuffer& bufferLeft);
// Measures from channel.ulLastEndAddress, so it has to run before that is updated for this kick.
// With the two addresses equal it would start the measurement over.
void MeasureLoadAtKick(DmaChannel& channel, ULONG ulEndAddress);
// Does not look at kThrottle: it waits whenever Gdi owns the engine, so testing the flag is up to
// the caller.
void ApplyThrottle(DmaChannel& channel);

// The register file.
void KickRegisterFile(DmaChannel& channel);
