// A hash table inside one fixed array, so that emptying it costs next to nothing. Nodes are carved off
// the free block one after another and are linked by their index, in dwords from the start of the half.
#pragma once

#include "platform/types.h"

// Slot 0 is the pipeline builder's own.
constexpr ULONG kClientSlots = 16;

constexpr ULONG kNoNode = 0xFFFFFFFF;

struct CacheNode {
    ULONG cDwords;  // with this header
    ULONG iSelf;
    ULONG iNext;
    ULONG iBucket;
    BOOL bUntouchedHalf;
    ULONG acReferences[kClientSlots];  // slot 0 counts everybody's; the counts never free anything

    template <typename Record>
    Record& Payload() {
        return *reinterpret_cast<Record*>(this + 1);
    }

    void CountReference(ULONG iSlot) {
        ++acReferences[iSlot];
        if (iSlot != 0) ++acReferences[0];
    }
};

struct CacheHalf {
    static constexpr ULONG kDwords = 65536;
    static constexpr ULONG kBuckets = 1049;
    static constexpr ULONG kFirstNode = 2 + kBuckets;

    ULONG cDwords;
    ULONG iFreeBlock;
    ULONG aiBucketHead[kBuckets];
    ULONG aulNodes[kDwords - kFirstNode];

    CacheNode& Node(ULONG iNode) { return *reinterpret_cast<CacheNode*>(&aulNodes[iNode - kFirstNode]); }

    // The first node of the bucket for which `matches` holds, or null.
    template <typename Match>
    CacheNode* Find(ULONG iBucket, Match matches) {
        for (ULONG iNode = aiBucketHead[iBucket]; iNode != kNoNode; iNode = Node(iNode).iNext) {
            if (matches(Node(iNode))) return &Node(iNode);
        }
        return nullptr;
    }
};
ASSERT_OFFSET(CacheHalf, aulNodes, CacheHalf::kFirstNode * sizeof(ULONG));

void InitCacheHalf(CacheHalf& half);

// Null when the half is full. The node can be found once it is linked.
CacheNode* CarveNode(CacheHalf& half, ULONG cPayloadDwords);
void LinkNode(CacheHalf& half, CacheNode& node, ULONG iBucket);
