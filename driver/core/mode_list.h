// The miniport's list of display modes, and the choice of the one that answers a request.
#pragma once

#include <optional>

#include "core/mode.h"
#include "platform/video.h"

struct PDEV;

// A request of all zeros leaves the choice to the driver.
constexpr bool IsDefaultRequest(const RequestedMode& request) {
    return request == RequestedMode{};
}

// The mode of the requested size and depth with the requested refresh rate; failing that, with the fastest
// rate below it; failing that, with the slowest above it.
std::optional<VIDEO_MODE_INFORMATION> SelectMode(const PDEV& pdev, const RequestedMode& request);
