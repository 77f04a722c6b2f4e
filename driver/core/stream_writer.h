// How a batch gets into a command stream: make room, write, submit. A writer keeps only its tag between
// calls, so routines that write may call one another freely.
#pragma once

#include <algorithm>

#include "core/align.h"
#include "core/command_stream.h"

class StreamWriter {
public:
    // Every batch starts on a line of the chip's fetch.
    static constexpr ULONG kBatchAlignment = 32;

    explicit StreamWriter(CommandStream& stream, StreamTag tag = stream_tag::kPackets)
        : stream_{stream}, tag_{tag} {}

    // Changes chunks when fewer bytes are left, so that what follows is submitted in one piece.
    void EnsureRoom(ULONG cj) {
        if (stream_.tag != tag_) [[unlikely]] {
            Submit();
            stream_.tag = tag_;
        }
        if (FreeDwords() < DwordsFor(cj)) [[unlikely]] {
            ChangeStreamChunk(stream_);
        }
    }

    template <Reg... regs, typename... Values>
    [[gnu::always_inline]] void Packet(Values... values) {
        Reserve(PacketLayout<regs...>::kDwords).template Packet<regs...>(values...);
    }

    // Room for dwords that stay together in one chunk. Fill all of it before using the stream again.
    [[nodiscard]] PacketCursor Reserve(ULONG cDwords) {
        EnsureRoom(cDwords * sizeof(ULONG));
        ULONG* const pul = stream_.pulWrite;
        stream_.pulWrite = pul + cDwords;
        return PacketCursor{pul};
    }

    [[nodiscard]] PacketCursor ReservePackets(ULONG cPackets) { return Reserve(cPackets * kPacketDwords); }

    // For a run whose length is known only when it is written: after EnsureRoom, write up to FreeDwords()
    // from Position() on, and say where the run ended.
    ULONG FreeDwords() const { return stream_.pulEnd - stream_.pulWrite; }
    ULONG* Position() const { return stream_.pulWrite; }
    void AdvanceTo(ULONG* pul) { stream_.pulWrite = pul; }

    // Hands everything written since the last submission to the chip. The chunk stays current.
    void Submit() {
        stream_.ops.SubmitChunk(stream_, *stream_.pCurrent, stream_.pulUnsubmitted, stream_.pulWrite,
                                stream_.tag);
        const ULONG_PTR ulNext = AlignUp(reinterpret_cast<ULONG_PTR>(stream_.pulWrite), kBatchAlignment);
        stream_.pulWrite = std::min(reinterpret_cast<ULONG*>(ulNext), stream_.pulEnd);
        stream_.pulUnsubmitted = stream_.pulWrite;
    }

    // For a batch that makes the chip read other memory: the stamp is busy until the chip is through.
    void SubmitStamped(StreamStamp& stamp) {
        stream_.ops.StampPosition(stream_, stamp);
        Submit();
    }

private:
    CommandStream& stream_;
    StreamTag tag_;
};
