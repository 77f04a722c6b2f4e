/*
 * Copies the setup engine's built-in programs into chunks of memory once for the board, and starts
 * the engine in the mode that suits that memory. The first open picks a preferred memory kind,
 * loads the program families through AddMicrocodeProgram, and only then settles the upload
 * routine, since opening the first chunk can lower the kind. Space is handed out by a running
 * offset in the last chunk and given back only as whole chunks. A reference count on the adapter
 * makes later opens do nothing; the last close stops the engine, releases the chunks and clears
 * the pool.
 */
#include "vertex_engine/microcode_pool.h"

#include <cstring>

#include "chip/setup_engine.h"
#include "core/align.h"
#include "core/command_stream.h"
#include "display_config/board.h"
#include "vertex_engine/microcode.h"

namespace {

constexpr ULONG kProgramStep = 256;

// The engine's fetch address does not carry out of a block of this size.
constexpr ULONG kFetchBlock = 256 * 1024;

constexpr ULONG kFifoEntriesForStart = 7;

constexpr ChipMemoryKind ChipKindOf(PoolMemory kind) {
    return kind == PoolMemory::Agp ? ChipMemoryKind::Agp : ChipMemoryKind::Pci;
}

ChipMemory AllocateChunk(HANDLE hDriver, PoolMemory kind) {
    if (kind == PoolMemory::Plain) return {MpAllocateMemory(hDriver, MicrocodePool::kChunkSize), 0};
    return MpAllocChipMemory(hDriver, ChipKindOf(kind), PagesFor(MicrocodePool::kChunkSize));
}

// Without the miniport there is no one to give them back to.
void ReleaseChunks(const MicrocodePool& pool, HANDLE hDriver) {
    if (!hDriver) return;
    for (const ChipMemory& chunk : std::span{pool.aChunks, pool.dwChunkCount}) {
        if (pool.dwMemKind == PoolMemory::Plain) {
            MpReleaseMemory(hDriver, chunk.pv);
        } else {
            MpFreeChipMemory(hDriver, ChipKindOf(pool.dwMemKind), chunk.pv);
        }
    }
}

bool OpenChunk(MicrocodePool& pool, HANDLE hDriver) {
    if (pool.dwChunkCount == MicrocodePool::kMaxChunks) return false;

    ChipMemory chunk = AllocateChunk(hDriver, pool.dwMemKind);
    // Only the first chunk may fall back, from Agp to Pci to Plain. Later ones have to match it,
    // because ReleaseChunks frees them all by the one dwMemKind and a single upload routine serves
    // the whole pool.
    while (!chunk && pool.dwChunkCount == 0 && pool.dwMemKind != PoolMemory::Plain) {
        pool.dwMemKind = pool.dwMemKind == PoolMemory::Agp ? PoolMemory::Pci : PoolMemory::Plain;
        chunk = AllocateChunk(hDriver, pool.dwMemKind);
    }
    if (!chunk) return false;

    pool.aChunks[pool.dwChunkCount++] = chunk;
    pool.dwOffset = 0;
    return true;
}

// Skips to the next fetch block if the program would reach it.
bool FindRoomInLastChunk(MicrocodePool& pool, ULONG cjStep) {
    if (pool.dwChunkCount == 0) return false;

    // With a chunk at bus address 0x38000 and an offset of 0x7F00, a step of 0x200 runs from
    // 0x3FF00 to 0x40100, so the offset moves up to 0x8000, where the block at 0x40000 begins. An
    // end exactly on the boundary moves it too.
    const ULONG ulChunk = pool.aChunks[pool.dwChunkCount - 1].ulBusAddress;
    const ULONG ulStart = ulChunk + pool.dwOffset;
    const ULONG ulBlockOfEnd = AlignDown(ulStart + cjStep, kFetchBlock);
    if (ulBlockOfEnd != AlignDown(ulStart, kFetchBlock)) pool.dwOffset = ulBlockOfEnd - ulChunk;
    // An end equal to kChunkSize counts as full. A skip made above stays in dwOffset even then,
    // until OpenChunk starts the next chunk at 0.
    return pool.dwOffset + cjStep < MicrocodePool::kChunkSize;
}

PoolMemory PreferredMemory(const PDEV& pdev) {
    const CommandStream& stream = *pdev.pAdapterShared->pDirect3DStream;
    if (!pdev.d3d.pBlock->settings.bBusMasterChannel || !IsBusMaster(stream)) return PoolMemory::Plain;
    return stream.mode == ChannelMode::AgpBusMaster ? PoolMemory::Agp : PoolMemory::Pci;
}

// Each family goes in the order of the table, so that the programs land where they always do.
void LoadFamily(MicrocodePool& pool, HANDLE hDriver, SetupFamily family) {
    for (const SetupProgramPlace& source : kSetupProgramPlaces) {
        if (source.family != family) continue;
        // The table counts in bytes and the span in dwords: an offset of 0x400 becomes index
        // 0x100. The slot is filled even when placing fails, with an empty place beside the true
        // size.
        const auto words =
            built_in::kSetupPrograms.subspan(source.ulOffset / sizeof(ULONG), DwordsFor(source.cjSize));
        pool.aPrograms[static_cast<ULONG>(family)][source.iSlot] = {AddMicrocodeProgram(pool, hDriver, words),
                                                                    source.cjSize};
    }
}

void LoadShaderSetupProgram(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::Shader);
}

