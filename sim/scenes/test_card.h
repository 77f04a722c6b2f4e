// A test card, on which a wrong pitch, origin, depth or channel order is seen at a glance.
#pragma once

#include <string_view>

#include "sim/engine/display.h"

namespace sim {

struct TestCard {
    Rgb background;
    std::string_view title;
    std::string_view caption;
};

// Fills the screen, which is at least as wide as it is high. False when the driver fails a call.
bool DrawTestCard(Display& display, const TestCard& card);

}  // namespace sim
