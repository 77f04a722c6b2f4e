// The display manager's commands: what becomes of a head's usage modes when the graphics engine tries a mode,
// sets one, or gives the board up.
#include <algorithm>

#include "core/scope_exit.h"
#include "display_config/display_manager.h"
#include "display_config/mp_wrappers.h"

namespace {

UsageTypes QueryDefaultTypes(const DisplayConfig& config) {
    UsageTypes types;
    for (ULONG iEntry = 0; iEntry < kUsageTypeCount; ++iEntry) {
        DefaultUsage entry;
        if (!MpQuery(MpGetDefaultUsageMode, config.hDriver, {config.iHead, iEntry}, entry) ||
            entry.type == UsageType::None) {
            break;
        }
        types.Append(entry.type);
    }
    return types;
}

UsageType LastDriving(const UsageModeList& modes, FLONG flPipe) {
    return modes.Enumerate([&](const UsageMode& mode) { return mode.Needs(flPipe); }).Last();
}

// What each pipe is to show, and then the modes that build on that. Empty when no mode drives a pipe.
UsageTypes ReapplyOrder(const UsageModeList& modes) {
    const UsageType first = LastDriving(modes, layout::kFirstPipe);
    const UsageType second = LastDriving(modes, layout::kSecondPipe);
    UsageTypes order;
    if (first != UsageType::None) order.Append(first);
    if (second != UsageType::None && second != first) order.Append(second);
    if (order.IsEmpty()) return order;

    const auto isSelfApplying = [](const UsageMode& mode) { return mode.Is(usage::kSelfApplying); };
    for (const UsageType type : modes.Enumerate(isSelfApplying)) order.Append(type);
    return order;
}

bool IsAnyMode(const UsageMode&) {
    return true;
}

bool ShowsRequestedMode(const DisplayConfig& config) {
    const ModeSetParams& requested = config.modeSet;
    const HeadLayout& shown = config.current.layout;
    return requested.ulWidth == shown.ulWidth && requested.ulHeight == shown.ulHeight &&
           requested.ulBitsPerPixel == shown.ulBitsPerPixel &&
           requested.ulRefresh == config.current.timing.ulRefresh;
}

}  // namespace

bool DisplayManager::RunCommand(DisplayConfig& config, UsageType type) {
    if (type == UsageType::ModeSet) return RunModeSet(config);
    if (config.bDeferred) return true;
    return HasUsageMode(config, UsageType::Standard) && ApplyUsageMode(config, TRUE, UsageType::Standard);
}

// This is the mode set that pending results wait for, so nothing that is evaluated now stays pending.
bool DisplayManager::RunModeSet(DisplayConfig& config) {
    config.bCommit = false;
    const ScopeExit commitAgain{[&] { config.bCommit = true; }};
    if (!config.bDeferred) return ReapplyAfterModeSet(config);

    // A merged desktop that the engine's mode cannot make gives way to the head's own desktop.
    const UsageType type = ChooseTrialType(config);
    return DeferredApply(config, true, type) ||
           (type == UsageType::MergedDesktop && DeferredApply(config, true, UsageType::Standard));
}

// The mode that a real mode set would leave on this head's pipe.
UsageType DisplayManager::ChooseTrialType(DisplayConfig& config) const {
    const FLONG flPipe = layout::PipeOf(config.iHead);
    const UsageModeList& modes = ModesOf(config);
    UsageTypes driving =
        modes.Enumerate([&](const UsageMode& mode) { return mode.Is(usage::kKept) && mode.Needs(flPipe); });

    if (modes.Enumerate(IsAnyMode).IsEmpty()) {
        for (const UsageType type : QueryDefaultTypes(config)) {
            const std::unique_ptr<UsageMode> pTrial = CreateUsageMode(config, type);
            if (pTrial && pTrial->Evaluate(config) && pTrial->Needs(flPipe)) driving.Append(type);
        }
    }
    return driving.IsEmpty() ? UsageType::Standard : driving.Last();
}

