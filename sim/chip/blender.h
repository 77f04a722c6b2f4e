// The mixing of a new colour with the one already in the destination, as Reg::Blend asks for it.
#pragma once

#include <cstdint>

#include "chip/texture.h"
#include "sim/chip/color.h"

namespace sim {

class Blender {
public:
    explicit Blender(std::uint32_t word);

    bool Replaces() const { return source_ == BlendFactor::One && destination_ == BlendFactor::Zero; }
    bool TakesInterpolatedAlpha() const { return interpolatedAlpha_; }

    // `alpha` stands for the source's in the factors. The result is rounded to the nearest level.
    Argb Blend(Argb source, Argb destination, std::uint32_t alpha) const;

private:
    BlendFactor source_;
    BlendFactor destination_;
    bool interpolatedAlpha_;
};

}  // namespace sim
