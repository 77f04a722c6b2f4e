// The lock under which a MirrorRecord's marks are changed, since the miniport's interrupt service reads them.
#pragma once

#include "core/pdev.h"
#include "core/shared_lock.h"
#include "platform/mirror_record.h"

// Does nothing without a record, or for one that no head owns.
void WithMirrorLocked(MirrorRecord* pMirror, auto&& step) {
    if (!pMirror || !pMirror->ppdev) return;

    const PDEV& owner = *pMirror->ppdev;
    const SharedLockGuard lock{owner.engineLock.pfnLock, owner.pAdapterShared->ulMirrorLock};
    step(*pMirror);
}
