/*
 * Translates Direct3D texture stage operations and arguments into bits for the combiner's colour
 * and alpha words. The operation functions choose how the result is formed, and the argument
 * functions choose the second source and the modifiers; nothing is kept between calls. The stage
 * number counts in both: stage 0 has no previous result to name, and an operation spread over two
 * stages yields a different word for each. The two predicates tell which operations do without
 * such a spread.
 */
#include "d3d/combiner_words.h"

#include "chip/combiner.h"

namespace {

// Before the first stage there is nothing but the diffuse colour, and that is selected by 0.
constexpr DWORD UnlessFirst(ULONG iStage, DWORD dwWord) {
    return iStage == 0 ? 0 : dwWord;
}

// A caller whose word has no bit for a modifier passes 0 for it, and the modifier is then dropped.
// The alpha functions do so for D3DTA_ALPHAREPLICATE, since an alpha is its own replica.
constexpr DWORD ModifierBits(DWORD dwArgument, DWORD flInvert, DWORD flFromAlpha) {
    return (dwArgument & D3DTA_COMPLEMENT ? flInvert : 0) |
           (dwArgument & D3DTA_ALPHAREPLICATE ? flFromAlpha : 0);
}

DWORD SecondColorWord(DWORD dwArgument, ULONG iStage) {
    using namespace combine_color;
    const DWORD flModifiers = ModifierBits(dwArgument, kInvertSecond, kSecondFromAlpha);
    // A source outside the cases, the texture among them, yields 0 without its modifiers, so that
    // no inversion is left to act on the diffuse colour that 0 selects.
    switch (SourceOf(dwArgument)) {
        case D3DTA_DIFFUSE: return flModifiers | kSecondIsDiffuse;
        case D3DTA_CURRENT: return flModifiers | UnlessFirst(iStage, kSecondIsPrevious);
        case D3DTA_TFACTOR: return flModifiers | kSecondIsFactor;
        case D3DTA_SPECULAR: return flModifiers | kSecondIsSpecular;
        default: return 0;
    }
}

DWORD SecondAlphaWord(DWORD dwArgument, ULONG iStage) {
    using namespace combine_alpha;
    const DWORD flModifiers = ModifierBits(dwArgument, kInvertSecond, 0);
    // Specular has no case here, unlike in the colour word, and so falls to the default.
    switch (SourceOf(dwArgument)) {
        case D3DTA_DIFFUSE: return flModifiers | kSecondIsDiffuse;
        case D3DTA_CURRENT: return flModifiers | UnlessFirst(iStage, kSecondIsPrevious);
        case D3DTA_TFACTOR: return flModifiers | kSecondIsFactor;
        default: return 0;
    }
}

}  // namespace

