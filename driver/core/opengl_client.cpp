#include "core/opengl_client.h"

#include <algorithm>
#include <cstring>

#include "core/channel.h"
#include "core/opengl_client_table.h"
#include "core/options.h"
#include "core/pdev.h"
#include "core/user_memory.h"
#include "platform/ddi.h"

namespace {

constexpr ULONG kDefaultChunkBytes = 0x20000;
constexpr ULONG kDefaultChunks = 16;

// A chunk must hold its trailer; the table must have room for 16 rows of the chunk count, and the
// chunk's pages must be countable.
constexpr ULONG kLeastChunkBytes = 2 * sizeof(ULONG);
constexpr ULONG kMostChunks = 0xFFFFFFFF / (16 * sizeof(ULONG));
constexpr ULONG kMostChunkBytes = 0xFFFFFFFF - (kPageSize - 1);

// Reg::VertexEngineMode once a bus-master client stream is made: the client drives the vertex engine.
constexpr ULONG kClientStreamMode = 11;

constexpr ULONG kOpenGlInfoVersion = 2;
constexpr ULONG kClientDriverVersion = 1;
constexpr ULONG kClientDriverNameBytes = 16;
constexpr char16_t kType15ClientDriver[] = u"Q330ICD";
constexpr char16_t kClientDriver[] = u"Q440ICD";
static_assert(sizeof kType15ClientDriver == kClientDriverNameBytes &&
              sizeof kClientDriver == kClientDriverNameBytes &&
              2 * sizeof(ULONG) + kClientDriverNameBytes == escape::kOpenGlInfoBytes);

// The flush writes this mark and waits until it reads back, with the two bits that the register drops.
constexpr ULONG kFlushMark = 0xDEADBEEF;
constexpr ULONG kFlushMarkRead = kFlushMark & ~3u;

// The register lists go in pairs through a window of kProgramWindowDwords.
constexpr ULONG kPairDwords = 2;

struct StreamRequest {
    ULONG cjChunk;
    ULONG cChunks;
};

StreamRequest RequestedStream(const EscapeCall& call) {
    if (call.in.size() < 2 * sizeof(ULONG)) return {kDefaultChunkBytes, kDefaultChunks};
    return {call.InWord(0), call.InWord(1)};
}

bool IsSoundRequest(const StreamRequest& request) {
    return request.cChunks != 0 && request.cChunks <= kMostChunks && request.cjChunk >= kLeastChunkBytes &&
           request.cjChunk <= kMostChunkBytes;
}

CommandStream* CreateClientStream(PDEV& pdev, const StreamRequest& request) {
    DmaChannel* const pChannel = pdev.pAdapterShared->pChannel;
    if (!pChannel || !IsSoundRequest(request)) return nullptr;
    CommandStream* const pStream = CreateCommandStream(*pChannel, request.cjChunk, request.cChunks,
                                                       stream_flag::kPciChunks, pdev.hDriver);
    if (!pStream) return nullptr;
    pdev.pAdapterShared->pOpenGLStream = pStream;
    WriteReg(pdev.pRegisters, Reg::VertexEngineMode, IsBusMaster(*pStream) ? kClientStreamMode : 0);
    return pStream;
}

// The stream gets a reference for every client, with a slot or without.
ULONG OpenOnStream(PDEV& pdev, CommandStream& stream, ULONG iSlot, const EscapeCall& call) {
    if (!stream.ops.Open(stream, false, pdev.hDriver)) {
        FreeSlot(iSlot);
        ReleaseUnusedClientStream(pdev);
        return 0;
    }
    if (iSlot == 0) {
        ++UnslottedOpens();
        call.PutOutWord(0, client_id::kNoSlot);
    } else {
        call.PutOutWord(0, iSlot | (IsBusMaster(stream) ? 0 : client_id::kRegisterWindow));
    }
    return 1;
}

void WriteRegisterPairs(RegisterWindow* pRegisters, Reg window, const SecuredUserRange& list) {
    ULONG iPlace = 0;
    for (ULONG offset = 0; offset + sizeof(ULONG[kPairDwords]) <= list.Size();
         offset += sizeof(ULONG[kPairDwords])) {
        ULONG aulPair[kPairDwords];
        list.Read(offset, aulPair, sizeof aulPair);
        const ULONG ulPlace = static_cast<ULONG>(window) + iPlace * sizeof(ULONG);
        WriteReg(pRegisters, Reg{ulPlace}, aulPair[0]);
        WriteReg(pRegisters, Reg{ulPlace + sizeof(ULONG)}, aulPair[1]);
        iPlace = (iPlace + kPairDwords) % kProgramWindowDwords;
    }
}

}  // namespace

