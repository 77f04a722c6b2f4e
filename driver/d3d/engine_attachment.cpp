#include "d3d/engine_attachment.h"

#include <algorithm>
#include <utility>

#include "chip/vertex_packets.h"
#include "core/engine_setup.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "platform/io_control.h"
#include "vertex_engine/global_instance.h"

namespace {

constexpr ULONG kStreamChunks = 27;
constexpr ULONG kChunkBytes = 128 * 1024;
constexpr ULONG kRegisterWindowChunkBytes = 32 * 1024;

constexpr ULONG kLargeProgramMemoryPages = 384;
constexpr ULONG kMaxSavedProgramDwords = 1024;

// The start-up program may lack this, but a chip that has lost the program needs it.
constexpr ULONG kFirstInstancePacket[] = {VePacketHeader(VePacket::ControlWords, 2),
                                          ve_control::kFirstInstance, 0};

struct SavedStartupProgram {
    ULONG aulWords[kMaxSavedProgramDwords];
    ULONG cWords;
};

SavedStartupProgram g_startupProgram;

// Contexts attached to the pipeline builder, on all boards.
ULONG g_cVertexEngineUsers;

CommandStream* CreateStream(const PDEV& pdev, ULONG cjChunk, FLONG flStream) {
    return CreateCommandStream(*pdev.pAdapterShared->pChannel, cjChunk, kStreamChunks, flStream,
                               pdev.hDriver);
}

bool OpenOrDestroy(const PDEV& pdev, CommandStream*& pStream) {
    if (pStream->ops.Open(*pStream, true, pdev.hDriver)) return true;
    DestroyCommandStream(std::exchange(pStream, nullptr), pdev.hDriver);
    return false;
}

// The chunks are taken when the stream is first opened. Without bus memory for them the register window
// carries the stream; a stream that cannot even be made is not tried in another form.
CommandStream* CreateOpenStream(const PDEV& pdev) {
    CommandStream* pStream = CreateStream(pdev, kChunkBytes, 0);
    if (!pStream || OpenOrDestroy(pdev, pStream)) return pStream;
    pStream = CreateStream(pdev, kRegisterWindowChunkBytes, stream_flag::kRegisterWindow);
    if (pStream) OpenOrDestroy(pdev, pStream);
    return pStream;
}

// Once one context is attached, the builder is there for all.
bool EnsurePipelineBuilder(const PDEV& pdev, bool& bMade) {
    if (g_cVertexEngineUsers != 0 || !pdev.bAgp || HasPipelineBuilder(pdev)) return true;
    bMade = CreatePipelineBuilder(pdev, SP_QueryAGP() ? kLargeProgramMemoryPages : kProgramMemoryPages);
    return bMade;
}

void SendToVertexEngine(D3DContext& ctx, std::span<const ULONG> words) {
    StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
    ReserveAmply(out, words.size()).Copy(words);
    out.Submit();
}

void SendStartupProgram(D3DContext& ctx, std::span<const ULONG> program, ULONG ulProgramMemorySetup) {
    RegisterWindow* const pRegisters = ctx.pPDev->pRegisters;
    WriteReg(pRegisters, Reg::VertexStartupPreset0, 1);
    WriteReg(pRegisters, Reg::VertexStartupPreset1, 0);
    WriteReg(pRegisters, Reg::ProgramMemorySetup, ulProgramMemorySetup);
    SendToVertexEngine(ctx, program);
}

void SaveStartupProgram(AdapterInfo& info, std::span<const ULONG> program) {
    g_startupProgram.cWords = 0;
    if (program.size() > kMaxSavedProgramDwords) return;
    std::ranges::copy(program, g_startupProgram.aulWords);
    g_startupProgram.cWords = program.size();
    info.flCaps |= info_caps::kStartupProgramLoaded;
}

bool FetchesProgramsOverAgp(const D3DContext& ctx) {
    const ChannelMode mode = ctx.pCmdStream->mode;
    const bool bWithoutAgpBit = ctx.pPDev->ulInfoCaps & info_caps::kSurfacesWithoutAgpBit;
    return mode != ChannelMode::PciBusMaster && !(mode == ChannelMode::AgpBusMaster && bWithoutAgpBit);
}

}  // namespace

bool OpenContextStream(D3DContext& ctx) {
    const PDEV& pdev = *ctx.pPDev;
    CommandStream*& pStream = pdev.pAdapterShared->pDirect3DStream;
    if (pStream) {
        if (!pStream->ops.Open(*pStream, true, pdev.hDriver)) return false;
    } else {
        pStream = CreateOpenStream(pdev);
    }
    ctx.pCmdStream = pStream;
    return pStream != nullptr;
}

void CloseContextStream(D3DContext& ctx) {
    CommandStream* const pStream = std::exchange(ctx.pCmdStream, nullptr);
    if (!pStream) return;

    // The next context may well get this one's address.
    if (pStream->pvOwnerContext == &ctx) pStream->pvOwnerContext = nullptr;

    const PDEV& pdev = *ctx.pPDev;
    pStream->ops.Close(*pStream, pdev.hDriver);
    if (pStream->cOpens > 0) return;
    DestroyCommandStream(pStream, pdev.hDriver);
    pdev.pAdapterShared->pDirect3DStream = nullptr;
}

bool AcquireContextVertexEngine(D3DContext& ctx) {
    PDEV& pdev = *ctx.pPDev;
    bool bMadeBuilder = false;
    if (!EnsurePipelineBuilder(pdev, bMadeBuilder)) return false;

    std::span<const ULONG> startupProgram;
    if (SP_AttachClient(ctx.spClient, startupProgram) != NO_ERROR) return false;
    ctx.bAttached = true;
    if (bMadeBuilder) ctx.pSoftPipeGlobal = ctx.spClient.pInstance;
    ++g_cVertexEngineUsers;
    if (ctx.spClient.dwMagic != kSoftPipeMagic) return false;

    if (!startupProgram.empty()) {
        SendStartupProgram(ctx, startupProgram, kProgramMemoryOn);
        SaveStartupProgram(*pdev.pInfo, startupProgram);
    }
    SP_LoadDataset(ctx.spClient);
    return true;
}

// The program memory stays with the builder, for the next context, unless the builder hands the last
// client words to stop the engine with: then the context that made the builder gives it back once no
// client is left.
void ReleaseContextVertexEngine(D3DContext& ctx) {
    if (!std::exchange(ctx.bAttached, false)) return;
    std::span<const ULONG> shutdownProgram;
    SP_DetachClient(ctx.spClient, shutdownProgram);
    --g_cVertexEngineUsers;
    if (shutdownProgram.empty()) return;

    SendToVertexEngine(ctx, shutdownProgram);
    if (SP_DestroyGlobal(std::exchange(ctx.pSoftPipeGlobal, nullptr)) == NO_ERROR) FreePipelineBuilder();
}

ULONG VertexEngineUsers() {
    return g_cVertexEngineUsers;
}

void RestoreStartupProgram(D3DContext& ctx) {
    ULONG& flCaps = ctx.pPDev->pInfo->flCaps;
    if (flCaps & info_caps::kStartupProgramLoaded || g_startupProgram.cWords == 0) return;

    SendStartupProgram(ctx, {g_startupProgram.aulWords, g_startupProgram.cWords},
                       FetchesProgramsOverAgp(ctx) ? kProgramMemoryOn : 0);
    SendToVertexEngine(ctx, kFirstInstancePacket);
    ctx.ve.dwVeDirty = upload::kAll;
    flCaps |= info_caps::kStartupProgramLoaded;
}
