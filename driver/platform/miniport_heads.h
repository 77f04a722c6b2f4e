// The I/O controls that route the board's display pipes and set their modes, and the records they carry.
// The driver fetches a routing record, has a layout checked against it, and then has both programmed.
#pragma once

#include "platform/io_control.h"
#include "platform/mirror_record.h"
#include "platform/mode_timing.h"

constexpr ULONG kHeadCount = 2;

// The miniport and the configuration tools know the usage modes by these numbers.
enum class UsageType : ULONG {
    None = 0,
    Standard = 1,
    PointerPanning = 2,
    Zoom = 9,
    Clone = 10,
    MergedDesktop = 11,
    TvVideo = 12,
    ModeSet = 13,
    RestoreStandard = 14,
};

// Any other value means a desktop in one piece.
enum class DesktopSplit : ULONG { None = 0, LeftRight = 5, TopBottom = 6 };

namespace layout {
constexpr ULONG kFirstPipe = 0x1;   // drives head 0
constexpr ULONG kSecondPipe = 0x2;  // drives head 1
constexpr ULONG kSecondCrtc = 0x4;
constexpr ULONG kSecondOutput = 0x8;  // its properties must be set after the mode
constexpr ULONG kPipes = kFirstPipe | kSecondPipe;
constexpr ULONG kResources = kPipes | kSecondCrtc | kSecondOutput;
constexpr ULONG kFramed = 0x40;  // the picture lies inside a larger frame, and cannot be panned
constexpr ULONG kFramedForTv = 0x80;
constexpr ULONG kDoubledHeight = 0x100;
constexpr ULONG kMirrored = 0x200;
constexpr ULONG kMergedSideBySide = 0x40000;
constexpr ULONG kMergedStacked = 0x80000;
constexpr ULONG kMerged = kMergedSideBySide | kMergedStacked;

constexpr ULONG PipeOf(ULONG iHead) {
    return iHead == 0 ? kFirstPipe : kSecondPipe;
}
}  // namespace layout

constexpr ULONG kMaxRefreshRates = 8;

// A timing value is a refresh rate in Hz, or this, which leaves the choice to the miniport.
constexpr ULONG kAnyTiming = 0xFFFFFFFF;

struct HeadLayout {
    DesktopSplit split;
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulBitsPerPixel;
    BYTE ajRefreshRates[kMaxRefreshRates];
    ULONG cRefreshRates;
    ULONG fl;             // layout::
    ULONG ulPitch;        // in pixels
    ULONG cjNeeded;       // of video memory
    ULONG ulWindowStart;  // of the head's video memory; set by the driver for ValidateHeadMode

    bool operator==(const HeadLayout&) const = default;
};
ASSERT_SIZE(HeadLayout, 44);
ASSERT_OFFSET(HeadLayout, fl, 28);

enum class Route : ULONG {
    End = 0,
    FirstPipe = 1,
    SecondPipe = 2,
    CloneOnOwnCrtc = 3,
    CloneByCopy = 4,
    MergeSideBySide = 5,
    MergeStacked = 6,
};
constexpr ULONG kMaxRoutes = 8;

// A bound on the modes that GetModeList offers for one pipe.
enum class ModeBoundKind : ULONG { None = 0, OfSize = 2 };
struct ModeBound {
    ModeBoundKind kind;
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG aulReserved[4];

    bool operator==(const ModeBound&) const = default;
};

struct HeadModeRecord {
    Route aRoutes[kMaxRoutes];  // in order of preference, up to Route::End
    ULONG aulOpaque[32];        // the miniport's own
    ModeBound aBounds[kHeadCount];
    ULONG acjMemory[kHeadCount];     // the video memory that each head may use
    ULONG aulBandwidth[kHeadCount];  // each head's share of AdapterInfo::ulBandwidth

    bool operator==(const HeadModeRecord&) const = default;
};
ASSERT_SIZE(HeadModeRecord, 232);
ASSERT_OFFSET(HeadModeRecord, aBounds, 160);
ASSERT_OFFSET(HeadModeRecord, acjMemory, 216);

namespace addressing {
constexpr ULONG kLinearDestinations = 0x1;
constexpr ULONG kLinearSources = 0x2;
constexpr ULONG kWideAlignment = 0x8;
}  // namespace addressing

// The timing block: where a layout lies in video memory and what showing it costs.
struct HeadTiming {
    ULONG ulVisibleWidth;
    ULONG ulVisibleHeight;
    ULONG ulBase;  // the frame's offset in video memory, in bytes
    ULONG aulReserved[2];
    ULONG ulPrimaryPixelOffset;
    SIZEL sizlPanStep;  // powers of two
    POINTL ptlPanOrigin;
    ULONG flAddressing;  // addressing::
    ULONG ulFrameHeight;
    ULONG ulBandwidth;  // the head's share of AdapterInfo::ulBandwidth
    ULONG ulRefresh;
    ULONG flScan;  // scan::
};
ASSERT_SIZE(HeadTiming, 60);
ASSERT_OFFSET(HeadTiming, ulPrimaryPixelOffset, 20);
ASSERT_OFFSET(HeadTiming, ulRefresh, 52);

