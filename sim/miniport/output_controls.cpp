// The I/O controls for what is plugged in: a monitor on the first output, a monitor or a TV on the second.
#include "platform/miniport_outputs.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

constexpr SIZEL kTvSize{640, 480};

void GetHeadOutputState(Call<ioctl::GetHeadOutputState>& call) {
    call.out = {};
    call.out.bConnected = TRUE;
    call.out.bTv = call.in == kSecondOutputIndex && call.board.config.tvAttached;
    call.out.bMonitor = !call.out.bTv;
    if (call.out.bTv) {
        call.out.ulTvWidth = kTvSize.cx;
        call.out.ulTvHeight = kTvSize.cy;
    }
}

void QueryOutputSelector(Call<ioctl::QueryOutputSelector>& call) {
    call.out = call.board.config.tvAttached;
}

// TODO: the ranges and defaults of the properties.
void GetOutputProperties(Call<ioctl::GetOutputProperties>& call) {
    call.out = {call.board.outputProperties, call.in.set == PropertySet::OfOutput};
}

void SetOutputProperties(Call<ioctl::SetOutputProperties>& call) {
    for (ULONG i = 0; i < kOutputPropertyCount; ++i) {
        if (call.in.flChanged & 1u << i) call.board.outputProperties.aul[i] = call.in.properties.aul[i];
    }
    call.out = TRUE;
}

// A quarter of the second head's memory is reported as its extra, so that the driver must add the two.
void GetTvSettings(Call<ioctl::GetTvSettings>& call) {
    const MemoryWindow window = call.board.router.Window(1);
    call.out = {};
    call.out.cjSecondHeadExtra = (window.end - window.start) / 4;
    call.out.cjSecondHeadMemory = window.end - window.start - call.out.cjSecondHeadExtra;
    call.out.ulSecondHeadBandwidth = call.board.router.SecondHeadBandwidth();
}

// TODO: monitor profiles, output timings and the TV settings that the configuration tools change.
constexpr ControlRow kRows[] = {
    Row<GetHeadOutputState>(),  Row<QueryOutputSelector>(), Row<GetOutputProperties>(),
    Row<SetOutputProperties>(), Row<GetTvSettings>(),
};

}  // namespace

std::span<const ControlRow> OutputControls() {
    return kRows;
}

}  // namespace sim
