#include "display_config/desktop_modes.h"

#include "display_config/mode_search.h"

namespace {

constexpr FLONG kNewDesktopSize = change::kTiming | change::kSize | change::kLayout;

// Another size is preferred to another depth, and less to more.
constexpr ModeMatch kDesktopSubstitutes[] = {
    {.depth = Nearest::Same, .size = Nearest::Below},
    {.depth = Nearest::Same, .size = Nearest::Above},
    {.depth = Nearest::Below, .size = Nearest::Same},
    {.depth = Nearest::Above, .size = Nearest::Same},
};

HeadLayout RequestedLayout(const DisplayConfig& config) {
    return LayoutOfSize(config.modeSet.ulWidth, config.modeSet.ulHeight, config.modeSet.ulBitsPerPixel);
}

// The requested size on the desktop as it is split now.
HeadLayout RequestedOnCurrentSplit(const DisplayConfig& config) {
    HeadLayout requested = RequestedLayout(config);
    requested.split = config.current.layout.split;
    return requested;
}

// What one monitor shows of the requested desktop: all of it unless the desktop is split.
HeadLayout SingleMonitorLayout(const DisplayConfig& config) {
    HeadLayout single;
    DeriveLayout(Derivation::SingleMonitor, RequestedOnCurrentSplit(config), single);
    return single;
}

bool IsRouted(const HeadModeRecord& record, Route wanted) {
    for (const Route route : record.aRoutes) {
        if (route == Route::End) break;
        if (route == wanted) return true;
    }
    return false;
}

std::optional<ClosestMode> FindDesktopSubstitute(const DisplayConfig& config, const HeadModeRecord& record,
                                                 const HeadLayout& wanted) {
    return FindSubstitute(ModeList::QueryModeList(config, record).Modes(), wanted, kDesktopSubstitutes);
}

// Goes by how the mode was sought, so a neighbouring size counts as a change even where it is the same.
FLONG ChangesOf(const ClosestMode& substitute) {
    return (substitute.match.size != Nearest::Same ? change::kSize : 0) |
           (substitute.match.depth != Nearest::Same ? change::kDepth : 0);
}

}  // namespace

bool Standard::Evaluate(DisplayConfig& config) {
    const Route pipe = config.iHead == 0 ? Route::FirstPipe : Route::SecondPipe;
    if (!LoadHeadModeRecord(config, config.modeSet.kind, {pipe})) return false;

    // Without the commit flag this is a mode set, and the requested size is already the final one.
    HeadLayout wanted = RequestedLayout(config);
    const bool bSplit =
        config.bCommit && DeriveLayout(Derivation::SingleMonitor, RequestedOnCurrentSplit(config), wanted);
    if (!ValidateHeadLayout(config, wanted)) return false;

    evaluation.ulTimingValue = config.modeSet.ulRefresh;
    return !config.bCommit || ProposeEvaluation(config, bSplit ? kNewDesktopSize : 0);
}

bool Clone::Evaluate(DisplayConfig& config) {
    const HeadModeRecord& shown = config.current.record;
    const bool bSplit = IsRouted(shown, Route::MergeSideBySide) || IsRouted(shown, Route::MergeStacked);
    if (!LoadCloneRecord(config, bSplit)) return false;

    HeadLayout wanted = SingleMonitorLayout(config);
    if (bSplit) wanted.ulPitch = config.current.layout.ulPitch;
    if (!ValidateHeadLayout(config, wanted)) {
        if (config.bCommit) ProposeSubstitute(config, wanted, bSplit);
        return false;
    }

    evaluation.ulTimingValue = config.modeSet.ulRefresh;
    if (bSplit || !config.bCommit) return true;
    evaluation.ulTimingValue = NormalizeTimingValue(evaluation.ulTimingValue, evaluation.layout);
    return ProposeEvaluation(config);
}

// On a split desktop the first pipe stays as it is, and only the second is turned to the same half.
bool Clone::LoadCloneRecord(const DisplayConfig& config, bool bSplit) {
    if (bSplit) return LoadHeadModeRecord(config, HeadConfigKind::CloneOfSplit, {Route::SecondPipe});
    Route preferred = Route::CloneByCopy;
    Route otherwise = Route::CloneOnOwnCrtc;
    if (config.clone.bDualCrtc) std::swap(preferred, otherwise);
    return LoadHeadModeRecord(config, HeadConfigKind::Clone, {preferred, otherwise});
}

void Clone::ProposeSubstitute(DisplayConfig& config, const HeadLayout& wanted, bool bSplit) {
    const std::optional<ClosestMode> substitute = FindDesktopSubstitute(config, evaluation.record, wanted);
    if (!substitute) return;
    if (ValidateHeadLayout(config, substitute->layout))
        Propose(config, substitute->layout, ChangesOf(*substitute));
    if (!bSplit) config.flChanges |= change::kLayout;
}

bool MergedDesktop::Evaluate(DisplayConfig& config) {
    const Route merge = config.merge.bHorizontal ? Route::MergeSideBySide : Route::MergeStacked;
    const DesktopSplit split = config.merge.bHorizontal ? DesktopSplit::LeftRight : DesktopSplit::TopBottom;
    if (!LoadHeadModeRecord(config, HeadConfigKind::Merge, {Route::FirstPipe, merge})) return false;

    const bool bResize = config.bCommit && !IsRouted(config.current.record, merge);
    const HeadLayout wanted = bResize ? ProposeMergedSize(config, split) : RequestedLayout(config);
    if (!ValidateHeadLayout(config, wanted)) {
        if (config.bCommit) ProposeSubstitute(config, wanted, merge);
        return false;
    }

    // Merging always takes a mode set, whatever the timing.
    evaluation.ulTimingValue = config.modeSet.ulRefresh;
    return !config.bCommit || ProposeEvaluation(config, change::kTiming);
}

// Each monitor is to keep its size; failing that, the two share the size of one.
HeadLayout MergedDesktop::ProposeMergedSize(DisplayConfig& config, DesktopSplit split) {
    const auto tryToPropose = [&](const HeadLayout& wanted) {
        const bool bValid = ValidateHeadLayout(config, wanted);
        if (bValid) Propose(config, wanted, kNewDesktopSize);
        return bValid;
    };

    const HeadLayout source = RequestedOnCurrentSplit(config);
    HeadLayout both;
    const Derivation how = split == DesktopSplit::LeftRight ? Derivation::SideBySide : Derivation::Stacked;
    if (DeriveLayout(how, source, both) && tryToPropose(both)) return both;

    HeadLayout single;
    if (DeriveLayout(Derivation::SingleMonitor, source, single)) tryToPropose(single);
    return single;
}

// With the merge as its only route, the miniport lists merged modes alone.
void MergedDesktop::ProposeSubstitute(DisplayConfig& config, const HeadLayout& wanted, Route merge) {
    evaluation.record.aRoutes[0] = merge;
    evaluation.record.aRoutes[1] = Route::End;
    if (const std::optional<ClosestMode> substitute =
            FindDesktopSubstitute(config, evaluation.record, wanted)) {
        Propose(config, substitute->layout, ChangesOf(*substitute));
    }
}
