#include "vertex_engine/cache_half.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr ULONG kHeaderDwords = sizeof(CacheNode) / sizeof(ULONG);

CacheNode& MakeNode(CacheHalf& half, ULONG iNode, ULONG cDwords) {
    return half.Node(iNode) = {cDwords, iNode, kNoNode, 0, FALSE, {}};
}

}  // namespace

void InitCacheHalf(CacheHalf& half) {
    half.cDwords = CacheHalf::kDwords;
    half.iFreeBlock = CacheHalf::kFirstNode;
    std::ranges::fill(half.aiBucketHead, kNoNode);
    MakeNode(half, half.iFreeBlock, std::size(half.aulNodes)).bUntouchedHalf = TRUE;
}

CacheNode* CarveNode(CacheHalf& half, ULONG cPayloadDwords) {
    const ULONG iNode = half.iFreeBlock;
    const ULONG cFree = half.Node(iNode).cDwords;
    const ULONG cWanted = kHeaderDwords + cPayloadDwords;
    if (cFree < cWanted + kHeaderDwords) return nullptr;

    // A rest too small for another such node goes with this one, all but the free block's header.
    const ULONG cTaken = cFree < 2 * cWanted ? cFree - kHeaderDwords : cWanted;
    half.iFreeBlock = iNode + cTaken;
    MakeNode(half, half.iFreeBlock, cFree - cTaken);
    return &MakeNode(half, iNode, cTaken);
}

void LinkNode(CacheHalf& half, CacheNode& node, ULONG iBucket) {
    node.iBucket = iBucket;
    node.iNext = half.aiBucketHead[iBucket];
    half.aiBucketHead[iBucket] = node.iSelf;
}
