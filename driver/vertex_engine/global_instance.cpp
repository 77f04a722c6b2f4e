/*
 * Creates, opens and retires the single SoftPipeGlobal behind g_pInstance. SP_CreateGlobal checks
 * memory size and options, indexes the built-in library, and publishes the instance only after its
 * resident programs are placed; until then SP_OpenGlobal returns null. Destroying merely marks the
 * instance inactive and reports on clients, while SP_FreeGlobal releases the memory of the record.
 */
#include "vertex_engine/global_instance.h"

#include <algorithm>
#include <functional>

#include "core/pool.h"
#include "vertex_engine/instance_record.h"

namespace {

constexpr ULONG kMinProgramMemory = 64 * 1024;

SoftPipeGlobal* g_pInstance;

PoolPtr<SoftPipeGlobal> AllocateInstance(const ProgramMemory& memory, bool bAgp) {
    // The lane table shares the record's allocation, directly behind it, so one free releases
    // both. Without bAgp it takes no bytes and the heap gets a null table.
    const ULONG cjLanes = bAgp ? LanePagesOf(memory) * sizeof(PageLanes) : 0;
    auto* const pInstance =
        reinterpret_cast<SoftPipeGlobal*>(PoolAlloc<BYTE>(sizeof(SoftPipeGlobal) + cjLanes));
    if (pInstance) {
        pInstance->bAgp = bAgp;
        InitProgramHeap(pInstance->heap, memory,
                        bAgp ? reinterpret_cast<PageLanes*>(pInstance + 1) : nullptr);
    }
    return PoolPtr<SoftPipeGlobal>{pInstance};
}

}  // namespace

DWORD SP_CreateGlobal(const ProgramMemory& memory) {
    if (memory.cjSize < kMinProgramMemory) return sp_error::kMemoryTooSmall;
    if (!SP_CheckOptions()) return sp_error::kOptionsUnusable;

    const RecordTable* const pTable = SP_IndexLibrary();
    if (!pTable) return sp_error::kNotCreated;
    auto pInstance = AllocateInstance(memory, SP_ReadOptionOrDefault(PipelineOption::Agp) == 1);
    if (!pInstance) return sp_error::kNotCreated;

    pInstance->dwStatus = sp_status::kCreating;
    pInstance->SelfClient = {kSoftPipeMagic, 0, pInstance.get(), pTable, memory.pvMemory};
    // Slot 0 belongs to the instance's own client record.
    pInstance->abSlotTaken[0] = true;
    pInstance->bActive = true;
    InitCacheHalf(pInstance->RecordCache);
    InitCacheHalf(pInstance->StateCache);
    // A failure here frees the new instance through its PoolPtr, and g_pInstance is not touched.
    if (!SP_PlaceResidentPrograms(pInstance->heap, pInstance->resident)) return sp_error::kNotCreated;

    pInstance->dwStatus |= sp_status::kCreated;
    g_pInstance = pInstance.release();
    return NO_ERROR;
}

// The instance's table is the one table of records, which anything may have indexed since: it is filled
// from the built-in library again.
const SoftPipeClient* SP_OpenGlobal() {
    if (!g_pInstance) return nullptr;
    SP_IndexLibrary();
    return &g_pInstance->SelfClient;
}

// Opening takes nothing that would have to be given back.
void SP_CloseGlobal(const SoftPipeClient*) {}

DWORD SP_DestroyGlobal(SoftPipeGlobal* pInstance) {
    if (!g_pInstance) return NO_ERROR;
    if (!pInstance) return kClientsRemain;
    pInstance->bActive = false;
    // The search starts at slot 1: slot 0 is taken from creation on and would always look like a
    // remaining client.
    const bool* const pbFirstClient = pInstance->abSlotTaken + 1;
    return std::ranges::any_of(pbFirstClient, std::end(pInstance->abSlotTaken), std::identity{})
               ? kClientsRemain
               : NO_ERROR;
}

void SP_FreeGlobal() {
    PoolFree(g_pInstance);
}
