// A command stream: the ring of chunks into which DirectDraw, Direct3D or the OpenGL client writes at its
// own pace. A submitted range is called from the DMA channel, or else pushed through the register window.
#pragma once

#include "chip/packet.h"
#include "core/channel.h"

// What a submitted range holds. The high half names the two registers that take its start and its end,
// and the low half goes into the start address.
enum class StreamTag : ULONG {};

template <Reg start, Reg end>
constexpr StreamTag MakeStreamTag(ULONG ulContent) {
    return StreamTag{PackHalves(PacketLayout<start, end>::kHeader, ulContent)};
}

constexpr ULONG CallHeader(StreamTag tag) {
    return PackHalves(kNoOpHeader, static_cast<ULONG>(tag) >> 16);
}

constexpr ULONG ContentBits(StreamTag tag) {
    return static_cast<USHORT>(tag);
}

namespace stream_tag {
constexpr StreamTag kPackets = MakeStreamTag<Reg::ListStart, Reg::ListEnd>(list::kPackets);
constexpr StreamTag kSetupVertices = MakeStreamTag<Reg::ListStart, Reg::ListEnd>(list::kSetupVertices);
// Primitives, programs and constants. Only a bus-master stream can carry them.
constexpr StreamTag kVertexEngine =
    MakeStreamTag<Reg::VertexListStart, Reg::VertexListEnd>(list::kVertexEngineCommands);
}  // namespace stream_tag

// CommandStream::flFlags.
namespace stream_flag {
constexpr FLONG kPciChunks = 0x1;  // even through the register window, so that a client can map them
constexpr FLONG kRegisterWindow = 0x2;
}  // namespace stream_flag

// StreamChunk::flState.
namespace chunk_state {
constexpr FLONG kHeld = 0x1;
constexpr FLONG kWritten = 0x2;  // and not yet submitted
constexpr FLONG kAgp = 0x4;
}  // namespace chunk_state

// A place in the DMA channel. All zero is a place that the chip has passed.
struct StreamStamp {
    ULONG ulBusAddress;
    ULONG ulSequence;
};

struct StreamChunk {
    ULONG* pulStart;
    ULONG ulBusAddress;  // 0 for plain miniport memory
    FLONG flState;
    ULONG cHolds;
    StreamStamp stamp;  // of the call that last submitted a part of it
    StreamChunk* pNext;
    StreamChunk* pPrevious;
};
ASSERT_SIZE(StreamChunk, 32);

struct CommandStream;

// Installed by mode, and again at every enable: they point into the driver image.
struct StreamOperations {
    // With `bAcquire` the first opening also takes a current chunk, as a StreamWriter needs.
    bool (*Open)(CommandStream&, bool bAcquire, HANDLE hDriver);
    void (*Close)(CommandStream&, HANDLE hDriver);
    StreamChunk* (*AcquireChunk)(CommandStream&);  // null while every chunk is held or busy
    void (*ReleaseChunk)(StreamChunk&);
    bool (*Begin)(CommandStream&, StreamTag);  // false for content that the stream cannot carry
    bool (*SubmitChunk)(CommandStream&, StreamChunk&, const ULONG* pulStart, const ULONG* pulEnd, StreamTag);
    bool (*IsChunkBusy)(CommandStream&, const StreamChunk&);
    bool (*IsStampBusy)(CommandStream&, const StreamStamp&);
    // Stamp just before a submission: the stamp then stays busy until the chip is through with that range.
    void (*StampChunk)(CommandStream&, StreamChunk&);
    void (*StampPosition)(CommandStream&, StreamStamp&);
    ULONG (*CountFreeChunks)(CommandStream&, ULONG cEnough);
    void (*WaitIdle)(CommandStream&);
};

struct CommandStream {
    ULONG cjSize;
    ChannelMode mode;
    ULONG cOpens;
    const void* pvOwnerContext;  // Direct3D's: the context whose state the chip holds
    DmaChannel* pChannel;
    AdapterShared* pAdapterShared;
    ULONG cChunksWanted;
    ULONG cjChunkWanted;
    FLONG flFlags;

    StreamChunk* pHead;
    StreamChunk* pSearchStart;
    ULONG cChunks;
    ULONG cjChunk;

    // The client's place in its current chunk; see StreamWriter.
    StreamChunk* pCurrent;
    ULONG* pulUnsubmitted;
    ULONG* pulEnd;
    ULONG* pulWrite;
    StreamTag tag;

    ULONG flEndAttributes;  // for the end address of a range in AGP memory
    ULONG cCallDwords;
    StreamOperations ops;
};
ASSERT_SIZE(CommandStream, 128);

// The stream has no chunks until it is opened. Null when its record cannot be had.
CommandStream* CreateCommandStream(DmaChannel& channel, ULONG cjChunk, ULONG cChunks, FLONG flFlags,
                                   HANDLE hDriver);

// Closes the stream as often as it is open. Null is ignored.
void DestroyCommandStream(CommandStream* pStream, HANDLE hDriver);

void InstallCommandStreamMethods(CommandStream& stream);

// Submits what is left of the current chunk, releases it and waits for another.
void ChangeStreamChunk(CommandStream& stream);

inline bool IsBusMaster(const CommandStream& stream) {
    return stream.mode != ChannelMode::RegisterFile;
}

inline bool IsStampBusy(CommandStream& stream, const StreamStamp& stamp) {
    return stream.ops.IsStampBusy(stream, stamp);
}

inline void StreamWaitIdle(CommandStream& stream) {
    stream.ops.WaitIdle(stream);
}
