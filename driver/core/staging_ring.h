// The staging rings: fenced memory that the chip can reach, through which images pass between the
// processor and video memory. A board has two, in its AdapterShared.
#pragma once

#include "platform/types.h"

// The nodes cover a ring without gaps. A node's data may be overwritten once its fence has passed.
struct StagingNode {
    StagingNode* pNext;
    ULONG ulStamp;
};

struct StagingRing {
    ULONG cReferences;
    ULONG cjSize;  // 0 while the ring has no memory
    ULONG cjUsable;
    ULONG ulChipAddress;
    BYTE* pjStart;
    BYTE* pjEnd;
    StagingNode* pCurrent;
    ULONG ulLastFence;
    BYTE* pjLastData;
    ULONG ulLastChipAddress;
    BOOL bAgp;
};
ASSERT_SIZE(StagingRing, 44);
