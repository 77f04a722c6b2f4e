// What the miniport knows of the monitors and the TV, and what the configuration tools have told it: the
// output controls store these and answer from them, so that a test sees its own values come back.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "platform/miniport_outputs.h"

namespace sim {

// One output, by the index that GetHeadOutputState takes.
struct OutputRecord {
    bool identified = true;  // the monitor has said what it is
    ULONG monitorId;
    MonitorLimits reported;
    ULONG maxPixelClock;
    MonitorLimits described{};  // by SetOutputDescriptor
    OutputMode adjusted{};      // by SetOutputAdjust
    ULONG tvSwitch = 0;         // by SetOutputValue
};

struct ProfileKey {
    ULONG head;
    ULONG width;
    ULONG height;
    ULONG bitsPerPixel;

    // The check takes the comparison with 0 that a defaulted <=> makes for a null pointer.
    auto operator<=>(const ProfileKey&) const = default;  // NOLINT(modernize-use-nullptr)
};

struct Outputs {
    Outputs();

    std::array<OutputRecord, kHeadCount> outputs;
    OutputProperties properties{};  // of the second output, by SetOutputProperties
    std::map<ProfileKey, MonitorProfile> profiles;
    std::array<std::optional<HeadModeRecord>, kHeadCount> pendingRecords;  // by SetPendingRecord
    std::optional<ModeTiming> outputTiming;                                // by SetOutputTiming
    ULONG adjustableProperties = 0x3FE;                                    // bit n stands for property n
    ULONG tvStandards = 0x5;
};

}  // namespace sim
