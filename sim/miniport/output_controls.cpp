// The I/O controls for what is plugged in: a monitor on the first output, a monitor or a TV on the second.
// What the tools set is stored and read back; the ranges of the properties are fixed.
#include <algorithm>

#include "platform/miniport_outputs.h"
#include "sim/fault.h"
#include "sim/miniport/controls.h"
#include "sim/miniport/modes.h"

namespace sim {
namespace {

constexpr SIZEL kTvSize{640, 480};

// The refresh rates that a monitor timing may have.
constexpr ULONG kLowestRefresh = 50;
constexpr ULONG kHighestRefresh = 85;

// Minimum, maximum, step and default of every property.
constexpr OutputProperties kPropertyMinimum{};
constexpr OutputProperties kPropertyMaximum{{255, 255, 255, 255, 255, 255, 255, 3, 3, 3}};
constexpr OutputProperties kPropertyStep{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
constexpr OutputProperties kPropertyDefault{{0, 128, 128, 128, 128, 128, 128, 1, 1, 1}};

OutputRecord& OutputAt(Board& board, ULONG index) {
    if (index >= kHeadCount) Fault("an output control names output %u", index);
    return board.outputs.outputs[index];
}

void GetHeadOutputState(Call<ioctl::GetHeadOutputState>& call) {
    const OutputRecord& output = OutputAt(call.board, call.in);
    call.out = {};
    call.out.bConnected = TRUE;
    call.out.bTv = call.in == kSecondOutputIndex && call.board.config.tvAttached;
    call.out.bMonitor = !call.out.bTv;
    if (call.out.bTv) {
        call.out.ulTvWidth = kTvSize.cx;
        call.out.ulTvHeight = kTvSize.cy;
    } else if (output.identified) {
        call.out.bIdentified = TRUE;
        call.out.bLimitsKnown = TRUE;
        call.out.ulMonitorId = output.monitorId;
        call.out.reported = output.reported;
        call.out.ulMaxPixelClock = output.maxPixelClock;
    }
    call.out.described = output.described;
    call.out.adjusted = output.adjusted;
    call.out.ulTvSwitch = output.tvSwitch;
    call.out.ulSelector = call.board.config.tvAttached;
}

void QueryOutputSelector(Call<ioctl::QueryOutputSelector>& call) {
    call.out = call.board.config.tvAttached;
}

void GetOutputFlags(Call<ioctl::GetOutputFlags>& call) {
    call.FailUnless(call.in == OutputFlagsQuery::Properties || call.in == OutputFlagsQuery::TvStandards);
    call.out = {call.board.outputs.adjustableProperties, call.board.outputs.tvStandards, 0};
}

OutputProperties PropertySetOf(const Board& board, PropertySet set) {
    switch (set) {
        case PropertySet::Minimum: return kPropertyMinimum;
        case PropertySet::Maximum: return kPropertyMaximum;
        case PropertySet::Step: return kPropertyStep;
        case PropertySet::Default: return kPropertyDefault;
        case PropertySet::OfOutput: break;
    }
    return board.outputs.properties;
}

void GetOutputProperties(Call<ioctl::GetOutputProperties>& call) {
    const PropertySet set = call.in.set;
    call.FailUnless(set >= PropertySet::Minimum && set <= PropertySet::OfOutput);
    call.out = {PropertySetOf(call.board, set), TRUE};
}

void SetOutputProperties(Call<ioctl::SetOutputProperties>& call) {
    for (ULONG i = 0; i < kOutputPropertyCount; ++i) {
        if (call.in.flChanged & 1u << i) call.board.outputs.properties.aul[i] = call.in.properties.aul[i];
    }
    call.out = TRUE;
}

void SetOutputValue(Call<ioctl::SetOutputValue>& call) {
    OutputAt(call.board, kSecondOutputIndex).tvSwitch = call.in;
    call.out = call.board.config.tvAttached;
}

void SetOutputDescriptor(Call<ioctl::SetOutputDescriptor>& call) {
    OutputAt(call.board, call.in.iHead).described = call.in.limits;
    call.out = TRUE;
}

void SetOutputAdjust(Call<ioctl::SetOutputAdjust>& call) {
    OutputAt(call.board, call.in.iOutput).adjusted = call.in.mode;
    call.out = TRUE;
}

bool MonitorTakes(const ModeTiming& timing) {
    return timing.ulRefresh >= kLowestRefresh && timing.ulRefresh <= kHighestRefresh;
}

void GetOutputTiming(Call<ioctl::GetOutputTiming>& call) {
    call.out = {MonitorTakes(call.in.timing), 0};
}

void SetOutputTiming(Call<ioctl::SetOutputTiming>& call) {
    call.out = MonitorTakes(call.in.timing);
    if (call.out) call.board.outputs.outputTiming = call.in.timing;
}

// The timing that the monitor would show for the mode, at the rate asked for.
void QueryOutputTiming(Call<ioctl::QueryOutputTiming>& call) {
    const HeadLayout& layout = call.in.request.layout;
    call.out = {};
    if (!layout.ulWidth || !layout.ulHeight || !MonitorTakes(call.in.request.timing)) return;
    call.out = {SignalTiming(layout, call.in.request.timing.ulRefresh), TRUE};
}

ProfileKey KeyOf(const MonitorProfileKey& key) {
    return {key.iHead, key.mode.ulWidth, key.mode.ulHeight, key.mode.ulBitsPerPixel};
}

void GetMonitorProfile(Call<ioctl::GetMonitorProfile>& call) {
    const auto& profiles = call.board.outputs.profiles;
    const auto found = profiles.find(KeyOf(call.in));
    call.out = {};
    if (found != profiles.end()) call.out = {found->second, TRUE};
}

void SetMonitorProfile(Call<ioctl::SetMonitorProfile>& call) {
    call.out = call.in.profile.fl != 0;
    if (call.out) call.board.outputs.profiles[KeyOf(call.in.key)] = call.in.profile;
}

// The miniport chooses the head's profiles itself from now on: the tools' own are dropped.
void SelectMonitorProfile(Call<ioctl::SelectMonitorProfile>& call) {
    auto& profiles = call.board.outputs.profiles;
    call.out = std::erase_if(profiles, [&](const auto& entry) { return entry.first.head == call.in; }) != 0;
}

// Sizes are those of the mode list; the profile modes are those with a stored profile, in order.
void QueryMonitorRange(Call<ioctl::QueryMonitorRange>& call) {
    call.out = {};
    const ULONG entry = call.in.iEntry;
    if (call.in.kind == MonitorRangeKind::Sizes) {
        const std::vector<SIZEL>& sizes = call.board.config.sizes;
        if (entry < sizes.size()) {
            call.out = {{static_cast<ULONG>(sizes[entry].cx), static_cast<ULONG>(sizes[entry].cy), 0}, TRUE};
        }
        return;
    }
    call.FailUnless(call.in.kind == MonitorRangeKind::ProfileModes);
    const auto& profiles = call.board.outputs.profiles;
    if (entry < profiles.size()) {
        const ProfileKey& key = std::next(profiles.begin(), entry)->first;
        call.out = {{key.width, key.height, key.bitsPerPixel}, TRUE};
    }
}

void SetPendingRecord(Call<ioctl::SetPendingRecord>& call) {
    call.board.outputs.pendingRecords[call.head] = call.in;
    call.out = TRUE;
}

// A quarter of the second head's memory is reported as its extra, so that the driver must add the two.
void GetTvSettings(Call<ioctl::GetTvSettings>& call) {
    const MemoryWindow window = call.board.router.Window(1);
    call.out = call.board.tvSettings;
    call.out.cjSecondHeadExtra = (window.end - window.start) / 4;
    call.out.cjSecondHeadMemory = window.end - window.start - call.out.cjSecondHeadExtra;
    call.out.ulSecondHeadBandwidth = call.board.router.SecondHeadBandwidth();
}

// The memory reservations take effect when the driver starts again, so only the other word is stored.
// A trial is answered as a change would be, and stores nothing.
void SetTvSettings(Call<ioctl::SetTvSettings>& call) {
    constexpr ULONG kReservations = 0x7;
    constexpr ULONG kOpaque = 0x8;
    const ULONG taken = call.in.flChanged & (kReservations | kOpaque);
    if (taken & kOpaque && !call.in.bTrial) call.board.tvSettings.aulOpaque[0] = call.in.ulOpaque;
    call.out = {};
    call.out.flTaken = taken;
    call.out.bNeedsRestart = (taken & kReservations) != 0;
    call.out.bNeedsNotice = (taken & kOpaque) != 0;
}

void GetTvState(Call<ioctl::GetTvState>& call) {
    call.out = {
        {call.board.config.tvAttached, 0, static_cast<ULONG>(kTvSize.cx), static_cast<ULONG>(kTvSize.cy)}};
}

// The picture moves by the first two words; the reply gives back where it now lies, and the other words.
void SetTvPosition(Call<ioctl::SetTvPosition>& call) {
    call.out = {{call.in.aul[0], call.in.aul[1], call.in.aul[2] + call.in.aul[4], call.in.aul[3]}};
}

// The screen lock is a count: a set takes the lock and answers with the new count.
void GetScreenLock(Call<ioctl::GetScreenLock>& call) {
    call.out = call.board.screenLock;
}

void SetScreenLock(Call<ioctl::SetScreenLock>& call) {
    call.out = {TRUE, ++call.board.screenLock};
}

constexpr ControlRow kRows[] = {
    Row<GetHeadOutputState>(),  Row<QueryOutputSelector>(),  Row<GetOutputFlags>(),
    Row<GetOutputProperties>(), Row<SetOutputProperties>(),  Row<SetOutputValue>(),
    Row<SetOutputDescriptor>(), Row<SetOutputAdjust>(),      Row<GetOutputTiming>(),
    Row<SetOutputTiming>(),     Row<QueryOutputTiming>(),    Row<GetMonitorProfile>(),
    Row<SetMonitorProfile>(),   Row<SelectMonitorProfile>(), Row<QueryMonitorRange>(),
    Row<SetPendingRecord>(),    Row<GetTvSettings>(),        Row<SetTvSettings>(),
    Row<GetTvState>(),          Row<SetTvPosition>(),        Row<GetScreenLock>(),
    Row<SetScreenLock>(),
};

}  // namespace

std::span<const ControlRow> OutputControls() {
    return kRows;
}

}  // namespace sim
