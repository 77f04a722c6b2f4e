// The I/O controls for what is plugged into the board: output state and properties, monitor profiles, TV.
// Most of their words pass between the configuration tools and the miniport without the driver reading them.
#pragma once

#include "platform/io_control.h"
#include "platform/miniport_heads.h"

struct OutputMode {
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulRefresh;

    bool operator==(const OutputMode&) const = default;
};

// The largest mode and the frequency ranges of a monitor.
struct MonitorLimits {
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulMinRefresh;
    ULONG ulMaxRefresh;
    ULONG ulMinLineRate;
    ULONG ulMaxLineRate;
};

struct HeadOutputState {
    BOOL bConnected;
    BOOL bIdentified;
    BOOL bLimitsKnown;
    BOOL bTv;
    BOOL bMonitor;
    BOOL bPanel;
    BOOL bSecondPanel;
    ULONG ulTvWidth;
    ULONG ulTvHeight;
    MonitorLimits reported;  // by the monitor itself
    ULONG ulMaxPixelClock;
    MonitorLimits described;  // by SetOutputDescriptor
    OutputMode adjusted;      // by SetOutputAdjust
    ULONG ulReserved;
    ULONG ulMonitorId;
    ULONG ulTvSwitch;
    ULONG ulSelector;
};
ASSERT_OFFSET(HeadOutputState, reported, 36);
ASSERT_OFFSET(HeadOutputState, described, 64);
ASSERT_OFFSET(HeadOutputState, adjusted, 88);

// The output that the second pipe feeds, as GetHeadOutputState and SetOutputAdjust number it.
constexpr ULONG kSecondOutputIndex = 1;

constexpr ULONG kOutputPropertyCount = 10;

struct OutputProperties {
    ULONG aul[kOutputPropertyCount];
};

enum class PropertySet : ULONG { Minimum = 1, Maximum = 2, Step = 3, Default = 4, OfOutput = 5 };

struct OutputPropertyQuery {
    PropertySet set;
    ULONG ulSelector;  // for PropertySet::OfOutput
};

// What QueryOutputSelector takes, and the selector of the properties that a mode set restores.
constexpr ULONG kSelectorForDesktop = 0;
constexpr ULONG kSelectorForVideo = 1;

struct OutputPropertyChange {
    OutputProperties properties;
    ULONG flChanged;  // bit n stands for property n
};
constexpr ULONG kPropertiesRestoredAtModeSet = 0x2FF;

enum class OutputFlagsQuery : ULONG { Properties = 1, TvStandards = 2 };

struct OutputFlags {
    ULONG flProperties;  // bit n stands for property n
    ULONG flTvStandards;
    ULONG ulReserved;
};

struct OutputDescriptor {
    ULONG iHead;
    MonitorLimits limits;
};

struct OutputAdjust {
    ULONG iOutput;
    OutputMode mode;
};

struct ScreenLockReply {
    BOOL bValid;
    ULONG ulValue;
};

struct MonitorMode {
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulBitsPerPixel;
};

enum class MonitorRangeKind : ULONG { Sizes = 3, ProfileModes = 7 };

struct MonitorRangeQuery {
    MonitorRangeKind kind;
    ULONG iEntry;
};

struct MonitorProfileKey {
    MonitorMode mode;
    ULONG iHead;
};

struct MonitorProfile {
    ULONG fl;
    ModeTiming timing;
};

struct MonitorProfileChange {
    MonitorProfileKey key;
    MonitorProfile profile;
};

struct OutputTimingRequest {
    HeadModeRecord record;
    HeadLayout layout;
    ModeTiming timing;
};

struct OutputTimingVerdict {
    BOOL bAccepted;
    ULONG ulReserved;
};

struct OutputTimingQuery {
    OutputTimingRequest request;
    ULONG aulAdjustment[2];
};

struct TvState {
    ULONG aul[4];
};

struct TvSettings {
    ULONG cjSecondHeadMemory;  // kept for the second head's screen
    ULONG cjSecondHeadExtra;   // and for its offscreen surfaces
    ULONG ulSecondHeadBandwidth;
    ULONG aulOpaque[10];
};

