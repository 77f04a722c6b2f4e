#include "display_config/zoom.h"

#include "core/pdev.h"
#include "core/rect.h"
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

// An inverted rectangle may pass as contained with edges so far apart that its size overflows.
bool IsZoomOnDesktop(const ZoomParams& zoom) {
    return RectContainsRect(zoom.rclDesktop, zoom.rclZoom) && zoom.rclZoom.left <= zoom.rclZoom.right &&
           zoom.rclZoom.top <= zoom.rclZoom.bottom;
}

}  // namespace

bool Zoom::Evaluate(DisplayConfig& config) {
    const HeadLayout& desktop = config.current.layout;
    const Route otherPipe = config.iHead == 0 ? Route::SecondPipe : Route::FirstPipe;
    if (!LoadHeadModeRecord(config, HeadConfigKind::Zoom, {otherPipe}) || !IsZoomOnDesktop(config.zoom)) {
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

    const bool bFiltered = config.zoom.ulFiltering != kZoomUnfiltered;
    return ConfigureMirror(*config.ppdev, mirror_output::kZoom, config.iHead, desktop.fl, record,
                           bFiltered ? RefreshTiming::Banded : RefreshTiming::Free);
}
