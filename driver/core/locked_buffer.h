// Page-locked, zero-filled buffers of the miniport's, for records that its interrupt service reads.
#pragma once

#include "platform/types.h"

struct LockedBufferDesc {
    ULONG cjSize;
    void* pvBuffer;
    void* pvLocked;  // the same address, as the miniport wants it back
    ULONG cPages;
    ULONG* pulPageList;
    ULONG ulReserved;
};
ASSERT_SIZE(LockedBufferDesc, 24);

bool AllocLockedSharedBuffer(HANDLE hDriver, ULONG cjSize, LockedBufferDesc& desc);

// False when there was nothing to release. The descriptor is copied, as it may lie in the buffer itself.
bool FreeLockedSharedBuffer(HANDLE hDriver, LockedBufferDesc desc);
