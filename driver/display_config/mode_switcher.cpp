#include "display_config/mode_switcher.h"

#include "display_config/mirror.h"
#include "display_config/mp_wrappers.h"

namespace {

// A TV loses its brightness, position and the like with every mode set.
bool RestoreOutputProperties(const DisplayConfig& config, const UsageMode& mode) {
    HeadOutputState output{};
    if (!MpGetHeadOutputState(config.hDriver, kSecondOutputIndex, output)) return false;
    if (!output.bTv) return true;

    const ULONG ulSelector = mode.Type() == UsageType::TvVideo ? kSelectorForVideo : kSelectorForDesktop;
    ULONG ulSelected = 0;
    if (!MpQueryOutputSelector(config.hDriver, ulSelector, ulSelected) || ulSelected == 0) return false;

    OutputPropertyChange restored{.properties{}, .flChanged = kPropertiesRestoredAtModeSet};
    BOOL bTaken = FALSE;
    return MpQuery(MpGetOutputProperties, config.hDriver, {PropertySet::OfOutput, ulSelector},
                   restored.properties) &&
           MpSetOutputProperties(config.hDriver, restored, bTaken) && bTaken;
}

// Programs the evaluation and brings its timing block up to date.
bool SetHeadMode(const DisplayConfig& config, HeadMode& mode, HeadModeReply& reply) {
    mode.ulTimingValue = NormalizeTimingValue(mode.ulTimingValue, mode.layout);
    if (!MpSetHeadMode(config.hDriver, {mode.record, mode.layout, mode.ulTimingValue}, reply)) return false;
    MpQuery(MpComputeHeadTiming, config.hDriver, {reply.layout, mode.record, mode.ulTimingValue},
            mode.timing);
    return true;
}

}  // namespace

void CommitHeadLayout(DisplayConfig& config, const HeadLayout& headLayout, const HeadMode& mode) {
    if (!(headLayout.fl & layout::PipeOf(config.iHead))) return;
    config.current = mode;
    config.current.layout = headLayout;
    config.zoom.rclDesktop = RectOf(headLayout);
}

bool ModeSwitcher::SwitchUsageMode(DisplayConfig& config, UsageMode* pNew, UsageMode* pOld) {
    if (pNew || pOld) {
        if (pOld && pOld->Type() == UsageType::TvVideo) SetTvVideoActive(config, false);
        PowerDownUnusedPipes(config, pNew, pOld);

        if (!pOld || SwitchOut(config, *pOld)) {
            if (!pNew || SwitchIn(config, *pNew)) return true;
            if (pOld) Restore(config, *pOld);
        }
    }
    config.flChanges = 0;
    return false;
}

void ModeSwitcher::GiveBack(UsageMode& mode) {
    FreeMirrorBuffers(memory_, mode.buffers);
    for (const UsageMode*& pHolder : apHolders_) {
        if (pHolder == &mode) pHolder = nullptr;
    }
}

// The second pipe goes dark when the new mode takes its CRTC or its output for the first.
void ModeSwitcher::PowerDownUnusedPipes(const DisplayConfig& config, const UsageMode* pNew,
                                        const UsageMode* pOld) {
    FLONG flPipes = 0;
    if (!pNew) {
        flPipes = pOld->evaluation.layout.fl & layout::kPipes;
    } else if (pNew->Needs(layout::kSecondCrtc) && !pNew->Needs(layout::kSecondPipe)) {
        const UsageMode* pOther = OtherHead(config).modes.Current();
        const bool bShowing = pOther && pOther->Needs(layout::kSecondPipe);
        if (pNew->Needs(layout::kSecondOutput) || !bShowing) flPipes = layout::kSecondPipe;
    }
    BOOL bDone;
    if (flPipes != 0) MpSetHeadPowerState(config.hDriver, flPipes, bDone);
}

bool ModeSwitcher::SwitchIn(DisplayConfig& config, UsageMode& mode) {
    return mode.Is(usage::kSelfApplying) ? mode.ApplySelf(config, true) : ProgramWithConflicts(config, mode);
}

bool ModeSwitcher::SwitchOut(DisplayConfig& config, UsageMode& mode) {
    if (mode.Is(usage::kSelfApplying)) return mode.ApplySelf(config, false);
    ReleaseUsageMode(config, mode);
    return true;
}

void ModeSwitcher::Restore(DisplayConfig& config, UsageMode& mode) {
    if (mode.Is(usage::kSelfApplying)) {
        mode.ApplySelf(config, true);
    } else if (&mode == aHeads_[config.iHead].modes.Current()) {
        ProgramUsageMode(config, mode);
    }
}