ULONG OpenGlCommand(PDEV& pdev, const EscapeCall&) {
    return pdev.identity.bOpenGL ? 1 : 0;
}

ULONG OpenGlGetInfo(PDEV& pdev, const EscapeCall& call) {
    if (!pdev.identity.bOpenGL || pdev.ptlDeviceOrigin.x != 0 || pdev.ptlDeviceOrigin.y != 0 ||
        !IsBusMasteringAllowed(pdev.options) || call.InWord(0) != OPENGL_GETINFO_DRVNAME) {
        return 0;
    }
    call.PutOutWord(0, kOpenGlInfoVersion);
    call.PutOutWord(1, kClientDriverVersion);
    const char16_t* const pwszName =
        pdev.identity.ulChipType == ChipType::Type15 ? kType15ClientDriver : kClientDriver;
    std::memcpy(call.out.data() + 2 * sizeof(ULONG), pwszName, kClientDriverNameBytes);
    return 1;
}

ULONG OglOpenClient(PDEV& pdev, const EscapeCall& call) {
    if (pdev.ptlDeviceOrigin.x != 0 || pdev.ptlDeviceOrigin.y != 0) return 1;
    call.PutOutWord(0, client_id::kUndecided);
    if (!pdev.identity.bOpenGL) return 0;

    CommandStream* pStream = pdev.pAdapterShared->pOpenGLStream;
    if (!pStream) pStream = CreateClientStream(pdev, RequestedStream(call));
    if (!pStream) return 0;
    return OpenOnStream(pdev, *pStream, TakeSlot(pStream->cChunksWanted), call);
}

ULONG OglCloseClient(PDEV& pdev, const EscapeCall& call) {
    if (!ClientStream(pdev)) return 0;
    const ULONG ulIdentifier = call.InWord(0);
    if (ulIdentifier == client_id::kNoSlot) {
        if (UnslottedOpens() == 0) return 0;
        --UnslottedOpens();
    } else {
        // Identifier 0 names no slot, and closes all the same.
        const ULONG iSlot = SlotOf(ulIdentifier);
        if (ulIdentifier == client_id::kUndecided || (iSlot != 0 && !IsSlotInUse(iSlot))) return 0;
        if (!Clients() || iSlot >= Clients()->cCapacity) return 0;
        FreeSlot(iSlot);
    }
    CloseClientStream(pdev);
    return 1;
}

ULONG OglWaitStream(PDEV& pdev, const EscapeCall&) {
    CommandStream* const pStream = ClientStream(pdev);
    if (!pStream) return 0;
    StreamWaitIdle(*pStream);
    return 1;
}

ULONG OglLoadRegisterLists(PDEV& pdev, const EscapeCall& call) {
    if (!ClientStream(pdev)) return 0;
    const ULONG ulStart = call.InWord(0);
    const ULONG ulEnd = call.InWord(1);
    if (ulEnd < ulStart) return 0;
    const SecuredUserRange list{reinterpret_cast<const void*>(static_cast<ULONG_PTR>(ulStart)),
                                ulEnd - ulStart};
    if (!list && ulEnd != ulStart) return 0;

    RegisterWindow* const pRegisters = pdev.pRegisters;
    WriteReg(pRegisters, Reg::ProgramAddress, 0);
    if (list) WriteRegisterPairs(pRegisters, Reg::ProgramWindow, list);
    if (pdev.identity.ulChipType != ChipType::Type15) {
        WriteReg(pRegisters, Reg::SecondProgramAddress, 0);
        if (list) WriteRegisterPairs(pRegisters, Reg::SecondProgramWindow, list);
    }
    return 1;
}

ULONG OglFlushAndSync(PDEV& pdev, const EscapeCall&) {
    CommandStream* const pStream = ClientStream(pdev);
    if (!pStream) return 0;
    StreamWaitIdle(*pStream);
    RegisterWindow* const pRegisters = pdev.pRegisters;
    WaitForFifo(pRegisters, 1);
    WriteReg(pRegisters, Reg::Fence, kFlushMark);
    SpinUntil([=] { return (ReadReg(pRegisters, Reg::Fence) & kFlushMark) == kFlushMarkRead; });
    return 1;
}

ULONG OglGetAgpBases(PDEV& pdev, const EscapeCall& call) {
    if (!ClientStream(pdev)) return 0;
    call.PutOutWord(1, pdev.directDraw.agp.fpGARTDev);
    call.PutOutWord(3, pdev.directDraw.agp.ulLastOffset);
    return 1;
}
