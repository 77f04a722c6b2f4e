/*
 * Checks, secures and copies ranges of user memory. The constructor leaves hSecure_ null for a
 * range that it refuses; Read and Write both ask Holds, which then refuses too, so a caller need
 * only look at the result of the copy.
 */
#include "core/user_memory.h"

#include <cstring>

#include "platform/gdi_services.h"

bool IsUserRange(const void* pv, ULONG cj) {
    const ULONG_PTR start = reinterpret_cast<ULONG_PTR>(pv);
    // Subtracting avoids a sum that could wrap: a start of 0x7FFEFFF0 leaves 0x10 bytes, so a cj
    // of 0x20 is refused.
    return start <= kUserRangeEnd && cj <= kUserRangeEnd - start;
}

SecuredUserRange::SecuredUserRange(const void* pvUser, ULONG cj)
    : pjUser_{static_cast<BYTE*>(const_cast<void*>(pvUser))}, cj_{cj} {
    if (pvUser && cj != 0 && IsUserRange(pvUser, cj)) hSecure_ = EngSecureMem(const_cast<void*>(pvUser), cj);
}

SecuredUserRange::~SecuredUserRange() {
    if (hSecure_) EngUnsecureMem(hSecure_);
}

bool SecuredUserRange::Holds(ULONG offset, ULONG cj) const {
    // The offset is tested first so that the difference cannot wrap. In a range of 16 bytes,
    // offset 12 leaves 4, and a cj of 8 fails.
    return hSecure_ && offset <= cj_ && cj <= cj_ - offset;
}

bool SecuredUserRange::Read(ULONG offset, void* pvCopy, ULONG cj) const {
    if (!Holds(offset, cj)) return false;
    std::memcpy(pvCopy, pjUser_ + offset, cj);
    return true;
}

bool SecuredUserRange::Write(ULONG offset, const void* pvCopy, ULONG cj) const {
    if (!Holds(offset, cj)) return false;
    std::memcpy(pjUser_ + offset, pvCopy, cj);
    return true;
}

bool CopyFromUser(const void* pvUser, void* pvCopy, ULONG cj) {
    const SecuredUserRange range{pvUser, cj};
    return range.Read(0, pvCopy, cj);
}

bool CopyToUser(void* pvUser, const void* pvCopy, ULONG cj) {
    const SecuredUserRange range{pvUser, cj};
    return range.Write(0, pvCopy, cj);
}
