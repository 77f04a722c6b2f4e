#include "core/mp_memory.h"

#include "core/mp_call.h"

namespace {

template <typename Input, typename Output>
bool MpMemoryServiceCall(HANDLE hDriver, MemoryOperation operation, const Input& input, Output& output) {
    return MpCall<ioctl::MemoryService>(hDriver, {operation, &input, sizeof input, &output, sizeof output});
}

void* MpAllocPages(HANDLE hDriver, MemoryOperation operation, ULONG cPages, MemoryPlacement placement) {
    const AllocPagesInput input{kMemoryServiceTag, cPages, placement};
    AllocPagesOutput output{};
    return MpMemoryServiceCall(hDriver, operation, input, output) ? output.pvMemory : nullptr;
}

}  // namespace

void* MpAllocPciMemory(HANDLE hDriver, ULONG cPages, MemoryPlacement placement) {
    return MpAllocPages(hDriver, MemoryOperation::AllocPci, cPages, placement);
}

void* MpAllocAgpMemory(HANDLE hDriver, ULONG cPages, MemoryPlacement placement) {
    return MpAllocPages(hDriver, MemoryOperation::AllocAgp, cPages, placement);
}

bool MpFreePciMemory(HANDLE hDriver, void* pv) {
    const FreePciInput input{kMemoryServiceTag, pv, {}};
    ULONG ulReply;
    return MpMemoryServiceCall(hDriver, MemoryOperation::FreePci, input, ulReply);
}

bool MpFreeAgpMemory(HANDLE hDriver, void* pv) {
    const FreeAgpInput input{kMemoryServiceTag, pv};
    ULONG ulReply;
    return MpMemoryServiceCall(hDriver, MemoryOperation::FreeAgp, input, ulReply);
}

bool MpGetMemoryAddress(const void* pvAllocation, ULONG& ulBusAddress) {
    ulBusAddress = *static_cast<const ULONG*>(pvAllocation);
    return true;
}

ChipMemory MpAllocChipMemory(HANDLE hDriver, ChipMemoryKind kind, ULONG cPages, MemoryPlacement placement) {
    const bool bAgp = kind == ChipMemoryKind::Agp;
    ChipMemory memory{
        bAgp ? MpAllocAgpMemory(hDriver, cPages, placement) : MpAllocPciMemory(hDriver, cPages, placement),
        0};
    if (memory) MpGetMemoryAddress(memory.pv, memory.ulBusAddress);
    return memory;
}

bool MpFreeChipMemory(HANDLE hDriver, ChipMemoryKind kind, void* pv) {
    return kind == ChipMemoryKind::Agp ? MpFreeAgpMemory(hDriver, pv) : MpFreePciMemory(hDriver, pv);
}

void* MpAllocateMemory(HANDLE hDriver, ULONG cj) {
    void* pv = nullptr;
    return MpCall<ioctl::AllocateMemory>(hDriver, cj, pv) ? pv : nullptr;
}

bool MpReleaseMemory(HANDLE hDriver, void* pv) {
    return MpCall<ioctl::ReleaseMemory>(hDriver, pv);
}
