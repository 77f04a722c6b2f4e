// The staging rings: fenced memory that the chip can reach, through which images pass between the
// processor and video memory. A board has two, in its AdapterShared.
#pragma once

#include "platform/types.h"

struct PDEV;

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

// A head's view of the rings. A ring without memory has no usable size.
struct StagingRings {
    StagingRing* pLoad;
    StagingRing* pRead;  // the same ring, unless the chip cannot write to AGP memory
    bool bLoadAcquired;
    bool bReadAcquired;
};

// The head can do without the rings, so this cannot fail. Releasing drops only the references it got.
void AcquireStagingRings(PDEV& pdev);
void ReleaseStagingRings(PDEV& pdev);

struct StagingPiece {
    BYTE* pjData;
    ULONG ulChipAddress;
    ULONG ulFence;
};

// Room for up to the ring's usable size, once the chip has finished with what was there. Before any other
// fence is issued, follow the commands that use the piece with a packet of its fence, and kick.
StagingPiece AllocStagingSpace(PDEV& pdev, StagingRing& ring, ULONG cj);

// For when the fence counter restarts.
void ClearCacheStamps(StagingRing& ring);
