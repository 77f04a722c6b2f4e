// The small arithmetic of the software pipeline: vectors, signs and colours. Nothing guards against zero or
// against values that are no numbers; the drawers mask all exceptions.
#pragma once

#include "d3d/bits.h"
#include "d3d/matrix.h"
#include "platform/x87.h"

// The components of a Vector4, as a position, a colour and a set of texture coordinates.
enum Component : ULONG { kX, kY, kZ, kW };
constexpr Component kRed = kX, kGreen = kY, kBlue = kZ, kAlpha = kW;
constexpr Component kS = kX, kT = kY, kR = kZ, kQ = kW;

inline float SwTnLDot3(const Vector4& a, const Vector4& b) {
    return a[kX] * b[kX] + a[kY] * b[kY] + a[kZ] * b[kZ];
}

inline float SwTnLDot4(const Vector4& a, const Vector4& b) {
    return SwTnLDot3(a, b) + a[kW] * b[kW];
}

inline float Length3(const Vector4& vector) {
    return x87::Sqrt(SwTnLDot3(vector, vector));
}

// These two leave w at 0.
inline Vector4 Scale3(const Vector4& vector, float f) {
    return {vector[kX] * f, vector[kY] * f, vector[kZ] * f, 0};
}

inline Vector4 SwTnLNormalize3(const Vector4& vector) {
    return Scale3(vector, 1 / Length3(vector));
}

inline void AddScaled3(Vector4& sum, const Vector4& vector, float f) {
    for (const ULONG i : {kX, kY, kZ}) sum[i] += vector[i] * f;
}

// The sign bit of the value as a single: negative zero counts, and there is an answer even for a value that
// is no number, so that all who test one boundary agree.
inline bool IsNegative(float f) {
    return static_cast<LONG>(FloatBitsOf(f)) < 0;
}

// The clip code when a < b, or when a > b: the difference is rounded to a single before its sign is taken, so
// that a vertex on a boundary is inside it.
inline DWORD SwTnLClipBitBelow(float a, float b, DWORD dwCode) {
    const float fDifference = a - b;
    return IsNegative(fDifference) ? dwCode : 0;
}

inline DWORD SwTnLClipBitAbove(float a, float b, DWORD dwCode) {
    return SwTnLClipBitBelow(b, a, dwCode);
}

// Zero or denormal.
inline bool SwTnLIsTiny(float f) {
    constexpr DWORD kExponentMask = 0x7F800000;
    return (FloatBitsOf(f) & kExponentMask) == 0;
}

constexpr D3DCOLOR kColorAlphaMask = 0xFF000000;
constexpr ULONG kColorShifts[] = {16, 8, 0, 24};  // by Component
constexpr BYTE kFullChannel = 255;

inline Vector4 UnpackColor(D3DCOLOR color) {
    constexpr float kStep = 0.003921569f;
    const auto channel = [&](ULONG i) { return static_cast<BYTE>(color >> kColorShifts[i]) * kStep; };
    return {channel(kRed), channel(kGreen), channel(kBlue), channel(kAlpha)};
}

// Clamps, then truncates. What is no number gives 0.
inline D3DCOLOR PackChannel(float f, Component channel) {
    const BYTE j = f >= 1 ? kFullChannel : f > 0 ? static_cast<BYTE>(f * kFullChannel) : 0;
    return D3DCOLOR{j} << kColorShifts[channel];
}

inline D3DCOLOR PackColor(const Vector4& color) {
    D3DCOLOR packed = 0;
    for (const Component channel : {kRed, kGreen, kBlue, kAlpha})
        packed |= PackChannel(color[channel], channel);
    return packed;
}
