// The floating-point unit. A kernel image has no maths library, so the few functions that the driver needs
// are single instructions or short sequences, the same in both builds.
#pragma once

#include "platform/gdi_services.h"

namespace x87 {

// What the unit's registers hold.
using Extended = long double;

// Fields of the control word.
constexpr WORD kMaskAllExceptions = 0x003F;
constexpr WORD kPrecisionMask = 0x0300;
constexpr WORD kRoundingMask = 0x0C00;

enum class Precision : WORD { Single = 0x0000 };
enum class Rounding : WORD { Nearest = 0x0000, Down = 0x0400, Up = 0x0800, TowardZero = 0x0C00 };

inline WORD ControlWord() {
    WORD wControl;
    asm volatile("fnstcw %0" : "=m"(wControl));
    return wControl;
}

// Flags that were raised while masked would trap as soon as the new word unmasks them, so they go first.
inline void SetControlWord(WORD wControl) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(wControl) : "memory");
}

// Masks all exceptions, and may set the rounding, for its scope. The compiler does not know that arithmetic
// depends on the control word: do the work in a function that is not inlined.
class [[nodiscard]] ControlWordGuard {
public:
    ControlWordGuard() { SetControlWord(wSaved_ | kMaskAllExceptions); }
    explicit ControlWordGuard(Rounding rounding) {
        SetControlWord((wSaved_ & ~kRoundingMask) | static_cast<WORD>(rounding) | kMaskAllExceptions);
    }
    ControlWordGuard(Rounding rounding, Precision precision) {
        SetControlWord((wSaved_ & ~(kRoundingMask | kPrecisionMask)) | static_cast<WORD>(rounding) |
                       static_cast<WORD>(precision) | kMaskAllExceptions);
    }
    ~ControlWordGuard() { SetControlWord(wSaved_); }
    ControlWordGuard(const ControlWordGuard&) = delete;
    ControlWordGuard& operator=(const ControlWordGuard&) = delete;

private:
    const WORD wSaved_ = ControlWord();
};

// Lends the unit, and with it the MMX registers, to a call for which the runtime has not saved them. When
// it converts to false the unit must not be used.
class [[nodiscard]] SavedState {
public:
    SavedState() : bSaved_{EngSaveFloatingPointState(aulBuffer_, sizeof(aulBuffer_)) != 0} {}
    ~SavedState() {
        if (bSaved_) EngRestoreFloatingPointState(aulBuffer_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    explicit operator bool() const { return bSaved_; }

private:
    static constexpr ULONG kBufferDwords = 32;

    ULONG aulBuffer_[kBufferDwords] = {};
    const bool bSaved_;
};

inline Extended Abs(Extended x) {
    return __builtin_fabsl(x);
}

inline Extended Sqrt(Extended x) {
    asm("fsqrt" : "+t"(x));
    return x;
}

inline Extended Cos(Extended x) {
    asm("fcos" : "+t"(x));
    return x;
}

// y times the logarithm of x to base 2.
inline Extended ScaledLog2(Extended x, Extended y) {
    asm("fyl2x" : "+t"(x) : "u"(y) : "st(1)");
    return x;
}

inline Extended Exp2(Extended x) {
    // An infinity has no fraction to split off; the result overflows or vanishes well before this limit.
    constexpr Extended kLimit = 20000;
    if (x > kLimit) x = kLimit;
    if (x < -kLimit) x = -kLimit;

    Extended whole = x;
    asm("frndint" : "+t"(whole));
    Extended result = x - whole;
    asm("f2xm1" : "+t"(result));
    result += 1;
    asm("fscale" : "+t"(result) : "u"(whole));
    return result;
}

inline Extended Exp(Extended x) {
    constexpr Extended kLog2OfE = 1.442695040888963407359924681001892137L;
    return Exp2(x * kLog2OfE);
}

// For a base that is not negative. Anything to the power 0 is 1, and 0 to any other power is 0.
inline Extended Pow(Extended base, Extended power) {
    if (power == 0) return 1;
    if (base == 0) return 0;
    return Exp2(ScaledLog2(base, power));
}

// By the rounding in force. Unlike a cast it is defined for every value: what does not fit, or is no
// number, gives the most negative integer.
inline LONG RoundToLong(Extended x) {
    LONG l;
    asm volatile("fistpl %0" : "=m"(l) : "t"(x) : "st");
    return l;
}

inline LONGLONG RoundToLongLong(Extended x) {
    LONGLONG ll;
    asm volatile("fistpll %0" : "=m"(ll) : "t"(x) : "st");
    return ll;
}

// These change the control word twice; in a loop, hold a guard and use RoundToLong.
inline LONGLONG Truncate(Extended x) {
    const ControlWordGuard guard{Rounding::TowardZero};
    return RoundToLongLong(x);
}

inline LONGLONG Floor(Extended x) {
    const ControlWordGuard guard{Rounding::Down};
    return RoundToLongLong(x);
}

}  // namespace x87
