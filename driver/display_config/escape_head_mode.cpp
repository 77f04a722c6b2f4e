// The private requests that try and set the head's desktop mode, the monitor's timing and pointer panning.

#include <algorithm>
#include <cstring>

#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/escape_operations.h"
#include "display_config/mp_wrappers.h"
#include "display_config/panning.h"
#include "display_config/private_escape.h"

namespace {

constexpr ULONG kTimingWords = sizeof(ModeTiming) / sizeof(ULONG);

// Request 0x10000000: the tools name the range of modes that the trial admits by one bit.
struct TrialRangeRow {
    ULONG flRequest;
    HeadConfigKind kind;
};
constexpr TrialRangeRow kTrialRanges[] = {
    {0x1, HeadConfigKind::FirstTrial},
    {0x8, HeadConfigKind::SecondTrial},
    {0x10, HeadConfigKind::ThirdTrial},
};
constexpr ULONG kTrialRefusedFlags = 0xF1;

// Fixed answers that the tools expect: request 0x10000006 by head, and request 0x1000000c.
constexpr ULONG kFirstHeadZoomAnswer = 7;
constexpr ULONG kSecondHeadZoomAnswer = 1;
constexpr ULONG kFixedAnswer = 7;

HeadConfigKind TrialRange(ULONG flRequest) {
    const auto row =
        std::ranges::find_if(kTrialRanges, [&](const auto& r) { return flRequest & r.flRequest; });
    return row == std::end(kTrialRanges) ? HeadConfigKind::Desktop : row->kind;
}

ModeTiming TimingAt(const EscRequest& request, ULONG iWord) {
    ModeTiming timing;
    std::memcpy(&timing, &request.aulWords[iWord], sizeof timing);
    return timing;
}

OutputTimingRequest CurrentTimingRequest(const DisplayConfig& config, const ModeTiming& timing) {
    return {config.current.record, config.current.layout, timing};
}

// Words 5 to 7: the mode; word 8: flags that no trial takes; word 9: the range of modes to try.
void TryDesktopMode(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (request[8] & kTrialRefusedFlags) return;
    DeferredConfig trial{*pdev.pConfig};
    if (!trial) return;
    DisplayManager& manager = ManagerOf(pdev);
    const ModeSetParams params{request[5], request[6], request[7], 0, TrialRange(request[9])};
    const bool bDone = manager.ApplyUsageMode(*trial, TRUE, UsageType::Standard) &&
                       manager.SetUsageModeParam(*trial, params);
    reply[0] = bDone && MapChangeFlags(trial->flChanges) == 0;
}

void ResizeDesktop(DisplayConfig& config, ULONG ulWidth, ULONG ulHeight, ULONG ulBitsPerPixel) {
    config.current.layout.ulWidth = ulWidth;
    config.current.layout.ulHeight = ulHeight;
    config.current.layout.ulBitsPerPixel = ulBitsPerPixel;
}

bool ApplyStandard(DisplayManager& manager, DisplayConfig& config) {
    return manager.SetUsageModeParam(config, StandardParams{0}) &&
           manager.ApplyUsageMode(config, TRUE, UsageType::Standard);
}

// The desktop is resized only when the trial needs neither a mode set nor a new routing.
void SetDesktopSize(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr FLONG kBlocking = esc_change::kSettingChanged | esc_change::kRoutingPending |
                                esc_change::kRestart | esc_change::kModeChange;
    DeferredConfig trial{*pdev.pConfig};
    if (!trial) return;
    DisplayManager& manager = ManagerOf(pdev);
    ResizeDesktop(*trial, request[5], request[6], request[7]);
    if (!ApplyStandard(manager, *trial) || MapChangeFlags(trial->flChanges) & kBlocking) return;
    DisplayConfig& config = *pdev.pConfig;
    ResizeDesktop(config, request[5], request[6], request[7]);
    reply[0] = ApplyStandard(manager, config);
}

void TestOutputTiming(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    OutputTimingVerdict verdict{};
    if (MpGetOutputTiming(pdev.hDriver, CurrentTimingRequest(*pdev.pConfig, TimingAt(request, 7)), verdict)) {
        reply[0] = verdict.bAccepted;
    }
}

void SetOutputTiming(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    BOOL bTaken = FALSE;
    if (MpSetOutputTiming(pdev.hDriver, CurrentTimingRequest(*pdev.pConfig, TimingAt(request, 3)), bTaken) &&
        bTaken) {
        SetPointerPanning(pdev, 1);
        reply[0] = 1;
    }
}

void ReplyPanOrigin(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const POINTL ptl = pdev.pConfig->current.timing.ptlPanOrigin;
    reply[0] = ptl.x;
    reply[1] = ptl.y;
}

// The tools' words are unsigned: a point far off the desktop wraps to one that no window follows.
POINTL PointAt(ULONG x, ULONG y) {
    return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

// Moves the pointer so that panning shows the window at the point, rounded to the panning steps.
void PanToPoint(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    DisplayConfig& config = *pdev.pConfig;
    const PanningParams& panning = config.panning;
    if (panning.bNotifyOnly || panning.ulZoomDivisor == 1 || panning.ulZoomDivisor == 0) return;
    const POINTL ptl = RoundUpToPanStep(PointAt(request[3], request[4]), config.current.timing.sizlPanStep);
    const auto x = static_cast<ULONG>(ptl.x);
    const auto y = static_cast<ULONG>(ptl.y);
    reply[0] = x;
    reply[1] = y;

    const ULONG cxVisible = config.current.layout.ulWidth / panning.ulZoomDivisor;
    const ULONG cyVisible = config.current.layout.ulHeight / panning.ulZoomDivisor;
    DisplayManager& manager = ManagerOf(pdev);
    if (panning.ulPanningType == pan_type::kFromCenter) {
        manager.UsageModeOnPointerMove(config,
                                       PointAt(request[3] + cxVisible / 2, request[4] + cyVisible / 2));
        return;
    }
    // Past the far corner first, so that the window's near corner ends on the point.
    manager.UsageModeOnPointerMove(config, PointAt(x + cxVisible, y + cyVisible));
    manager.UsageModeOnPointerMove(config, PointAt(x, y));
}

void ReplyZoom(PDEV& pdev, const EscRequest&, EscReply& reply) {
    reply[0] = pdev.pConfig->panning.ulZoomDivisor;
    reply[1] = pdev.pConfig->iHead == 0 ? kFirstHeadZoomAnswer : kSecondHeadZoomAnswer;
}

// A framed picture cannot be panned.
void SetZoom(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (pdev.pConfig->current.layout.fl & layout::kFramed) return;
    reply[0] = SetPointerPanning(pdev, request[3]);
}

// The request 0x10000008 carries the mode's size and depth, the timing and two adjustments at these words.
void QueryOutputTiming(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    OutputTimingQuery query{};
    query.request.record = pdev.pConfig->current.record;
    query.request.layout.ulWidth = request[3];
    query.request.layout.ulHeight = request[4];
    query.request.layout.ulBitsPerPixel = request[5];
    query.request.timing = TimingAt(request, 9);
    query.aulAdjustment[0] = request[7];
    query.aulAdjustment[1] = request[8];
    Validated<ModeTiming> timing{};
    if (!MpQueryOutputTiming(pdev.hDriver, query, timing) || !timing.bValid) return;
    reply[0] = 1;
    std::memcpy(&reply[1], &timing.value, kTimingWords * sizeof(ULONG));
}

void ReplyFixedAnswer(PDEV&, const EscRequest&, EscReply& reply) {
    reply[0] = kFixedAnswer;
}

constexpr EscCodeRow kHeadModeCodes[] = {
    {0x10000000, TryDesktopMode},  {0x10000001, SetDesktopSize},   {0x10000002, TestOutputTiming},
    {0x10000003, SetOutputTiming}, {0x10000004, ReplyPanOrigin},   {0x10000005, PanToPoint},
    {0x10000006, ReplyZoom},       {0x10000007, SetZoom},          {0x10000008, QueryOutputTiming},
    {0x1000000b, EscReplyNothing}, {0x1000000c, ReplyFixedAnswer}, {0x1000000d, EscReplyNothing},
};

}  // namespace

std::span<const EscCodeRow> EscHeadModeCodes() {
    return kHeadModeCodes;
}
