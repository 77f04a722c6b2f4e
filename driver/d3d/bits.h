// Arithmetic on sizes, colour masks and flag words.
#pragma once

#include <bit>
#include <cstring>

#include "platform/types.h"

// 0 from 2^31 on.
constexpr ULONG NextPowerOfTwo(ULONG ul) {
    return static_cast<LONG>(ul) < 0 ? 0 : std::bit_ceil(ul);
}

// 0 for 0.
constexpr ULONG FloorLog2(ULONG ul) {
    return std::bit_width(ul | 1) - 1;
}

// A channel of a pixel: its mask, and the place and length of the mask's lowest run of ones.
struct ChannelMask {
    DWORD dwMask;
    DWORD dwShift;
    DWORD dwBits;
};

constexpr ChannelMask MaskShiftAndWidth(DWORD dwMask) {
    if (dwMask == 0) return {};
    const DWORD dwShift = std::countr_zero(dwMask);
    return {dwMask, dwShift, static_cast<DWORD>(std::countr_one(dwMask >> dwShift))};
}

constexpr void SetFlags(DWORD& dwWord, DWORD flFlags, bool bSet) {
    dwWord = bSet ? dwWord | flFlags : dwWord & ~flFlags;
}

// Clears the flags, and tells whether any of them was set.
constexpr bool TakeFlags(DWORD& dwWord, DWORD flFlags) {
    const bool bAny = dwWord & flFlags;
    dwWord &= ~flFlags;
    return bAny;
}

// `dwValue` is already in the field's place.
constexpr void ReplaceField(DWORD& dwWord, DWORD dwFieldMask, DWORD dwValue) {
    dwWord = (dwWord & ~dwFieldMask) | (dwValue & dwFieldMask);
}

// States that are floats travel, and are mirrored, as their bits.
constexpr DWORD FloatBitsOf(float f) {
    return std::bit_cast<DWORD>(f);
}

constexpr float FloatFromBits(DWORD dw) {
    return std::bit_cast<float>(dw);
}

// For records of floats: it needs no floating-point unit, and a NaN equals itself.
template <typename Record>
bool HaveSameBits(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}
