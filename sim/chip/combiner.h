// One stage of the combiner: what it makes of its unit's texel and the other colours of a pixel.
#pragma once

#include <cstdint>

#include "sim/chip/color.h"

namespace sim {

// For the first stage, the diffuse colour stands in for what came before.
struct CombinerInputs {
    Argb diffuse;
    Argb specular;
    Argb factor;
    Argb texel;
    Argb previousTexel;
    Argb previous;
};

Argb Combine(std::uint32_t word, const CombinerInputs& inputs);

// Whether the result depends on these inputs. A unit whose texel is not used may hold anything.
bool UsesTexel(std::uint32_t word);
bool UsesPreviousTexel(std::uint32_t word);

}  // namespace sim
