#include "d3d/pointer_map.h"

#include <functional>
#include <utility>

struct PointerMapNode {
    const void* pvKey;
    void* pvValue;
    PointerMapNode* pLeft;
    PointerMapNode* pRight;
};

namespace {

// The link that holds the key's node, or the empty one where it belongs.
PointerMapNode*& LinkOfKey(PointerMapNode*& pRoot, const void* pvKey) {
    PointerMapNode** ppLink = &pRoot;
    while (*ppLink && (*ppLink)->pvKey != pvKey) {
        ppLink = std::less{}(pvKey, (*ppLink)->pvKey) ? &(*ppLink)->pLeft : &(*ppLink)->pRight;
    }
    return *ppLink;
}

// The left links recurse; the right ones are followed in place.
void FreeNodes(PointerMapNode* pNode) {
    while (pNode) {
        FreeNodes(pNode->pLeft);
        EngFreeMem(std::exchange(pNode, pNode->pRight));
    }
}

// Only the left links recurse; the right ones are followed in place.
void VisitNodes(const PointerMapNode* pNode, void (*pfnVisit)(void*, void*), void* pvContext) {
    for (; pNode; pNode = pNode->pRight) {
        VisitNodes(pNode->pLeft, pfnVisit, pvContext);
        pfnVisit(pNode->pvValue, pvContext);
    }
}

}  // namespace

PointerMap* PointerMapCreate() {
    auto* const pMap = static_cast<PointerMap*>(EngAllocMem(0, sizeof(PointerMap), kIndexPoolTag));
    if (pMap) pMap->pRoot = nullptr;
    return pMap;
}

void PointerMapDestroy(PointerMap*& pMap) {
    if (!pMap) return;
    FreeNodes(pMap->pRoot);
    PoolFree(pMap);
}

bool PointerMapInsert(PointerMap& map, const void* pvKey, void* pvValue) {
    PointerMapNode*& pLink = LinkOfKey(map.pRoot, pvKey);
    if (!pvKey || pLink) return false;

    pLink = static_cast<PointerMapNode*>(EngAllocMem(0, sizeof(PointerMapNode), kIndexPoolTag));
    if (pLink) *pLink = {pvKey, pvValue, nullptr, nullptr};
    return pLink != nullptr;
}

void* PointerMapFind(const PointerMap* pMap, const void* pvKey) {
    if (!pMap) return nullptr;
    PointerMapNode* pRoot = pMap->pRoot;
    const PointerMapNode* const pNode = LinkOfKey(pRoot, pvKey);
    return pNode ? pNode->pvValue : nullptr;
}

void* PointerMapRemove(PointerMap* pMap, const void* pvKey) {
    if (!pMap) return nullptr;
    PointerMapNode*& pLink = LinkOfKey(pMap->pRoot, pvKey);
    const PoolPtr<PointerMapNode> pNode{pLink};
    if (!pNode) return nullptr;

    // The smaller keys all belong where the node's own key would go among the larger ones.
    pLink = pNode->pRight;
    LinkOfKey(pLink, pvKey) = pNode->pLeft;
    return pNode->pvValue;
}

void PointerMapForEach(const PointerMap* pMap, void (*pfnVisit)(void* pvValue, void* pvContext),
                       void* pvContext) {
    if (pMap) VisitNodes(pMap->pRoot, pfnVisit, pvContext);
}
