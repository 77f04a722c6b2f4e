#include "display_config/display_memory.h"

#include "core/heap.h"
#include "display_config/display_config.h"

namespace {

HeapBlock* AllocDisplayHeapBlock(const DisplayConfig& config, ULONG cj, ULONG ulAlignment) {
    if (!config.pHeap || cj == 0 || ulAlignment == 0) return nullptr;
    return HeapAllocBlock(*config.pHeap, cj, ulAlignment, placement::kPermanent);
}

}  // namespace

bool CanAllocDisplayMemory(const DisplayConfig& config, ULONG cj, ULONG ulAlignment) {
    return HeapFreeBlock(AllocDisplayHeapBlock(config, cj, ulAlignment)) != nullptr;
}

DisplayMemoryBlock* DisplayMemoryList::AllocDisplayMemory(const DisplayConfig& config, ULONG cj,
                                                          ULONG ulAlignment) {
    std::unique_ptr<DisplayMemoryBlock> pBlock{new (config.hDriver) DisplayMemoryBlock{}};
    if (!pBlock) return nullptr;
    pBlock->pHeapBlock = AllocDisplayHeapBlock(config, cj, ulAlignment);
    if (!pBlock->pHeapBlock) return nullptr;

    pBlock->ulChipAddress = config.pHeap->ulChipBase + pBlock->pHeapBlock->ulAlignedOffset;
    blocks_.Append(std::move(pBlock));
    return blocks_.Last();
}

bool DisplayMemoryList::FreeDisplayMemory(DisplayMemoryBlock& block) {
    if (!Holds(block)) return false;
    HeapFreeBlock(block.pHeapBlock);
    blocks_.Remove(block);
    return true;
}

ULONG DisplayMemoryList::DisplayMemoryAddress(const DisplayMemoryBlock& block) const {
    return Holds(block) ? block.ulChipAddress : 0;
}

void DisplayMemoryList::ForgetHeap(const OffscreenHeap& heap) {
    for (DisplayMemoryBlock& block : blocks_) {
        if (block.pHeapBlock && block.pHeapBlock->pHeap == &heap) block.pHeapBlock = nullptr;
    }
}
