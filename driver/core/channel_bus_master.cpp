// The channel as the chip fetches it: the kick, the traps at which the miniport takes over, and the switch
// from one buffer to the next.
#include <atomic>

#include "chip/packet.h"
#include "core/channel_operations.h"
#include "core/channel_writer.h"
#include "core/shared_lock.h"

namespace {

constexpr USHORT kPciAddressPort = 0xCF8;
constexpr USHORT kPciDataPort = 0xCFC;
constexpr ULONG kHostBridgeIdentity = 0x80000000;  // bus 0, device 0, function 0, register 0
constexpr ULONG kConfigFlushReads = 8;

ULONG_PTR AlignedWritePointer(const DmaChannel& channel) {
    return reinterpret_cast<ULONG_PTR>(channel.pulWrite) & channel.ulAlignmentMask;
}

// The chip fetches whole lines, so pad until every real command lies below the aligned end. The rest of
// the last no-op goes with the next kick.
void PadToLine(DmaChannel& channel) {
    // The gap below the secondary lists has room for one kick's padding, not for a series of empty kicks.
    if (channel.cFree < 0 && channel.pulWrite == channel.pulRead) return;

    const auto ulCommandsEnd = reinterpret_cast<ULONG_PTR>(channel.pulWrite);
    while (AlignedWritePointer(channel) < ulCommandsEnd) {
        *channel.pulWrite = kNoOpHeader;
        channel.pulWrite += kPacketDwords;
        channel.cFree -= kPacketDwords;
    }
}

// Write-combined stores must reach memory before the chip is told of them.
void ReadBackLastDword(const DmaChannel& channel) {
    if (channel.pulWrite == channel.pCurrent->pulStart) return;
    static constinit std::atomic<ULONG> ulBarrier;
    ulBarrier.exchange(0);
    ulBarrier.exchange(*static_cast<const volatile ULONG*>(channel.pulWrite - 1));
}

// Some bridges empty their write buffers only for a configuration cycle.
void FlushHostBridge() {
    const ULONG ulSavedAddress = ReadPortUlong(kPciAddressPort);
    WritePortUlong(kPciAddressPort, kHostBridgeIdentity);
    for (ULONG i = 0; i < kConfigFlushReads; ++i) ReadPortUlong(kPciDataPort);
    WritePortUlong(kPciAddressPort, ulSavedAddress);
}

void AddOutstandingTraps(DmaChannel& channel, LONG cTraps) {
    if (__atomic_add_fetch(&channel.cTrapsOutstanding, cTraps, __ATOMIC_SEQ_CST) > 0) {
        channel.flFlags |= channel_flag::kTrapsOutstanding;
    } else {
        channel.flFlags &= ~channel_flag::kTrapsOutstanding;
    }
}

// While the chip has an earlier trap ahead of it, a write to the end register could set it going past that
// trap; the miniport passes the stored end on when it resumes. It may do so at any moment, so the end is
// stored before the traps are looked at.
void HandOverEnd(DmaChannel& channel, ULONG ulEndAddress) {
    const LONG cNewTraps = channel.cTrapsWritten;
    if (channel.flFlags & channel_flag::kTrapWritten) AddOutstandingTraps(channel, cNewTraps);
    channel.flFlags &= ~channel_flag::kTrapWritten;
    channel.cTrapsWritten = 0;

    std::atomic_signal_fence(std::memory_order_release);
    channel.ulLastEndAddress = ulEndAddress;
    if (channel.cTrapsOutstanding <= cNewTraps) WriteRegisterUlong(channel.pvEndRegister, ulEndAddress);
    channel.bBusy = TRUE;
}

// An interrupt that finds the lock held serves its trap, but leaves the restart to us.
void ReleaseChannelLock(DmaChannel& channel) {
    if (channel.lock.routine.pfnLock(&channel.lock.ulLock, LockOperation::Release) == kLockReleased) return;
    AddOutstandingTraps(channel, -1);
    WriteReg(RegistersOf(channel), Reg::CommandFetch, channel.ulRestartAddress);
    WriteRegisterUlong(channel.pvEndRegister, channel.ulLastEndAddress);
}

void SwitchToNextBuffer(DmaChannel& channel) {
    DmaBuffer& left = *channel.pCurrent;
    DmaBuffer& next = *left.pNext;

    StatusRecord& record = *left.pRecord;
    record.SetRequest(StatusRequest::SwitchBuffer);
    record.ulResumeAddress = next.ulBusStart;
    record.ulBufferStart = left.ulBusAddress;
    record.ulBufferLast = BusAddressOf(channel, left.pulLast);
    channel.ops.EmitTrap(channel, record);

    SpinUntil([&] { return next.pRecord->IsDone(); });
    StartWritingIn(channel, next);
    if (&next == channel.pHead) ++channel.ulSequence;

    channel.ops.Kick(channel);
    MeasureLoadAtSwitch(channel, left);
}

}  // namespace

