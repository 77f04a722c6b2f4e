#include "core/locked_buffer.h"

#include "core/align.h"
#include "core/mp_call.h"
#include "display_config/mp_alloc.h"
#include "platform/miniport.h"

bool AllocLockedSharedBuffer(HANDLE hDriver, ULONG cjSize, LockedBufferDesc& desc) {
    if (!hDriver || cjSize == 0) return false;
    desc = {};

    const ULONG cPages = PagesFor(cjSize);
    auto* const pulPageList = static_cast<ULONG*>(MpAlloc(cPages * sizeof(ULONG), hDriver));
    if (!pulPageList) return false;

    LockedPages pages{nullptr, pulPageList, cPages};
    if (!MpCall<ioctl::AllocLockedPages>(hDriver, pages, pages) || !pages.pvBuffer) {
        MpFree(pulPageList);
        return false;
    }
    desc = {cjSize, pages.pvBuffer, pages.pvBuffer, cPages, pulPageList, 0};
    return true;
}

bool FreeLockedSharedBuffer(HANDLE hDriver, LockedBufferDesc desc) {
    if (!hDriver || !desc.pvLocked || !desc.pulPageList) return false;
    MpCall<ioctl::FreeLockedPages>(hDriver, desc.pvLocked);
    MpFree(desc.pulPageList);
    return true;
}
