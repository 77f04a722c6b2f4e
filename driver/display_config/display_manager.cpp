/*
 * Turns usage modes on and off for a board's heads, or tries them out on a deferred configuration.
 * A request finds or creates a mode object, has it evaluated, lets the switcher replace the
 * outgoing mode, and only then updates the head's list. An evaluation that fails can still leave
 * flChanges set, meaning that the mode waits for a mode set; ApplyUsageMode and ApplyTvVideoMode
 * therefore clear flChanges before they start. Commands share the list but are run instead of
 * evaluated.
 */
#include "display_config/display_manager.h"

#include "core/heap.h"
#include "display_config/desktop_modes.h"
#include "display_config/mp_wrappers.h"
#include "display_config/panning.h"
#include "display_config/tv_video.h"
#include "display_config/zoom.h"

namespace {

// A command stands for a request to the manager. The mode set's hands out the mode that it was given.
class Command final : public UsageMode {
public:
    explicit Command(UsageType type)
        : UsageMode{{type, ListClass::Command, usage::kKept, mirror_output::kOther}} {}
    void* GetParamBlock(DisplayConfig& config) override {
        return Type() == UsageType::ModeSet ? &config.modeSet : nullptr;
    }
};

// Null for a type that has no mode here. A new zoom is also given the listed one, if any.
std::unique_ptr<UsageMode> NewUsageMode(DisplayConfig& config, UsageType type, const UsageModeList& modes) {
    const HANDLE hDriver = config.hDriver;
    const auto owned = [](UsageMode* pMode) { return std::unique_ptr<UsageMode>{pMode}; };
    switch (type) {
        case UsageType::Standard: return owned(new (hDriver) Standard);
        case UsageType::PointerPanning: return PointerPanning::Create(config);
        case UsageType::Zoom: return Zoom::Create(config, modes.Find(UsageType::Zoom));
        case UsageType::Clone: return owned(new (hDriver) Clone);
        case UsageType::MergedDesktop: return owned(new (hDriver) MergedDesktop);
        case UsageType::TvVideo: return owned(new (hDriver) TvVideo);
        case UsageType::ModeSet:
        case UsageType::RestoreStandard: return owned(new (hDriver) Command{type});
        default: return nullptr;
    }
}

bool IsPending(const DisplayConfig& config) {
    return config.flChanges != 0;
}

}  // namespace

// For video this only stores the support value; ApplyTvVideoMode is what shows it. A true result
// can also mean that the mode is merely pending, with flChanges set.
bool DisplayManager::ApplyUsageMode(DisplayConfig& config, ULONG ulParam, UsageType type) {
    if (type == UsageType::None) return false;
    config.flChanges = 0;
    if (type == UsageType::TvVideo) {
        config.ulTvVideoSupport = ulParam;
        return true;
    }

    const bool bOn = ulParam != 0;
    if (config.bDeferred) return DeferredApply(config, bOn, type);
    if (!(bOn ? ActivateUsageMode(config, type) : DeactivateUsageMode(config, type))) return false;
    if (type != UsageType::ModeSet) ReportUsageModes(config);
    return true;
}

bool DisplayManager::ApplyTvVideoMode(DisplayConfig& config, bool bOn) {
    config.flChanges = 0;
    if (config.bDeferred) return DeferredApply(config, bOn, UsageType::TvVideo);
    if (bOn) return ActivateUsageMode(config, UsageType::TvVideo);

    UsageMode* pMode = ModesOf(config).Find(UsageType::TvVideo);
    // A listed video that is not current needs no switch: dropping it leaves the current mode in
    // place.
    if (pMode && pMode != ModesOf(config).Current()) {
        Discard(config, *pMode);
        return true;
    }
    return DeactivateUsageMode(config, UsageType::TvVideo);
}

void DisplayManager::UsageModeOnPointerMove(DisplayConfig& config, POINTL ptl) {
    config.ptlPointer = ptl;
    const UsageModeList& modes = ModesOf(config);
    for (UsageMode* pMode : {modes.Current(), modes.Find(UsageType::PointerPanning)}) {
        if (pMode) pMode->OnPointerMove(config, ptl);
    }
}

bool DisplayManager::HasUsageMode(const DisplayConfig& config, UsageType type) const {
    return ModesOf(config).Find(type) != nullptr;
}

bool DisplayManager::IsUsageModeActive(const DisplayConfig& config, UsageType type) const {
    const UsageMode* pMode = ModesOf(config).Find(type);
    return pMode && pMode->state == UsageState::Active;
}

// bBound is tested first, so a head without a PDEV counts as having no modes.
bool DisplayManager::OtherHeadHasUsageMode(const DisplayConfig& config, UsageType type) const {
    return OtherConfig(config).bBound && HasUsageMode(OtherConfig(config), type);
}

bool DisplayManager::IsOtherHeadUsageModeActive(const DisplayConfig& config, UsageType type) const {
    return OtherConfig(config).bBound && IsUsageModeActive(OtherConfig(config), type);
}

void DisplayManager::ForgetHeap(const OffscreenHeap& heap) {
    for (const ManagedHead& head : aHeads_) {
        MirrorRecord& mirror = *head.pConfig->pMirror;
        // The null test keeps a mirror without a PDEV from matching a heap without one.
        if (mirror.ppdev && mirror.ppdev == heap.ppdev) SetMirrorState(false, mirror);
    }
    switcher_.Memory().ForgetHeap(heap);
}

// A trial must not move what is on the screen.
bool DisplayManager::OfferParams(DisplayConfig& config, UsageType type, const void* pvParams) {
    UsageMode* pMode = ModesOf(config).Find(type);
    return pMode && !config.bDeferred && pMode->SetParam(config, pvParams);
}

