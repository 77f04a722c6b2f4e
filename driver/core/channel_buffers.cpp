// The channel's ring of buffers. Packets fill a buffer from the bottom, secondary lists from the top, and
// a gap between the two is kept for what a kick and a buffer switch add.
#include <algorithm>

#include "core/align.h"
#include "core/channel_operations.h"
#include "core/channel_writer.h"
#include "core/ring.h"
#include "core/status_records.h"

namespace {

constexpr ULONG kMostBuffers = 8;
// Tried from the largest down: 256 KB, 128 KB, then 64 KB.
constexpr ULONG kBufferDwordChoices[] = {0x10000, 0x8000, 0x4000};
constexpr LONG kGapDwords = 50;
constexpr ULONG kLoadPixelsPerDword = 800;

// Going from one buffer to the next takes a trap, which only the miniport's interrupt service gets past.
ULONG WantedBufferCount(const DmaChannel& channel) {
    const AdapterShared& shared = *channel.pAdapterShared;
    return IsBusMaster(channel) && IsNewerChip(shared.ulChipType) && shared.bVsyncIrq ? kMostBuffers : 1;
}

// Each buffer is sized separately, so a ring may mix sizes when memory runs short.
DmaBuffer* AllocateLargestBuffer(DmaChannel& channel, HANDLE hDriver) {
    for (const ULONG cDwords : kBufferDwordChoices) {
        if (DmaBuffer* pBuffer = channel.ops.AllocateBuffer(channel, cDwords, hDriver)) return pBuffer;
    }
    return nullptr;
}

// In this order bus addresses grow all through a lap, which is how the streams tell how far the chip is.
void InsertByBusAddress(DmaChannel& channel, DmaBuffer& buffer) {
    // Null when no buffer lies higher, and also for an empty ring. The new buffer then goes in
    // ahead of the head, which in a ring is the tail.
    DmaBuffer* const pHigher = FindInRing(
        channel.pHead, [&](const DmaBuffer& other) { return other.ulBusAddress > buffer.ulBusAddress; });
    LinkIntoRing(buffer, pHigher ? pHigher : channel.pHead);
    // True for a buffer below all others, and for the first one, where both pointers are null.
    // Adding 0x20000 between 0x10000 and 0x30000 leaves the head alone.
    if (pHigher == channel.pHead) channel.pHead = &buffer;
    ++channel.cBuffers;
}

void AssignSwitchRecords(DmaChannel& channel) {
    DmaBuffer* pBuffer = channel.pHead;
    const auto records = StatusRecords(*channel.pAdapterShared, StatusGroup::Buffers);
    for (StatusRecord& record : records.first(channel.cBuffers)) {
        // SwitchToNextBuffer spins until the next buffer's record is done, so a buffer the chip
        // has never entered must already count as left.
        record.MarkDone();
        pBuffer->pRecord = &record;
        pBuffer = pBuffer->pNext;
    }
}

}  // namespace

bool AllocateChannelBuffers(DmaChannel& channel, HANDLE hDriver) {
    if (channel.cBuffers > 0) return true;

    ULONG cSmallestDwords = kBufferDwordChoices[0];
    while (channel.cBuffers < WantedBufferCount(channel)) {
        DmaBuffer* const pBuffer = AllocateLargestBuffer(channel, hDriver);
        // A shorter ring will do; only an empty one makes the open fail.
        if (!pBuffer) break;
        InsertByBusAddress(channel, *pBuffer);
        cSmallestDwords = std::min(cSmallestDwords, pBuffer->cDwords);
    }
    if (channel.cBuffers == 0) return false;

    channel.bMultiBuffer = channel.cBuffers > 1;
    if (channel.bMultiBuffer) {
        AssignSwitchRecords(channel);
    } else {
        // Without buffer switches there is no switch at which to measure the load, so this flag
        // has each kick do it.
        channel.flFlags |= channel_flag::kSingleBuffer;
    }
    // Half of the smallest buffer, so the limit holds wherever the ring stands: 0x4000 dwords give
    // 32768 bytes.
    channel.cjBandLimit = cSmallestDwords * sizeof(ULONG) / 2;
    StartWritingIn(channel, *channel.pHead);
    return true;
}

void FreeChannelBuffers(DmaChannel& channel, HANDLE hDriver) {
    EmptyRing(channel.pHead, [&](DmaBuffer* pBuffer) { channel.ops.FreeBuffer(channel, pBuffer, hDriver); });
    channel.pCurrent = nullptr;
    // AllocateChannelBuffers returns early while this is above 0, so it must be reset for a later
    // open to allocate again.
    channel.cBuffers = 0;
    channel.bMultiBuffer = FALSE;
    channel.flFlags &= ~channel_flag::kSingleBuffer;
}

