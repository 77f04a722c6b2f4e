// What changes across one primitive: depth, which is linear on the screen, and colours and texture
// coordinates, which are linear in space.
#pragma once

#include <array>

#include "chip/hw_vertex.h"
#include "sim/chip/color.h"
#include "sim/chip/fixed_point.h"

namespace sim {

// A line or a point repeats a vertex.
using Corners = std::array<HwVertex, 3>;

// A place in a texture, which spans 0 to 1.
struct TexturePoint {
    static constexpr int kBits = 20;

    std::int32_t s;
    std::int32_t t;
};

class ColorVarying {
public:
    ColorVarying(const Corners& corners, DWORD HwVertex::*color);

    Argb At(Weights weights) const;

private:
    Argb first_;
    bool flat_;
    Varying<std::int32_t> alpha_, red_, green_, blue_;
};

class CoordinateVarying {
public:
    CoordinateVarying(const Corners& corners, int unit);

    TexturePoint At(Weights weights, bool projected) const;

private:
    Varying<std::int32_t> s_, t_, q_;
};

class Varyings {
public:
    explicit Varyings(const Corners& corners);

    // With 16 bits of fraction.
    std::uint32_t DepthAt(Weights onScreen) const;

    // The weights that the members below take.
    Weights InSpace(Weights onScreen) const;

    const ColorVarying diffuse;
    const ColorVarying specular;
    const CoordinateVarying coordinates[2];

private:
    Varying<std::int64_t> depth_;
    std::array<std::int32_t, 3> nearness_;  // in proportion to rhw
    bool hasPerspective_;
};

}  // namespace sim
