/*
 * Turns the head's timing into ticks per line and per frame, and works out where a merged
 * desktop's second half begins. GetCurrentCrtcTiming has to succeed before MeasureFramePeriod has
 * a timing to work from; the results are kept in the DirectDraw state.
 */
#include "directdraw/frame_period.h"

#include "directdraw/beam.h"
#include "directdraw/flip_status.h"
#include "display_config/display_config.h"
#include "display_config/mp_wrappers.h"

namespace {

// The counter's rate is taken for granted.
constexpr ULONG kTicksPerMillisecond = 1250;
constexpr ULONG kPeriodAt60Hz = kTicksPerMillisecond * 1000 / 60;

bool IsShowingGraphics(PDEV& pdev) {
    return ReadCrtcReg(pdev, crtc::kModeControl) & crtc::kGraphicsMode && IsMonitorAwake(pdev);
}

// In 64 bits, since 32 do not hold the product at the line rates of the smallest modes.
ULONG LinePeriod(ULONG cPixels, ULONG ulPixelClock) {
    // A clock in kHz makes the quotient milliseconds: 800 pixels at 25175 give 2082, and so 39
    // ticks, rounded down. The shift is done in 32 bits, so cPixels must stay below 65536.
    constexpr ULONG kFractionBits = 16;
    const ULONGLONG qwMilliseconds = (cPixels << kFractionBits) / ulPixelClock;
    return qwMilliseconds * kTicksPerMillisecond >> kFractionBits;
}

FramePeriod PeriodOf(PDEV& pdev, const HeadTiming& picture, const ModeTiming& timing) {
    const ULONG cLines = ScannedLines(picture.ulVisibleHeight, picture.flScan);
    const ULONG cPixels = picture.ulVisibleWidth * (picture.flScan & scan::kDoubledPixels ? 2 : 1);
    // Comes first because cLines is a divisor below; the zero period makes MeasureFramePeriod
    // return false.
    if (cLines == 0 || cPixels == 0) return {};
    // Falls back to 20833 ticks, spread over the visible lines only.
    if (!IsShowingGraphics(pdev) || timing.ulPixelClock == 0) return {kPeriodAt60Hz, kPeriodAt60Hz / cLines};

    const ULONG ulLinePeriod = LinePeriod(cPixels + timing.horizontal.Total(), timing.ulPixelClock);
    return {ulLinePeriod * (cLines + timing.vertical.Total()), ulLinePeriod};
}

}  // namespace

bool GetCurrentCrtcTiming(const PDEV& pdev, ModeTiming& timing) {
    const DisplayConfig& config = *pdev.pConfig;
    const HeadMode& mode = config.current;
    return config.bBound &&
           MpQuery(MpComputeModeTiming, pdev.hDriver, {mode.record, mode.layout, mode.ulTimingValue}, timing);
}

bool MeasureFramePeriod(PDEV& pdev, const ModeTiming& timing) {
    DirectDrawState& state = pdev.directDraw;
    state.period = PeriodOf(pdev, pdev.pConfig->current.timing, timing);

    // Both were measured against the old period.
    state.timedFlip = {false, kAnySurface, 0, 0};
    state.tearAvoidance = {};
    return state.period.qwFramePeriod != 0;
}

void InitMergedDesktopRecord(PDEV& pdev) {
    const FLONG flLayout = pdev.pConfig->current.layout.fl;
    const DisplayMode& mode = pdev.mode;

    MergedDesktopRecord& merged = pdev.directDraw.merged;
    merged.bHorizontal = flLayout & layout::kMergedSideBySide;
    merged.bVertical = flLayout & layout::kMergedStacked;
    merged.bActive = merged.bHorizontal || merged.bVertical;
    // In bytes: 1024 by 768 at 4 bytes per pixel gives 4096 side by side, or 3145728 stacked in
    // memory 1024 pixels wide.
    merged.cjSecondHalf = mode.cjPixel * (merged.bVertical ? mode.sizlVisible.cy * mode.sizlVideoMemory.cx
                                                           : mode.sizlVisible.cx);
}
