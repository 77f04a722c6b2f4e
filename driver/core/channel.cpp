/*
 * Creates the board's channel record, opens and closes it by count, and fills its table of
 * operations according to the mode. Callers go through that table, so the same open, close and
 * wait code serves a chip that fetches commands itself and one whose registers the processor
 * writes. Creation leaves the channel closed; the first open allocates buffers, points the chip at
 * them and tests a transfer, and the last close undoes this. The table has to be installed again
 * after the driver image is reloaded, while the rest of the record keeps its state.
 */
#include "core/channel.h"

#include "core/align.h"
#include "core/channel_operations.h"
#include "core/channel_writer.h"
#include "core/command_stream.h"
#include "core/mp_call.h"
#include "core/mp_memory.h"
#include "core/status_records.h"
#include "core/timing.h"
#include "d3d/return_true.h"

namespace {

constexpr ULONG kShortLineBytes = 32;
constexpr ULONG kLongLineBytes = 64;
constexpr LONGLONG kMillisecondsPerSecond = 1000;

bool LoadChannelLockBlock(HANDLE hDriver, ChannelLockBlock& lock) {
    lock.ulLock = 0;
    lock.bValid = MpCall<ioctl::QueryEngineLock>(hDriver, lock.routine);
    return lock.bValid;
}

void ClearChannelLockBlock(ChannelLockBlock& lock) {
    std::memset(&lock, 0, sizeof lock);
}

// What the kick must do to get commands safely across the system's bus bridge.
FLONG TransferFlags(ChannelMode mode, FLONG flChipset) {
    using namespace channel_flag;
    // Padding alone keeps to 32-byte lines; chipsets with kAlign64 need both the flag here and the
    // longer mask that CreateDmaChannel derives from it.
    const FLONG flPadding = kPadEnd | (flChipset & chipset::kAlign64 ? kAlign64 : 0);
    if (mode == ChannelMode::RegisterFile) return kRegisterFile;
    if (mode == ChannelMode::PciBusMaster) return flPadding;

    FLONG flFlags = 0;
    if (flChipset & chipset::kReadBackFlush) flFlags |= kReadBackFlush;
    if (flChipset & chipset::kConfigFlush) flFlags |= kConfigFlush;
    // With kNoAgpAttribute set, AgpAttribute yields 0, so end addresses carry no AGP mark although
    // the buffers are in AGP memory.
    if (flChipset & chipset::kAlignedEnd) flFlags |= flPadding | kNoAgpAttribute;
    return flFlags;
}

bool OpenChannel(DmaChannel& channel, HANDLE hDriver) {
    // Only the first open touches the hardware; later ones just raise the count.
    if (channel.cOpens == 0) {
        AdapterShared& shared = *channel.pAdapterShared;
        // Set before the buffers are allocated, because StartWritingIn folds these attributes into
        // ulBusOffset.
        channel.flAddressAttributes =
            AgpAttribute(channel) | (IsNewerChip(shared.ulChipType) ? list::kEndOnNewerChip : 0);
        if (!InitStatusRecords(shared) || !channel.ops.AllocateBuffers(channel, hDriver)) return false;

        // The test needs the chip's fetch address to point at the new buffer, so the restart comes
        // first.
        channel.ops.RestartBuffer(channel);
        if (!channel.ops.TestDma(channel)) {
            // The count is still 0 here, so a later open starts again from the beginning.
            channel.ops.FreeBuffers(channel, hDriver);
            return false;
        }
        channel.ops.EnableInterrupt(channel);
    }
    ++channel.cOpens;
    return true;
}

void CloseChannel(DmaChannel& channel, HANDLE hDriver) {
    // Closing a channel that is not open does nothing. After two opens, the first close only takes
    // the count to 1, and the second goes on to free the buffers.
    if (channel.cOpens == 0 || --channel.cOpens > 0) return;
    // The chip may still be fetching from the buffers, and a trap on the way needs the interrupt,
    // so the wait comes before both are taken away.
    WaitIdle(channel);
    channel.ops.FreeBuffers(channel, hDriver);
    channel.ops.DisableInterrupt(channel);
}

// Whoever waits is about to touch what the commands draw, or to restart the buffer that holds them.
void WaitChannelIdle(DmaChannel& channel) {
    // Commands that were written but not kicked would otherwise never be fetched, and the wait
    // would not cover them.
    KickIfPending(channel);
    WaitWhileBusy(channel);
}

void CopyCommands(DmaChannel& channel, const ULONG* pulCommands, LONG cDwords) {
    ChannelWriter out{channel};
    out.Reserve(cDwords).Copy({pulCommands, pulCommands + cDwords});
    out.Kick();
}

// Reserves a list at the buffer's top and writes the packet that makes the chip load it. The
// caller gets the list's address and fills in its cDwords afterwards.
ULONG* CallSecondary(DmaChannel& channel, LONG cDwords) {
    // Should the reservation kick, no padding may come between the start of the load and its data.
    const FLONG flPadding = channel.flFlags & channel_flag::kPadEnd;
    // Only this bit is cleared and put back, since a kick in between may change other flags, such
    // as kTrapsOutstanding. A channel that had no padding gets none afterwards.
    channel.flFlags &= ~flPadding;
    const SecondaryList data = channel.ops.ReserveSecondary(channel, cDwords, kListCallDwords);
    channel.flFlags |= flPadding;

    // The end lies one past the last dword: 16 dwords at 0x1000 end at 0x1040.
    const ULONG ulEnd = data.ulBusAddress + cDwords * sizeof(ULONG);
    ChannelWriter{channel}.Packet<Reg::ListStart, Reg::ListEnd>(data.ulBusAddress | list::kImageData,
                                                                ulEnd | AgpAttribute(channel));
    return data.pul;
}

void EnableTrapInterrupt(DmaChannel& channel) {
    EnableInterruptSource(RegistersOf(channel), interrupt::kTrap);
}

void DisableTrapInterrupt(DmaChannel& channel) {
    DisableInterruptSource(RegistersOf(channel), interrupt::kTrap);
}

constexpr ChannelOperations kBusMasterOperations{
    .Open = OpenChannel,
    .Close = CloseChannel,
    .MakeRoom = MakeRoom,
    .ReserveSecondary = ReserveSecondary,
    .Kick = KickDmaChannel,
    .WaitIdle = WaitChannelIdle,
    .IsBusy = IsDmaChannelBusy,
    .EmitTrap = EmitTrap,
    .SubmitStatusRecord = SubmitStatusRecord,
    .CopyCommands = CopyCommands,
    .CallSecondary = CallSecondary,
    .AllocateBuffers = AllocateChannelBuffers,
    .FreeBuffers = FreeChannelBuffers,
    .AllocateBuffer = AllocateChannelBuffer,
    .FreeBuffer = FreeChannelBuffer,
    .EnableInterrupt = EnableTrapInterrupt,
    .DisableInterrupt = DisableTrapInterrupt,
    .TestDma = TestDma,
    .RestartBuffer = RestartDmaBuffer,
    .NextBuffer = NextDmaBuffer,
};

// The chip fetches nothing here, so there is no transfer to test, to wait for or to interrupt.
constexpr ChannelOperations kRegisterFileOperations = [] {
    // Starting from the other table keeps the open, close, buffer and reservation code common;
    // what is not replaced below must work without a fetching chip.
    ChannelOperations ops = kBusMasterOperations;
    ops.Kick = KickRegisterFile;
    ops.IsBusy = [](DmaChannel&) { return false; };
    ops.EmitTrap = ops.SubmitStatusRecord = [](DmaChannel&, StatusRecord&) {};
    ops.EnableInterrupt = ops.DisableInterrupt = [](DmaChannel&) {};
    ops.TestDma = ReturnTrue<DmaChannel>;
    // Rewinding resets only the write state, without the write to the fetch register that
    // RestartDmaBuffer adds.
    ops.RestartBuffer = RewindBuffer;
    ops.NextBuffer = ReuseOnlyBuffer;
    return ops;
}();

}  // namespace

