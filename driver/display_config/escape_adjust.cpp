// The private requests that adjust the second output's picture and ask for the monitor's timings.

#include <algorithm>

#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/escape_operations.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"

namespace {

constexpr OutputMode kUnknownMonitorTiming{1024, 768, 60};

// What the tools read of a preferred timing.
namespace preferred {
constexpr ULONG kWidth = 0;
constexpr ULONG kHeight = 1;
constexpr ULONG kTv = 3;
constexpr ULONG kReserved = 4;
constexpr ULONG kRefresh = 5;
constexpr ULONG kConnected = 6;
constexpr ULONG kLimits = 7;
}  // namespace preferred

// When the output already shows the values nothing is sent, so a tool may repeat the request freely.
void AdjustOutput(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    DisplayConfig& config = *pdev.pConfig;
    if (config.ulMultipleUnits) return;
    const OutputMode wanted{request[3], request[4], request[5]};
    HeadOutputState state{};
    if (MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, state) && state.adjusted == wanted) {
        reply[0] = 1;
        return;
    }
    BOOL bTaken = FALSE;
    if (!MpSetOutputAdjust(pdev.hDriver, {kSecondOutputIndex, wanted}, bTaken) || !bTaken) return;

    const FLONG flMask = MapChangeFlags(change::kOutputAdjusted);
    pdev.escapes.notice = {flMask, config.current.layout.ulWidth, config.current.layout.ulHeight, 0,
                           config.current.timing.ulRefresh};
    config.pending.record = config.current.record;
    if (!SendPendingRecord(pdev, flMask)) return;
    pdev.pHeadObject->SignalNotifyEvents(notify::kConfiguration);
    reply[0] = 1;
}

// From the adjusted mode, else the limits that were described, else those that the monitor reported.
void ReplyPreferredTiming(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const ULONG iOutput = pdev.pConfig->iHead == 0 ? kSecondOutputIndex : 0;
    HeadOutputState state{};
    if (!MpGetHeadOutputState(pdev.hDriver, iOutput, state)) {
        reply[preferred::kWidth] = kUnknownMonitorTiming.ulWidth;
        reply[preferred::kHeight] = kUnknownMonitorTiming.ulHeight;
        reply[preferred::kRefresh] = kUnknownMonitorTiming.ulRefresh;
        return;
    }
    if (state.adjusted.ulWidth) {
        reply[preferred::kWidth] = state.adjusted.ulWidth;
        reply[preferred::kHeight] = state.adjusted.ulHeight;
        reply[preferred::kRefresh] = state.adjusted.ulRefresh;
    } else if (const MonitorLimits& described = state.described; described.ulWidth) {
        reply[preferred::kWidth] = described.ulWidth;
        reply[preferred::kHeight] = described.ulHeight;
        reply[preferred::kRefresh] = described.ulMaxRefresh;
        const ULONG aulLimits[] = {described.ulMinLineRate, described.ulMaxLineRate, described.ulMinRefresh};
        std::ranges::copy(aulLimits, &reply[preferred::kLimits]);
    } else if (const MonitorLimits& reported = state.reported; reported.ulWidth) {
        reply[preferred::kWidth] = reported.ulWidth;
        reply[preferred::kHeight] = reported.ulHeight;
        reply[preferred::kRefresh] = reported.ulMaxRefresh;
        const ULONG aulLimits[] = {reported.ulMinLineRate, reported.ulMaxLineRate, reported.ulMinRefresh,
                                   state.ulMaxPixelClock};
        std::ranges::copy(aulLimits, &reply[preferred::kLimits]);
    }
    reply[preferred::kTv] = state.bTv;
    reply[preferred::kConnected] = state.bConnected;
    reply[preferred::kReserved] = 0;
}

// The routing record under which the miniport lists the monitor's timings: the first pipe alone, each
// pipe bounded to the smallest desktop. The rest of each bound stays as the miniport gave it.
bool MonitorTimingRecord(const PDEV& pdev, HeadModeRecord& record) {
    constexpr ULONG kSmallestWidth = 640, kSmallestHeight = 480;
    if (!MpQuery(MpGetHeadConfig, pdev.hDriver, {HeadUse::MonitorTimings, ModeRange::MonitorTimings},
                 record)) {
        return false;
    }
    record.aRoutes[0] = Route::FirstPipe;
    for (ModeBound& bound : record.aBounds) {
        bound.kind = ModeBoundKind::OfSize;
        bound.ulWidth = kSmallestWidth;
        bound.ulHeight = kSmallestHeight;
    }
    return true;
}

// Word 3 counts through every rate of every listed mode, in the order of the list.
void ReplyMonitorTiming(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    HeadModeRecord record;
    if (!MonitorTimingRecord(pdev, record)) return;
    ULONG iWanted = request[3];
    for (ULONG iEntry = 0;; ++iEntry) {
        const Validated<HeadLayout> entry = ModeListEntry(pdev, iEntry, record);
        if (!entry.bValid) return;
        const ULONG cRates = std::min(entry.value.cRefreshRates, kMaxRefreshRates);
        if (iWanted < cRates) {
            reply[0] = 1;
            reply[1] = entry.value.ulWidth;
            reply[2] = entry.value.ulHeight;
            reply[3] = entry.value.ajRefreshRates[iWanted];
            return;
        }
        iWanted -= cRates;
    }
}

constexpr EscCodeRow kAdjustCodes[] = {
    {0x7000000d, AdjustOutput},
    {0x7000000e, ReplyPreferredTiming},
    {0x70000017, ReplyMonitorTiming},
};

}  // namespace

std::span<const EscCodeRow> EscAdjustCodes() {
    return kAdjustCodes;
}
