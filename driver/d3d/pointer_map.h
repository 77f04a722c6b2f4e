// A map from addresses to pointers: a search tree that is never balanced, since it holds one entry for each
// application. All zeros is an empty map.
#pragma once

#include "core/pool.h"

// For the map's nodes and the handle tables' headers.
constexpr ULONG kIndexPoolTag = PoolTag("Dxhq");

struct PointerMapNode;

struct PointerMap {
    PointerMapNode* pRoot;
};

// False for a null key, a key that is present, and when memory is short.
bool PointerMapInsert(PointerMap& map, const void* pvKey, void* pvValue);

// Both return the key's value, or null.
void* PointerMapFind(const PointerMap& map, const void* pvKey);
void* PointerMapRemove(PointerMap& map, const void* pvKey);

// Each value once, in no particular order. The visitor must leave the map as it is.
void PointerMapForEach(const PointerMap& map, void (*pfnVisit)(void* pvValue, void* pvContext),
                       void* pvContext);

template <typename Visit>
void PointerMapForEach(const PointerMap& map, Visit&& visit) {
    PointerMapForEach(
        map, [](void* pvValue, void* pvVisit) { (*static_cast<Visit*>(pvVisit))(pvValue); }, &visit);
}

inline bool PointerMapIsEmpty(const PointerMap& map) {
    return !map.pRoot;
}