bool DisplayManager::ReapplyAfterModeSet(DisplayConfig& config) {
    const ScopeExit forgetPendingType{[&] { config.pendingType = UsageType::None; }};
    const UsageModeList& modes = ModesOf(config);
    UsageTypes passing = modes.Enumerate([](const UsageMode& mode) { return !mode.Is(usage::kKept); });
    while (!passing.IsEmpty()) DeactivateUsageMode(config, passing.TakeLast());

    if (modes.Enumerate(IsAnyMode).IsEmpty()) {
        return ApplyDefaults(config) || ApplyOrRecord(config, UsageType::Standard);
    }
    const UsageTypes order = ReapplyOrder(modes);
    if (order.IsEmpty()) return ApplyOrRecord(config, UsageType::Standard);
    if (!ReapplyInOrder(config, order)) return false;

    const UsageType pending = config.pendingType;
    const bool bInForce = modes.Current() && modes.Current()->Type() == pending;
    if (pending != UsageType::None && !bInForce) ApplyUsageMode(config, TRUE, pending);
    return true;
}

// Only a failure of Standard fails the mode set. A merged desktop that cannot have the engine's mode leaves
// the head to Standard, as the trial did, rather than to no desktop at all.
bool DisplayManager::ReapplyInOrder(DisplayConfig& config, const UsageTypes& order) {
    return std::ranges::all_of(order, [&](UsageType type) {
        if (MustReclaimSecondOutput(config) &&
            !ApplyUsageMode(*aHeads_[0].pConfig, TRUE, UsageType::Standard)) {
            return false;
        }
        if (!MayApplyNow(config) || ActivateUsageMode(config, type)) return true;
        if (type == UsageType::Standard) return false;
        return type != UsageType::MergedDesktop || ActivateUsageMode(config, UsageType::Standard);
    });
}

// The second head cannot show anything while the first is using its output.
bool DisplayManager::MayApplyNow(const DisplayConfig& config) const {
    const ManagedHead& first = aHeads_[0];
    const UsageMode* pFirstMode = first.pConfig->ppdev ? first.modes.Current() : nullptr;
    return config.iHead == 0 || !pFirstMode || !pFirstMode->Needs(layout::kSecondOutput);
}

// A new mode for the second head means that the user wants that head back.
bool DisplayManager::MustReclaimSecondOutput(const DisplayConfig& config) const {
    if (MayApplyNow(config) || ShowsRequestedMode(config)) return false;
    const UsageModeList& firstModes = aHeads_[0].modes;
    const UsageMode* pStandard = firstModes.Find(UsageType::Standard);
    return pStandard && pStandard != firstModes.Current();
}

bool DisplayManager::ApplyDefaults(DisplayConfig& config) {
    const UsageTypes types = QueryDefaultTypes(config);
    return !types.IsEmpty() && Enlist(config, UsageType::Standard) &&
           std::ranges::all_of(types, [&](UsageType type) { return ApplyOrRecord(config, type); }) &&
           Enlist(config, UsageType::RestoreStandard);
}

// A head that cannot be programmed now still needs a layout to draw its desktop in.
bool DisplayManager::ApplyOrRecord(DisplayConfig& config, UsageType type) {
    if (MayApplyNow(config)) return ActivateUsageMode(config, type);
    UsageMode* pMode = Enlist(config, type);
    return pMode && EvaluateAndRecord(config, *pMode);
}

// Puts the type at the top of its list without switching it in.
UsageMode* DisplayManager::Enlist(DisplayConfig& config, UsageType type) {
    UsageModeList& modes = ModesOf(config);
    if (UsageMode* pListed = modes.Find(type)) {
        modes.Raise(*pListed);
    } else if (std::unique_ptr<UsageMode> pFresh = CreateUsageMode(config, type)) {
        modes.Add(std::move(pFresh));
    }
    return modes.Find(type);
}

// Everything but the ModeSet command itself, whose switching off this is.
void DisplayManager::ShutDownHead(DisplayConfig& config) {
    const UsageModeList& modes = ModesOf(config);
    UsageTypes types =
        modes.Enumerate([](const UsageMode& mode) { return mode.Type() != UsageType::ModeSet; });
    while (!types.IsEmpty()) {
        const UsageType type = types.TakeLast();
        if (MayApplyNow(config)) {
            DeactivateUsageMode(config, type);
        } else {
            Discard(config, *modes.Find(type));
        }
    }
}
