#include "d3d/system_memory.h"

#include "core/align.h"
#include "core/pool.h"

namespace {

constexpr ULONG kAlignedMarker = 0xABCDEF;
constexpr ULONG kAlignment = 16;

// Both heads allocate, and nothing serialises them.
class CountedPool {
public:
    void* Alloc(ULONG cj) {
        void* const pv = PoolAlloc<BYTE>(cj);
        if (pv) __atomic_add_fetch(&cBlocks_, 1, __ATOMIC_RELAXED);
        return pv;
    }

    bool Free(void* pv) {
        if (!pv || __atomic_load_n(&cBlocks_, __ATOMIC_RELAXED) == 0) return false;
        __atomic_sub_fetch(&cBlocks_, 1, __ATOMIC_RELAXED);
        EngFreeMem(pv);
        return true;
    }

private:
    ULONG cBlocks_;
};

CountedPool g_plainBlocks;
CountedPool g_alignedBlocks;

}  // namespace

void* D3DAllocMem(ULONG cj) {
    return g_plainBlocks.Alloc(cj);
}

bool D3DFreeMem(void* pv) {
    return g_plainBlocks.Free(pv);
}

Aligned16Block* AllocAligned16(ULONG cj) {
    ULONG cjBlock;
    if (__builtin_add_overflow(cj, sizeof(Aligned16Block) + kAlignment, &cjBlock)) return nullptr;
    auto* const pBlock = static_cast<Aligned16Block*>(g_alignedBlocks.Alloc(cjBlock));
    if (!pBlock) return nullptr;

    const ULONG_PTR ulAligned = AlignUp(reinterpret_cast<ULONG_PTR>(pBlock + 1), kAlignment);
    *pBlock = {kAlignedMarker, reinterpret_cast<void*>(ulAligned)};
    return pBlock;
}

bool FreeAligned16(Aligned16Block* pBlock) {
    return g_alignedBlocks.Free(pBlock);
}

void* GetAligned16Ptr(const Aligned16Block& block) {
    return block.ulMarker == kAlignedMarker ? block.pvAligned : nullptr;
}
