// Objects named by small numbers from 1 on. Each element is a zero-filled block of its own, so a pointer to
// one stays good while the table grows. A null table is an empty one.
#pragma once

#include <type_traits>

#include "platform/types.h"

// The part that does not depend on the elements' type.
struct HandleSlots {
    void** ppSlots;
    DWORD dwUsed;
    DWORD dwCapacity;
    DWORD dwElementSize;

    static HandleSlots* Create(DWORD cjElement, DWORD cSlots);
    void Destroy();
    DWORD FirstFreeHandle() const;
    void* AllocNext(DWORD& dwHandle);
    void* AllocAt(DWORD dwHandle);
};

bool HandleTableIsUsed(const HandleSlots* pTable, DWORD dwHandle);

// A new element in a free slot that the table already has. Null for a handle out of range, a slot in use,
// and when memory is short.
void* HandleTableAllocSlot(HandleSlots& table, DWORD dwHandle);

// The slot must be in use.
void HandleTableFreeSlot(HandleSlots& table, DWORD dwHandle);

template <typename T>
struct HandleTable : HandleSlots {};

template <typename T>
bool HandleTableCreate(HandleTable<T>*& pTable, DWORD cInitialSlots) {
    pTable = static_cast<HandleTable<T>*>(HandleSlots::Create(sizeof(T), cInitialSlots));
    return pTable != nullptr;
}

// Takes the elements with it, and clears the pointer.
template <typename T>
void HandleTableDestroy(HandleTable<T>*& pTable) {
    if (pTable) pTable->Destroy();
    pTable = nullptr;
}

template <typename T>
T* HandleTableLookup(const HandleTable<T>* pTable, DWORD dwHandle) {
    return pTable && dwHandle < pTable->dwCapacity ? static_cast<T*>(pTable->ppSlots[dwHandle]) : nullptr;
}

// The handle's element, which is made if there is none. Null for handle 0 and when memory is short.
template <typename T>
T* HandleTableAllocAt(HandleTable<T>* pTable, DWORD dwHandle) {
    return pTable ? static_cast<T*>(pTable->AllocAt(dwHandle)) : nullptr;
}

// A new element under the lowest free handle. Null, and handle 0, when memory is short.
template <typename T>
T* HandleTableAllocNext(HandleTable<T>* pTable, DWORD& dwHandle) {
    dwHandle = 0;
    return pTable ? static_cast<T*>(pTable->AllocNext(dwHandle)) : nullptr;
}

template <typename T>
void HandleTableFree(HandleTable<T>* pTable, DWORD dwHandle) {
    if (HandleTableIsUsed(pTable, dwHandle)) HandleTableFreeSlot(*pTable, dwHandle);
}

// In the order of the handles. The visitor may add and free elements; one that answers false ends the walk.
template <typename T, typename Visit>
void HandleTableForEach(const HandleTable<T>* pTable, Visit&& visit) {
    for (DWORD dwHandle = 1; pTable && dwHandle < pTable->dwCapacity; ++dwHandle) {
        T* const pElement = HandleTableLookup(pTable, dwHandle);
        if (!pElement) continue;
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, T&>, bool>) {
            if (!visit(*pElement)) return;
        } else {
            visit(*pElement);
        }
    }
}
