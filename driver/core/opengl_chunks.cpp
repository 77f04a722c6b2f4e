// The chunks of the client stream that the OpenGL client writes into, and the submission of what it wrote.
#include <cstring>
#include <optional>

#include "core/engine_owner.h"
#include "core/mp_call.h"
#include "core/opengl_client.h"
#include "core/opengl_client_table.h"
#include "core/ring.h"
#include "core/shared_lock.h"
#include "gdi2d/drawing_bracket.h"

namespace {

// A chunk handed to the client ends with its identifier and then the address of its first dword, so that
// the client can name the chunk and compute addresses in it.
constexpr ULONG kTrailerDwords = 2;

// SubmitEntry::flFlags.
namespace entry_flag {
constexpr FLONG kKindMask = 0x7F000000;
constexpr FLONG kTop = 0x80000000;
// An entry with any of these is never taken for the state that the chip holds already.
constexpr FLONG kAlwaysLoaded = 0x86800000;
}  // namespace entry_flag

// Only the client knows what the lists of kinds 3 and 5 hold; the chip is told their content as the
// client's protocol says.
constexpr ULONG kKind3Content = 2;
constexpr ULONG kKind5Content = 0;

struct EntryKind {
    FLONG flKind;
    StreamTag tag;
    bool bStateBuffer;
};

constexpr EntryKind kEntryKinds[] = {
    {0x1000000, stream_tag::kPackets, true},
    {0x6000000, stream_tag::kPackets, true},
    {0x2000000, MakeStreamTag<Reg::ListStart, Reg::ListEnd>(list::kImageData), false},
    {0x3000000, MakeStreamTag<Reg::ListStart, Reg::ListEnd>(kKind3Content), false},
    {0x4000000, stream_tag::kSetupVertices, false},
    {0x5000000, MakeStreamTag<Reg::VertexListStart, Reg::VertexListEnd>(kKind5Content), false},
    {0x9000000, stream_tag::kVertexEngine, false},
};

// Reg::VertexEngineMode for the client's submissions: a bus-master stream feeds the vertex engine.
constexpr ULONG kSubmissionMode = 3;

const EntryKind* KindOf(const SubmitEntry& entry) {
    for (const EntryKind& kind : kEntryKinds) {
        if (kind.flKind == (entry.flFlags & entry_flag::kKindMask)) return &kind;
    }
    return nullptr;
}

// Only chunks of the stream's own ring are ever touched.
StreamChunk* FindChunk(CommandStream& stream, ULONG ulChunk) {
    if (ulChunk == 0) return nullptr;
    return FindInRing(stream.pHead, [=](const StreamChunk& chunk) { return chunk.ulBusAddress == ulChunk; });
}

// The range must be whole dwords inside the chunk.
const ULONG* RangeStart(const CommandStream& stream, const StreamChunk& chunk, const SubmitEntry& entry) {
    const ULONG_PTR ulOffset = entry.ulStart - reinterpret_cast<ULONG_PTR>(chunk.pulStart);
    if (ulOffset % sizeof(ULONG) != 0 || ulOffset > stream.cjChunk) return nullptr;
    if (entry.cDwords > (stream.cjChunk - ulOffset) / sizeof(ULONG)) return nullptr;
    return chunk.pulStart + ulOffset / sizeof(ULONG);
}

// Calls `take` for each entry up to the one that ends the list, or to the last whole entry of the input,
// until it returns false. The input is the engine's copy, so it can be read twice.
template <typename Take>
bool ForEachEntry(const EscapeCall& call, Take take) {
    for (ULONG i = 0; i < call.in.size() / sizeof(SubmitEntry); ++i) {
        SubmitEntry entry;
        std::memcpy(&entry, call.in.data() + i * sizeof entry, sizeof entry);
        if (entry.ulStart == 0) break;
        if (!take(entry)) return false;
    }
    return true;
}

// Each entry that will be sent must name a range of one of the stream's chunks.
bool AreEntriesSound(CommandStream& stream, const EscapeCall& call) {
    return ForEachEntry(call, [&](const SubmitEntry& entry) {
        if (!KindOf(entry)) return true;
        const StreamChunk* const pChunk = FindChunk(stream, entry.ulChunk);
        return pChunk && RangeStart(stream, *pChunk, entry);
    });
}

// Skips the first entry when it would load again the state that the chip holds already.
bool RepeatsLoadedState(const EscapeCall& call, bool bOwnerChanged) {
    SubmitEntry first;
    std::memcpy(&first, call.in.data(), sizeof first);
    return !bOwnerChanged && !(first.flFlags & entry_flag::kAlwaysLoaded) &&
           first.flFlags == LastStateBuffer();
}

void SubmitEntries(PDEV& pdev, CommandStream& stream, const EscapeCall& call, bool bSkipFirst) {
    ForEachEntry(call, [&](const SubmitEntry& entry) {
        if (bSkipFirst) {
            bSkipFirst = false;
            return true;
        }
        OglSubmitEntry(pdev, stream, entry);
        return true;
    });
}

}  // namespace