// True when the mode is not active, when it was applied again, and when it is left pending.
bool DisplayManager::ApplyAgainIfActive(DisplayConfig& config, UsageType type) {
    return !IsUsageModeActive(config, type) || ApplyUsageMode(config, TRUE, type) || IsPending(config);
}

// The miniport keeps these as the head's defaults for the next start.
void DisplayManager::ReportUsageModes(const DisplayConfig& config) const {
    const UsageModeList& modes = ModesOf(config);
    // Entries count up from 0 and None closes the list: with clone and merged desktop listed, they
    // take 0 and 1, and None goes in at 2.
    ULONG iEntry = 0;
    BOOL bTaken;
    for (const UsageType type :
         modes.Enumerate([](const UsageMode& mode) { return mode.Is(usage::kSharesDesktop); })) {
        const auto ulState = static_cast<ULONG>(modes.Find(type)->state);
        MpReportUsageMode(config.hDriver, {config.iHead, iEntry++, type, ulState}, bTaken);
    }
    MpReportUsageMode(config.hDriver, {config.iHead, iEntry, UsageType::None, 0}, bTaken);
}

// The current mode is applied again as a fresh object, so that the old one is there to fall back on.
bool DisplayManager::ActivateUsageMode(DisplayConfig& config, UsageType type) {
    UsageModeList& modes = ModesOf(config);
    std::unique_ptr<UsageMode> pFresh;
    UsageMode* pMode = modes.Find(type);
    if (!pMode || pMode == modes.Current()) {
        pFresh = CreateUsageMode(config, type);
        pMode = pFresh.get();
        if (!pMode) return false;
    }

    const bool bEntered = EnterUsageMode(config, *pMode);
    // A failure that has proposed changes goes on, as the mode may still be entered after a mode
    // set.
    if (!bEntered && !IsPending(config)) return false;

    // A pending mode waits for the next mode set: in the list if it is kept, else as the pending type.
    UsageMode* const pListed = modes.Find(type);
    if (!bEntered && !pMode->Is(usage::kKept)) {
        config.pendingType = type;
    } else if (!pFresh) {
        modes.Raise(*pMode);
    } else if (bEntered || !pListed) {
        // Applying the current Standard again leads here: the old object goes only once the new
        // one has been entered. If the new one is merely pending, this branch is skipped, the old
        // one stays listed and pFresh is destroyed on return.
        if (pListed) Discard(config, *pListed);
        modes.Add(std::move(pFresh));
    }
    return true;
}

bool DisplayManager::EnterUsageMode(DisplayConfig& config, UsageMode& mode) {
    if (mode.Class() == ListClass::Command) return RunCommand(config, mode.Type());

    // A video that has been shown before keeps its layout: its own buffers now take up the memory.
    const UsageModeList& modes = ModesOf(config);
    // Only the listed object itself qualifies; a fresh one made to replace the current video still
    // has to be evaluated.
    const bool bEvaluated = mode.Type() == UsageType::TvVideo && modes.Find(UsageType::TvVideo) == &mode;
    if (!bEvaluated && !mode.Evaluate(config)) return false;
    // Only an exclusive mode pushes out the current one; any other is entered with nothing to
    // leave.
    return switcher_.SwitchUsageMode(config, &mode,
                                     mode.Class() == ListClass::Exclusive ? modes.Current() : nullptr);
}

bool DisplayManager::DeactivateUsageMode(DisplayConfig& config, UsageType type) {
    const UsageModeList& modes = ModesOf(config);
    UsageMode* const pMode = modes.Find(type);
    // Already off counts as success.
    if (!pMode) return true;

    if (type == UsageType::ModeSet) ShutDownHead(config);
    // The successor takes over before the mode is discarded, so after a failed switch the mode is
    // still listed. Commands skip the switch.
    if (pMode->Class() != ListClass::Command &&
        !switcher_.SwitchUsageMode(config, modes.SuccessorOf(*pMode), pMode)) {
        return false;
    }
    Discard(config, *pMode);
    return true;
}

bool DisplayManager::DeferredApply(DisplayConfig& config, bool bOn, UsageType type) {
    // Turning a mode off is tried out as turning on the one that would follow it; with none to
    // follow there is nothing to test.
    if (!bOn) {
        const UsageMode* pMode = ModesOf(config).Find(type);
        const UsageMode* pSuccessor = pMode ? ModesOf(config).SuccessorOf(*pMode) : nullptr;
        if (!pSuccessor) return true;
        type = pSuccessor->Type();
    }

    // Always a fresh object: a listed one's evaluation describes what is programmed.
    const std::unique_ptr<UsageMode> pTrial = CreateUsageMode(config, type);
    if (!pTrial) return false;
    if (pTrial->Class() == ListClass::Command) return RunCommand(config, type) || IsPending(config);
    return EvaluateAndRecord(config, *pTrial) || IsPending(config);
}

std::unique_ptr<UsageMode> DisplayManager::CreateUsageMode(DisplayConfig& config, UsageType type) const {
    std::unique_ptr<UsageMode> pMode = NewUsageMode(config, type, ModesOf(config));
    if (pMode) pMode->SetHeadObject(HeadObjectOf(config));
    return pMode;
}

// The mode gives back what it holds while it is still listed, and callers must not use it
// afterwards.
void DisplayManager::Discard(const DisplayConfig& config, UsageMode& mode) {
    switcher_.GiveBack(mode);
    ModesOf(config).Remove(mode);
}

// Stands in for the switcher during a trial: the evaluated layout is recorded, and the trial
// object can then be destroyed.
bool DisplayManager::EvaluateAndRecord(DisplayConfig& config, UsageMode& mode) {
    if (!mode.Evaluate(config)) return false;
    CommitHeadLayout(config, mode.evaluation.layout, mode.evaluation);
    return true;
}
