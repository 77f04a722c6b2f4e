// The I/O controls that route the pipes, check layouts and set them.
#include <algorithm>

#include "platform/miniport_heads.h"
#include "sim/miniport/controls.h"
#include "sim/miniport/mirror_image.h"
#include "sim/miniport/modes.h"

namespace sim {
namespace {

void GetHeadConfig(Call<ioctl::GetHeadConfig>& call) {
    call.out = {call.board.router.RecordFor(call.in.use), TRUE};
}

void GetDefaultUsageMode(Call<ioctl::GetDefaultUsageMode>& call) {
    // Head 0 has the first list, and a head with another number gets the second.
    const std::vector<UsageType>& usages = call.board.config.defaultUsages[call.in.iHead != 0];
    call.out = {};
    // An entry past the end leaves the zeroed reply, so a caller can count iEntry up from 0 until
    // the flag comes back false.
    if (call.in.iEntry < usages.size()) call.out = {{usages[call.in.iEntry], TRUE}, TRUE};
}

constexpr ULONG kReportedActive = 1;

// The usages that a head reports as active become its defaults for the next start of the driver. Tests
// read the reports themselves from the log.
void ReportUsageMode(Call<ioctl::ReportUsageMode>& call) {
    std::vector<UsageType>& reported = call.board.reportedUsages[call.in.iHead != 0];
    // None closes a series of reports. If two usages A and B were reported active before it, the
    // head's new defaults are Standard, A, B, and the list is cleared so that the next series
    // starts empty.
    if (call.in.type == UsageType::None) {
        reported.insert(reported.begin(), UsageType::Standard);
        call.board.config.defaultUsages[call.in.iHead != 0] = std::move(reported);
        reported.clear();
    } else if (call.in.ulState == kReportedActive) {
        // A usage reported in another state is left out, though the reply is TRUE all the same.
        reported.push_back(call.in.type);
    }
    call.out = TRUE;
}

void ValidateHeadMode(Call<ioctl::ValidateHeadMode>& call) {
    const auto layout = call.board.router.Resolve(call.in.record, call.in.layout);
    // A layout that does not resolve is answered with a zeroed reply, not with a failed call.
    call.out = {};
    if (layout) call.out = {*layout, TRUE};
}

void ComputeHeadTiming(Call<ioctl::ComputeHeadTiming>& call) {
    const auto layout = call.board.router.Resolve(call.in.record, call.in.layout);
    call.out = {};
    if (layout) call.out = {call.board.router.TimingBlock(*layout, call.in.ulTimingValue), TRUE};
}

void ComputeModeTiming(Call<ioctl::ComputeModeTiming>& call) {
    const auto layout = call.board.router.Resolve(call.in.record, call.in.layout);
    call.out = {};
    // The refresh is chosen as SetHeadMode chooses it, so for the same input this is the timing of
    // the refresh that a mode set would use.
    if (layout) call.out = {SignalTiming(*layout, ChooseRefresh(*layout, call.in.ulTimingValue)), TRUE};
}

void GetModeCount(Call<ioctl::GetModeCount>& call) {
    call.out = call.board.router.Layouts(call.head, call.in).size();
}

void GetModeList(Call<ioctl::GetModeList>& call) {
    const std::vector<HeadLayout> layouts = call.board.router.Layouts(call.head, call.in.record);
    // The caller's array must hold cLayouts entries. With 10 layouts and room for 4, the first 4
    // are copied and the reply is 4.
    call.out = std::min<ULONG>(layouts.size(), call.in.cLayouts);
    std::copy_n(layouts.begin(), call.out, call.in.pLayouts);
}

void SetHeadMode(Call<ioctl::SetHeadMode>& call) {
    const auto layout = call.board.router.Resolve(call.in.record, call.in.layout);
    call.FailUnless(layout.has_value());
    // FailUnless does not end the handler, and the code below dereferences the layout.
    if (!layout) return;

    Displays& displays = call.board.displays;
    displays.Show(call.head, call.in.record, *layout, ChooseRefresh(*layout, call.in.ulTimingValue));
    call.out = {};
    call.out.layout = *layout;
    if (layout->fl & layout::kMirrored) {
        // Desktop is read after Show, so it reflects this mode set. Where the head's own pipe has
        // been given no layout, the new one stands in for it.
        call.out.mirror = ProposeMirror(call.head, displays.Desktop(call.head).value_or(*layout), *layout);
    }
}

void SetMirrorRecord(Call<ioctl::SetMirrorRecord>& call) {
    // Only the pointer is kept. The interrupt service writes through it at the second CRTC's
    // blanks, so the record must live until another pointer, or null, replaces it.
    call.board.interrupts.mirror = call.in;
}

void SetHeadPowerState(Call<ioctl::SetHeadPowerState>& call) {
    call.board.displays.PowerDown(call.in);
    call.out = TRUE;
}

// The reply tells whether the CRTC took the zoom.
void SetPanMode(Call<ioctl::SetPanMode>& call) {
    call.out = call.board.displays.SetPanZoom(call.head, call.in);
}

void SetPanOrigin(Call<ioctl::SetPanOrigin>& call) {
    // A refused origin fails the call itself, unlike a refused zoom, which shows only in the
    // reply.
    call.FailUnless(call.board.displays.SetPanOrigin(call.head, call.in));
    call.out = TRUE;
}

// HeadControls hands out these rows alone, so a new handler above needs its row here.
constexpr ControlRow kRows[] = {
    Row<GetHeadConfig>(),     Row<GetDefaultUsageMode>(), Row<ReportUsageMode>(), Row<ValidateHeadMode>(),
    Row<ComputeHeadTiming>(), Row<ComputeModeTiming>(),   Row<GetModeCount>(),    Row<GetModeList>(),
    Row<SetHeadMode>(),       Row<SetHeadPowerState>(),   Row<SetMirrorRecord>(), Row<SetPanMode>(),
    Row<SetPanOrigin>(),
};

}  // namespace

std::span<const ControlRow> HeadControls() {
    return kRows;
}

}  // namespace sim