// A mode of the other head that holds what this one needs steps aside, and comes back when the second
// output is free again.
bool ModeSwitcher::ProgramWithConflicts(DisplayConfig& config, UsageMode& mode) {
    const ManagedHead& other = OtherHead(config);
    DisplayConfig& otherConfig = *other.pConfig;
    if (!otherConfig.ppdev) return ProgramUsageMode(config, mode);

    if (UsageMode* pRival = other.modes.Current(); pRival && Conflicts(*pRival, mode)) {
        Displace(otherConfig, *pRival);
        if (ProgramUsageMode(config, mode)) return true;
        Reinstate(otherConfig, *pRival);
        return false;
    }
    if (UsageMode* pWaiting = other.modes.InTransition(); pWaiting && !mode.Needs(layout::kSecondOutput)) {
        if (Reinstate(otherConfig, *pWaiting) && ProgramUsageMode(config, mode)) return true;
        Displace(otherConfig, *pWaiting);
        return false;
    }
    return ProgramUsageMode(config, mode);
}

bool ModeSwitcher::Conflicts(const UsageMode& holder, const UsageMode& mode) const {
    for (ULONG iResource = 0; iResource < std::size(apHolders_); ++iResource) {
        if (apHolders_[iResource] == &holder && mode.Needs(1u << iResource)) return true;
    }
    return false;
}

void ModeSwitcher::Displace(DisplayConfig& config, UsageMode& mode) {
    mode.BeginTransition();
    ReleaseUsageMode(config, mode);
}

bool ModeSwitcher::Reinstate(DisplayConfig& config, UsageMode& mode) {
    mode.UndoTransition();
    return ProgramUsageMode(config, mode);
}

bool ModeSwitcher::ProgramUsageMode(DisplayConfig& config, UsageMode& mode) {
    // False may only mean that a mode set is pending. What cannot be shown, the miniport refuses.
    mode.Evaluate(config);

    HeadModeReply reply{};
    if (!SetHeadMode(config, mode.evaluation, reply)) return false;
    ReleaseCoveredMirror(config);
    if (!FinishProgram(config, mode, reply)) {
        GiveBack(mode);
        return false;
    }
    TakeResources(mode, reply.layout.fl);
    CommitHeadLayout(config, reply.layout, mode.evaluation);
    ReapplyPanning(config, mode);
    RunPostSwitchActions(config, mode, reply);
    return true;
}

// A mode that a pending one has covered was never switched out, and its view is no longer shown.
void ModeSwitcher::ReleaseCoveredMirror(DisplayConfig& config) {
    const UsageModeList& modes = aHeads_[config.iHead].modes;
    for (const UsageType type : modes.Enumerate([](const UsageMode& mode) { return mode.HasMirror(); })) {
        ReleaseUsageMode(config, *modes.Find(type));
    }
}

// The steps that may still fail once the miniport has set the mode.
bool ModeSwitcher::FinishProgram(DisplayConfig& config, UsageMode& mode, HeadModeReply& reply) {
    if (reply.layout.fl & layout::kMirrored) {
        if (!mode.SetupMirror(config, reply.mirror)) return false;
        SizeMirrorBuffers(reply.mirror);
        if (!AllocMirrorBuffers(memory_, config, reply.mirror, mode.buffers)) return false;
    }
    return !(reply.layout.fl & layout::kSecondOutput) || RestoreOutputProperties(config, mode);
}

// Setting the head's mode resets its CRTC's zoom and start. Panning is applied again once the new timing
// block, with its pan steps, is the head's: committing it later would lose the pan origin.
void ModeSwitcher::ReapplyPanning(DisplayConfig& config, const UsageMode& mode) {
    if (!mode.Needs(layout::PipeOf(config.iHead))) return;
    const UsageModeList& modes = aHeads_[config.iHead].modes;
    for (const UsageType type :
         modes.Enumerate([](const UsageMode& panning) { return panning.Is(usage::kPansWithPointer); })) {
        modes.Find(type)->ApplySelf(config, true);
    }
}

// A mode that applies itself borrows what the head's programmed mode holds.
void ModeSwitcher::TakeResources(const UsageMode& mode, FLONG flLayout) {
    if (mode.Is(usage::kSelfApplying)) return;
    for (ULONG iResource = 0; iResource < std::size(apHolders_); ++iResource) {
        if (flLayout & 1u << iResource) apHolders_[iResource] = &mode;
    }
}

void ModeSwitcher::RunPostSwitchActions(DisplayConfig& config, const UsageMode& mode,
                                        const HeadModeReply& reply) {
    if (reply.layout.fl & layout::kMirrored) {
        *config.pMirror = reply.mirror;
        SetMirrorState(true, *config.pMirror);
    }
    if (mode.Type() == UsageType::TvVideo) SetTvVideoActive(config, true);
    if (mode.Type() == UsageType::Clone && (reply.layout.fl & layout::kSecondOutput)) {
        SetFirstHeadModeSelection(ModeSelectionChange::Withdraw);
    }
}

void ModeSwitcher::ReleaseUsageMode(DisplayConfig& config, UsageMode& mode) {
    if (mode.HasMirror()) SetMirrorState(false, *config.pMirror);
    if (mode.Type() == UsageType::Clone) SetFirstHeadModeSelection(ModeSelectionChange::Restore);
    GiveBack(mode);
}

void ModeSwitcher::SetFirstHeadModeSelection(ModeSelectionChange selection) {
    if (PDEV* ppdev = aHeads_[0].pConfig->ppdev) SetModeSelection(*ppdev, selection);
}
