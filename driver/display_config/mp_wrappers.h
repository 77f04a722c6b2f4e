// The miniport's head, output and registry controls by name: `MpGetModeCount(hDriver, record, cModes)`.
// Each is true when the miniport accepted the call; whether the reply is of use, the reply itself says.
#pragma once

#include "core/mp_call.h"
#include "platform/miniport_heads.h"
#include "platform/miniport_outputs.h"
#include "platform/miniport_registry.h"

template <typename Control>
struct MpWrapper {
    bool operator()(HANDLE hDriver, const typename Control::Input& input,
                    typename Control::Output& output) const {
        return MpCall<Control>(hDriver, input, output);
    }
};

// For the controls whose reply ends with a valid word. `value` is written only when the reply is valid.
template <typename Control, typename Value>
bool MpQuery(MpWrapper<Control> call, HANDLE hDriver, const typename Control::Input& input, Value& value) {
    Validated<Value> reply{};
    if (!call(hDriver, input, reply) || !reply.bValid) return false;
    value = reply.value;
    return true;
}

// Routing and modes.
inline constexpr MpWrapper<ioctl::GetHeadConfig> MpGetHeadConfig;
inline constexpr MpWrapper<ioctl::ValidateHeadMode> MpValidateHeadMode;
inline constexpr MpWrapper<ioctl::ComputeHeadTiming> MpComputeHeadTiming;
inline constexpr MpWrapper<ioctl::ComputeModeTiming> MpComputeModeTiming;
inline constexpr MpWrapper<ioctl::SetHeadMode> MpSetHeadMode;
inline constexpr MpWrapper<ioctl::SetHeadPowerState> MpSetHeadPowerState;
inline constexpr MpWrapper<ioctl::GetModeCount> MpGetModeCount;
inline constexpr MpWrapper<ioctl::GetModeList> MpGetModeList;
inline constexpr MpWrapper<ioctl::GetDefaultUsageMode> MpGetDefaultUsageMode;
inline constexpr MpWrapper<ioctl::ReportUsageMode> MpReportUsageMode;
inline constexpr MpWrapper<ioctl::SetPanMode> MpSetPanMode;
inline constexpr MpWrapper<ioctl::SetPanOrigin> MpSetPanOrigin;

// Outputs.
inline constexpr MpWrapper<ioctl::GetHeadOutputState> MpGetHeadOutputState;
inline constexpr MpWrapper<ioctl::GetOutputFlags> MpGetOutputFlags;
inline constexpr MpWrapper<ioctl::GetOutputProperties> MpGetOutputProperties;
inline constexpr MpWrapper<ioctl::SetOutputProperties> MpSetOutputProperties;
inline constexpr MpWrapper<ioctl::QueryOutputSelector> MpQueryOutputSelector;
inline constexpr MpWrapper<ioctl::SetOutputValue> MpSetOutputValue;
inline constexpr MpWrapper<ioctl::SetOutputDescriptor> MpSetOutputDescriptor;
inline constexpr MpWrapper<ioctl::SetOutputAdjust> MpSetOutputAdjust;
inline constexpr MpWrapper<ioctl::GetOutputTiming> MpGetOutputTiming;
inline constexpr MpWrapper<ioctl::SetOutputTiming> MpSetOutputTiming;
inline constexpr MpWrapper<ioctl::QueryOutputTiming> MpQueryOutputTiming;
inline constexpr MpWrapper<ioctl::GetScreenLock> MpGetScreenLock;
inline constexpr MpWrapper<ioctl::SetScreenLock> MpSetScreenLock;

// Monitors and TV.
inline constexpr MpWrapper<ioctl::GetMonitorProfile> MpGetMonitorProfile;
inline constexpr MpWrapper<ioctl::SetMonitorProfile> MpSetMonitorProfile;
inline constexpr MpWrapper<ioctl::SelectMonitorProfile> MpSelectMonitorProfile;
inline constexpr MpWrapper<ioctl::QueryMonitorRange> MpQueryMonitorRange;
inline constexpr MpWrapper<ioctl::GetTvState> MpGetTvState;
inline constexpr MpWrapper<ioctl::GetTvSettings> MpGetTvSettings;
inline constexpr MpWrapper<ioctl::SetTvSettings> MpSetTvSettings;
inline constexpr MpWrapper<ioctl::SetTvPosition> MpSetTvPosition;

// The registry.
inline constexpr MpWrapper<ioctl::RegReadDword> MpRegReadDword;
inline constexpr MpWrapper<ioctl::RegWriteDword> MpRegWriteDword;
inline constexpr MpWrapper<ioctl::RegReadHeadDword> MpRegReadHeadDword;
inline constexpr MpWrapper<ioctl::RegWriteHeadDword> MpRegWriteHeadDword;
inline constexpr MpWrapper<ioctl::RegReadBlock> MpRegReadBlock;
inline constexpr MpWrapper<ioctl::RegWriteBlock> MpRegWriteBlock;
