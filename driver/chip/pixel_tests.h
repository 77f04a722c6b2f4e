// The fields of the tests that a pixel must pass: depth, stencil and alpha.
#pragma once

#include "chip/texture.h"

// The new value stands on the left: a pixel's depth or alpha, or the stencil reference.
enum class Comparison : ULONG { Always, Never, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

enum class StencilAction : ULONG {
    Keep,
    Zero,
    Replace,
    IncrementToLimit,
    DecrementToLimit,
    Invert,
    Increment,
    Decrement,
};

// A field of three bits that holds one of the above.
template <typename Code>
struct CodeField {
    static constexpr ULONG kCodeMask = 0x7;

    ULONG ulShift;

    constexpr ULONG Mask() const { return kCodeMask << ulShift; }
    constexpr ULONG Bits(Code code) const { return static_cast<ULONG>(code) << ulShift; }
    constexpr Code Of(ULONG ulWord) const { return Code{ulWord >> ulShift & kCodeMask}; }
    constexpr void Set(ULONG& ulWord, Code code) const { ulWord = (ulWord & ~Mask()) | Bits(code); }
};

namespace draw {
constexpr CodeField<Comparison> kDepthTest{8};
}  // namespace draw

namespace blend {
constexpr CodeField<Comparison> kAlphaTest{13};
}  // namespace blend

namespace stencil {
// Reg::StencilOperation.
constexpr CodeField<Comparison> kTest{0};
constexpr CodeField<StencilAction> kOnFail{3};
constexpr CodeField<StencilAction> kOnDepthFail{6};
constexpr CodeField<StencilAction> kOnPass{9};

// Reg::StencilReference: three bytes, the reference lowest.
constexpr ULONG kReadMaskShift = 8;
constexpr ULONG kWriteMaskShift = 16;

constexpr ULONG ReferenceWord(BYTE jReference, BYTE jReadMask, BYTE jWriteMask) {
    return jReference | jReadMask << kReadMaskShift | jWriteMask << kWriteMaskShift;
}
}  // namespace stencil
