// The setup engine's fixed programs: where they lie, and which one a draw needs. The engine is the
// board's, so both heads share one pool.
#pragma once

#include <span>

#include "chip/setup_programs.h"
#include "core/mp_memory.h"

struct D3DContext;
struct PDEV;

// From the best to the last resort. The chip cannot fetch from plain memory, so the processor writes
// those programs into it.
enum class PoolMemory : ULONG { Agp = 1, Pci = 2, Plain = 8 };

struct SetupProgram {
    ChipMemory place;  // empty for a program that could not be placed
    ULONG cjSize;
};

struct MicrocodePool;

// Starts a program: through the stream when the chip can fetch it, else by writing it into the engine.
using SetupProgramUpload = void (*)(const D3DContext& ctx, const MicrocodePool& pool,
                                    const SetupProgram& program);
void UploadSetupProgramDma(const D3DContext& ctx, const MicrocodePool& pool, const SetupProgram& program);
void UploadSetupProgramMmio(const D3DContext& ctx, const MicrocodePool& pool, const SetupProgram& program);

// All zero while no context has it open.
struct MicrocodePool {
    static constexpr ULONG kMaxChunks = 32;
    static constexpr ULONG kChunkSize = 0x10000;

    PoolMemory dwMemKind;  // of all chunks: only the first can change it
    ULONG dwStartFlags;
    ChipMemory aChunks[kMaxChunks];
    ULONG dwChunkCount;
    ULONG dwOffset;  // of the first free byte in the last chunk
    SetupProgram aPrograms[kSetupFamilies][kSetupSlots];
    SetupProgramUpload pfnUpload;  // chosen by the memory that the programs landed in
    const void* pvLoadedProgram;
};

// Once for each context, after the adapter's Direct3D stream is open.
void OpenMicrocodePool(PDEV& pdev);
void CloseMicrocodePool(PDEV& pdev);

// Where the copy lies; empty when there is no room for it.
ChipMemory AddMicrocodeProgram(MicrocodePool& pool, HANDLE hDriver, std::span<const ULONG> program);

constexpr ULONG kSetupProgramStarted = 0x7F;

// Starts the program for the context's primitive mode and texturing: kSetupProgramStarted, or 0 when
// there is none.
ULONG SelectVertexProgram(D3DContext& ctx);