DmaChannel* CreateDmaChannel(AdapterShared& shared, ChannelMode mode, bool bMultiProcessor, FLONG flChipset,
                             HANDLE hDriver) {
    const ChipMemory page = MpAllocChipMemory(hDriver, ChipMemoryKind::Pci, PagesFor(sizeof(DmaChannel)),
                                              MemoryPlacement::ChannelRecord);
    if (!page) return nullptr;
    // Zero is the closed state that the rest relies on: no opens, no buffers, no traps
    // outstanding.
    std::memset(page.pv, 0, kPageSize);

    DmaChannel& channel = *static_cast<DmaChannel*>(page.pv);
    if (!LoadChannelLockBlock(hDriver, channel.lock)) {
        MpFreeChipMemory(hDriver, ChipMemoryKind::Pci, page.pv);
        return nullptr;
    }
    channel.cjSize = sizeof channel;
    channel.mode = mode;
    channel.bMultiProcessor = bMultiProcessor;
    channel.flFlags = TransferFlags(mode, flChipset) | (bMultiProcessor ? channel_flag::kLockKick : 0);
    // Negating a power of two gives a mask that rounds down: -32 is 0xFFFFFFE0, which takes 0x1234
    // to 0x1220. KickDmaChannel uses it to cut the end address to a whole line.
    channel.ulAlignmentMask = -(channel.flFlags & channel_flag::kAlign64 ? kLongLineBytes : kShortLineBytes);
    channel.pAdapterShared = &shared;
    channel.pvEndRegister = RegisterAddress(shared.pRegisters, Reg::CommandEnd);
    // The lower bound of 1 keeps a counter slower than 1000 ticks per second from giving 0.
    channel.llTicksPerMillisecond = std::max<LONGLONG>(TicksPerSecond() / kMillisecondsPerSecond, 1);
    // The table is chosen from channel.mode, which must be set by now.
    InstallDmaChannelMethods(channel);
    return &channel;
}

void DestroyDmaChannel(DmaChannel& channel, HANDLE hDriver) {
    // Closing may still kick and wait for a trap, and both need the lock.
    while (channel.cOpens > 0) channel.ops.Close(channel, hDriver);
    ClearChannelLockBlock(channel.lock);
    // The record is itself the start of this allocation, so the reference is dead from here on.
    MpFreeChipMemory(hDriver, ChipMemoryKind::Pci, &channel);
}

void InstallDmaChannelMethods(DmaChannel& channel) {
    channel.ops = IsBusMaster(channel) ? kBusMasterOperations : kRegisterFileOperations;
}

// Replaces function pointers only; open counts, buffers and write positions stay as they were.
void ReinstallChannelOperations(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (shared.pChannel) InstallDmaChannelMethods(*shared.pChannel);
    for (CommandStream* pStream : {shared.pDirectDrawStream, shared.pDirect3DStream, shared.pOpenGLStream}) {
        if (pStream) InstallCommandStreamMethods(*pStream);
    }
}

bool HasBusMasterChannel(const AdapterShared& shared) {
    return shared.pChannel && IsBusMaster(*shared.pChannel);
}