void OglSubmitEntry(PDEV&, CommandStream& stream, const SubmitEntry& entry) {
    const EntryKind* const pKind = KindOf(entry);
    if (!pKind) return;
    if (pKind->bStateBuffer) LastStateBuffer() = entry.flFlags & ~entry_flag::kTop;

    StreamChunk* const pChunk = FindChunk(stream, entry.ulChunk);
    const ULONG* const pulStart = pChunk ? RangeStart(stream, *pChunk, entry) : nullptr;
    if (!pulStart) return;
    stream.tag = pKind->tag;
    stream.ops.SubmitChunk(stream, *pChunk, pulStart, pulStart + entry.cDwords, pKind->tag);
}

ULONG OglAcquireChunk(PDEV& pdev, const EscapeCall& call) {
    CommandStream* const pStream = ClientStream(pdev);
    if (!pStream) return 0;
    for (ULONG i = 0; i < 3; ++i) call.PutOutWord(i, 0);

    CommandStream& stream = *pStream;
    StreamChunk* const pChunk = stream.ops.AcquireChunk(stream);
    if (!pChunk) return 0;
    const ULONG cjSize = stream.cjChunk;
    const ULONG ulChunk = pChunk->ulBusAddress;

    // A client that holds no slot has no row, and gets a new mapping each time.
    const ClientRow row = RowOf(call.InWord(0));
    ULONG* pulFreeEntry = nullptr;
    ULONG ulMapping = 0;
    for (ULONG i = 0; i < row.c && ulMapping == 0; ++i) {
        if (row.pulMappings[i] == 0) pulFreeEntry = &row.pulMappings[i];
        if (row.pulMappings[i] != 0 && row.pulChunks[i] == ulChunk) ulMapping = row.pulMappings[i];
    }
    if (ulMapping == 0) {
        const ClientMapRequest request{ulChunk, cjSize & ~(sizeof(ULONG) - 1),
                                       static_cast<ULONG>(stream.mode)};
        void* pvClient = nullptr;
        if (!MpCall<ioctl::MapClientMemory>(pdev.hDriver, request, pvClient)) {
            stream.ops.ReleaseChunk(*pChunk);
            return 0;
        }
        ulMapping = reinterpret_cast<ULONG_PTR>(pvClient);
        if (pulFreeEntry) {
            *pulFreeEntry = ulMapping;
            row.pulChunks[pulFreeEntry - row.pulMappings] = ulChunk;
        }
    }

    const ULONG cDwords = cjSize / sizeof(ULONG);
    pChunk->pulStart[cDwords - 2] = ulChunk;
    pChunk->pulStart[cDwords - 1] = reinterpret_cast<ULONG_PTR>(pChunk->pulStart);
    call.PutOutWord(0, ulChunk);
    call.PutOutWord(1, ulMapping);
    call.PutOutWord(2, cDwords - kTrailerDwords);
    return 1;
}

ULONG OglReleaseChunk(PDEV& pdev, const EscapeCall& call) {
    CommandStream* const pStream = ClientStream(pdev);
    if (!pStream) return 0;
    StreamChunk* const pChunk = FindChunk(*pStream, call.InWord(0));
    if (!pChunk) return 0;
    pStream->ops.ReleaseChunk(*pChunk);
    return 1;
}

ULONG OglSubmit(PDEV& pdev, const EscapeCall& call) {
    CommandStream* const pStream = ClientStream(pdev);
    if (!pStream || !AreEntriesSound(*pStream, call)) return 0;
    CommandStream& stream = *pStream;
    AdapterShared& shared = *pdev.pAdapterShared;

    const SharedLockGuard engineLock{pdev.engineLock.pfnLock, shared.ulEngineLock,
                                     shared.bEngineLockInForce != 0};
    BeginMirrorDrawing(pdev);
    const bool bSkipFirst = RepeatsLoadedState(call, SwitchEngineOwner(pdev, EngineOwner::OpenGL));
    if (!bSkipFirst && shared.pDirect3DStream) {
        WriteReg(pdev.pRegisters, Reg::VertexEngineMode, IsBusMaster(stream) ? kSubmissionMode : 0);
    }
    SubmitEntries(pdev, stream, call, bSkipFirst);
    EndMirrorDrawing(pdev);
    return 1;
}
