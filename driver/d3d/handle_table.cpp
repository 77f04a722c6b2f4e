/*
 * Keeps an array of pointers indexed by handle, in which a null slot is a free one. Allocation
 * finds or checks a slot, enlarges the array if the handle lies past its end, and then makes the
 * element; growth moves only the pointers.
 */
#include "d3d/handle_table.h"

#include <algorithm>

#include "core/pool.h"
#include "d3d/pointer_map.h"

namespace {

// To twice the handle, which for the first handle past the end is twice the capacity.
bool GrowForHandle(HandleSlots& table, DWORD dwHandle) {
    DWORD cSlots;
    // Handle 40 in a table of 16 gives 80 slots. From 0x80000000 on the doubling overflows, and
    // the request fails.
    if (__builtin_mul_overflow(dwHandle, 2, &cSlots)) return false;
    void** const ppSlots = PoolAlloc<void*>(cSlots);
    if (!ppSlots) return false;

    // The old array is given up only once the new one exists, so a failed growth leaves the table
    // as it was.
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
    // If the slot array could not be had, pTable still owns the header and frees it on return.
    return pTable->ppSlots ? pTable.release() : nullptr;
}

void HandleSlots::Destroy() {
    for (DWORD dwHandle = 1; dwHandle < dwCapacity; ++dwHandle) {
        if (HandleTableIsUsed(this, dwHandle)) HandleTableFreeSlot(*this, dwHandle);
    }
    EngFreeMem(ppSlots);
    EngFreeMem(this);
}

DWORD HandleSlots::FirstFreeHandle() const {
    // Starts at 1 because handle 0 means none. With no gap, the result is the first handle past
    // the end, which AllocNext takes as the sign to grow.
    DWORD dwHandle = 1;
    while (dwHandle < dwCapacity && ppSlots[dwHandle]) ++dwHandle;
    return dwHandle;
}

// A full table doubles.
void* HandleSlots::AllocNext(DWORD& dwHandle) {
    const DWORD dwFree = FirstFreeHandle();
    if (dwFree >= dwCapacity && !GrowForHandle(*this, dwFree)) return nullptr;
    void* const pvElement = HandleTableAllocSlot(*this, dwFree);
    // The caller's handle is written only on success.
    if (pvElement) dwHandle = dwFree;
    return pvElement;
}

// An element that is there already is kept.
void* HandleSlots::AllocAt(DWORD dwHandle) {
    if (HandleTableIsUsed(this, dwHandle)) return ppSlots[dwHandle];
    if (dwHandle == 0) return nullptr;
    if (dwHandle >= dwCapacity && !GrowForHandle(*this, dwHandle)) return nullptr;
    return HandleTableAllocSlot(*this, dwHandle);
}

bool HandleTableIsUsed(const HandleSlots* pTable, DWORD dwHandle) {
    return pTable && dwHandle < pTable->dwCapacity && pTable->ppSlots && pTable->ppSlots[dwHandle];
}

void* HandleTableAllocSlot(HandleSlots& table, DWORD dwHandle) {
    if (dwHandle >= table.dwCapacity || table.ppSlots[dwHandle]) return nullptr;
    // When memory is short the slot is left null, so it still counts as free and dwUsed stays
    // right.
    void* const pvElement = table.ppSlots[dwHandle] = PoolAlloc<BYTE>(table.dwElementSize);
    if (pvElement) ++table.dwUsed;
    return pvElement;
}

void HandleTableFreeSlot(HandleSlots& table, DWORD dwHandle) {
    PoolFree(table.ppSlots[dwHandle]);
    --table.dwUsed;
}
