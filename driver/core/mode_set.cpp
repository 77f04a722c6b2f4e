#include "core/mode_set.h"

#include "core/engine_owner.h"
#include "core/mode_layout.h"
#include "core/mode_list.h"
#include "core/mp_call.h"
#include "directdraw/hardware.h"
#include "display_config/board.h"
#include "display_config/mode_selection.h"

namespace {

bool MapVideoMemory(PDEV& pdev) {
    VIDEO_PUBLIC_ACCESS_RANGES ranges{};
    if (!MpCall<ioctl::QueryPublicAccessRanges>(pdev.hDriver, ranges)) return false;

    VIDEO_MEMORY_INFORMATION memory{};
    if (!MpCall<ioctl::MapVideoMemory>(pdev.hDriver, VIDEO_MEMORY{nullptr}, memory)) return false;

    pdev.pRegisters = static_cast<RegisterWindow*>(ranges.VirtualAddress);
    pdev.pFrameBuffer = static_cast<BYTE*>(memory.FrameBufferBase);
    return true;
}

bool ApplyModeSet(DisplayManager& manager, DisplayConfig& config, const ModeSetParams& params) {
    if (!manager.SetUsageModeParam(config, params)) return false;
    return manager.HasUsageMode(config, UsageType::ModeSet) ||
           manager.ApplyUsageMode(config, TRUE, UsageType::ModeSet);
}

// When the manager refuses the mode, the device record comes to describe whatever the head was left with.
bool SetDisplayMode(PDEV& pdev, DisplayConfig& config, const ModeSetParams& params) {
    if (!MapVideoMemory(pdev)) return false;
    const bool bTaken = ApplyModeSet(ManagerOf(pdev), config, params);

    // The head is programmed by now: this only lets the miniport know the mode by its number.
    if (!config.bDeferred) MpCall<ioctl::SetModeIndex>(pdev.hDriver, pdev.mode.ulModeIndex);

    ComputeModeLayout(pdev, config.current, params.ulRefresh);
    SyncModeSelection(pdev);
    return bTaken;
}

// On success the device record has the mode's layout, and `params` the size and depth that were granted.
bool TrySetDisplayMode(PDEV& pdev, ModeSetParams& params) {
    const MpPtr<PDEV> pTrial{static_cast<PDEV*>(MpAlloc(sizeof(PDEV), pdev.hDriver))};
    if (!pTrial) return false;
    *pTrial = pdev;

    DeferredConfig config{*pdev.pConfig};
    if (!config || !MapVideoMemory(*pTrial) || !SetDisplayMode(*pTrial, *config, params)) return false;
    ComputeModeLayout(*pTrial, config->current, params.ulRefresh);

    pdev.mode = pTrial->mode;
    pdev.pRegisters = pTrial->pRegisters;
    pdev.pFrameBuffer = pTrial->pFrameBuffer;

    const HeadLayout& granted = config->current.layout;
    params = {granted.ulWidth, granted.ulHeight, granted.ulBitsPerPixel, params.ulRefresh};
    return true;
}

bool SetRequestedMode(PDEV& pdev, bool (*PrepareHeaps)(PDEV&)) {
    const RequestedMode& request = pdev.mode.requested;
    ModeSetParams params{request.ulWidth, request.ulHeight, request.cBitsPerPixel, request.ulRefresh};
    return TrySetDisplayMode(pdev, params) && PrepareHeaps(pdev) &&
           SetDisplayMode(pdev, *pdev.pConfig, params);
}

// What the miniport knows of the bus can change while the driver is loaded.
void RefreshAdapterCaps(PDEV& pdev) {
    MpCall<ioctl::RefreshAdapterInfo>(pdev.hDriver);
    const AdapterInfo& info = *pdev.pInfo;

    if (info.flBusMemory == 0) pdev.options.bBusMaster = FALSE;
    pdev.bAgp = pdev.options.ulAgp && (info.flBusMemory & bus_memory::kAgp);
    pdev.flChipset = info.flChipset;

    D3DDeviceBlock& block = *pdev.d3d.pBlock;
    block.settings.bAgpTextures = pdev.bAgp && block.options.bAgp;
}

bool RestoreHardwareMode(PDEV& pdev) {
    // The miniport may have numbered its modes anew in the meantime.
    const std::optional chosen = SelectMode(pdev, pdev.mode.requested);
    if (!chosen) return false;
    pdev.mode.ulModeIndex = chosen->ModeIndex;
    return SetRequestedMode(pdev, [](PDEV& owner) { return HeapAssertMode(owner, true); });
}

bool ResetDevice(PDEV& pdev) {
    WaitForQuietEngine(pdev);
    return MpCall<ioctl::ResetDevice>(pdev.hDriver);
}

}  // namespace

bool EnableHardwareMode(PDEV& pdev) {
    SetEngineOwner(pdev, EngineOwner::None);
    RefreshAdapterCaps(pdev);
    return SetRequestedMode(pdev, InitOffscreenHeaps);
}

bool AssertHardwareMode(PDEV& pdev, bool bEnable) {
    NotifyClientCallback(pdev);
    return bEnable ? RestoreHardwareMode(pdev) : ResetDevice(pdev);
}

void WaitForQuietEngine(PDEV& pdev) {
    WaitForFifo(pdev.pRegisters, fifo::kDepth);
    SettleEngine(pdev);
}

void UnmapVideoMemory(PDEV& pdev) {
    if (!pdev.pFrameBuffer) return;
    MpCall<ioctl::UnmapVideoMemory>(pdev.hDriver, VIDEO_MEMORY{pdev.pFrameBuffer});
    MpCall<ioctl::FreePublicAccessRanges>(pdev.hDriver, VIDEO_MEMORY{pdev.pRegisters});
    pdev.pFrameBuffer = nullptr;
    pdev.pRegisters = nullptr;
}
