// A map from addresses to pointers: a search tree that is never balanced, since it holds one entry for each
// application.
#pragma once

#include "core/pool.h"

// For the map's nodes and the handle tables' headers.
constexpr ULONG kIndexPoolTag = PoolTag("Dxhq");

struct PointerMapNode;

struct PointerMap {
    PointerMapNode* pRoot;
};

// An empty map; null when memory is short.
PointerMap* PointerMapCreate();

// Frees every node and the map, and clears the pointer. Null is ignored.
void PointerMapDestroy(PointerMap*& pMap);

// False for a null key, a key that is present, and when memory is short.
bool PointerMapInsert(PointerMap& map, const void* pvKey, void* pvValue);

// Both return the key's value, or null. A null map holds nothing.
void* PointerMapFind(const PointerMap* pMap, const void* pvKey);
void* PointerMapRemove(PointerMap* pMap, const void* pvKey);

// Each value once, in the order of the keys. The visitor must leave the map as it is.
void PointerMapForEach(const PointerMap* pMap, void (*pfnVisit)(void* pvValue, void* pvContext),
                       void* pvContext);

template <typename Visit>
void PointerMapForEach(const PointerMap* pMap, Visit&& visit) {
    PointerMapForEach(
        pMap, [](void* pvValue, void* pvVisit) { (*static_cast<Visit*>(pvVisit))(pvValue); }, &visit);
}

inline bool PointerMapIsEmpty(const PointerMap* pMap) {
    return !pMap || !pMap->pRoot;
}
