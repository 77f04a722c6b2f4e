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

inline bool PointerMapIsEmpty(const PointerMap& map) {
    return !map.pRoot;
}
