#include "display_config/escape_operations.h"

#include <algorithm>

#include "core/mp_call.h"
#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/mp_wrappers.h"
#include "display_config/registry.h"
#include "platform/ddi.h"

namespace {

struct ChangeRow {
    FLONG flChanges;  // any of these
    FLONG flReported;
};

constexpr ChangeRow kChangeRows[] = {
    {change::kSetting, esc_change::kSettingChanged},
    {change::kSize | change::kDepth, esc_change::kModeChange},
    {change::kTiming | change::kOutputAdjusted, esc_change::kModeChange | esc_change::kRoutingPending},
    {change::kLayout, esc_change::kRoutingPending},
};

// As many as a size in bytes can hold.
constexpr ULONG kMaxModes = 0xFFFFFFFF / sizeof(HeadLayout);

void FreeModeList(ModeListCache& cache) {
    if (cache.pLayouts) MpFree(cache.pLayouts);
    cache.pLayouts = nullptr;
    cache.cLayouts = 0;
}

// A failure leaves no list, so that the next request reads it again.
void ReadModeList(const PDEV& pdev, ModeListCache& cache) {
    ULONG cModes = 0;
    if (!MpGetModeCount(pdev.hDriver, cache.record, cModes) || cModes == 0 || cModes > kMaxModes) {
        return;
    }
    auto* pLayouts = static_cast<HeadLayout*>(MpAlloc(cModes * sizeof(HeadLayout), pdev.hDriver));
    if (!pLayouts) return;
    ULONG cFilled = 0;
    if (!MpGetModeList(pdev.hDriver, {cache.record, pLayouts, cModes}, cFilled) || cFilled == 0) {
        MpFree(pLayouts);
        return;
    }
    cache.pLayouts = pLayouts;
    cache.cLayouts = std::min(cFilled, cModes);
}

}  // namespace

FLONG DualViewFlags(const PDEV& pdev) {
    const AdapterInfo& info = *pdev.pInfo;
    const DisplayConfig& config = *pdev.pConfig;
    FLONG fl = dual_view::kAlways;
    if (config.iHead == 0) {
        fl |= dual_view::kFirstHead;
        if (info.flOptionsPresent & kDualHeadOption) fl |= dual_view::kFirstHeadWithOption;
    }
    if (info.flOptionsEnabled & kDualHeadOption) fl |= dual_view::kOptionEnabled;
    HeadOutputState state{};
    if (MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, state)) {
        if (config.ulMultipleUnits || (!state.bTv && RegReadDword(pdev, u"EnableDualView"))) {
            fl |= dual_view::kPossible;
        }
        if (!state.bTv && !state.bPanel && !state.bSecondPanel) fl |= dual_view::kPlainMonitor;
    }
    return fl;
}

FLONG MapChangeFlags(FLONG flChanges) {
    FLONG flReported = 0;
    for (const ChangeRow& row : kChangeRows) {
        if (flChanges & row.flChanges) flReported |= row.flReported;
    }
    return flReported;
}

bool SendPendingRecord(const PDEV& pdev, FLONG flMask) {
    if (!(flMask & esc_change::kRoutingPending)) return false;
    BOOL bTaken = FALSE;
    return MpCall<ioctl::SetPendingRecord>(pdev.hDriver, pdev.pConfig->pending.record, bTaken);
}

void RedrawPointer(PDEV& pdev) {
    SURFOBJ* pso = pdev.pointer.psoSaved;
    if (pso) DrvMovePointer(pso, pdev.pointer.ptlLastMove.x, pdev.pointer.ptlLastMove.y, nullptr);
}

bool SetPointerPanning(PDEV& pdev, ULONG ulDivisor) {
    if (ulDivisor == 0) return false;
    DisplayConfig& config = *pdev.pConfig;
    DisplayManager& manager = ManagerOf(pdev);
    const PanningParams params{ulDivisor, config.panning.ulPanningType, config.panning.bNotifyOnly};
    const bool bDone = manager.SetUsageModeParam(config, params) &&
                       manager.ApplyUsageMode(config, TRUE, UsageType::PointerPanning);
    RedrawPointer(pdev);
    return bDone;
}

Validated<HeadLayout> ModeListEntry(PDEV& pdev, ULONG iEntry, const HeadModeRecord& record) {
    ModeListCache& cache = pdev.escapes.modeList;
    if (!cache.pLayouts || !(cache.record == record)) {
        FreeModeList(cache);
        cache.record = record;
        ReadModeList(pdev, cache);
    }
    if (iEntry >= cache.cLayouts) return {};
    return {cache.pLayouts[iEntry], TRUE};
}

void FreePrivateRequestState(PDEV& pdev) {
    FreeModeList(pdev.escapes.modeList);
}
