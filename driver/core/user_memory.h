// Memory that a user-mode program names by a pointer inside an escape or a command block. Such a pointer
// is never dereferenced as given: the range must lie in the user part of the address space, it is secured
// so that it stays mapped, and each byte is copied once into the driver's own memory, where it is checked.
#pragma once

#include "platform/types.h"

// The user part of the address space ends here; everything above it belongs to the kernel.
constexpr ULONG_PTR kUserRangeEnd = 0x7FFF0000;

// True when [pv, pv + cj) lies wholly below kUserRangeEnd, without wrapping. An empty range is inside.
bool IsUserRange(const void* pv, ULONG cj);

// A secured range of the caller's memory, read piece by piece and released with its scope.
class [[nodiscard]] SecuredUserRange {
public:
    SecuredUserRange(const void* pvUser, ULONG cj);
    ~SecuredUserRange();
    SecuredUserRange(const SecuredUserRange&) = delete;
    SecuredUserRange& operator=(const SecuredUserRange&) = delete;

    // False when the range is outside user memory or could not be secured; nothing may be read then.
    explicit operator bool() const { return hSecure_ != nullptr; }
    ULONG Size() const { return cj_; }

    // Copies bytes [offset, offset + cj) of the range. False, with nothing copied, when they pass its end.
    bool Read(ULONG offset, void* pvCopy, ULONG cj) const;

    // The other way: the bytes of the copy go to [offset, offset + cj) of the range, or none do.
    bool Write(ULONG offset, const void* pvCopy, ULONG cj) const;

private:
    bool Holds(ULONG offset, ULONG cj) const;

    BYTE* pjUser_;
    ULONG cj_;
    HANDLE hSecure_ = nullptr;
};

// One copy of a whole range, each way. False, with nothing copied, when the range is empty, outside user
// memory or cannot be secured.
bool CopyFromUser(const void* pvUser, void* pvCopy, ULONG cj);
bool CopyToUser(void* pvUser, const void* pvCopy, ULONG cj);
