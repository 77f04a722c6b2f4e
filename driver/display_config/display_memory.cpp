#include "display_config/display_memory.h"

#include "core/heap.h"
#include "core/pdev.h"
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
    // Trying first may evict bitmaps, and then the block is there to be taken.
    if (!CanAllocDisplayMemory(config, cj, ulAlignment)) return nullptr;
    HeapBlock* const pHeapBlock = AllocDisplayHeapBlock(config, cj, ulAlignment);
    if (!pHeapBlock) return nullptr;

    std::unique_ptr<DisplayMemoryBlock> pBlock{new (config.pHeap->ppdev->hDriver) DisplayMemoryBlock{}};
    if (!pBlock) {
        HeapFreeBlock(pHeapBlock);
        return nullptr;
    }
    pBlock->pHeapBlock = pHeapBlock;
    pBlock->ulChipAddress = config.pHeap->ulChipBase + pHeapBlock->ulAlignedOffset;
    blocks_.Append(std::move(pBlock));
    return blocks_.Last();
}

bool DisplayMemoryList::FreeDisplayMemory(DisplayMemoryBlock& block) {
    if (!Holds(block)) return false;
    const bool bFreed = HeapFreeBlock(block.pHeapBlock) != nullptr;
    blocks_.Remove(block);
    return bFreed;
}

ULONG DisplayMemoryList::DisplayMemoryAddress(const DisplayMemoryBlock& block) const {
    return Holds(block) ? block.ulChipAddress : 0;
}

void DisplayMemoryList::ForgetHeap(const OffscreenHeap& heap) {
    for (DisplayMemoryBlock& block : blocks_) {
        if (block.pHeapBlock && block.pHeapBlock->pHeap == &heap) block.pHeapBlock = nullptr;
    }
}
