// The usage modes that show the desktop itself: on the head's own output, on both outputs, or spread over
// both.
#pragma once

#include "display_config/mirror.h"
#include "display_config/usage_mode.h"

// When a commit finds the desktop split, Evaluate goes for one monitor's part of it and marks the
// size as changed.
class Standard final : public UsageMode {
public:
    Standard()
        : UsageMode{{UsageType::Standard, ListClass::Exclusive, usage::kKept, mirror_output::kStandard}} {}
    bool Evaluate(DisplayConfig& config) override;
};

// Evaluate can return false and still leave a substitute proposed, so callers look at flChanges as
// well.
class Clone final : public UsageMode {
public:
    Clone()
        : UsageMode{{UsageType::Clone, ListClass::Exclusive, usage::kSharesDesktop | usage::kKept,
                     mirror_output::kClone}} {}
    bool IsOutputMode() const override { return true; }
    bool Evaluate(DisplayConfig& config) override;

private:
    // A split desktop allows the second pipe alone; otherwise bDualCrtc decides whether an own
    // CRTC or a copy comes first.
    bool LoadCloneRecord(const DisplayConfig& config, bool bSplit);
    void ProposeSubstitute(DisplayConfig& config, const HeadLayout& wanted, bool bSplit);
};

class MergedDesktop final : public UsageMode {
public:
    MergedDesktop()
        : UsageMode{{UsageType::MergedDesktop, ListClass::Exclusive, usage::kSharesDesktop | usage::kKept,
                     mirror_output::kMergedDesktop}} {}
    bool IsOutputMode() const override { return true; }
    bool Evaluate(DisplayConfig& config) override;

private:
    // When the doubled size fails this returns the single-monitor layout, valid or not, so
    // Evaluate validates the result again.
    HeadLayout ProposeMergedSize(DisplayConfig& config, DesktopSplit split);
    void ProposeSubstitute(DisplayConfig& config, const HeadLayout& wanted, Route merge);
};
