// Memory from the miniport, which outlives the driver image: whole pages that the chip can reach, and
// plain kernel memory for the records that the miniport must see too.
#pragma once

#include "platform/miniport.h"

enum class ChipMemoryKind { Pci, Agp };

struct ChipMemory {
    void* pv;
    ULONG ulBusAddress;

    explicit operator bool() const { return pv != nullptr; }
};

// The kernel address of so many whole pages that the chip can reach, or null. They are not cleared.
void* MpAllocPciMemory(HANDLE hDriver, ULONG cPages, MemoryPlacement placement = MemoryPlacement::ReadByChip);
void* MpAllocAgpMemory(HANDLE hDriver, ULONG cPages, MemoryPlacement placement = MemoryPlacement::ReadByChip);

// Fail when the memory is of the other kind.
bool MpFreePciMemory(HANDLE hDriver, void* pv);
bool MpFreeAgpMemory(HANDLE hDriver, void* pv);

// Where the chip sees new pages: the memory service writes it into their first dword.
bool MpGetMemoryAddress(const void* pvAllocation, ULONG& ulBusAddress);

// Empty when the pages cannot be had. They are not cleared.
ChipMemory MpAllocChipMemory(HANDLE hDriver, ChipMemoryKind kind, ULONG cPages,
                             MemoryPlacement placement = MemoryPlacement::ReadByChip);

// Fails when the memory is of the other kind.
bool MpFreeChipMemory(HANDLE hDriver, ChipMemoryKind kind, void* pv);

// Null when the memory cannot be had. It is not cleared.
void* MpAllocateMemory(HANDLE hDriver, ULONG cj);
bool MpReleaseMemory(HANDLE hDriver, void* pv);

// A zero-filled record, or null. It goes back through MpReleaseMemory.
template <typename Record>
Record* MpAllocateRecord(HANDLE hDriver) {
    auto* const pRecord = static_cast<Record*>(MpAllocateMemory(hDriver, sizeof(Record)));
    if (pRecord) *pRecord = {};
    return pRecord;
}