DmaBuffer* AllocateChannelBuffer(DmaChannel& channel, ULONG cDwords, HANDLE hDriver) {
    const ULONG cPages = PagesFor(cDwords * sizeof(ULONG));
    const ChipMemory memory = MpAllocChipMemory(hDriver, MemoryKindFor(channel.mode), cPages);
    if (!memory) return nullptr;
    auto* const pBuffer = MpAllocateRecord<DmaBuffer>(hDriver);
    if (!pBuffer) {
        // The chip memory is already held at this point and would leak without its record.
        MpFreeChipMemory(hDriver, MemoryKindFor(channel.mode), memory.pv);
        return nullptr;
    }

    DmaBuffer& buffer = *pBuffer;
    buffer.pulBase = buffer.pulStart = static_cast<ULONG*>(memory.pv);
    buffer.ulBusAddress = buffer.ulBusStart = memory.ulBusAddress;
    buffer.cDwords = DwordsFor(cPages * kPageSize);
    buffer.pulLast = buffer.pulBase + buffer.cDwords - 1;
    buffer.ulLoadThreshold = buffer.cDwords * kLoadPixelsPerDword;
    // The limit starts a gap below the last dword, and cStartFree leaves out the same 50 dwords: a
    // buffer of 16384 offers 16334.
    buffer.pulStartLimit = buffer.pulLast - kGapDwords;
    buffer.cStartFree = buffer.cDwords - kGapDwords;
    return pBuffer;
}

void FreeChannelBuffer(DmaChannel& channel, DmaBuffer* pBuffer, HANDLE hDriver) {
    MpFreeChipMemory(hDriver, MemoryKindFor(channel.mode), pBuffer->pulBase);
    MpReleaseMemory(hDriver, pBuffer);
}

void StartWritingIn(DmaChannel& channel, DmaBuffer& buffer) {
    channel.pCurrent = &buffer;
    channel.pulWrite = channel.pulRead = buffer.pulStart;
    channel.pulReserveLimit = buffer.pulStartLimit;
    channel.cFree = buffer.cStartFree;
    // The unsigned difference may wrap, and adding a pointer wraps it back. Base 0x80010000 at bus
    // address 0x00400000 gives 0x803F0000, and a write pointer of 0x80010040 then yields
    // 0x00400040. A kick adds this value as it stands, attributes included.
    channel.ulBusOffset =
        (buffer.ulBusAddress - reinterpret_cast<ULONG_PTR>(buffer.pulBase)) | channel.flAddressAttributes;
}

void RewindBuffer(DmaChannel& channel) {
    StartWritingIn(channel, *channel.pCurrent);
    // Addresses repeat after a rewind; the count tells one pass over the buffer from the next.
    ++channel.ulSequence;
}

// The chip must be seen to be through with the buffer before writing starts over in it.
void ReuseOnlyBuffer(DmaChannel& channel) {
    // IsDmaChannelBusy reads the status register only while this is set, so setting it forces a
    // fresh look at the chip.
    channel.bBusy = TRUE;
    WaitIdle(channel);
    channel.ops.RestartBuffer(channel);
}

ULONG* MakeRoom(DmaChannel& channel, LONG cDwords, ULONG* pulWrite) {
    // The caller has been writing through its own copy of the pointer, so the kick would miss its
    // latest packets without this.
    channel.pulWrite = pulWrite;
    channel.ops.Kick(channel);
    channel.ops.NextBuffer(channel);
    // Charged after the switch, which has reset cFree to the new buffer's full room. The request
    // must fit into that.
    channel.cFree -= cDwords;
    return channel.pulWrite;
}

SecondaryList ReserveSecondary(DmaChannel& channel, LONG cListDwords, LONG cMainDwords) {
    // Room for the list and for the packets that call it is secured in one step, so no buffer
    // switch can separate them. Only the list is charged below.
    ChannelWriter{channel}.KeepTogether(cListDwords + cMainDwords);
    channel.cFree -= cListDwords;
    channel.pulReserveLimit -= cListDwords;

    // The register-file writer reads the list itself.
    ULONG* const pul = channel.pulReserveLimit + kGapDwords;
    return {pul, IsBusMaster(channel) ? BusAddressOf(channel, pul) : reinterpret_cast<ULONG_PTR>(pul)};
}
