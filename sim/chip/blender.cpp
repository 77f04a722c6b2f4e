#include "sim/chip/blender.h"

#include "sim/fault.h"

namespace sim {
namespace {

std::uint32_t Weight(BlendFactor factor, std::uint32_t alpha) {
    switch (factor) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return kFullLevel;
        case BlendFactor::SourceAlpha: return alpha;
        case BlendFactor::InverseSourceAlpha: return kFullLevel - alpha;
        default: Fault("unknown blend factor %u", static_cast<ULONG>(factor));
    }
}

}  // namespace

Blender::Blender(std::uint32_t word)
    : source_{word & blend::kFactorMask},
      destination_{word >> blend::kDestinationShift & blend::kFactorMask},
      interpolatedAlpha_{(word & blend::kInterpolatedAlpha) != 0} {}

Argb Blender::Blend(Argb source, Argb destination, std::uint32_t alpha) const {
    const std::uint32_t sourceWeight = Weight(source_, alpha);
    const std::uint32_t destinationWeight = Weight(destination_, alpha);
    const auto mix = [&](auto channelOf) {
        const std::uint32_t sum =
            channelOf(source) * sourceWeight + channelOf(destination) * destinationWeight;
        return std::min((sum + kFullLevel / 2) / kFullLevel, kFullLevel);
    };
    return MakeArgb(mix(AlphaOf), mix(RedOf), mix(GreenOf), mix(BlueOf));
}

}  // namespace sim
