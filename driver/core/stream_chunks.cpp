/*
 * Builds and releases the ring of chunks that a command stream writes into. Each chunk is a record
 * plus its memory, which comes from one of two allocators according to the stream's mode and
 * flags. The same test picks the routine that frees the memory, so mode and flags must not change
 * in between while the stream holds chunks.
 */
#include "core/stream_chunks.h"

#include "core/align.h"
#include "core/mp_memory.h"
#include "core/ring.h"

namespace {

bool UsesChipMemory(const CommandStream& stream) {
    return IsBusMaster(stream) || stream.flFlags & stream_flag::kPciChunks;
}

ChipMemory AllocateChunkMemory(const CommandStream& stream, HANDLE hDriver) {
    if (!UsesChipMemory(stream)) return {MpAllocateMemory(hDriver, stream.cjChunkWanted), 0};
    return MpAllocChipMemory(hDriver, MemoryKindFor(stream.mode), PagesFor(stream.cjChunkWanted));
}

StreamChunk* AllocateChunk(const CommandStream& stream, HANDLE hDriver) {
    auto* const pChunk = MpAllocateRecord<StreamChunk>(hDriver);
    if (!pChunk) return nullptr;
    const ChipMemory memory = AllocateChunkMemory(stream, hDriver);
    if (!memory) {
        MpReleaseMemory(hDriver, pChunk);
        return nullptr;
    }
    pChunk->pulStart = static_cast<ULONG*>(memory.pv);
    pChunk->ulBusAddress = memory.ulBusAddress;
    if (stream.mode == ChannelMode::AgpBusMaster) pChunk->flState = chunk_state::kAgp;
    return pChunk;
}

void FreeChunk(const CommandStream& stream, StreamChunk* pChunk, HANDLE hDriver) {
    if (UsesChipMemory(stream)) {
        MpFreeChipMemory(hDriver, MemoryKindFor(stream.mode), pChunk->pulStart);
    } else {
        MpReleaseMemory(hDriver, pChunk->pulStart);
    }
    MpReleaseMemory(hDriver, pChunk);
}

}  // namespace

bool AllocateStreamChunks(CommandStream& stream, HANDLE hDriver) {
    // Counting on from cChunks means that a stream which already holds some chunks gets only those
    // it lacks.
    for (; stream.cChunks < stream.cChunksWanted; ++stream.cChunks) {
        StreamChunk* const pChunk = AllocateChunk(stream, hDriver);
        if (!pChunk) break;
        // A bus-master search starts at the head and meets the newest chunks first.
        LinkIntoRing(*pChunk, stream.pHead && IsBusMaster(stream) ? stream.pHead->pNext : stream.pHead);
        if (!stream.pHead) stream.pHead = stream.pSearchStart = pChunk;
    }
    // A bus-master stream that got 3 chunks of 4 gives them all back; the count is then 0, so the
    // result below is false.
    if (IsBusMaster(stream) && stream.cChunks < stream.cChunksWanted) FreeStreamChunks(stream, hDriver);
    stream.cjChunk = stream.cjChunkWanted;
    return stream.cChunks > 0;
}

void FreeStreamChunks(CommandStream& stream, HANDLE hDriver) {
    EmptyRing(stream.pHead, [&](StreamChunk* pChunk) { FreeChunk(stream, pChunk, hDriver); });
    stream.cChunks = 0;
    // These pointed at or into the chunks just released.
    stream.pSearchStart = stream.pCurrent = nullptr;
    stream.pulUnsubmitted = stream.pulWrite = stream.pulEnd = nullptr;
}
