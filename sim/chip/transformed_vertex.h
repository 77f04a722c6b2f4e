// A vertex as the vertex engine's program leaves it, before it is clipped and culled.
#pragma once

#include <array>

#include "chip/vertex_hand_off.h"

namespace sim {

using Vector4 = std::array<float, 4>;

struct TransformedVertex {
    Vector4 screen;  // x, y, z and 1 / w
    Vector4 clip;    // only where the program asks for clipping planes
    Vector4 diffuse;
    Vector4 specular;  // with the fog factor last
    std::array<Vector4, 2> texture;
    std::array<float, ve::hand_off::plane::kUserCount> userDistances;
    float pointSize;
};

}  // namespace sim
