// System memory from the graphics engine's pool, under the driver's tag.
#pragma once

#include <memory>

#include "platform/gdi_services.h"

constexpr ULONG PoolTag(const char (&szTag)[5]) {
    return szTag[0] | szTag[1] << 8 | szTag[2] << 16 | szTag[3] << 24;
}

constexpr ULONG kPoolTag = PoolTag("Dq7d");

// Null when the pool is exhausted or the size overflows.
template <typename T>
T* PoolAlloc(ULONG cElements = 1, FLONG flAlloc = FL_ZERO_MEMORY) {
    ULONG cj;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a table of pointers is allocated here too
    if (__builtin_mul_overflow(cElements, sizeof(T), &cj)) return nullptr;
    return static_cast<T*>(EngAllocMem(flAlloc, cj, kPoolTag));
}

// Frees the block, if there is one, and clears the pointer.
template <typename T>
void PoolFree(T*& p) {
    if (p) EngFreeMem(p);
    p = nullptr;
}

struct PoolDeleter {
    void operator()(void* pv) const { EngFreeMem(pv); }
};

// A block that lives for one scope.
template <typename T>
using PoolPtr = std::unique_ptr<T, PoolDeleter>;
