// The locks that the driver shares with the miniport, all taken through the miniport's own routine.
#pragma once

#include "platform/machine.h"
#include "platform/miniport.h"

inline void TakeSharedLock(SharedLockRoutine pfnLock, volatile ULONG& ulLock) {
    SpinUntil([&] { return pfnLock(&ulLock, LockOperation::Take) == 0; });
}

// Holds a lock for its scope, or does nothing when the lock is not needed.
class [[nodiscard]] SharedLockGuard {
public:
    SharedLockGuard(SharedLockRoutine pfnLock, volatile ULONG& ulLock, bool bNeeded = true)
        : pfnLock_{pfnLock}, pulLock_{bNeeded ? &ulLock : nullptr} {
        if (pulLock_) TakeSharedLock(pfnLock_, *pulLock_);
    }
    ~SharedLockGuard() {
        if (pulLock_) pfnLock_(pulLock_, LockOperation::Release);
    }
    SharedLockGuard(const SharedLockGuard&) = delete;
    SharedLockGuard& operator=(const SharedLockGuard&) = delete;

private:
    SharedLockRoutine pfnLock_;
    volatile ULONG* pulLock_;
};
