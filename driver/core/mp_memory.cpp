#include "core/mp_memory.h"

#include "core/mp_call.h"

namespace {

template <typename Input, typename Output>
bool MpMemoryServiceCall(HANDLE hDriver, MemoryOperation operation, const Input& input, Output& output) {
    return MpCall<ioctl::MemoryService>(hDriver, {operation, &input, sizeof input, &output, sizeof output});
}

}  // namespace

ChipMemory MpAllocChipMemory(HANDLE hDriver, ChipMemoryKind kind, ULONG cPages, MemoryPlacement placement) {
    const auto operation =
        kind == ChipMemoryKind::Agp ? MemoryOperation::AllocAgp : MemoryOperation::AllocPci;
    const AllocPagesInput input{kMemoryServiceTag, cPages, placement};
    AllocPagesOutput output{};
    if (!MpMemoryServiceCall(hDriver, operation, input, output) || !output.pvMemory) return {};
    return {output.pvMemory, *static_cast<const ULONG*>(output.pvMemory)};
}

bool MpFreeChipMemory(HANDLE hDriver, ChipMemoryKind kind, void* pv) {
    ULONG ulReply;
    if (kind == ChipMemoryKind::Agp) {
        const FreeAgpInput input{kMemoryServiceTag, pv};
        return MpMemoryServiceCall(hDriver, MemoryOperation::FreeAgp, input, ulReply);
    }
    const FreePciInput input{kMemoryServiceTag, pv, {}};
    return MpMemoryServiceCall(hDriver, MemoryOperation::FreePci, input, ulReply);
}

void* MpAllocateMemory(HANDLE hDriver, ULONG cj) {
    void* pv = nullptr;
    return MpCall<ioctl::AllocateMemory>(hDriver, cj, pv) ? pv : nullptr;
}

bool MpReleaseMemory(HANDLE hDriver, void* pv) {
    return MpCall<ioctl::ReleaseMemory>(hDriver, pv);
}
