// The display manager of a board decides which usage modes are in force on each head. Every mode set, and
// every request of the configuration tools, goes through it. The configuration passed must have an owner.
#pragma once

#include "display_config/mode_switcher.h"

class DisplayManager : public MpObject {
public:
    DisplayManager(DisplayConfig& first, DisplayConfig& second) : aHeads_{{&first, {}}, {&second, {}}} {}

    // Switches the type on (nonzero) or off. It is also true when the mode needs another desktop size, depth
    // or timing and so stays pending: the configuration's change flags tell. For TvVideo it only stores
    // the parameter as the head's TV support.
    bool ApplyUsageMode(DisplayConfig& config, ULONG ulParam, UsageType type);

    // Stores one of the blocks of usage_params.h, and applies its mode again when that is active.
    template <typename Params>
    bool SetUsageModeParam(DisplayConfig& config, Params params) {
        if (!AreUsable(params)) return false;
        config.flChanges = 0;
        if (OfferParams(config, Params::kType, &params)) return true;
        GetSetUsageParams(config, true, params);
        return ApplyAgainIfActive(config, Params::kType);
    }

    bool ApplyTvVideoMode(DisplayConfig& config, bool bOn);
    void UsageModeOnPointerMove(DisplayConfig& config, POINTL ptl);

    bool HasUsageMode(const DisplayConfig& config, UsageType type) const;
    UsageTypes ListedUsageModes(const DisplayConfig& config) const {
        return ModesOf(config).Enumerate([](const UsageMode&) { return true; });
    }
    bool IsUsageModeActive(const DisplayConfig& config, UsageType type) const;
    bool OtherHeadHasUsageMode(const DisplayConfig& config, UsageType type) const;
    bool IsOtherHeadUsageModeActive(const DisplayConfig& config, UsageType type) const;

    // To be called before a head's video heap is destroyed: a mirrored view cannot outlive its buffers.
    void ForgetHeap(const OffscreenHeap& heap);

private:
    bool OfferParams(DisplayConfig& config, UsageType type, const void* pvParams);
    bool ApplyAgainIfActive(DisplayConfig& config, UsageType type);
    void ReportUsageModes(const DisplayConfig& config) const;

    bool ActivateUsageMode(DisplayConfig& config, UsageType type);
    bool EnterUsageMode(DisplayConfig& config, UsageMode& mode);
    bool DeactivateUsageMode(DisplayConfig& config, UsageType type);
    bool DeferredApply(DisplayConfig& config, bool bOn, UsageType type);
    std::unique_ptr<UsageMode> CreateUsageMode(DisplayConfig& config, UsageType type) const;
    static bool EvaluateAndRecord(DisplayConfig& config, UsageMode& mode);
    void Discard(const DisplayConfig& config, UsageMode& mode);

    // The commands, in mode_set.cpp.
    bool RunCommand(DisplayConfig& config, UsageType type);
    bool RunModeSet(DisplayConfig& config);
    bool ReapplyAfterModeSet(DisplayConfig& config);
    bool ReapplyInOrder(DisplayConfig& config, const UsageTypes& order);
    bool MayApplyNow(const DisplayConfig& config) const;
    bool MustReclaimSecondOutput(const DisplayConfig& config) const;
    bool ApplyDefaults(DisplayConfig& config);
    bool ApplyOrRecord(DisplayConfig& config, UsageType type);
    UsageMode* Enlist(DisplayConfig& config, UsageType type);
    UsageType ChooseTrialType(DisplayConfig& config) const;
    void ShutDownHead(DisplayConfig& config);

    UsageModeList& ModesOf(const DisplayConfig& config) { return aHeads_[config.iHead].modes; }
    const UsageModeList& ModesOf(const DisplayConfig& config) const { return aHeads_[config.iHead].modes; }
    const DisplayConfig& OtherConfig(const DisplayConfig& config) const {
        return *aHeads_[OtherHeadIndex(config.iHead)].pConfig;
    }

    ManagedHead aHeads_[kHeadCount];
    ModeSwitcher switcher_{aHeads_};
};
