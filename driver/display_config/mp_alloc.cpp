#include "display_config/mp_alloc.h"

#include "core/mp_call.h"
#include "platform/miniport.h"

namespace {

struct BlockHeader {
    HANDLE hDriver;
    ULONG cjTotal;
};
ASSERT_SIZE(BlockHeader, 8);

}  // namespace

void* MpAlloc(ULONG cj, HANDLE hDriver) {
    ULONG cjTotal;
    if (!hDriver || __builtin_add_overflow(cj, sizeof(BlockHeader), &cjTotal)) return nullptr;

    void* pvBlock = nullptr;
    if (!MpCall<ioctl::AllocateMemory>(hDriver, cjTotal, pvBlock) || !pvBlock) return nullptr;

    auto* pHeader = static_cast<BlockHeader*>(pvBlock);
    *pHeader = {hDriver, cjTotal};
    return __builtin_memset(pHeader + 1, 0, cj);
}

bool MpFree(void* pv) {
    if (!pv) return false;
    BlockHeader* pHeader = static_cast<BlockHeader*>(pv) - 1;
    return pHeader->hDriver && MpCall<ioctl::ReleaseMemory>(pHeader->hDriver, pHeader);
}
