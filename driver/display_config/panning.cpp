#include "display_config/panning.h"

#include <algorithm>

#include "core/pdev.h"
#include "core/rect.h"
#include "display_config/mp_wrappers.h"
#include "platform/ddi.h"

namespace {

// What one monitor shows of a desktop that two share.
RECTL PanArea(const HeadLayout& desktop) {
    RECTL rcl = RectOf(desktop);
    if (desktop.split == DesktopSplit::LeftRight) rcl.right /= 2;
    if (desktop.split == DesktopSplit::TopBottom) rcl.bottom /= 2;
    return rcl;
}

SIZEL WindowSize(const RECTL& rclArea, ULONG ulZoomDivisor) {
    const auto lDivisor = static_cast<LONG>(ulZoomDivisor);
    return {Width(rclArea) / lDivisor, Height(rclArea) / lDivisor};
}

// What the head's tools are told when the window has moved.
FLONG PanDirectionMask(ULONG ulControllerType) {
    switch (ulControllerType) {
        case pan_type::kAtEdge:
        case pan_type::kFromCenter: return notify::kWindowPanned;
        case pan_type::kReportOnly: return notify::kWindowMustPan;
        default: return 0;
    }
}

// The miniport's steps are powers of two.
constexpr LONG RoundUpToStep(LONG l, LONG lStep) {
    const auto ulStep = static_cast<ULONG>(std::max<LONG>(lStep, 1));
    return static_cast<LONG>((static_cast<ULONG>(l) + ulStep - 1) & ~(ulStep - 1));
}

bool HasPointerShape(const PointerState& pointer) {
    return pointer.psoSaved && !pointer.bRemoved &&
           (pointer.kind == CursorKind::Mono || pointer.kind == CursorKind::Color ||
            pointer.kind == CursorKind::Alpha);
}

}  // namespace

std::unique_ptr<PointerPanning> PointerPanning::Create(DisplayConfig& config) {
    const ULONG ulDivisor = config.panning.ulZoomDivisor;
    if (ulDivisor == 0) return nullptr;

    const RECTL rclArea = PanArea(config.current.layout);
    std::unique_ptr<OriginPanController> pController{new (config.hDriver) OriginPanController{
        config.current.timing.sizlPanStep, RectAt({0, 0}, WindowSize(rclArea, ulDivisor)), rclArea, {}}};
    if (!pController) return nullptr;
    std::unique_ptr<PointerPanning> pMode{new (config.hDriver)
                                              PointerPanning{rclArea, std::move(pController)}};
    if (!pMode) return nullptr;

    const PanningParams params = config.panning;
    pMode->TakeParams(config, params);
    pMode->SetPanType(config, params.ulPanningType);
    return pMode;
}

PointerPanning::PointerPanning(const RECTL& rclArea, std::unique_ptr<OriginPanController> pController)
    : UsageMode{{UsageType::PointerPanning, ListClass::Additive,
                 usage::kSelfApplying | usage::kPansWithPointer, mirror_output::kOther}},
      rclArea_{rclArea},
      pController_{std::move(pController)} {}

bool PointerPanning::SetParam(DisplayConfig& config, const void* pvParams) {
    return TakeParams(config, *static_cast<const PanningParams*>(pvParams));
}

bool PointerPanning::TakeParams(DisplayConfig& config, const PanningParams& params) {
    if (params.ulZoomDivisor == 0) return false;
    const PanningParams was = config.panning;
    config.panning = params;
    if (params.ulZoomDivisor != was.ulZoomDivisor) {
        pController_->SetVisibleSize(WindowSize(rclArea_, params.ulZoomDivisor));
        pController_->CenterOn(config.ptlPointer);
    }
    if (params.ulPanningType != was.ulPanningType || params.bNotifyOnly != was.bNotifyOnly) {
        SetPanType(config, params.ulPanningType);
    }
    SetPanOrigin(config);
    return true;
}

void PointerPanning::SetPanType(DisplayConfig& config, ULONG ulType) {
    config.panning.ulPanningType = ulType;
    pController_->SetPanType(config.panning.bNotifyOnly ? pan_type::kReportOnly : ulType);
    if (ulType == pan_type::kFromCenter) pController_->CenterOn(config.ptlPointer);
}

void PointerPanning::OnPointerMove(DisplayConfig& config, POINTL ptl) {
    const POINTL ptlBefore = pController_->Kept().ptl;
    if (!pController_->FollowPointer(ptl)) {
        Notify(0);
    } else if (config.panning.bNotifyOnly) {
        Notify(notify::kWindowMustPan);
    } else {
        // A window that only reports where it would go, or that stands at the edge, leaves the CRTC where
        // it is.
        const POINTL ptlOrigin = pController_->Kept().ptl;
        if (ptlOrigin.x != ptlBefore.x || ptlOrigin.y != ptlBefore.y) SetPanOrigin(config);
        Notify(PanDirectionMask(pController_->PanType()));
    }
}

bool PointerPanning::ApplySelf(DisplayConfig& config, bool bOn) {
    if (!bOn) TakeParams(config, {1, config.panning.ulPanningType, config.panning.bNotifyOnly});

    const ULONG ulDivisor = config.panning.ulZoomDivisor;
    BOOL bZoomed = FALSE;
    if (MpSetPanMode(config.hDriver, ulDivisor, bZoomed) && bZoomed) {
        UpdatePanMode(*config.ppdev, ulDivisor);
        const PanningParams params = config.panning;
        TakeParams(config, params);
    } else if (ulDivisor != 1) {
        ApplySelf(config, false);
    }
    return true;
}

// A trial configuration only records the origin: the CRTC shows what is live.
void PointerPanning::SetPanOrigin(DisplayConfig& config) const {
    const POINTL ptl = pController_->Kept().ptl;
    const POINTL ptlRounded = RoundUpToPanStep(ptl, config.current.timing.sizlPanStep);
    if (!config.bDeferred) {
        BOOL bTaken = FALSE;
        if (!MpSetPanOrigin(config.hDriver, ptlRounded, bTaken)) return;
        UpdateOverlayForPan(*config.ppdev, ptl);
    }
    config.current.timing.ptlPanOrigin = ptl;
}

POINTL RoundUpToPanStep(POINTL ptl, SIZEL sizlStep) {
    return {RoundUpToStep(ptl.x, sizlStep.cx), RoundUpToStep(ptl.y, sizlStep.cy)};
}

void UpdatePanMode(PDEV& pdev, ULONG ulZoomDivisor) {
    pdev.mode.ulZoomDivisor = ulZoomDivisor;
    const PointerState& pointer = pdev.pointer;
    if (HasPointerShape(pointer))
        DrvMovePointer(pointer.psoSaved, pointer.ptlPosition.x, pointer.ptlPosition.y, nullptr);
}

void UpdateOverlayForPan(PDEV& pdev, POINTL ptlOrigin) {
    pdev.mode.ptlPanOrigin = ptlOrigin;
    // The overlay's window keeps to the panned desktop.
    if (pdev.directDraw.overlay.bBesShown) UpdateOverlayRegisters(pdev, nullptr, nullptr);
}
