// A texture unit as primitives use it: its mip levels, its addressing and the choice of a filter.
#pragma once

#include <optional>
#include <vector>

#include "sim/chip/texture.h"
#include "sim/chip/varyings.h"

namespace sim {

// A pixel, with its weights in space and those of its neighbours to the right and below.
struct Footprint {
    int x;
    int y;
    Weights here;
    Weights right;
    Weights below;
};

class Sampler {
public:
    // False for the unit of a stage without a texture.
    static bool HasTexture(const DrawingRegisters& registers, int unit);

    Sampler(const DrawingRegisters& registers, int unit, const ChipMemory& memory, const TextureTable& table);

    bool NeedsNeighbors() const { return levels_.size() > 1 || shrinking_.bilinear != enlargesBilinear_; }

    // Nothing where the texel is keyed out.
    std::optional<Argb> Sample(const CoordinateVarying& coordinates, const Footprint& footprint) const;

private:
    enum class LevelChoice { First, Nearest, Between };

    struct Filter {
        bool bilinear;
        LevelChoice levels;
    };

    static Filter FilterOf(std::uint32_t code);
    void AddLevels(const DrawingRegisters& registers, int unit, const ChipMemory& memory,
                   const TextureTable& table);
    int DetailAt(TexturePoint point, const CoordinateVarying& coordinates, const Footprint& footprint) const;
    std::optional<Argb> Shrink(TexturePoint point, int detail) const;
    std::optional<Argb> SampleLevel(TexturePoint point, int level, bool bilinear) const;

    const int logWidth_;
    const int logHeight_;
    const bool projected_;
    const bool atScreenPosition_;
    const Filter shrinking_;
    const bool enlargesBilinear_;
    std::vector<Texture> levels_;
};

}  // namespace sim
