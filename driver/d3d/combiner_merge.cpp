// A first combiner stage that only selects is made to compute a result that nobody takes, while the second
// stage fetches what it would have selected.
#include "chip/combiner.h"
#include "d3d/combiner.h"
#include "d3d/context.h"

namespace {

bool SelectsTexelAlpha(DWORD dwWord) {
    return (dwWord & combine_alpha::kResultMask) == combine_alpha::kResultIsFirst;
}

bool TakesPreviousAlpha(DWORD dwWord) {
    return (dwWord & combine_alpha::kSecondMask) == combine_alpha::kSecondIsPrevious;
}

bool CanMerge(DWORD dwFirst, DWORD dwSecond) {
    const bool bComputes = (dwFirst & combine_alpha::kResultMask) >= combine_alpha::kResultIsSum ||
                           (dwFirst & combine_color::kResultMask) >= combine_color::kResultIsSum;
    const bool bHandsOnTexel =
        (dwFirst & combine_alpha::kSecondMask) == combine_alpha::kSecondIsPreviousTexel &&
        TakesPreviousAlpha(dwSecond) && !SelectsTexelAlpha(dwSecond);
    return !bComputes && !bHandsOnTexel;
}

// The second word, with its uses of the first stage's alpha turned into uses of where that comes from.
DWORD BypassFirstAlpha(DWORD dwFirst, DWORD dwSecond) {
    // The fields for an alpha argument and for a weight number their sources alike.
    constexpr ULONG kArgumentToWeightShift =
        std::countr_zero(combine_alpha::kSecondIsFactor) - std::countr_zero(combine_color::kWeightIsFactor);
    const bool bTexel = SelectsTexelAlpha(dwFirst);
    const bool bInverted = dwFirst & (bTexel ? combine_alpha::kInvertFirst : combine_alpha::kInvertSecond);
    const DWORD dwSource = dwFirst & combine_alpha::kSecondMask;

    if (TakesPreviousAlpha(dwSecond)) {
        using namespace combine_alpha;
        ReplaceField(dwSecond, kSecondMask, bTexel ? kSecondIsPreviousTexel : dwSource);
        if (bInverted) dwSecond ^= kInvertSecond;
    }
    if ((dwSecond & combine_color::kWeightMask) == combine_color::kWeightIsPrevious) {
        using namespace combine_color;
        ReplaceField(dwSecond, kWeightMask,
                     bTexel ? kWeightIsPreviousTexel : dwSource >> kArgumentToWeightShift);
        if (bInverted) dwSecond ^= kInvertWeightOfFirst | kInvertWeightOfSecond;
    }
    return dwSecond;
}

}  // namespace

void MergeCombinerWords(D3DContext& ctx, ULONG iFirstStage, ULONG iSecondStage) {
    DWORD& dwFirst = ctx.hw.adwTexImageBE[iFirstStage];
    DWORD& dwSecond = ctx.hw.adwTexImageBE[iSecondStage];
    if (!CanMerge(dwFirst, dwSecond)) return;

    if (dwSecond & combine_color::kSecondFromAlpha) {
        ReplaceField(dwFirst, combine_color::kResultMask, combine_color::kResultIsProduct);
    } else {
        dwSecond = BypassFirstAlpha(dwFirst, dwSecond);
        ReplaceField(dwFirst, combine_alpha::kResultMask, combine_alpha::kResultIsSum);
    }
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}
