// What the two CRTCs are showing and for which head: programs the chip's controllers, and keeps the
// information area true.
#pragma once

#include <array>
#include <optional>

#include "platform/adapter_info.h"
#include "platform/miniport_heads.h"
#include "platform/video.h"
#include "sim/chip/chip.h"
#include "sim/miniport/config.h"
#include "sim/miniport/flips.h"

namespace sim {

class Displays {
public:
    Displays(Chip& chip, AdapterInfo& info, const MiniportConfig& config, FlipService& flips);

    void Show(int head, const HeadModeRecord& record, const HeadLayout& layout, ULONG refresh);
    void PowerDown(ULONG pipes);
    void TurnOffHead(int head);

    // The layout that the head's own pipe was last given.
    const std::optional<HeadLayout>& Desktop(int head) const { return desktops_[head]; }

    // Panning magnifies a window of the head's desktop on the head's own CRTC. Both are false when that
    // CRTC does not show a desktop in one piece, and the origin when the window would leave the desktop
    // or does not start on a whole pan step.
    bool SetPanZoom(int head, ULONG zoom);
    bool SetPanOrigin(int head, POINTL origin);

    void SetColors(int head, const VIDEO_CLUT& colors);
    void SetGamma(int head, const VIDEO_LUT_RGB256WORDS& ramp);

private:
    void Start(int crtc, int head, const HeadLayout& desktop, ULONG refresh);
    void TurnOff(int crtc);
    void LoadColors(int head);
    const HeadLayout* PannableDesktop(int head) const;

    struct Colors {
        Crtc::Palette palette{};
        std::optional<Crtc::GammaRamp> gamma;
    };

    Chip& chip_;
    AdapterInfo& info_;
    const MiniportConfig& config_;
    FlipService& flips_;
    std::array<std::optional<int>, kCrtcCount> owners_;  // the head that programmed each CRTC
    std::array<std::optional<HeadLayout>, kHeadCount> desktops_;
    std::array<Colors, kHeadCount> colors_;
};

}  // namespace sim
