// The parameters of each usage mode. A head's configuration holds one block of each kind, whether or not
// the mode is in use.
#pragma once

#include "platform/miniport_heads.h"

// A block that its mode could not work from is refused before anything is stored. Most blocks always do.
template <typename Params>
constexpr bool AreUsable(const Params&) {
    return true;
}

// What a head is wanted for, which decides the routing record that the miniport is asked for.
enum class HeadConfigKind : ULONG {
    Desktop = 0,
    Zoom = 1,
    FirstTrial = 2,  // the trials admit the wider ranges of modes that the tools may test
    SecondTrial = 3,
    ThirdTrial = 4,
    RefreshTrial = 5,
    TvVideo = 6,
    Clone = 7,
    CloneOfSplit = 8,
    Merge = 9,
};

// The desktop mode that the graphics engine asked for.
struct ModeSetParams {
    static constexpr UsageType kType = UsageType::ModeSet;

    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulBitsPerPixel;
    ULONG ulRefresh;
    HeadConfigKind kind = HeadConfigKind::Desktop;
};

struct StandardParams {
    static constexpr UsageType kType = UsageType::Standard;

    ULONG ulValue;
};

// When the visible window follows the pointer.
namespace pan_type {
constexpr ULONG kNever = 1;
constexpr ULONG kAtEdge = 2;
constexpr ULONG kFromCenter = 3;
constexpr ULONG kReportOnly = 4;
constexpr ULONG kLocked = 5;
}  // namespace pan_type

struct PanningParams {
    static constexpr UsageType kType = UsageType::PointerPanning;

    ULONG ulZoomDivisor;
    ULONG ulPanningType;  // pan_type::
    BOOL bNotifyOnly;
};

// A zoom divisor of 0 would leave no window to show.
constexpr bool AreUsable(const PanningParams& params) {
    return params.ulZoomDivisor != 0;
}

constexpr ULONG kZoomUnfiltered = 1;

struct ZoomParams {
    static constexpr UsageType kType = UsageType::Zoom;

    RECTL rclZoom;
    ULONG ulFiltering;
    ULONG ulPanningType;  // pan_type::
    RECTL rclDesktop;
};

struct CloneParams {
    static constexpr UsageType kType = UsageType::Clone;

    ULONG bDualCrtc;  // a CRTC of its own is preferred to a mirrored view
    ULONG ulReserved;
};

struct MergeParams {
    static constexpr UsageType kType = UsageType::MergedDesktop;

    ULONG bEnabled;
    ULONG bHorizontal;
};

// Aspects of a picture are width over height in 16.16.
constexpr ULONG kAspectFraction = 16;
constexpr ULONG kFourByThree = (4 << kAspectFraction) / 3;

// How the picture of a video is fitted to the TV.
struct TvVideoParams {
    static constexpr UsageType kType = UsageType::TvVideo;

    ULONG ulAspectRatio;  // 16.16
    ULONG ulPreserveCrop;
    ULONG ulPreserveAspect;
    ULONG ulSyncMethod;
    ULONG ulFieldScaling;
};

// The video that is to be shown, and the video memory that playing it takes.
struct TvVideoSource {
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulBitsPerPixel;
    ULONG cBuffers;
    ULONG cjExtra;
};