enum class HeadUse : ULONG {
    Desktop = 0,
    Clone = 1,
    TvVideo = 2,
    Zoom = 3,
    Merge = 5,
    CloneOfSplit = 6,
    MonitorTimings = 7,
};

// Which modes a record admits. The tools choose among the first four when they try a mode.
enum class ModeRange : ULONG {
    Unspecified = 0,
    FirstTrial = 1,
    SecondTrial = 2,
    ThirdTrial = 3,
    RefreshTrial = 4,
    Usual = 5,
    MonitorTimings = 6,
};

struct HeadConfigQuery {
    HeadUse use;
    ModeRange range;
};

struct LayoutQuery {
    HeadModeRecord record;
    HeadLayout layout;
};

struct HeadModeRequest {
    HeadModeRecord record;
    HeadLayout layout;
    ULONG ulTimingValue;
};

// The one request that puts the layout before the record.
struct HeadTimingQuery {
    HeadLayout layout;
    HeadModeRecord record;
    ULONG ulTimingValue;
};

struct HeadModeReply {
    HeadLayout layout;
    ULONG aulOpaque[176];
    MirrorRecord mirror;  // when the layout has layout::kMirrored
    ULONG ulReserved;
};
ASSERT_OFFSET(HeadModeReply, mirror, 748);

struct ModeListQuery {
    HeadModeRecord record;
    HeadLayout* pLayouts;
    ULONG cLayouts;
};

struct DefaultUsageQuery {
    ULONG iHead;
    ULONG iEntry;
};

struct DefaultUsage {
    UsageType type;
    ULONG ulParameter;
};

// A head's reports end with one whose type is None and whose iEntry is their count.
struct UsageReport {
    ULONG iHead;
    ULONG iEntry;
    UsageType type;
    ULONG ulState;
};

namespace ioctl {

using ValidateHeadMode = IoControl<0x2320C0, LayoutQuery, Validated<HeadLayout>>;
using SetHeadMode = IoControl<0x2320C4, HeadModeRequest, HeadModeReply>;
using SetHeadPowerState = IoControl<0x2320C8, ULONG, BOOL>;  // takes the layout:: pipes to switch off
using GetModeCount = IoControl<0x2320CC, HeadModeRecord, ULONG>;
using GetModeList = IoControl<0x2320D0, ModeListQuery, ULONG>;  // answers with the number filled
using ComputeModeTiming = IoControl<0x2320D4, HeadModeRequest, Validated<ModeTiming>>;
using ComputeHeadTiming = IoControl<0x2320E4, HeadTimingQuery, Validated<HeadTiming>>;
using GetHeadConfig = IoControl<0x2320EC, HeadConfigQuery, Validated<HeadModeRecord>>;
using SetPendingRecord = IoControl<0x2320F0, HeadModeRecord, BOOL>;
using GetDefaultUsageMode = IoControl<0x2320F4, DefaultUsageQuery, Validated<DefaultUsage>>;
using ReportUsageMode = IoControl<0x2320F8, UsageReport, BOOL>;
using SetPanMode = IoControl<0x232170, ULONG, BOOL>;  // takes the zoom divisor
using SetPanOrigin = IoControl<0x232174, POINTL, BOOL>;
using SetMirrorRecord = IoControl<0x23217C, MirrorRecord*, NoBuffer>;  // null withdraws it

ASSERT_BUFFERS(ValidateHeadMode, 276, 48);
ASSERT_BUFFERS(SetHeadMode, 280, 1456);
ASSERT_BUFFERS(SetHeadPowerState, 4, 4);
ASSERT_BUFFERS(GetModeCount, 232, 4);
ASSERT_BUFFERS(GetModeList, 240, 4);
ASSERT_BUFFERS(ComputeModeTiming, 280, 68);
ASSERT_BUFFERS(ComputeHeadTiming, 280, 64);
ASSERT_BUFFERS(GetHeadConfig, 8, 236);
ASSERT_BUFFERS(GetDefaultUsageMode, 8, 12);
ASSERT_BUFFERS(ReportUsageMode, 16, 4);
ASSERT_BUFFERS(SetPendingRecord, 232, 4);
ASSERT_BUFFERS(SetPanMode, 4, 4);
ASSERT_BUFFERS(SetPanOrigin, 8, 4);

}  // namespace ioctl
