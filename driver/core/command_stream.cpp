#include "core/command_stream.h"

#include "core/channel_writer.h"
#include "core/mp_memory.h"
#include "core/ring.h"
#include "core/stream_chunks.h"

namespace {

constexpr FLONG kChunkInUse = chunk_state::kHeld | chunk_state::kWritten;

RegisterWindow* RegistersOf(const CommandStream& stream) {
    return stream.pAdapterShared->pRegisters;
}

void TakeCurrentChunk(CommandStream& stream) {
    SpinUntil([&] { return (stream.pCurrent = stream.ops.AcquireChunk(stream)) != nullptr; });
    stream.pulWrite = stream.pulUnsubmitted = stream.pCurrent->pulStart;
    stream.pulEnd = stream.pulWrite + stream.cjChunk / sizeof(ULONG);
}

// A bus-master stream's chunks are fetched after their submission, so the chip must be through with what
// came before when they are made and when they go. The register window pushes a chunk before its
// submission returns, and fresh chunks are all free, so the first one taken is there at once.
template <bool bFetched>
bool StreamOpen(CommandStream& stream, bool bAcquire, HANDLE hDriver) {
    if (stream.cOpens == 0) {
        if constexpr (bFetched) {
            // Calls into chunk memory need a channel that the chip fetches.
            if (!IsBusMaster(*stream.pChannel)) return false;
            WaitIdle(*stream.pChannel);
        }
        if (!AllocateStreamChunks(stream, hDriver)) return false;
        if (bAcquire) TakeCurrentChunk(stream);
    }
    ++stream.cOpens;
    return true;
}

template <bool bFetched>
void StreamClose(CommandStream& stream, HANDLE hDriver) {
    if (stream.cOpens == 0 || --stream.cOpens > 0) return;
    if constexpr (bFetched) WaitIdle(*stream.pChannel);
    FreeStreamChunks(stream, hDriver);
}

bool IsChunkBusy(CommandStream& stream, const StreamChunk& chunk) {
    return chunk.flState & kChunkInUse || chunk.cHolds > 0 || IsStampBusy(stream, chunk.stamp);
}

StreamChunk* AcquireChunk(CommandStream& stream) {
    StreamChunk* const pChunk = FindInRing(
        stream.pSearchStart, [&](const StreamChunk& chunk) { return !IsChunkBusy(stream, chunk); });
    if (!pChunk) return nullptr;
    pChunk->flState |= chunk_state::kHeld;
    ++pChunk->cHolds;

    // The chip frees chunks in the order of their use. Without it, the same few are best for the cache.
    if (IsBusMaster(stream)) stream.pSearchStart = pChunk->pNext;
    return pChunk;
}

void ReleaseChunk(StreamChunk& chunk) {
    chunk.flState &= ~kChunkInUse;
    if (chunk.cHolds > 0) --chunk.cHolds;
}

void StampChunk(CommandStream& stream, StreamChunk& chunk) {
    stream.ops.StampPosition(stream, chunk.stamp);
}

namespace bus_master {

// The channel calls every kind of content alike, so a bus-master stream has nothing to set up for one.
bool CmdStreamReturnTrue(CommandStream&, StreamTag) {
    return true;
}

// The stamp must name the very place of the call that follows, so a buffer switch has to come first.
void StampPosition(CommandStream& stream, StreamStamp& stamp) {
    DmaChannel& channel = *stream.pChannel;
    ChannelWriter{channel}.KeepTogether(kListCallDwords);
    stamp = {BusAddressOf(channel, channel.pulWrite), channel.ulSequence};
}

// Addresses grow all through a lap of the channel's buffers, and the chip is less than a lap behind the
// writer. While a list runs the fetch address rests just behind its call, which therefore still counts.
bool IsStampBusy(CommandStream& stream, const StreamStamp& stamp) {
    const DmaChannel& channel = *stream.pChannel;
    const ULONG ulWrite = BusAddressOf(channel, channel.pulWrite);
    const ULONG ulFetch = ReadReg(RegistersOf(stream), Reg::CommandFetch) & ~list::kAttributeMask;

    const bool bWrittenThisLap = stamp.ulSequence == channel.ulSequence && stamp.ulBusAddress < ulWrite;
    const bool bAheadOfFetch = stamp.ulBusAddress + kListCallDwords * sizeof(ULONG) >= ulFetch;
    if (ulFetch <= ulWrite) return bWrittenThisLap && bAheadOfFetch;
    return bWrittenThisLap || (stamp.ulSequence == channel.ulSequence - 1 && bAheadOfFetch);
}

bool SubmitChunk(CommandStream& stream, StreamChunk& chunk, const ULONG* pulStart, const ULONG* pulEnd,
                 StreamTag tag) {
    chunk.flState &= ~chunk_state::kWritten;
    if (pulStart == pulEnd) return true;
    const auto BusAddress = [&](const ULONG* pul) -> ULONG {
        return chunk.ulBusAddress + (pul - chunk.pulStart) * sizeof(ULONG);
    };

    StampChunk(stream, chunk);
    ChannelWriter out{*stream.pChannel};
    PacketCursor call = out.Reserve(kListCallDwords);
    call.Dword(CallHeader(tag));
    call.Dword(BusAddress(pulStart) | ContentBits(tag));
    call.Dword(BusAddress(pulEnd) | stream.flEndAttributes);
    call.Dword(kNoOpHeader);  // not counted: the chip may look ahead, and must find nothing stale
    out.Kick();
    return true;
}

ULONG CountFreeChunks(CommandStream& stream, ULONG cEnough) {
    ULONG cFree = 0;
    FindInRing(stream.pSearchStart, [&](const StreamChunk& chunk) {
        if (!IsChunkBusy(stream, chunk)) ++cFree;
        return cFree >= cEnough;
    });
    return cFree;
}

void StreamWaitIdle(CommandStream& stream) {
    WaitIdle(*stream.pChannel);
    WaitForEngineIdle(RegistersOf(stream));
    WaitForFifo(RegistersOf(stream), 1);
    WriteReg(RegistersOf(stream), ByteReg::AfterIdle, 0);
}

}  // namespace bus_master

namespace register_window {

bool StreamBegin(CommandStream& stream, StreamTag tag) {
    if (tag != stream_tag::kPackets && tag != stream_tag::kSetupVertices) return false;

    // What waits in the channel was written earlier, and must neither be overtaken nor run in between.
    WaitIdle(*stream.pChannel);
    WriteReg(RegistersOf(stream), ByteReg::StreamContent,
             tag == stream_tag::kPackets ? stream_content::kPackets : stream_content::kSetupVertices);
    return true;
}

bool SubmitChunk(CommandStream& stream, StreamChunk& chunk, const ULONG* pulStart, const ULONG* pulEnd,
                 StreamTag tag) {
    chunk.flState &= ~chunk_state::kWritten;
    if (pulStart == pulEnd) return true;
    if (!StreamBegin(stream, tag)) return false;

    RegisterWindow* const pRegisters = RegistersOf(stream);
    for (ULONG i = 0; pulStart + i < pulEnd; ++i) {
        if (i % fifo::kDepth == 0) WaitForFifo(pRegisters, fifo::kDepth);
        WriteReg(pRegisters, Reg::StreamPort, pulStart[i]);
    }
    return true;
}

}  // namespace register_window

constexpr StreamOperations kBusMasterOperations{
    .Open = StreamOpen<true>,
    .Close = StreamClose<true>,
    .AcquireChunk = AcquireChunk,
    .ReleaseChunk = ReleaseChunk,
    .Begin = bus_master::CmdStreamReturnTrue,
    .SubmitChunk = bus_master::SubmitChunk,
    .IsChunkBusy = IsChunkBusy,
    .IsStampBusy = bus_master::IsStampBusy,
    .StampChunk = StampChunk,
    .StampPosition = bus_master::StampPosition,
    .CountFreeChunks = bus_master::CountFreeChunks,
    .WaitIdle = bus_master::StreamWaitIdle,
};

// A submission is in the chip's hands when it returns, so there is nothing to stamp.
constexpr StreamOperations kRegisterWindowOperations = [] {
    StreamOperations ops = kBusMasterOperations;
    ops.Open = StreamOpen<false>;
    ops.Close = StreamClose<false>;
    ops.Begin = register_window::StreamBegin;
    ops.SubmitChunk = register_window::SubmitChunk;
    ops.IsStampBusy = [](CommandStream&, const StreamStamp&) { return false; };
    ops.StampPosition = [](CommandStream&, StreamStamp&) {};
    ops.CountFreeChunks = [](CommandStream&, ULONG) -> ULONG { return 0; };
    ops.WaitIdle = [](CommandStream& stream) { WaitForEngineIdle(RegistersOf(stream)); };
    return ops;
}();

}  // namespace

