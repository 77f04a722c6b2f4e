// Takes a head from one usage mode to another. It is the only code that programs the board's routing, and it
// knows which mode holds each of the resources that the two heads compete for.
#pragma once

#include <bit>

#include "display_config/mode_selection.h"
#include "display_config/usage_mode_list.h"

// One head as the manager sees it. A configuration that has no owner does not know its head's index.
struct ManagedHead {
    DisplayConfig* pConfig;
    UsageModeList modes;
};

class ModeSwitcher {
public:
    explicit ModeSwitcher(ManagedHead (&aHeads)[kHeadCount]) : aHeads_{aHeads} {}

    // One of the modes may be null. A failure puts the old one back and clears the change flags. The lists'
    // order is the caller's to bring up to date.
    bool SwitchUsageMode(DisplayConfig& config, UsageMode* pNew, UsageMode* pOld);

    // Frees the mode's buffers and resources, without a word to the hardware.
    void GiveBack(UsageMode& mode);

    DisplayMemoryList& Memory() { return memory_; }

private:
    void PowerDownUnusedPipes(const DisplayConfig& config, const UsageMode* pNew, const UsageMode* pOld);
    bool SwitchIn(DisplayConfig& config, UsageMode& mode);
    bool SwitchOut(DisplayConfig& config, UsageMode& mode);
    void Restore(DisplayConfig& config, UsageMode& mode);

    bool ProgramWithConflicts(DisplayConfig& config, UsageMode& mode);
    bool Conflicts(const UsageMode& holder, const UsageMode& mode) const;
    void Displace(DisplayConfig& config, UsageMode& mode);
    bool Reinstate(DisplayConfig& config, UsageMode& mode);

    bool ProgramUsageMode(DisplayConfig& config, UsageMode& mode);
    void ReleaseCoveredMirror(DisplayConfig& config);
    bool FinishProgram(DisplayConfig& config, UsageMode& mode, HeadModeReply& reply);
    void ReapplyPanning(DisplayConfig& config, const UsageMode& mode);
    void TakeResources(const UsageMode& mode, FLONG flLayout);
    void RunPostSwitchActions(DisplayConfig& config, const UsageMode& mode, const HeadModeReply& reply);
    void ReleaseUsageMode(DisplayConfig& config, UsageMode& mode);
    void SetFirstHeadModeSelection(ModeSelectionChange selection);

    ManagedHead& OtherHead(const DisplayConfig& config) const {
        return aHeads_[OtherHeadIndex(config.iHead)];
    }

    ManagedHead (&aHeads_)[kHeadCount];
    const UsageMode* apHolders_[std::popcount(layout::kResources)]{};  // by the resource's bit number
    DisplayMemoryList memory_;
};

// Records what the head now shows. A layout that drives only the other head's pipe is not this head's.
void CommitHeadLayout(DisplayConfig& config, const HeadLayout& headLayout, const HeadMode& mode);
