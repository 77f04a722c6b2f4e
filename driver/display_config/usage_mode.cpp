/*
 * Holds the steps that usage modes share when they evaluate themselves. LoadHeadModeRecord has to
 * run first, because AdjustLayout and ValidateHeadLayout send evaluation.record with their
 * queries. ValidateHeadLayout stores the adjusted layout and its timing block, and Propose or
 * ProposeEvaluation then copies layout and record to config.pending and raises change flags. The
 * free functions at the end work out sizes and refresh rates without asking the miniport.
 */
#include "display_config/usage_mode.h"

#include <algorithm>
#include <span>

#include "core/pdev.h"
#include "display_config/escape_operations.h"
#include "display_config/mirror.h"
#include "display_config/mp_wrappers.h"

namespace {

constexpr HeadConfigQuery QueryFor(HeadConfigKind kind) {
    switch (kind) {
        case HeadConfigKind::Desktop: return {HeadUse::Desktop, ModeRange::Usual};
        case HeadConfigKind::FirstTrial: return {HeadUse::Desktop, ModeRange::FirstTrial};
        case HeadConfigKind::SecondTrial: return {HeadUse::Desktop, ModeRange::SecondTrial};
        case HeadConfigKind::ThirdTrial: return {HeadUse::Desktop, ModeRange::ThirdTrial};
        case HeadConfigKind::RefreshTrial: return {HeadUse::Desktop, ModeRange::RefreshTrial};
        case HeadConfigKind::Zoom: return {HeadUse::Zoom, ModeRange::Unspecified};
        case HeadConfigKind::TvVideo: return {HeadUse::TvVideo, ModeRange::Unspecified};
        case HeadConfigKind::Clone: return {HeadUse::Clone, ModeRange::Unspecified};
        case HeadConfigKind::CloneOfSplit: return {HeadUse::CloneOfSplit, ModeRange::Unspecified};
        case HeadConfigKind::Merge: return {HeadUse::Merge, ModeRange::Unspecified};
    }
    return {HeadUse::Desktop, ModeRange::Unspecified};
}

// What the tools would be told to do first: change the desktop mode, or have a setting taken up.
bool NeedsModeChange(const DisplayConfig& config) {
    return MapChangeFlags(config.flChanges) & (esc_change::kSettingChanged | esc_change::kModeChange);
}

}  // namespace

bool UsageMode::SetupMirror(const DisplayConfig& config, MirrorRecord& record) const {
    return ConfigureMirror(*config.ppdev, traits_.flMirrorOutput, config.iHead, evaluation.layout.fl, record,
                           RefreshTiming::AsProposed);
}

void UsageMode::BeginTransition() {
    // The two tests do not chain: an Active mode becomes Leaving, which the second one does not
    // match. A mode already in transition keeps its state, so UndoTransition still finds the way
    // back after a repeated call.
    if (state == UsageState::Active) state = UsageState::Leaving;
    if (state == UsageState::Idle) state = UsageState::Entering;
}

void UsageMode::UndoTransition() {
    if (state == UsageState::Leaving) state = UsageState::Active;
    if (state == UsageState::Entering) state = UsageState::Idle;
}

// aRoutes needs room for the routes and the closing Route::End, since the copy checks no bounds:
// {Route::SecondPipe} is stored as SecondPipe, End.
bool UsageMode::LoadHeadModeRecord(const DisplayConfig& config, HeadConfigKind kind,
                                   std::initializer_list<Route> routes) {
    HeadModeRecord& record = evaluation.record;
    if (!MpQuery(MpGetHeadConfig, config.hDriver, QueryFor(kind), record)) return false;

    *std::ranges::copy(routes, record.aRoutes).out = Route::End;
    // These entries overwrite what the query delivered, so they must be set after it.
    record.acjMemory[0] = FirstHeadMemory(config);
    record.acjMemory[1] = config.reservation.cjScreen;
    // Index 0 gets what the reservation leaves: a total of 1000 with 300 reserved gives 700 and
    // 300. The subtraction is unsigned, so the reservation must not exceed the total.
    record.aulBandwidth[0] = config.ppdev->pInfo->ulBandwidth - config.reservation.ulBandwidth;
    record.aulBandwidth[1] = config.reservation.ulBandwidth;
    return true;
}

