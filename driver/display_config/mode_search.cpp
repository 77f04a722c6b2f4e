/*
 * Reads the modes offered under a routing into an owned list, drops those that do not fit in
 * display memory, and picks a substitute from what remains. The search settles one depth first and
 * then compares sizes within that depth only, trying each pair of directions in the caller's
 * order.
 */
#include "display_config/mode_search.h"

#include <algorithm>
#include <limits>

#include "display_config/display_memory.h"
#include "display_config/mp_wrappers.h"

namespace {

// How far a value lies beyond the target in the direction sought; negative on the wrong side.
LONGLONG Distance(ULONG ulValue, ULONG ulTarget, Nearest side) {
    // Widened before subtracting, since ULONG arithmetic would wrap: 16 against a target of 32
    // gives -16, and so 16 for Below.
    const LONGLONG llAbove = LONGLONG{ulValue} - ulTarget;
    return side == Nearest::Below ? -llAbove : llAbove;
}

constexpr LONGLONG kFarthest = std::numeric_limits<LONGLONG>::max();

std::optional<ULONG> ChooseDepth(std::span<const HeadLayout> modes, ULONG ulTarget, Nearest side) {
    std::optional<ULONG> chosen;
    LONGLONG llBest = kFarthest;
    for (const HeadLayout& mode : modes) {
        const LONGLONG llDistance = Distance(mode.ulBitsPerPixel, ulTarget, side);
        // Above and Below exclude the target depth itself: for 16 and Above, depths 8, 16 and 32
        // lie at -8, 0 and 16, so 32 is chosen.
        if (side == Nearest::Same ? llDistance == 0 : llDistance > 0 && llDistance < llBest) {
            llBest = llDistance;
            chosen = mode.ulBitsPerPixel;
        }
    }
    return chosen;
}

}  // namespace

ModeList ModeList::QueryModeList(const DisplayConfig& config, const HeadModeRecord& record) {
    ULONG cOffered = 0;
    ULONG cj;
    if (!MpGetModeCount(config.hDriver, record, cOffered) || cOffered == 0 ||
        __builtin_mul_overflow(cOffered, sizeof(HeadLayout), &cj)) {
        return {};
    }

    ModeList list;
    list.pModes_.reset(static_cast<HeadLayout*>(MpAlloc(cj, config.hDriver)));
    ULONG cFilled = 0;
    if (list.pModes_ && MpGetModeList(config.hDriver, {record, list.pModes_.get(), cOffered}, cFilled)) {
        // The reported count is capped at the entries allocated; if allocation or the query fails
        // it stays 0, and Modes() is empty.
        list.cModes_ = std::min(cFilled, cOffered);
    }
    return list;
}

void ModeList::FilterModesByMemory(const DisplayConfig& config) {
    const auto tooLarge = [&](const HeadLayout& mode) { return !FitsInMemory(config, mode); };
    HeadLayout* const pModes = pModes_.get();
    // The survivors keep their order at the front of the same allocation; only the count shrinks.
    cModes_ = static_cast<ULONG>(std::remove_if(pModes, pModes + cModes_, tooLarge) - pModes);
}

bool FitsInMemory(const DisplayConfig& config, const HeadLayout& mode) {
    return CanAllocDisplayMemory(config, mode.cjNeeded, kAnyAlignment);
}

// The height only has to better the best so far, on whichever side of the target it lies.
const HeadLayout* FindClosestMode(std::span<const HeadLayout> modes, const HeadLayout& target,
                                  ModeMatch match) {
    const std::optional<ULONG> depth = ChooseDepth(modes, target.ulBitsPerPixel, match.depth);
    const HeadLayout* pChosen = nullptr;
    LONGLONG llBestX = kFarthest;
    LONGLONG llBestY = kFarthest;
    for (const HeadLayout& mode : modes) {
        // Without a chosen depth this skips every mode, so the result is null.
        if (mode.ulBitsPerPixel != depth) continue;
        const LONGLONG llX = Distance(mode.ulWidth, target.ulWidth, match.size);
        const LONGLONG llY = Distance(mode.ulHeight, target.ulHeight, match.size);
        if (match.size == Nearest::Same) {
            if (llX == 0 && llY == 0) pChosen = &mode;
        } else if (llX >= 0 && llX <= llBestX) {
            llBestX = llX;
            if (llY < llBestY) {
                llBestY = llY;
                pChosen = &mode;
            }
        }
    }
    return pChosen;
}

std::optional<ClosestMode> FindSubstitute(std::span<const HeadLayout> modes, const HeadLayout& target,
                                          std::span<const ModeMatch> matches) {
    for (const ModeMatch match : matches) {
        // The layout is copied out, because the pointer refers to an element of the caller's span.
        if (const HeadLayout* pMode = FindClosestMode(modes, target, match))
            return ClosestMode{*pMode, match};
    }
    return std::nullopt;
}
