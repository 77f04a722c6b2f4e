/*
 * Computes one combiner stage for one pixel from a control word and a set of candidate colours.
 * Combine works out colour and alpha separately: each half picks its arguments, may invert them,
 * and yields one of them, their product or their sum, as its own bits of the word say. Levels run
 * from 0 to 255 in plain integers, and a sum may leave that range until it is clamped. Nothing is
 * kept between calls; earlier results come in through the inputs.
 */
#include "sim/chip/combiner.h"

#include "chip/combiner.h"

namespace sim {
namespace {

constexpr int kHalfLevel = 0x80;

// All 32 bits flip, so in a packed colour each channel becomes 255 minus itself: 0x40 turns into
// 0xBF. Invert before extracting a channel, since a single level would come back with its upper
// bits set.
std::uint32_t InvertedIf(bool inverted, std::uint32_t levels) {
    return inverted ? ~levels : levels;
}

// Four wins when both bits are set.
int Scale(std::uint32_t word, std::uint32_t times2, std::uint32_t times4) {
    return word & times4 ? 4 : word & times2 ? 2 : 1;
}

// Doubled, the half that is taken away is exact.
int Sum(int first, int second, bool adds, bool lessHalf, bool times2) {
    // Adding 200 and 100 less a half gives 300 - 128 = 172; doubled, it gives 600 - 255 = 345. The
    // result may also be negative, so callers must clamp it.
    const int sum = adds ? first + second : first - second;
    if (times2) return 2 * sum - (lessHalf ? static_cast<int>(kFullLevel) : 0);
    return sum - (lessHalf ? kHalfLevel : 0);
}

Argb SecondColor(std::uint32_t word, const CombinerInputs& inputs) {
    using namespace combine_color;
    switch (word & kSecondMask) {
        case kSecondIsDiffuse: return inputs.diffuse;
        case kSecondIsSpecular: return inputs.specular;
        case kSecondIsFactor: return inputs.factor;
        default: return inputs.previous;
    }
}

Argb WeightSource(std::uint32_t word, const CombinerInputs& inputs) {
    using namespace combine_color;
    switch (word & kWeightMask) {
        case kWeightIsDiffuse: return inputs.diffuse;
        case kWeightIsFactor: return inputs.factor;
        case kWeightIsTexel: return inputs.texel;
        case kWeightIsPreviousTexel: return inputs.previousTexel;
        default: return inputs.previous;
    }
}

Argb Argument(Argb color, bool fromAlpha, bool inverted) {
    return InvertedIf(inverted, fromAlpha ? AllChannels(AlphaOf(color)) : color);
}

std::uint32_t CombineLevels(std::uint32_t word, int first, int second, Argb weightSource) {
    using namespace combine_color;
    const int ofFirst = AlphaOf(InvertedIf(word & kInvertWeightOfFirst, weightSource));
    const int ofSecond = AlphaOf(InvertedIf(word & kInvertWeightOfSecond, weightSource));
    // A blend weighs both arguments: levels 200 and 100 with weights 64 and 191 give 12800 + 19100
    // = 31900, which becomes level 125. Otherwise there are just two factors, and a weight takes
    // the place of the other argument: kWeighFirst alone leaves the first argument times its
    // weight, and neither bit leaves the first times the second.
    const int product =
        word & kBlend ? first * ofFirst + second * ofSecond
                      : (word & kWeighSecond ? ofSecond : first) * (word & kWeighFirst ? ofFirst : second);
    const int level = LevelOfProduct(product * Scale(word, kProductTimes2, kProductTimes4));
    // A blend is final even when the word asks for a sum. Below, the product can stand in for
    // either argument of the sum.
    if ((word & kResultMask) == kResultIsProduct || word & kBlend) return level;
    return ClampLevel(Sum(word & kProductForFirst ? level : first, word & kProductForSecond ? level : second,
                          word & kAdd, word & kSumLessHalf, word & kSumTimes2));
}

Argb CombineColor(std::uint32_t word, const CombinerInputs& inputs) {
    using namespace combine_color;
    const Argb first = Argument(inputs.texel, word & kFirstFromAlpha, word & kInvertFirst);
    const Argb second = Argument(SecondColor(word, inputs), word & kSecondFromAlpha, word & kInvertSecond);
    // The top byte may hold anything here, because Combine replaces it with the combined alpha.
    if ((word & kResultMask) == kResultIsFirst) return first;
    if ((word & kResultMask) == kResultIsSecond) return second;
    const Argb weightSource = WeightSource(word, inputs);
    const auto channel = [&](auto levelOf) {
        return CombineLevels(word, levelOf(first), levelOf(second), weightSource);
    };
    return MakeArgb(0, channel(RedOf), channel(GreenOf), channel(BlueOf));
}

Argb SecondAlphaSource(std::uint32_t word, const CombinerInputs& inputs) {
    using namespace combine_alpha;
    switch (word & kSecondMask) {
        case kSecondIsDiffuse: return inputs.diffuse;
        case kSecondIsFactor: return inputs.factor;
        case kSecondIsPreviousTexel: return inputs.previousTexel;
        default: return inputs.previous;
    }
}

std::uint32_t CombineAlpha(std::uint32_t word, const CombinerInputs& inputs) {
    using namespace combine_alpha;
    const int first = AlphaOf(InvertedIf(word & kInvertFirst, inputs.texel));
    const int second = AlphaOf(InvertedIf(word & kInvertSecond, SecondAlphaSource(word, inputs)));
    switch (word & kResultMask) {
        case kResultIsFirst: return first;
        case kResultIsSecond: return second;
        case kResultIsSum:
            return ClampLevel(Sum(first, second, word & kAdd, word & kSumLessHalf, word & kSumTimes2));
        // Scaling comes before rounding: 128 * 128 * 2 = 32768 gives level 129, while doubling the
        // rounded level 64 would give 128.
        default: return LevelOfProduct(first * second * Scale(word, kProductTimes2, kProductTimes4));
    }
}

}  // namespace

Argb Combine(std::uint32_t word, const CombinerInputs& inputs) {
    return WithAlpha(CombineColor(word, inputs), CombineAlpha(word, inputs));
}

bool UsesTexel(std::uint32_t word) {
    // The texel drops out only when both halves return their second argument, which is never
    // chosen from the texel; weights are not consulted then either.
    return (word & combine_color::kResultMask) != combine_color::kResultIsSecond ||
           (word & combine_alpha::kResultMask) != combine_alpha::kResultIsSecond;
}

bool UsesPreviousTexel(std::uint32_t word) {
    // Only the selectors are checked, not whether the result mode reads them. The answer can be
    // yes for a texel that goes unused, but not no for one that is needed.
    return (word & combine_color::kWeightMask) == combine_color::kWeightIsPreviousTexel ||
           (word & combine_alpha::kSecondMask) == combine_alpha::kSecondIsPreviousTexel;
}

}  // namespace sim
