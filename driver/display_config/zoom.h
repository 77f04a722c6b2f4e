// Zoom: the other output shows a rectangle of the desktop, scaled to fill it, through a mirrored view.
#pragma once

#include "display_config/mirror.h"
#include "display_config/mode_search.h"
#include "display_config/usage_mode.h"

// TODO: the pan controller, and SetParam and OnPointerMove, which move the rectangle of a running zoom.
class Zoom final : public UsageMode {
public:
    // A zoom that is applied again starts from what its predecessor found.
    explicit Zoom(const UsageMode* pPredecessor)
        : UsageMode{{UsageType::Zoom, ListClass::Exclusive, 0, mirror_output::kZoom}} {
        if (pPredecessor) evaluation = pPredecessor->evaluation;
    }

    bool IsOutputMode() const override { return true; }
    bool Evaluate(DisplayConfig& config) override;
    bool SetupMirror(const DisplayConfig& config, MirrorRecord& record) const override;

private:
    ModeList QueryModesBeside(const DisplayConfig& config, const HeadTiming& desktopTiming);
    void ProposeDesktopDepth(DisplayConfig& config, ULONG ulBitsPerPixel) const;
    void ProposeShallowerDesktop(DisplayConfig& config);
};
