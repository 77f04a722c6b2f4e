// Where the chip looks for the levels of a mipmap chain that lies in one block.
#pragma once

#include "platform/types.h"

// The chip ORs the sizes of the levels before, each a quarter of the last, where one would add them. A
// level of 4, 8 or 16 bytes takes eight times its size.
constexpr ULONG MipLevelOffset(ULONG cjLevel0, ULONG iLevel) {
    constexpr ULONG kTinySizes = 4 | 8 | 16;
    constexpr ULONG kTinySpread = 8;
    constexpr ULONG kWholeSizes = ~31u;

    ULONG flSizes = 0;
    for (ULONG i = 0; i < iLevel; i++) flSizes = cjLevel0 | flSizes >> 2;
    return (flSizes & kTinySizes) * kTinySpread | (flSizes & kWholeSizes);
}
