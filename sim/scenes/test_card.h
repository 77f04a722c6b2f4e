// A test card, on which a wrong pitch, origin, depth or channel order is seen at a glance.
#pragma once

#include <cstdint>
#include <string>

#include "sim/picture.h"

namespace sim {

struct TestCard {
    int width;
    int height;
    std::uint32_t background;
    std::string title;
    std::string caption;
};

Picture Paint(const TestCard& card);

}  // namespace sim
