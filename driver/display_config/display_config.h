// How one head is used: what it shows now, what an evaluation proposes to show, the parameters of every
// usage mode and its share of the video memory. Some of it is kept in the registry.
#pragma once

#include <tuple>

#include "core/locked_buffer.h"
#include "display_config/mp_alloc.h"
#include "display_config/usage_params.h"

class HeadObject;
struct OffscreenHeap;
struct PDEV;

// DisplayConfig::flChanges: how the pending mode differs from the current one.
namespace change {
constexpr FLONG kTiming = 0x1;
constexpr FLONG kSize = 0x2;
constexpr FLONG kDepth = 0x4;
constexpr FLONG kOutputAdjusted = 0x8;  // the output's picture position or size
constexpr FLONG kSetting = 0x10;        // a setting that the next mode set takes up
constexpr FLONG kTvVideo = 0x20;
constexpr FLONG kLayout = 0x40;
}  // namespace change

// A mode in the miniport's terms.
struct HeadMode {
    HeadLayout layout;
    HeadTiming timing;
    HeadModeRecord record;
    ULONG ulTimingValue;
};

// In bytes from the start of video memory.
struct MemoryWindow {
    ULONG ulStart;
    ULONG ulEnd;

    ULONG Size() const { return ulEnd - ulStart; }
};

// What the miniport keeps back for the second head.
struct SecondHeadReservation {
    ULONG cjScreen;
    ULONG cjExtra;
    ULONG ulBandwidth;
};

struct DisplayConfig : MpObject {
    bool bBound;
    bool bDeferred;  // a temporary copy: modes are evaluated and recorded, never programmed
    bool bCommit;    // evaluations write `pending` and flChanges
    FLONG flChanges;
    HeadModeRequest pending;
    UsageType pendingType;  // to be applied after the next mode set
    HeadMode current;

    HANDLE hDriver;
    ULONG iHead;
    PDEV* ppdev;           // the owner; null while the head is not in use
    OffscreenHeap* pHeap;  // null while the head has no surface
    MemoryWindow window;
    SecondHeadReservation reservation;

    ULONG ulMultipleUnits;
    ModeSetParams modeSet;
    StandardParams standard;
    PanningParams panning;
    CloneParams clone;
    MergeParams merge;
    ZoomParams zoom;
    TvVideoParams tvVideo;
    TvVideoSource tvSource;
    ULONG ulTvVideoSupport;
    bool bTvVideoActive;
    POINTL ptlPointer;

    MirrorRecord* pMirror;  // page-locked, for the miniport's interrupt service
    LockedBufferDesc mirrorBuffer;
};

// Takes a zeroed configuration. It may be released whatever the result.
[[nodiscard]] bool DisplayConfigCreate(DisplayConfig& config, HANDLE hDriver);
void DisplayConfigRelease(DisplayConfig& config);

// The destination keeps its own mirror buffer, and gets the contents of the source's.
void DisplayConfigCopy(DisplayConfig& config, const DisplayConfig& source);

// Unbinds the head and restores the defaults.
void DisplayConfigReset(DisplayConfig& config);

// Both need an owner.
void DisplayConfigLoad(DisplayConfig& config);
void DisplayConfigSave(DisplayConfig& config);

ULONG ClampPanningType(ULONG ulType);

// The tools' events of the head's owner; null without one.
HeadObject* HeadObjectOf(const DisplayConfig& config);

// The bytes of video memory that the second head's reservation leaves to the first.
ULONG FirstHeadMemory(const DisplayConfig& config);

constexpr ULONG OtherHeadIndex(ULONG iHead) {
    return 1 - iHead;
}

// Switching off waits until the second CRTC has left the video buffers.
void SetTvVideoActive(DisplayConfig& config, bool bActive);

// Stores the caller's block of the given kind in the configuration, or fetches it from there.
template <typename Params>
void GetSetUsageParams(DisplayConfig& config, bool bSet, Params& block) {
    Params& stored = std::get<Params&>(std::tie(config.modeSet, config.standard, config.panning, config.clone,
                                                config.merge, config.zoom, config.tvVideo));
    if (bSet) {
        stored = block;
    } else {
        block = stored;
    }
}

// A copy of a head's configuration on which modes can be tried, for one scope. Test it before use.
class [[nodiscard]] DeferredConfig {
public:
    explicit DeferredConfig(const DisplayConfig& source);
    ~DeferredConfig() { DisplayConfigRelease(config_); }
    DeferredConfig(const DeferredConfig&) = delete;
    DeferredConfig& operator=(const DeferredConfig&) = delete;

    explicit operator bool() const { return config_.pMirror != nullptr; }
    DisplayConfig& operator*() { return config_; }
    DisplayConfig* operator->() { return &config_; }

private:
    DisplayConfig config_{};
};
