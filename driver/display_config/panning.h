// Pointer panning: the head shows a window of the desktop, the desktop's size divided by the zoom divisor,
// magnified to fill the monitor, and the window follows the pointer.
#pragma once

#include <memory>

#include "display_config/mirror.h"
#include "display_config/pan_controller.h"
#include "display_config/usage_mode.h"

class PointerPanning final : public UsageMode {
public:
    // Over what one monitor shows of the head's desktop. Null when memory runs out, and for a zoom
    // divisor of 0, which would leave no window.
    static std::unique_ptr<PointerPanning> Create(DisplayConfig& config);

    bool SetParam(DisplayConfig& config, const void* pvParams) override;
    void OnPointerMove(DisplayConfig& config, POINTL ptl) override;

    // Switching off zooms out. A zoom that the miniport refuses switches itself off; both are done.
    bool ApplySelf(DisplayConfig& config, bool bOn) override;

    const OriginPanController& Controller() const { return *pController_; }

private:
    PointerPanning(const RECTL& rclArea, std::unique_ptr<OriginPanController> pController);

    bool TakeParams(DisplayConfig& config, const PanningParams& params);
    void SetPanType(DisplayConfig& config, ULONG ulType);
    void SetPanOrigin(DisplayConfig& config) const;

    RECTL rclArea_;
    std::unique_ptr<OriginPanController> pController_;
};

// The point moved right and down to the next whole pan step, where the CRTC can start a picture. The tools'
// points may lie anywhere, so this wraps rather than overflows. A step below 1 counts as 1.
POINTL RoundUpToPanStep(POINTL ptl, SIZEL sizlStep);

// The zoom that the head's CRTC now applies. The pointer is placed again for it.
void UpdatePanMode(PDEV& pdev, ULONG ulZoomDivisor);

// Where the window now starts on the desktop; the head's CRTC starts at the next whole pan step.
void UpdateOverlayForPan(PDEV& pdev, POINTL ptlOrigin);
