// The platform's basic types, and the checks that pin a record to its binding layout.
#pragma once

#include <cstddef>

#include "platform/integers.h"

static_assert(sizeof(void*) == 4, "records shared with the miniport hold 4-byte pointers");

#define APIENTRY __attribute__((stdcall))

#define ASSERT_SIZE(Record, bytes) static_assert(sizeof(Record) == (bytes))
#define ASSERT_OFFSET(Record, field, bytes) static_assert(offsetof(Record, field) == (bytes))

using BOOL = std::int32_t;
using WCHAR = char16_t;
using HANDLE = void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr ULONG kPageSize = 4096;

struct POINTL {
    LONG x;
    LONG y;

    bool operator==(const POINTL&) const = default;
};

struct SIZEL {
    LONG cx;
    LONG cy;

    bool operator==(const SIZEL&) const = default;
};

// Right and bottom lie just outside the rectangle.
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;

    bool operator==(const RECTL&) const = default;
};
