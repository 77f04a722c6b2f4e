/*
 * Builds, resets, copies, loads and saves the settings of one head. Creation allocates the mirror
 * record first, because the reset writes into it. A PDEV has to be bound before loading or saving,
 * which reach the registry through the owner. Both walk one table of value names, so a value added
 * there is saved and restored alike. DeferredConfig uses the same functions to give a scope its
 * own copy to try modes on.
 */
#include "display_config/display_config.h"

#include "core/pdev.h"
#include "directdraw/tv_out.h"
#include "display_config/mirror.h"
#include "display_config/mp_wrappers.h"
#include "display_config/registry.h"
#include "platform/machine.h"

namespace {

constexpr WCHAR kMultipleUnits[] = u"MultipleUnits";

constexpr PanningParams kDefaultPanning{
    .ulZoomDivisor = 1, .ulPanningType = pan_type::kAtEdge, .bNotifyOnly = FALSE};
constexpr ZoomParams kDefaultZoom{
    .rclZoom{}, .ulFiltering = kZoomUnfiltered, .ulPanningType = pan_type::kNever, .rclDesktop{}};
constexpr TvVideoParams kDefaultTvVideo{.ulAspectRatio = kFourByThree,
                                        .ulPreserveCrop = 0,
                                        .ulPreserveAspect = 2,
                                        .ulSyncMethod = 1,
                                        .ulFieldScaling = 0};

ULONG AsItIs(ULONG ulValue) {
    return ulValue;
}

// The values that are kept for each head. `Clamp` is applied both on the way in and on the way out.
template <typename Visit>
void ForEachSavedValue(DisplayConfig& config, Visit visit) {
    // Each entry refers to the field in the configuration itself, so a visitor can read and change
    // it. An entry that names no Clamp gets AsItIs, so visitors can call Clamp without a test.
    const struct {
        const WCHAR* pwszName;
        ULONG& ulValue;
        ULONG (*Clamp)(ULONG) = AsItIs;
    } aValues[] = {
        {u"KinoraSupport", config.ulTvVideoSupport},
        {u"KinoraAspectRatio", config.tvVideo.ulAspectRatio},
        {u"KinoraSyncMethod", config.tvVideo.ulSyncMethod},
        {u"KinoraPreserveCrop", config.tvVideo.ulPreserveCrop},
        {u"KinoraPreserveAspect", config.tvVideo.ulPreserveAspect},
        {u"KinoraFieldScaling", config.tvVideo.ulFieldScaling},
        {u"QXZoomFiltering", config.zoom.ulFiltering},
        {u"QXZoomPanningType", config.zoom.ulPanningType},
        {u"RuvidIdaroPanningType", config.panning.ulPanningType, ClampPanningType},
        {u"CloneDualCrtc", config.clone.bDualCrtc},
        {u"MergeEnabled", config.merge.bEnabled},
        {u"MergeHorizontal", config.merge.bHorizontal},
    };
    for (const auto& value : aValues) visit(value);
}

SecondHeadReservation QueryReservation(const DisplayConfig& config) {
    TvSettings settings{};
    MpGetTvSettings(config.hDriver, config.iHead, settings);
    return {settings.cjSecondHeadMemory, settings.cjSecondHeadExtra, settings.ulSecondHeadBandwidth};
}

}  // namespace

bool DisplayConfigCreate(DisplayConfig& config, HANDLE hDriver) {
    config.hDriver = hDriver;
    // On failure pMirror stays null, which is how the release and DeferredConfig tell that there
    // is no buffer.
    if (!AllocLockedSharedBuffer(hDriver, sizeof(MirrorRecord), config.mirrorBuffer)) return false;
    config.pMirror = static_cast<MirrorRecord*>(config.mirrorBuffer.pvBuffer);
    DisplayConfigReset(config);
    return true;
}

void DisplayConfigRelease(DisplayConfig& config) {
    if (config.pMirror) FreeLockedSharedBuffer(config.hDriver, config.mirrorBuffer);
    config.pMirror = nullptr;
}