CommandStream* CreateCommandStream(DmaChannel& channel, ULONG cjChunk, ULONG cChunks, FLONG flFlags,
                                   HANDLE hDriver) {
    auto* const pStream = MpAllocateRecord<CommandStream>(hDriver);
    if (!pStream) return nullptr;

    CommandStream& stream = *pStream;
    stream.cjSize = sizeof stream;
    stream.mode = flFlags & stream_flag::kRegisterWindow ? ChannelMode::RegisterFile : channel.mode;
    stream.pChannel = &channel;
    stream.pAdapterShared = channel.pAdapterShared;
    stream.cChunksWanted = cChunks;
    stream.cjChunkWanted = cjChunk;
    stream.flFlags = flFlags;
    stream.tag = stream_tag::kPackets;
    stream.flEndAttributes = IsBusMaster(stream) ? AgpAttribute(channel) : 0;
    stream.cCallDwords = kListCallDwords;
    InstallCommandStreamMethods(stream);
    return pStream;
}

void DestroyCommandStream(CommandStream* pStream, HANDLE hDriver) {
    if (!pStream) return;
    while (pStream->cOpens > 0) pStream->ops.Close(*pStream, hDriver);
    MpReleaseMemory(hDriver, pStream);
}

void InstallCommandStreamMethods(CommandStream& stream) {
    stream.ops = IsBusMaster(stream) ? kBusMasterOperations : kRegisterWindowOperations;
}

void ChangeStreamChunk(CommandStream& stream) {
    stream.ops.SubmitChunk(stream, *stream.pCurrent, stream.pulUnsubmitted, stream.pulWrite, stream.tag);
    stream.ops.ReleaseChunk(*stream.pCurrent);
    TakeCurrentChunk(stream);
}