void KickDmaChannel(DmaChannel& channel) {
    using namespace channel_flag;
    const FLONG flFlags = channel.flFlags;

    if (flFlags & kPadEnd) PadToLine(channel);
    channel.pulRead = channel.pulWrite;
    const ULONG_PTR ulEnd =
        flFlags & kPadEnd ? AlignedWritePointer(channel) : reinterpret_cast<ULONG_PTR>(channel.pulWrite);
    const ULONG ulEndAddress = ulEnd + channel.ulBusOffset;

    // This may wait for the chip: never under the lock, nor with traps counted that it cannot reach yet.
    if (flFlags & kSingleBuffer) MeasureLoadAtKick(channel, ulEndAddress);

    if (flFlags & kLockKick) TakeSharedLock(channel.lock.routine.pfnLock, channel.lock.ulLock);
    if (flFlags & kReadBackFlush) ReadBackLastDword(channel);
    if (flFlags & kConfigFlush) FlushHostBridge();
    HandOverEnd(channel, ulEndAddress);
    if (flFlags & kLockKick) ReleaseChannelLock(channel);

    if (channel.flFlags & kThrottle) ApplyThrottle(channel);
}

bool IsDmaChannelBusy(DmaChannel& channel) {
    constexpr ULONG kTransferStatus = status::kFetchAtEnd | status::kTrapPending | status::kPipelineBusy;
    if (channel.bBusy && channel.cTrapsOutstanding == 0 &&
        (ReadReg(RegistersOf(channel), Reg::Status) & kTransferStatus) == status::kFetchAtEnd) {
        channel.bBusy = FALSE;
    }
    return channel.bBusy;
}

// The chip stops at the first entry, but may already have taken in the one after it.
void EmitTrap(DmaChannel& channel, StatusRecord& record) {
    const ULONG ulOffset = (&record - channel.pAdapterShared->statusPage.pPage) * sizeof(StatusRecord);
    PacketCursor out{channel.pulWrite};
    out.Packet<Reg::Trap>(ulOffset);
    out.Packet<Reg::Trap>(ulOffset);
    channel.pulWrite = out.Position();
    ++channel.cTrapsWritten;
    channel.flFlags |= channel_flag::kTrapWritten;
}

void SubmitStatusRecord(DmaChannel& channel, StatusRecord& record) {
    ChannelWriter{channel}.KeepTogether(kPacketDwords);
    channel.cFree -= kPacketDwords;
    channel.ops.EmitTrap(channel, record);
    record.ulResumeAddress = BusAddressOf(channel, channel.pulWrite);
}

void RestartDmaBuffer(DmaChannel& channel) {
    RewindBuffer(channel);
    channel.ulRestartAddress = channel.pCurrent->ulBusStart;
    WriteReg(RegistersOf(channel), Reg::CommandFetch, channel.ulRestartAddress);
}

void NextDmaBuffer(DmaChannel& channel) {
    if (channel.bMultiBuffer) {
        SwitchToNextBuffer(channel);
    } else {
        ReuseOnlyBuffer(channel);
    }
}