bool UsageMode::AdjustLayout(const DisplayConfig& config, const HeadLayout& wanted,
                             HeadLayout& adjusted) const {
    return MpQuery(MpValidateHeadMode, config.hDriver, {evaluation.record, wanted}, adjusted);
}

bool UsageMode::ValidateHeadLayout(const DisplayConfig& config, HeadLayout wanted) {
    wanted.ulWindowStart = config.window.ulStart;
    HeadLayout adjusted;
    if (!AdjustLayout(config, wanted, adjusted) ||
        !MpQuery(MpComputeHeadTiming, config.hDriver, {adjusted, evaluation.record, kDefaultTiming},
                 evaluation.timing)) {
        return false;
    }
    evaluation.layout = adjusted;
    // The timing block was computed for kDefaultTiming, but the value kept is kAnyTiming. A mode
    // that wants a particular rate has to set it after this call, which would overwrite an earlier
    // choice.
    evaluation.ulTimingValue = kAnyTiming;
    return true;
}

void UsageMode::Propose(DisplayConfig& config, const HeadLayout& proposed, FLONG flChanges) const {
    config.pending.layout = proposed;
    config.pending.record = evaluation.record;
    config.flChanges |= flChanges;
}

bool UsageMode::ProposeEvaluation(DisplayConfig& config, FLONG flChanges) const {
    if (evaluation.ulTimingValue != config.current.ulTimingValue) flChanges |= change::kTiming;
    Propose(config, evaluation.layout, flChanges | change::kLayout);
    config.pending.ulTimingValue = evaluation.ulTimingValue;
    // The test also sees flags raised before this call, since Propose adds to them. On false the
    // pending mode and the flags stay in place for the mode change that has to come first.
    return !NeedsModeChange(config);
}

bool DeriveLayout(Derivation how, const HeadLayout& source, HeadLayout& derived) {
    // This resets all but size and depth, and source.split is read afterwards, so source and
    // derived must be different objects.
    derived = LayoutOfSize(source.ulWidth, source.ulHeight, source.ulBitsPerPixel);
    const bool bLeftRight = source.split == DesktopSplit::LeftRight;
    const bool bTopBottom = source.split == DesktopSplit::TopBottom;
    switch (how) {
        case Derivation::SingleMonitor:
            if (bLeftRight) derived.ulWidth /= 2;
            if (bTopBottom) derived.ulHeight /= 2;
            return bLeftRight || bTopBottom;
        case Derivation::SideBySide:
            if (bLeftRight) return false;
            // A top and bottom split already spans two monitors, so its height is halved as the
            // width doubles: 1024x1536 becomes 2048x768. An unsplit 1024x768 also becomes
            // 2048x768. Stacked does the reverse, turning a left and right split of 2048x768 into
            // 1024x1536.
            derived.ulWidth *= 2;
            if (bTopBottom) derived.ulHeight /= 2;
            return true;
        case Derivation::Stacked:
            if (bTopBottom) return false;
            derived.ulHeight *= 2;
            if (bLeftRight) derived.ulWidth /= 2;
            return true;
    }
    return false;
}

ULONG NormalizeTimingValue(ULONG ulTimingValue, const HeadLayout& headLayout) {
    if (ulTimingValue == kDefaultTiming) return ulTimingValue;
    // The count is capped so that the search stays inside the array. With rates of 60, 75 and 85,
    // a value of 75 is kept and 100 becomes kAnyTiming; an empty list gives kAnyTiming for all but
    // kDefaultTiming.
    const std::span rates{headLayout.ajRefreshRates, std::min(headLayout.cRefreshRates, kMaxRefreshRates)};
    return std::ranges::find(rates, ulTimingValue) != rates.end() ? ulTimingValue : kAnyTiming;
}