DWORD ColorOperationWord(DWORD dwOp, ULONG iStage) {
    using namespace combine_color;
    constexpr DWORD kPlus = kResultIsSum | kAdd;
    // The two products and the inverted second weight make first × w + second × (1 − w): with w =
    // 0.25, 0.8 and 0.4 give 0.2 + 0.3 = 0.5. The cases below add only the source of w.
    constexpr DWORD kInterpolate =
        kPlus | kBlend | kWeighFirst | kProductForFirst | kProductForSecond | kInvertWeightOfSecond;
    constexpr DWORD kPlusWeightedSecond = kPlus | kProductForSecond | kWeighSecond | kWeightIsTexel;
    // Three operations take both combiner stages, and have a word for either.
    constexpr DWORD kFirstLessProduct = kResultIsSum | kProductForSecond | kSecondIsPrevious;
    constexpr DWORD kAlphaPlusPrevious = kPlus | kFirstFromAlpha | kSecondIsPrevious;

    switch (dwOp) {
        case D3DTOP_DISABLE: return kResultIsSecond | UnlessFirst(iStage, kSecondIsPrevious);
        case D3DTOP_SELECTARG2: return kResultIsSecond;
        case D3DTOP_MODULATE: return kResultIsProduct;
        case D3DTOP_MODULATE2X: return kResultIsProduct | kProductTimes2;
        case D3DTOP_MODULATE4X: return kResultIsProduct | kProductTimes4;
        case D3DTOP_ADD: return kPlus;
        case D3DTOP_ADDSIGNED: return kPlus | kSumLessHalf;
        case D3DTOP_ADDSIGNED2X: return kPlus | kSumLessHalf | kSumTimes2;
        // Without kAdd the sum takes the second from the first.
        case D3DTOP_SUBTRACT: return kResultIsSum;
        case D3DTOP_ADDSMOOTH: return iStage == 0 ? kFirstLessProduct : kPlus | kSecondIsPrevious;
        case D3DTOP_BLENDDIFFUSEALPHA: return kInterpolate | kWeightIsDiffuse;
        case D3DTOP_BLENDTEXTUREALPHA: return kInterpolate | kWeightIsTexel;
        case D3DTOP_BLENDFACTORALPHA: return kInterpolate | kWeightIsFactor;
        case D3DTOP_BLENDCURRENTALPHA: return kInterpolate | UnlessFirst(iStage, kWeightIsPrevious);
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return kPlusWeightedSecond;
        // With the texture as first argument, both operations come to first + second × (1 − texel
        // alpha).
        case D3DTOP_BLENDTEXTUREALPHAPM:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return kPlusWeightedSecond | kInvertWeightOfSecond;
        // Stage 0 makes the product and the next stage adds the first argument's alpha: 0.5 × 0.5
        // = 0.25, and an alpha of 0.25 brings it to 0.5.
        case D3DTOP_MODULATECOLOR_ADDALPHA: return iStage == 0 ? kResultIsProduct : kAlphaPlusPrevious;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return iStage == 0 ? kResultIsProduct | kInvertSecond : kAlphaPlusPrevious;
        case D3DTOP_BUMPENVMAP: return kResultIsSecond | kSecondIsPrevious;
        case D3DTOP_BUMPENVMAPLUMINANCE:
            return kResultIsProduct | kWeighSecond | kWeightIsPreviousTexel | kSecondIsPrevious;
        default: return kResultIsFirst;
    }
}

DWORD AlphaOperationWord(DWORD dwOp, ULONG iStage) {
    using namespace combine_alpha;
    switch (dwOp) {
        case D3DTOP_DISABLE: return kResultIsSecond | UnlessFirst(iStage, kSecondIsPrevious);
        case D3DTOP_SELECTARG2: return kResultIsSecond;
        case D3DTOP_MODULATE: return kResultIsProduct;
        case D3DTOP_MODULATE2X: return kResultIsProduct | kProductTimes2;
        case D3DTOP_MODULATE4X: return kResultIsProduct | kProductTimes4;
        case D3DTOP_ADD: return kResultIsSum | kAdd;
        case D3DTOP_ADDSIGNED: return kResultIsSum | kAdd | kSumLessHalf;
        case D3DTOP_ADDSIGNED2X: return kResultIsSum | kAdd | kSumLessHalf | kSumTimes2;
        case D3DTOP_SUBTRACT: return kResultIsSum;
        default: return kResultIsFirst;
    }
}

bool AlphaFitsOneStage(DWORD dwOp, ULONG iStage) {
    // The comparison rests on the order of Direct3D's enumeration, where D3DTOP_SUBTRACT closes
    // the run of plain operations that begins with D3DTOP_DISABLE.
    return dwOp == D3DTOP_DISABLE || (iStage == 0 && dwOp <= D3DTOP_SUBTRACT);
}

bool ColorFitsOneStage(DWORD dwOp, ULONG iStage) {
    const bool bAddsWeighted =
        dwOp == D3DTOP_MODULATEALPHA_ADDCOLOR || dwOp == D3DTOP_MODULATEINVALPHA_ADDCOLOR;
    return AlphaFitsOneStage(dwOp, iStage) || (iStage == 0 && bAddsWeighted);
}

DWORD ColorArgumentsWord(const StageOperation& color, ULONG iStage) {
    using namespace combine_color;
    return (color.FirstIsTexture() ? ModifierBits(color.dwArg1, kInvertFirst, kFirstFromAlpha) : 0) |
           SecondColorWord(color.dwArg2, iStage);
}

DWORD AlphaArgumentsWord(const StageOperation& alpha, ULONG iStage) {
    return (alpha.FirstIsTexture() ? ModifierBits(alpha.dwArg1, combine_alpha::kInvertFirst, 0) : 0) |
           SecondAlphaWord(alpha.dwArg2, iStage);
}
