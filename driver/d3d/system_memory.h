// System memory for Direct3D's arrays and work areas. All of it is zero-filled, and counted, so that a free
// with nothing outstanding is refused.
#pragma once

#include "platform/types.h"

void* D3DAllocMem(ULONG cj);

// False, and nothing is freed, for null or when no block is outstanding.
bool D3DFreeMem(void* pv);

// Null also when the size overflows.
template <typename T>
T* D3DAllocArray(ULONG cElements) {
    ULONG cj;
    if (__builtin_mul_overflow(cElements, sizeof(T), &cj)) return nullptr;
    return static_cast<T*>(D3DAllocMem(cj));
}

// A block with room for the bytes asked for from a 16-byte boundary on.
struct Aligned16Block {
    ULONG ulMarker;
    void* pvAligned;
};

Aligned16Block* AllocAligned16(ULONG cj);
bool FreeAligned16(Aligned16Block* pBlock);

// Null when the block's header was overwritten.
void* GetAligned16Ptr(const Aligned16Block& block);
