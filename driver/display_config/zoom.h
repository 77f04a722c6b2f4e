// Zoom: the other output shows a rectangle of the desktop, scaled to fill it, through a mirrored view.
#pragma once

#include <memory>

#include "display_config/mirror.h"
#include "display_config/mode_search.h"
#include "display_config/pan_controller.h"
#include "display_config/usage_mode.h"

class Zoom final : public UsageMode {
public:
    // The pointer moves the configuration's zoom rectangle over its desktop rectangle. A zoom that is applied
    // again starts from what its predecessor found. Null when memory runs out.
    static std::unique_ptr<Zoom> Create(DisplayConfig& config, const UsageMode* pPredecessor);

    // A rectangle that leaves the desktop is ignored, and the rest of the block still taken.
    bool SetParam(DisplayConfig& config, const void* pvParams) override;
    void OnPointerMove(DisplayConfig& config, POINTL ptl) override;

    bool IsOutputMode() const override { return true; }
    bool Evaluate(DisplayConfig& config) override;
    bool SetupMirror(const DisplayConfig& config, MirrorRecord& record) const override;

    const RectanglePanController& Controller() const { return *pController_; }

private:
    explicit Zoom(std::unique_ptr<RectanglePanController> pController)
        : UsageMode{{UsageType::Zoom, ListClass::Exclusive, 0, mirror_output::kZoom}},
          pController_{std::move(pController)} {}

    bool TakeParams(DisplayConfig& config, const ZoomParams& params);
    void ShowZoomRectangle(DisplayConfig& config) const;
    ModeList QueryModesBeside(const DisplayConfig& config, const HeadTiming& desktopTiming);
    void ProposeDesktopDepth(DisplayConfig& config, ULONG ulBitsPerPixel) const;
    void ProposeShallowerDesktop(DisplayConfig& config);

    std::unique_ptr<RectanglePanController> pController_;
};