// Lines with and without specular take the same program.
void LoadLineSetupPrograms(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::Line);
    SetupProgram* const aLinePrograms = pool.aPrograms[static_cast<ULONG>(SetupFamily::Line)];
    // Copies the placement, not the words, so both slots refer to one copy in the chunk. Before
    // LoadFamily it would copy an entry not yet filled.
    aLinePrograms[1] = aLinePrograms[0];
}

void LoadGeneralSetupPrograms(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::General);
}

void LoadTriangleSetupProgramsA(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::OneTexture);
}

void LoadTriangleSetupProgramsB(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::TwoTextures);
}

void LoadTriangleSetupProgramsC(MicrocodePool& pool, HANDLE hDriver) {
    LoadFamily(pool, hDriver, SetupFamily::TwoTexturesLate);
}

// Each load continues at the offset that the one before it left, so reordering these calls moves
// programs to other addresses.
void LoadSetupPrograms(MicrocodePool& pool, HANDLE hDriver) {
    LoadShaderSetupProgram(pool, hDriver);
    LoadLineSetupPrograms(pool, hDriver);
    LoadGeneralSetupPrograms(pool, hDriver);
    LoadTriangleSetupProgramsA(pool, hDriver);
    LoadTriangleSetupProgramsB(pool, hDriver);
    LoadTriangleSetupProgramsC(pool, hDriver);
}

void PrepareSetupEngine(RegisterWindow* pRegisters, PoolMemory kind) {
    WaitForFifo(pRegisters, kFifoEntriesForStart);
    WriteReg(pRegisters, Reg::SetupProgram, setup_program::kStop);
    WriteReg(pRegisters, Reg::PrimitiveSize, primitive_size::kAtStart);
    WriteReg(pRegisters, Reg::SetupOptions, kSetupOptions);
    WriteReg(pRegisters, Reg::VertexEngineMode,
             kind == PoolMemory::Plain ? engine_mode::kProgramsWritten : engine_mode::kProgramsFetched);
}

}  // namespace

ChipMemory AddMicrocodeProgram(MicrocodePool& pool, HANDLE hDriver, std::span<const ULONG> program) {
    // The step is padded but the copy is not: 300 bytes take up 512 and leave the rest unwritten.
    // A program has to be smaller than a chunk, since a newly opened one is used from offset 0
    // without another test.
    const ULONG cjStep = AlignUp(program.size_bytes(), kProgramStep);
    if (!FindRoomInLastChunk(pool, cjStep) && !OpenChunk(pool, hDriver)) return {};

    const ChipMemory& chunk = pool.aChunks[pool.dwChunkCount - 1];
    const ChipMemory place{static_cast<BYTE*>(chunk.pv) + pool.dwOffset, chunk.ulBusAddress + pool.dwOffset};
    std::memcpy(place.pv, program.data(), program.size_bytes());
    pool.dwOffset += cjStep;
    return place;
}

void OpenMicrocodePool(PDEV& pdev) {
    if (pdev.pAdapterShared->cMicrocodePoolReferences++ != 0) return;

    MicrocodePool& pool = pdev.pBoard->microcodePool;
    pool.dwMemKind = PreferredMemory(pdev);
    LoadSetupPrograms(pool, pdev.hDriver);
    // Reads the kind again after loading, because a fallback in OpenChunk may have replaced the
    // preferred one.
    pool.pfnUpload = pool.dwMemKind == PoolMemory::Plain ? UploadSetupProgramMmio : UploadSetupProgramDma;

    const bool bMarkAgp =
        pool.dwMemKind == PoolMemory::Agp && !(pdev.ulInfoCaps & info_caps::kSurfacesWithoutAgpBit);
    pool.dwStartFlags = bMarkAgp ? setup_program::kInAgpMemory : 0;
    PrepareSetupEngine(pdev.pRegisters, pool.dwMemKind);
}

void CloseMicrocodePool(PDEV& pdev) {
    if (--pdev.pAdapterShared->cMicrocodePoolReferences != 0) return;

    // The engine is stopped before its programs' memory is released, and the chunks go before the
    // pool is cleared, which would lose their addresses and kind.
    WaitForFifo(pdev.pRegisters, 1);
    WriteReg(pdev.pRegisters, Reg::SetupProgram, setup_program::kStop);

    MicrocodePool& pool = pdev.pBoard->microcodePool;
    ReleaseChunks(pool, pdev.hDriver);
    pool = {};
}
