#include "d3d/pointer_map.h"

#include <functional>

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

// Only the left links recurse; the right ones are followed in place.
void VisitNodes(const PointerMapNode* pNode, void (*pfnVisit)(void*, void*), void* pvContext) {
    for (; pNode; pNode = pNode->pRight) {
        VisitNodes(pNode->pLeft, pfnVisit, pvContext);
        pfnVisit(pNode->pvValue, pvContext);
    }
}

}  // namespace

bool PointerMapInsert(PointerMap& map, const void* pvKey, void* pvValue) {
    PointerMapNode*& pLink = LinkOfKey(map.pRoot, pvKey);
    if (!pvKey || pLink) return false;

    pLink = static_cast<PointerMapNode*>(EngAllocMem(0, sizeof(PointerMapNode), kIndexPoolTag));
    if (pLink) *pLink = {pvKey, pvValue, nullptr, nullptr};
    return pLink != nullptr;
}

void* PointerMapFind(const PointerMap& map, const void* pvKey) {
    PointerMapNode* pRoot = map.pRoot;
    const PointerMapNode* const pNode = LinkOfKey(pRoot, pvKey);
    return pNode ? pNode->pvValue : nullptr;
}

void* PointerMapRemove(PointerMap& map, const void* pvKey) {
    PointerMapNode*& pLink = LinkOfKey(map.pRoot, pvKey);
    const PoolPtr<PointerMapNode> pNode{pLink};
    if (!pNode) return nullptr;

    // The smaller keys all belong where the node's own key would go among the larger ones.
    pLink = pNode->pRight;
    LinkOfKey(pLink, pvKey) = pNode->pLeft;
    return pNode->pvValue;
}

void PointerMapForEach(const PointerMap& map, void (*pfnVisit)(void* pvValue, void* pvContext),
                       void* pvContext) {
    VisitNodes(map.pRoot, pfnVisit, pvContext);
}