struct TvSettingsChange {
    ULONG cjSecondHeadMemory;
    ULONG cjSecondHeadExtra;
    ULONG ulSecondHeadBandwidth;
    ULONG ulOpaque;
    ULONG flChanged;
    BOOL bTrial;
};

struct TvSettingsReply {
    ULONG aulOpaque[4];
    ULONG flTaken;
    BOOL bNeedsRestart;
    BOOL bNeedsNotice;
};

struct TvPositionRequest {
    ULONG aul[5];
};

struct TvPositionReply {
    ULONG aul[4];
};

namespace ioctl {

using SetOutputTiming = IoControl<0x2320D8, OutputTimingRequest, BOOL>;
using QueryOutputTiming = IoControl<0x2320DC, OutputTimingQuery, Validated<ModeTiming>>;
using GetOutputTiming = IoControl<0x2320E0, OutputTimingRequest, OutputTimingVerdict>;
using QueryMonitorRange = IoControl<0x2320E8, MonitorRangeQuery, Validated<MonitorMode>>;
using SetOutputDescriptor = IoControl<0x232100, OutputDescriptor, BOOL>;
using GetHeadOutputState = IoControl<0x232104, ULONG, HeadOutputState>;  // takes the output's index
using GetOutputFlags = IoControl<0x23210C, OutputFlagsQuery, OutputFlags>;
using GetOutputProperties = IoControl<0x232110, OutputPropertyQuery, Validated<OutputProperties>>;
using SetOutputProperties = IoControl<0x232114, OutputPropertyChange, BOOL>;
using QueryOutputSelector = IoControl<0x232118, ULONG, ULONG>;  // answers 0 when it refuses
using SetOutputValue = IoControl<0x23211C, ULONG, BOOL>;        // takes the TV switch
using SetOutputAdjust = IoControl<0x232120, OutputAdjust, BOOL>;
using GetScreenLock = IoControl<0x232124, ULONG, ULONG>;
using SetScreenLock = IoControl<0x232128, ULONG, ScreenLockReply>;
using GetMonitorProfile = IoControl<0x232150, MonitorProfileKey, Validated<MonitorProfile>>;
using SetMonitorProfile = IoControl<0x232154, MonitorProfileChange, BOOL>;
using SelectMonitorProfile = IoControl<0x232158, ULONG, BOOL>;  // takes the head
using GetTvState = IoControl<0x232180, ULONG, TvState>;
using GetTvSettings = IoControl<0x232184, ULONG, TvSettings>;  // takes the head
using SetTvSettings = IoControl<0x232188, TvSettingsChange, TvSettingsReply>;
using SetTvPosition = IoControl<0x23218C, TvPositionRequest, TvPositionReply>;

ASSERT_BUFFERS(SetOutputTiming, 340, 4);
ASSERT_BUFFERS(QueryOutputTiming, 348, 68);
ASSERT_BUFFERS(GetOutputTiming, 340, 8);
ASSERT_BUFFERS(QueryMonitorRange, 8, 16);
ASSERT_BUFFERS(SetOutputDescriptor, 28, 4);
ASSERT_BUFFERS(GetHeadOutputState, 4, 116);
ASSERT_BUFFERS(GetOutputFlags, 4, 12);
ASSERT_BUFFERS(GetOutputProperties, 8, 44);
ASSERT_BUFFERS(SetOutputProperties, 44, 4);
ASSERT_BUFFERS(QueryOutputSelector, 4, 4);
ASSERT_BUFFERS(SetOutputValue, 4, 4);
ASSERT_BUFFERS(SetOutputAdjust, 16, 4);
ASSERT_BUFFERS(GetScreenLock, 4, 4);
ASSERT_BUFFERS(SetScreenLock, 4, 8);
ASSERT_BUFFERS(GetMonitorProfile, 16, 72);
ASSERT_BUFFERS(SetMonitorProfile, 84, 4);
ASSERT_BUFFERS(SelectMonitorProfile, 4, 4);
ASSERT_BUFFERS(GetTvState, 4, 16);
ASSERT_BUFFERS(GetTvSettings, 4, 52);
ASSERT_BUFFERS(SetTvSettings, 24, 28);
ASSERT_BUFFERS(SetTvPosition, 20, 16);

}  // namespace ioctl
