// The private I/O controls of the video port. The board has no capture hardware behind the port, so the
// miniport only checks what it is sent and keeps whether the capture runs.
#include <algorithm>

#include "platform/miniport_video_port.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

void SwitchVideoPort(Call<ioctl::SwitchVideoPort>& call) {
    const VideoPortSwitch request = call.in;
    call.FailUnless(request == VideoPortSwitch::Start || request == VideoPortSwitch::Stop);
    if (call.status == NO_ERROR) call.board.videoPortRunning = request == VideoPortSwitch::Start;
}

// The first rectangle comes twice, and the words between the rectangles and the information are zero.
void ConfigureVideoPort(Call<ioctl::ConfigureVideoPort>& call) {
    const VideoPortSettings& settings = call.in;
    call.FailUnless(settings.rclA == settings.rclAAgain &&
                    std::ranges::all_of(settings.aulZero, [](ULONG ul) { return ul == 0; }) &&
                    settings.ulReserved19 == 0 && settings.ulReserved21 == 0);
}

constexpr ControlRow kRows[] = {
    Row<SwitchVideoPort>(),
    Row<ConfigureVideoPort>(),
};

}  // namespace

std::span<const ControlRow> VideoPortControls() {
    return kRows;
}

}  // namespace sim
