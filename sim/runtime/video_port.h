// The runtime's side of a video port: it asks the driver for the port, hands it the surfaces to capture
// into, and gives the port back when it goes. A port that the driver refused is never destroyed.
//
//     sim::VideoPort port{directDraw, sim::VideoPort::Describe(720, 240)};
//     auto buffers = directDraw.Create({.caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOPORT, ...});
//     port.Update(DDRAWI_VPORTSTART, {.dwVPFlags = DDVP_AUTOFLIP}, {&buffers[0], &buffers[1]});
#pragma once

#include <optional>
#include <vector>

#include "platform/ddraw_video_port.h"
#include "sim/runtime/direct_draw.h"

namespace sim {

class VideoPort {
public:
    // Of a CCIR 656 source with the connection flags given.
    static DDVIDEOPORTDESC Describe(DWORD fieldWidth, DWORD fieldHeight, DWORD connection = 0);

    VideoPort(DirectDraw& directDraw, const DDVIDEOPORTDESC& description);
    ~VideoPort();
    VideoPort(const VideoPort&) = delete;
    VideoPort& operator=(const VideoPort&) = delete;

    // False when the driver refused the port.
    explicit operator bool() const { return created_; }
    Answer Creation() const { return creation_; }

    DD_VIDEOPORT_LOCAL& Local() { return local_; }

    // `count` and `vbiCount` are the autoflip counts; by default, as many as there are surfaces.
    // A null surface stands for one that the list lacks.
    Answer Update(DWORD flags, const DDVIDEOPORTINFO& info, const std::vector<DdSurface*>& video,
                  const std::vector<DdSurface*>& vbi = {}, std::optional<DWORD> count = {},
                  std::optional<DWORD> vbiCount = {});
    Answer Stop();
    Answer Flip(DdSurface& current, DdSurface& target);

    // Any of the port's callbacks, with the port filled in.
    template <typename Data>
    Answer Call(DdCallback<Data> callback, Data& data) {
        if constexpr (requires { data.lpVideoPort = &local_; }) data.lpVideoPort = &local_;
        return directDraw_.Call(callback, data);
    }
    const DD_VIDEOPORTCALLBACKS& Callbacks() const { return directDraw_.Tables().videoPort; }

private:
    static std::vector<DD_SURFACE_INT> Names(const std::vector<DdSurface*>& surfaces);

    DirectDraw& directDraw_;
    DDVIDEOPORTDESC description_;
    DD_VIDEOPORT_LOCAL local_{};
    std::vector<DD_SURFACE_INT> video_;
    std::vector<DD_SURFACE_INT> vbi_;
    std::vector<DD_SURFACE_INT*> videoList_;
    std::vector<DD_SURFACE_INT*> vbiList_;
    Answer creation_;
    bool created_ = false;
};

}  // namespace sim
