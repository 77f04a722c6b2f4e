// Video memory that the display manager takes from a head's heap for the buffers of mirrored views.
#pragma once

#include "display_config/mp_list.h"

struct DisplayConfig;
struct HeapBlock;
struct OffscreenHeap;

struct DisplayMemoryBlock : MpObject {
    ListLink<DisplayMemoryBlock> link;
    ULONG ulChipAddress;
    HeapBlock* pHeapBlock;  // null once the heap is gone
};

constexpr ULONG kAnyAlignment = 1;

// Finds out by trying, so it may evict bitmaps. False for a head without a heap.
bool CanAllocDisplayMemory(const DisplayConfig& config, ULONG cj, ULONG ulAlignment);

class DisplayMemoryList {
public:
    // A permanent block of the head's heap, or null.
    DisplayMemoryBlock* AllocDisplayMemory(const DisplayConfig& config, ULONG cj, ULONG ulAlignment);

    // Both refuse a block of another list: false, and address 0. A block whose heap is gone is only
    // forgotten, and false too.
    bool FreeDisplayMemory(DisplayMemoryBlock& block);
    ULONG DisplayMemoryAddress(const DisplayMemoryBlock& block) const;

    // A usage mode outlives the surface that it was programmed on, and frees its blocks only later.
    void ForgetHeap(const OffscreenHeap& heap);

private:
    bool Holds(const DisplayMemoryBlock& block) const {
        return blocks_.Find([&](const DisplayMemoryBlock& listed) { return &listed == &block; }) != nullptr;
    }

    MpList<DisplayMemoryBlock> blocks_;
};
