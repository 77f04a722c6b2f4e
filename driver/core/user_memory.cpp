#include "core/user_memory.h"

#include <cstring>

#include "platform/gdi_services.h"

bool IsUserRange(const void* pv, ULONG cj) {
    const ULONG_PTR start = reinterpret_cast<ULONG_PTR>(pv);
    return start <= kUserRangeEnd && cj <= kUserRangeEnd - start;
}

SecuredUserRange::SecuredUserRange(const void* pvUser, ULONG cj)
    : pjUser_{static_cast<const BYTE*>(pvUser)}, cj_{cj} {
    if (pvUser && cj != 0 && IsUserRange(pvUser, cj)) hSecure_ = EngSecureMem(const_cast<void*>(pvUser), cj);
}

SecuredUserRange::~SecuredUserRange() {
    if (hSecure_) EngUnsecureMem(hSecure_);
}

bool SecuredUserRange::Read(ULONG offset, void* pvCopy, ULONG cj) const {
    if (!hSecure_ || offset > cj_ || cj > cj_ - offset) return false;
    std::memcpy(pvCopy, pjUser_ + offset, cj);
    return true;
}
