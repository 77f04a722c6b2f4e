#include "display_config/zoom.h"

#include "core/pdev.h"
#include "core/rect.h"
#include "display_config/board.h"
#include "display_config/mp_wrappers.h"

namespace {

// At this depth the desktop may leave enough bandwidth for the second pipe.
constexpr ULONG kFrugalDepth = 16;

// Enlarging is preferred to shrinking, and any size to another depth.
constexpr ModeMatch kZoomSubstitutes[] = {
    {.depth = Nearest::Same, .size = Nearest::Above},  {.depth = Nearest::Same, .size = Nearest::Below},
    {.depth = Nearest::Below, .size = Nearest::Above}, {.depth = Nearest::Below, .size = Nearest::Below},
    {.depth = Nearest::Above, .size = Nearest::Above}, {.depth = Nearest::Above, .size = Nearest::Below},
};

std::optional<ClosestMode> FindZoomMode(const DisplayConfig& config, const ModeList& list,
                                        ULONG ulBitsPerPixel) {
    const RECTL& rclZoom = config.zoom.rclZoom;
    return FindSubstitute(list.Modes(), LayoutOfSize(Width(rclZoom), Height(rclZoom), ulBitsPerPixel),
                          kZoomSubstitutes);
}

// An inverted rectangle may pass as contained with edges so far apart that its size overflows. An empty
// one stands for no zoom set yet.
bool IsZoomOnDesktop(const RECTL& rclZoom, const RECTL& rclDesktop) {
    return RectContainsRect(rclDesktop, rclZoom) && rclZoom.left <= rclZoom.right &&
           rclZoom.top <= rclZoom.bottom;
}

// How the rectangle follows the pointer; a locked zoom never moves.
ULONG ControllerTypeFor(ULONG ulPanningType) {
    switch (ulPanningType) {
        case pan_type::kAtEdge:
        case pan_type::kFromCenter: return ulPanningType;
        case pan_type::kReportOnly: return pan_type::kLocked;
        default: return pan_type::kNever;
    }
}

}  // namespace

std::unique_ptr<Zoom> Zoom::Create(DisplayConfig& config, const UsageMode* pPredecessor) {
    ZoomParams& zoom = config.zoom;
    std::unique_ptr<RectanglePanController> pController{
        new (config.hDriver) RectanglePanController{{1, 1}, zoom.rclZoom, zoom.rclDesktop, {&zoom.rclZoom}}};
    if (!pController) return nullptr;
    std::unique_ptr<Zoom> pMode{new (config.hDriver) Zoom{std::move(pController)}};
    if (!pMode) return nullptr;
    if (pPredecessor) pMode->evaluation = pPredecessor->evaluation;

    const ZoomParams params = zoom;
    pMode->TakeParams(config, params);
    pMode->pController_->SetPanType(ControllerTypeFor(params.ulPanningType));
    return pMode;
}

bool Zoom::SetParam(DisplayConfig& config, const void* pvParams) {
    return TakeParams(config, *static_cast<const ZoomParams*>(pvParams));
}

bool Zoom::TakeParams(DisplayConfig& config, const ZoomParams& params) {
    ZoomParams& stored = config.zoom;
    bool bTaken = true;
    if (params.rclZoom != stored.rclZoom && IsZoomOnDesktop(params.rclZoom, stored.rclDesktop)) {
        bTaken = pController_->SetVisibleSize(SizeOf(params.rclZoom)) &&
                 pController_->SetVisibleOrigin(TopLeft(params.rclZoom));
        if (bTaken) {
            stored.rclZoom = params.rclZoom;
            ShowZoomRectangle(config);
        }
    }
    if (params.ulPanningType != stored.ulPanningType) {
        bTaken = pController_->SetPanType(ControllerTypeFor(params.ulPanningType)) && bTaken;
        stored.ulPanningType = params.ulPanningType;
        OnPointerMove(config, config.ptlPointer);
    }
    if (params.ulFiltering != stored.ulFiltering) {
        stored.ulFiltering = params.ulFiltering;
        MirrorRecord* pShown = config.ppdev ? config.ppdev->pBoard->pMirror : nullptr;
        if (pShown && pShown->ulRefreshMode == kMirrorRefreshByCopy) {
            SetRefreshTiming(
                *pShown, params.ulFiltering == kZoomUnfiltered ? RefreshTiming::Free : RefreshTiming::Banded,
                pShown->bSwapFields);
        }
    }
    return bTaken;
}

