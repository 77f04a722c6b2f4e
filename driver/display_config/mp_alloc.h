// Memory from the miniport for the objects that both heads share: unlike the graphics engine's pool it
// belongs to no PDEV.
#pragma once

#include <memory>

#include "platform/types.h"

// A zero-filled block, or null.
void* MpAlloc(ULONG cj, HANDLE hDriver);

// Each block remembers its handle. False for null, and when the miniport refuses.
bool MpFree(void* pv);

// Makes `new (hDriver) T` and `delete` use the miniport. The former yields null when memory runs out.
struct MpObject {
    static void* operator new(std::size_t cj, HANDLE hDriver) noexcept { return MpAlloc(cj, hDriver); }
    static void operator delete(void* pv) { MpFree(pv); }
};

struct MpDeleter {
    void operator()(void* pv) const { MpFree(pv); }
};

// A block of plain data that lives for one scope.
template <typename T>
using MpPtr = std::unique_ptr<T, MpDeleter>;
