// The routing model: which layouts a routing record admits, and which pipes and resources each takes.
// It only answers questions; Displays carries a layout out.
#pragma once

#include <optional>
#include <vector>

#include "platform/miniport_heads.h"
#include "platform/video.h"
#include "sim/miniport/config.h"

namespace sim {

// A head's share of video memory.
struct MemoryWindow {
    ULONG start;
    ULONG end;
};

// A CRTC pans in whole steps: 8 pixels across, one line down.
constexpr SIZEL kPanStep{8, 1};

bool DrivesCrtc(const HeadModeRecord& record, int crtc);

class Router {
public:
    Router(const MiniportConfig& config, ULONG videoMemoryBytes);

    MemoryWindow Window(int head) const;
    ULONG SecondHeadBandwidth() const { return config_.bandwidth / kHeadCount; }

    HeadModeRecord RecordFor(HeadUse use) const;

    // The layout completed, from its size, depth and window start; none when it cannot be shown.
    std::optional<HeadLayout> Resolve(const HeadModeRecord& record, const HeadLayout& wanted) const;

    // Ascending by depth, then by size.
    std::vector<HeadLayout> Layouts(int head, const HeadModeRecord& record) const;
    std::vector<VIDEO_MODE_INFORMATION> StandardModes(int head) const;

    HeadTiming TimingBlock(const HeadLayout& layout, ULONG timingValue) const;

private:
    ULONG FlagsFor(const HeadModeRecord& record) const;
    bool PipesShow(const HeadModeRecord& record, const HeadLayout& layout) const;
    bool FitsMemory(const HeadLayout& layout) const;

    const MiniportConfig& config_;
    ULONG videoMemoryBytes_;
    ULONG boundary_;
    std::vector<SIZEL> desktopSizes_;  // the configured sizes and their merges
};

}  // namespace sim
