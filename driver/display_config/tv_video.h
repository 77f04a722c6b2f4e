// TV video: the second pipe shows the frames of a video that is being played, in a mode of its own.
#pragma once

#include "display_config/mirror.h"
#include "display_config/usage_mode.h"

class TvVideo final : public UsageMode {
public:
    TvVideo() : UsageMode{{UsageType::TvVideo, ListClass::Exclusive, 0, mirror_output::kOther}} {}
    bool IsOutputMode() const override { return true; }
    bool Evaluate(DisplayConfig& config) override;

private:
    bool ChooseLayout(const DisplayConfig& config, HeadLayout& chosen) const;
    bool ChooseMonitorLayout(const DisplayConfig& config, HeadLayout& chosen) const;
};