void DisplayConfigCopy(DisplayConfig& config, const DisplayConfig& source) {
    // The assignment below overwrites both fields with the source's, and two configurations would
    // then free one buffer.
    MirrorRecord* const pMirror = config.pMirror;
    const LockedBufferDesc mirrorBuffer = config.mirrorBuffer;
    config = source;
    config.pMirror = pMirror;
    config.mirrorBuffer = mirrorBuffer;
    *pMirror = *source.pMirror;
}

// Needs pMirror to be set. The driver handle, mirror buffer, memory window and reservation stay as
// they were.
void DisplayConfigReset(DisplayConfig& config) {
    config.bBound = false;
    config.bDeferred = false;
    config.bCommit = true;
    config.iHead = 0;
    config.ppdev = nullptr;
    config.pHeap = nullptr;
    SetMirrorState(false, *config.pMirror);
    *config.pMirror = {};

    HeadLayout& shown = config.current.layout;
    shown.ulWidth = shown.ulHeight = shown.ulBitsPerPixel = shown.ulPitch = 0;
    config.pendingType = UsageType::None;
    config.ulMultipleUnits = 0;
    config.modeSet.kind = HeadConfigKind::Desktop;
    config.standard = {};
    config.panning = kDefaultPanning;
    config.clone = {.bDualCrtc = TRUE, .ulReserved = 0};
    config.merge = {.bEnabled = FALSE, .bHorizontal = TRUE};
    config.zoom = kDefaultZoom;
    config.tvVideo = kDefaultTvVideo;
    config.bTvVideoActive = false;
    config.ptlPointer = {};
}

void DisplayConfigLoad(DisplayConfig& config) {
    const PDEV& pdev = *config.ppdev;
    // The zoom divisor and the notify flag are not among the saved values, so each load puts them
    // back to the defaults; the panning type is replaced by the saved one below.
    config.panning = kDefaultPanning;
    config.ulMultipleUnits = RegReadDword(pdev, kMultipleUnits);
    config.reservation = QueryReservation(config);
    ForEachSavedValue(config, [&](const auto& value) {
        value.ulValue = value.Clamp(RegReadHeadDword(pdev, value.pwszName, config.iHead));
    });
}

void DisplayConfigSave(DisplayConfig& config) {
    const PDEV& pdev = *config.ppdev;
    if (RegReadDword(pdev, u"DisableContextSaving") != 0) return;

    // The miniport may not take this one as it is.
    RegWriteDword(pdev, kMultipleUnits, config.ulMultipleUnits);
    config.ulMultipleUnits = RegReadDword(pdev, kMultipleUnits);

    ForEachSavedValue(config, [&](const auto& value) {
        RegWriteHeadDword(pdev, value.pwszName, config.iHead, value.Clamp(value.ulValue));
    });
}

// Anything out of range becomes kNever, so a value above kLocked does not end up at kLocked.
ULONG ClampPanningType(ULONG ulType) {
    return ulType >= pan_type::kNever && ulType <= pan_type::kLocked ? ulType : pan_type::kNever;
}

HeadObject* HeadObjectOf(const DisplayConfig& config) {
    return config.ppdev ? config.ppdev->pHeadObject : nullptr;
}

// The reservation must not exceed the total, as the unsigned subtraction would wrap. With 60 MB on
// the board, 4 MB added, a 6 MB screen and 2 MB extra, the result is 56 MB.
ULONG FirstHeadMemory(const DisplayConfig& config) {
    const AdapterInfo& info = *config.ppdev->pInfo;
    return info.cjMemoryOnBoard + info.cjMemoryAdded - config.reservation.cjScreen -
           config.reservation.cjExtra;
}

void SetTvVideoActive(DisplayConfig& config, bool bActive) {
    PDEV& pdev = *config.ppdev;
    if (bActive) {
        pdev.pAdapterShared->flip.dwSecondReason = SecondReason::TvVideo;
    } else {
        // The flag falls only after the pending flip is done, so until then the video still counts
        // as active.
        SpinUntil([&] { return !IsTvFlipPending(pdev); });
    }
    config.bTvVideoActive = bActive;
}

DeferredConfig::DeferredConfig(const DisplayConfig& source) {
    if (!DisplayConfigCreate(config_, source.hDriver)) return;
    DisplayConfigCopy(config_, source);
    // Set after the copy, which has just brought over the source's own flag.
    config_.bDeferred = true;
}
