// Rounding of sizes and addresses.
#pragma once

#include "platform/types.h"

// The alignment is a power of two.
constexpr ULONG AlignUp(ULONG ul, ULONG ulAlignment) {
    // Adding one less than the alignment carries any remainder past the next multiple, and the
    // mask then drops the low bits: 33 aligned to 32 gives 64 & ~31 = 64, while 32 stays 32.
    return (ul + ulAlignment - 1) & -ulAlignment;
}

constexpr ULONG AlignDown(ULONG ul, ULONG ulAlignment) {
    return ul & -ulAlignment;
}

constexpr ULONG DivideRoundingUp(ULONG ul, ULONG ulDivisor) {
    // The remainder test adds no divisor to the dividend first, so the sum cannot wrap for a large
    // size.
    return ul / ulDivisor + (ul % ulDivisor != 0);
}

constexpr ULONG PagesFor(ULONG cj) {
    return DivideRoundingUp(cj, kPageSize);
}

constexpr ULONG DwordsFor(ULONG cj) {
    return DivideRoundingUp(cj, sizeof(ULONG));
}

constexpr ULONG BytesPerPixel(ULONG cBitsPerPixel) {
    // 15 bits take 2 bytes.
    return DivideRoundingUp(cBitsPerPixel, 8);
}
