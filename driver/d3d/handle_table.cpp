#include "d3d/handle_table.h"

#include <algorithm>

#include "core/pool.h"
#include "d3d/pointer_map.h"

namespace {

// To twice the handle, which for the first handle past the end is twice the capacity.
bool GrowForHandle(HandleSlots& table, DWORD dwHandle) {
    DWORD cSlots;
    if (__builtin_mul_overflow(dwHandle, 2, &cSlots)) return false;
    void** const ppSlots = PoolAlloc<void*>(cSlots);
    if (!ppSlots) return false;

    std::copy_n(table.ppSlots, table.dwCapacity, ppSlots);
    EngFreeMem(table.ppSlots);
    table.ppSlots = ppSlots;
    table.dwCapacity = cSlots;
    return true;
}

}  // namespace

HandleSlots* HandleSlots::Create(DWORD cjElement, DWORD cSlots) {
    PoolPtr<HandleSlots> pTable{
        static_cast<HandleSlots*>(EngAllocMem(0, sizeof(HandleSlots), kIndexPoolTag))};
    if (!pTable) return nullptr;
    *pTable = {PoolAlloc<void*>(cSlots), 0, cSlots, cjElement};
    return pTable->ppSlots ? pTable.release() : nullptr;
}

void HandleSlots::Destroy() {
    for (DWORD dwHandle = 1; dwHandle < dwCapacity; ++dwHandle) Free(dwHandle);
    EngFreeMem(ppSlots);
    EngFreeMem(this);
}

DWORD HandleSlots::FirstFreeHandle() const {
    DWORD dwHandle = 1;
    while (dwHandle < dwCapacity && ppSlots[dwHandle]) ++dwHandle;
    return dwHandle;
}

void* HandleSlots::AllocAt(DWORD dwHandle) {
    if (dwHandle == 0) return nullptr;
    if (dwHandle >= dwCapacity && !GrowForHandle(*this, dwHandle)) return nullptr;

    void*& pvElement = ppSlots[dwHandle];
    if (!pvElement) {
        pvElement = PoolAlloc<BYTE>(dwElementSize);
        if (pvElement) ++dwUsed;
    }
    return pvElement;
}

void HandleSlots::Free(DWORD dwHandle) {
    if (dwHandle >= dwCapacity || !ppSlots[dwHandle]) return;
    PoolFree(ppSlots[dwHandle]);
    --dwUsed;
}