void Zoom::OnPointerMove(DisplayConfig& config, POINTL ptl) {
    if (pController_->FollowPointer(ptl)) ShowZoomRectangle(config);
}

// Only the zoom that the view was set up for may move it.
void Zoom::ShowZoomRectangle(DisplayConfig& config) const {
    if (HasMirror()) config.pMirror->source.rclCopied = config.zoom.rclZoom;
}

bool Zoom::Evaluate(DisplayConfig& config) {
    const HeadLayout& desktop = config.current.layout;
    const Route otherPipe = config.iHead == 0 ? Route::SecondPipe : Route::FirstPipe;
    if (!LoadHeadModeRecord(config, HeadConfigKind::Zoom, {otherPipe}) ||
        !IsZoomOnDesktop(config.zoom.rclZoom, config.zoom.rclDesktop)) {
        return false;
    }

    ModeList list = QueryModesBeside(config, config.current.timing);
    if (list.Modes().empty()) {
        if (desktop.ulBitsPerPixel > kFrugalDepth) ProposeShallowerDesktop(config);
        return false;
    }

    // A running zoom's own buffers may be what fills the heap.
    list.FilterModesByMemory(config);
    if (list.Modes().empty()) return evaluation.layout.ulWidth != 0;

    std::optional<ClosestMode> found = FindZoomMode(config, list, desktop.ulBitsPerPixel);
    if (!found) return false;
    if (found->match.depth != Nearest::Same) {
        ProposeDesktopDepth(config, found->layout.ulBitsPerPixel);
        return false;
    }
    found->layout.ulPitch = desktop.ulPitch;
    return ValidateHeadLayout(config, found->layout);
}

// The modes that the bandwidth left over by the desktop allows.
ModeList Zoom::QueryModesBeside(const DisplayConfig& config, const HeadTiming& desktopTiming) {
    evaluation.record.aulBandwidth[1] = config.ppdev->pInfo->ulBandwidth - desktopTiming.ulBandwidth;
    return ModeList::QueryModeList(config, evaluation.record);
}

void Zoom::ProposeDesktopDepth(DisplayConfig& config, ULONG ulBitsPerPixel) const {
    config.pending.layout = config.current.layout;
    config.pending.layout.ulBitsPerPixel = ulBitsPerPixel;
    config.flChanges |= change::kDepth;
}

void Zoom::ProposeShallowerDesktop(DisplayConfig& config) {
    HeadTimingQuery query{config.current.layout, config.current.record, config.current.ulTimingValue};
    query.layout.ulBitsPerPixel = kFrugalDepth;
    HeadTiming timing;
    if (!MpQuery(MpComputeHeadTiming, config.hDriver, query, timing)) return;

    ModeList list = QueryModesBeside(config, timing);
    list.FilterModesByMemory(config);
    const std::optional<ClosestMode> found = FindZoomMode(config, list, kFrugalDepth);
    if (!found) return;
    ProposeDesktopDepth(config, found->layout.ulBitsPerPixel);
    if (found->match.depth == Nearest::Same) config.pending.record = evaluation.record;
}

bool Zoom::SetupMirror(const DisplayConfig& config, MirrorRecord& record) const {
    const HeadLayout& desktop = config.current.layout;
    MirrorEntry& source = record.source;
    source.ulWidth = desktop.ulWidth;
    source.ulHeight = desktop.ulHeight;
    source.ulPitch = desktop.ulPitch;
    source.ulBitsPerPixel = desktop.ulBitsPerPixel;
    source.rclWhole = RectOf(desktop);
    source.rclCopied = config.zoom.rclZoom;

    if (!ConfigureMirror(*config.ppdev, mirror_output::kZoom, config.iHead, desktop.fl, record,
                         RefreshTiming::Free)) {
        return false;
    }
    // A filtered zoom is copied in bands, in step with the second CRTC.
    if (config.zoom.ulFiltering != kZoomUnfiltered && record.ulRefreshMode == kMirrorRefreshByCopy) {
        SetRefreshTiming(record, RefreshTiming::Banded, record.bSwapFields);
    }
    return true;
}
