#include "d3d/pointer_map.h"

#include <functional>

struct PointerMapNode {
    const void* pvKey;
    void* pvValue;
    PointerMapNode* pLeft;
    PointerMapNode* pRight;
    PointerMapNode* pParent;
};

namespace {

bool IsBelow(const void* pvKey, const PointerMapNode& node) {
    return std::less{}(pvKey, node.pvKey);
}

PointerMapNode* FindNode(const PointerMap& map, const void* pvKey) {
    PointerMapNode* pNode = map.pRoot;
    while (pNode && pNode->pvKey != pvKey) pNode = IsBelow(pvKey, *pNode) ? pNode->pLeft : pNode->pRight;
    return pNode;
}

// The link of the node's parent that holds it, or the root.
PointerMapNode*& LinkTo(PointerMap& map, const PointerMapNode& node) {
    PointerMapNode* const pParent = node.pParent;
    if (!pParent) return map.pRoot;
    return pParent->pLeft == &node ? pParent->pLeft : pParent->pRight;
}

PointerMapNode* PointerMapLeftmost(PointerMapNode* pNode) {
    while (pNode && pNode->pLeft) pNode = pNode->pLeft;
    return pNode;
}

// The node with the next larger key, or null.
PointerMapNode* PointerMapSuccessor(PointerMapNode* pNode) {
    if (pNode->pRight) return PointerMapLeftmost(pNode->pRight);
    while (pNode->pParent && pNode->pParent->pRight == pNode) pNode = pNode->pParent;
    return pNode->pParent;
}

// False when the key is there already.
bool PointerMapLink(PointerMap& map, PointerMapNode& node) {
    PointerMapNode* pParent = nullptr;
    PointerMapNode** ppLink = &map.pRoot;
    while (*ppLink) {
        pParent = *ppLink;
        if (pParent->pvKey == node.pvKey) return false;
        ppLink = IsBelow(node.pvKey, *pParent) ? &pParent->pLeft : &pParent->pRight;
    }
    node.pParent = pParent;
    *ppLink = &node;
    return true;
}

// A node with two children keeps its place and takes its successor's entry, and the successor, which has
// no left child, goes instead.
PointerMapNode* PointerMapUnlink(PointerMap& map, PointerMapNode& node) {
    PointerMapNode& gone = node.pLeft && node.pRight ? *PointerMapSuccessor(&node) : node;
    PointerMapNode* const pChild = gone.pLeft ? gone.pLeft : gone.pRight;
    if (pChild) pChild->pParent = gone.pParent;
    LinkTo(map, gone) = pChild;
    if (&gone != &node) {
        node.pvKey = gone.pvKey;
        node.pvValue = gone.pvValue;
    }
    return &gone;
}

}  // namespace

PointerMap* PointerMapCreate() {
    auto* const pMap = static_cast<PointerMap*>(EngAllocMem(0, sizeof(PointerMap), kIndexPoolTag));
    if (pMap) pMap->pRoot = nullptr;
    return pMap;
}

void PointerMapDestroy(PointerMap*& pMap) {
    if (!pMap) return;
    while (PointerMapNode* const pLeftmost = PointerMapLeftmost(pMap->pRoot)) {
        EngFreeMem(PointerMapUnlink(*pMap, *pLeftmost));
    }
    PoolFree(pMap);
}

bool PointerMapInsert(PointerMap& map, const void* pvKey, void* pvValue) {
    if (!pvKey) return false;
    auto* const pNode =
        static_cast<PointerMapNode*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(PointerMapNode), kIndexPoolTag));
    if (!pNode) return false;

    pNode->pvKey = pvKey;
    pNode->pvValue = pvValue;
    if (PointerMapLink(map, *pNode)) return true;
    EngFreeMem(pNode);
    return false;
}

void* PointerMapFind(const PointerMap* pMap, const void* pvKey) {
    const PointerMapNode* const pNode = pMap ? FindNode(*pMap, pvKey) : nullptr;
    return pNode ? pNode->pvValue : nullptr;
}

void* PointerMapRemove(PointerMap* pMap, const void* pvKey) {
    PointerMapNode* const pNode = pMap ? FindNode(*pMap, pvKey) : nullptr;
    if (!pNode) return nullptr;

    void* const pvValue = pNode->pvValue;
    EngFreeMem(PointerMapUnlink(*pMap, *pNode));
    return pvValue;
}

void PointerMapForEach(const PointerMap* pMap, void (*pfnVisit)(void* pvValue, void* pvContext),
                       void* pvContext) {
    if (!pMap) return;
    for (PointerMapNode* pNode = PointerMapLeftmost(pMap->pRoot); pNode; pNode = PointerMapSuccessor(pNode))
        pfnVisit(pNode->pvValue, pvContext);
}
