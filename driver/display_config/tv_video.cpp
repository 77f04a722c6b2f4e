/*
 * Picks a mode for the second pipe while a video plays and makes it pending. Evaluate loads the
 * miniport's record first, because layouts are adjusted under it, then chooses a size, has it
 * validated and proposes the result. The size comes from the TV, from a table of monitor modes or
 * from the video itself. A failure at any of these steps leaves the pending mode alone.
 */
#include "display_config/tv_video.h"

#include "core/align.h"
#include "display_config/mode_search.h"
#include "display_config/mp_wrappers.h"

namespace {

// For a monitor on the second output, best first.
constexpr MonitorMode kMonitorModes[] = {
    {1024, 768, 32},  {800, 600, 32},  {1024, 768, 16}, {800, 600, 16},   {640, 480, 32},  {640, 480, 16},
    {1280, 1024, 32}, {1280, 960, 32}, {1152, 864, 32}, {1280, 1024, 16}, {1280, 960, 16}, {1152, 864, 16},
};

bool VideoBuffersFit(const DisplayConfig& config, const HeadLayout& mode) {
    const TvVideoSource& video = config.tvSource;
    if (video.cBuffers == 0 && video.cjExtra == 0) return true;

    const ULONG cjFrame = BytesPerPixel(mode.ulBitsPerPixel) * mode.ulHeight * mode.ulPitch;
    ULONG cj;
    // A total too large for a ULONG counts as not fitting. A frame of 4 MiB times 1024 buffers is
    // 2^32, which would wrap to 0 and seem to fit.
    return !__builtin_mul_overflow(cjFrame, video.cBuffers, &cj) &&
           !__builtin_add_overflow(cj, video.cjExtra, &cj) &&
           CanAllocDisplayMemory(config, cj, kAnyAlignment);
}

}  // namespace

bool TvVideo::Evaluate(DisplayConfig& config) {
    HeadLayout chosen;
    if (!LoadHeadModeRecord(config, HeadConfigKind::TvVideo, {Route::SecondPipe}) ||
        !ChooseLayout(config, chosen) || !ValidateHeadLayout(config, chosen)) {
        return false;
    }
    // Propose adds its flag to those already raised, so clearing them first leaves kTvVideo alone.
    config.flChanges = 0;
    Propose(config, evaluation.layout, change::kTvVideo);
    return true;
}

// A TV has one size. For a monitor, the trial on a deferred configuration picks the size that the caller
// then gives its video.
bool TvVideo::ChooseLayout(const DisplayConfig& config, HeadLayout& chosen) const {
    HeadOutputState output{};
    if (!MpGetHeadOutputState(config.hDriver, kSecondOutputIndex, output)) return false;

    const TvVideoSource& video = config.tvSource;
    if (output.bTv) {
        chosen = LayoutOfSize(output.ulTvWidth, output.ulTvHeight, video.ulBitsPerPixel);
        return true;
    }
    if (config.bDeferred) return ChooseMonitorLayout(config, chosen);
    return AdjustLayout(config, LayoutOfSize(video.ulWidth, video.ulHeight, video.ulBitsPerPixel), chosen) &&
           FitsInMemory(config, chosen);
}

bool TvVideo::ChooseMonitorLayout(const DisplayConfig& config, HeadLayout& chosen) const {
    for (const auto& [ulWidth, ulHeight, ulBitsPerPixel] : kMonitorModes) {
        // AdjustLayout must come first, as it fills the layout that the two memory tests read. The
        // first match wins: when 1024x768 at 32 bits does not fit, 800x600 at 32 bits is tried
        // before 1024x768 at 16.
        if (AdjustLayout(config, LayoutOfSize(ulWidth, ulHeight, ulBitsPerPixel), chosen) &&
            VideoBuffersFit(config, chosen) && FitsInMemory(config, chosen)) {
            return true;
        }
    }
    return false;
}
