// The setup engine's arithmetic. It is all integer: floating point is slow under the emulator, and its
// results would depend on the control word of whichever driver routine happens to be running.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace sim {

// A float's bits, taken apart: its value is mantissa * 2 ^ exponent.
struct FloatParts {
    static constexpr int kMantissaBits = 23;
    static constexpr int kExponentMask = 0xFF;
    static constexpr int kExponentBias = 127 + kMantissaBits;

    explicit FloatParts(const float& value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        const int biased = bits >> kMantissaBits & kExponentMask;
        const std::int32_t magnitude = biased ? (bits | 1 << kMantissaBits) & ((2 << kMantissaBits) - 1) : 0;
        mantissa = static_cast<std::int32_t>(bits) < 0 ? -magnitude : magnitude;
        exponent = biased - kExponentBias;
        finite = biased != kExponentMask;
    }

    // Rounded to the nearest, and held within the limit either way.
    std::int64_t Fixed(int fractionBits, std::int64_t limit) const {
        constexpr int kLongestShift = 38;
        const int shift = std::clamp(exponent + fractionBits + 1, -kLongestShift, kLongestShift);
        const std::int64_t halves =
            shift < 0 ? std::int64_t{mantissa} >> -shift : std::int64_t{mantissa} << shift;
        return std::clamp((halves + 1) >> 1, -limit, limit);
    }

    std::int32_t mantissa;
    int exponent;
    bool finite;
};

// Where a pixel lies in its primitive: the shares of the second and the third vertex. The first has the rest.
struct Weights {
    static constexpr int kBits = 28;
    static constexpr std::int32_t kWhole = 1 << kBits;

    std::int32_t second = 0;
    std::int32_t third = 0;

    Weights operator+(Weights other) const { return {second + other.second, third + other.third}; }
};

// The same with more bits, so that stepping along a span adds no visible error.
struct FineWeights {
    static constexpr int kDigitBits = 14;
    static constexpr int kBits = 3 * kDigitBits;

    // A quotient, held within 1 either way. The denominator is positive and below 2 ^ 49.
    static std::int64_t Share(std::int64_t numerator, std::int64_t denominator) {
        std::int64_t rest = std::clamp(numerator, -denominator, denominator);
        std::int64_t share = 0;
        for (int bits = 0; bits < kBits; bits += kDigitBits) {
            rest <<= kDigitBits;
            share = (share << kDigitBits) + rest / denominator;
            rest %= denominator;
        }
        return share;
    }

    Weights Coarse() const {
        constexpr int kShift = kBits - Weights::kBits;
        return {static_cast<std::int32_t>(second >> kShift), static_cast<std::int32_t>(third >> kShift)};
    }

    FineWeights After(int steps, const FineWeights& step) const {
        return {second + steps * step.second, third + steps * step.third};
    }

    std::int64_t second = 0;
    std::int64_t third = 0;
};

// A value that is given at the three vertices.
template <typename Value>
class Varying {
public:
    Varying() = default;
    explicit Varying(const std::array<Value, 3>& at)
        : first_{at[0]}, toSecond_{at[1] - at[0]}, toThird_{at[2] - at[0]} {}

    std::int64_t At(Weights weights) const {
        const std::int64_t change =
            std::int64_t{weights.second} * toSecond_ + std::int64_t{weights.third} * toThird_;
        return first_ + ((change + Weights::kWhole / 2) >> Weights::kBits);
    }

private:
    Value first_ = 0;
    Value toSecond_ = 0;
    Value toThird_ = 0;
};

}  // namespace sim
