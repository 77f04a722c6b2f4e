// Everything that the pipeline builder keeps. It has no lock: attaching and detaching run under the
// driver's semaphore, and requests come from the thread that draws.
#pragma once

#include "vertex_engine/cache_half.h"
#include "vertex_engine/client.h"
#include "vertex_engine/composition.h"
#include "vertex_engine/program_heap.h"
#include "vertex_engine/resident_programs.h"
#include "vertex_engine/state_key.h"

// SoftPipeGlobal::dwStatus: how far the builder has come, for a crash dump.
namespace sp_status {
constexpr DWORD kCreating = 0x4;
constexpr DWORD kCreated = 0x8;
constexpr DWORD kAttaching = 0x10;
constexpr DWORD kAttached = 0x20;
constexpr DWORD kLoadingDataset = 0x40;
constexpr DWORD kDatasetLoaded = 0x80;
constexpr DWORD kDetaching = 0x800;
constexpr DWORD kDetached = 0x1000;
}  // namespace sp_status

// RequestNote::flOutcome.
namespace request_outcome {
constexpr USHORT kBuilt = 0x1;
constexpr USHORT kEmpty = 0x2;
constexpr USHORT kOutOfSpace = 0x4;
constexpr USHORT kNoProgramMemory = 0x8;
}  // namespace request_outcome

struct RequestNote {
    USHORT flOutcome;
    USHORT iSlot;
    StateKey key;
};

// The latest requests, for a crash dump too.
struct RequestHistory {
    static constexpr ULONG kCapacity = 128;

    ULONG cNoted;
    RequestNote aNotes[kCapacity];
};

struct SoftPipeGlobal {
    static constexpr ULONG kMaxStartupWords = 16;
    static constexpr ULONG kMaxPath = 128;

    SoftPipeClient SelfClient;
    bool bActive;  // until its last user has been told whether clients remain
    bool abSlotTaken[kClientSlots];
    ULONG dwClients;
    ULONG aulStartupProgram[kMaxStartupWords];

    bool bOptimizer;
    bool bAgp;  // programs go into lanes, and long stages are merged to fit the engine's instruction cache
    char szDatasetPath[kMaxPath];

    DWORD dwStatus;
    ULONG dwRequests;
    RequestHistory History;

    ProgramHeap heap;  // its table of lanes follows this record
    ResidentAddresses resident;
    CacheHalf RecordCache;
    CacheHalf StateCache;
    CompositionScratch scratch;
};
