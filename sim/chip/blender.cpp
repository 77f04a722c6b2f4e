/*
 * Mixes a source and a destination colour channel by channel, each multiplied by a weight that its
 * factor selects. The constructor takes both factors from one register word, and Blend asks
 * Weights for each side's weights before it sums the products. An unknown factor is not noticed
 * until that lookup, where it faults.
 */
#include "sim/chip/blender.h"

#include "sim/fault.h"

namespace sim {
namespace {

// The weight of each channel of the colour `own`.
Argb Weights(BlendFactor factor, Argb own, Argb other, std::uint32_t alpha, std::uint32_t destinationAlpha) {
    switch (factor) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return AllChannels(kFullLevel);
        case BlendFactor::OtherColor: return other;
        case BlendFactor::InverseOtherColor: return ~other;
        case BlendFactor::SourceAlpha: return AllChannels(alpha);
        case BlendFactor::InverseSourceAlpha: return ~AllChannels(alpha);
        case BlendFactor::DestinationAlpha: return AllChannels(destinationAlpha);
        case BlendFactor::InverseDestinationAlpha: return ~AllChannels(destinationAlpha);
        case BlendFactor::SaturatedSourceAlpha:
            // With alpha 200 and destination alpha 100, the colour channels weigh min(200, 155) =
            // 155 and alpha keeps full weight.
            return WithAlpha(AllChannels(std::min(alpha, kFullLevel - destinationAlpha)), kFullLevel);
        case BlendFactor::OwnColor: return own;
        case BlendFactor::InverseOwnColor: return ~own;
    }
    Fault("unknown blend factor %u", static_cast<ULONG>(factor));
}

}  // namespace

Blender::Blender(std::uint32_t word)
    : source_{word & blend::kFactorMask},
      destination_{word >> blend::kDestinationShift & blend::kFactorMask},
      interpolatedAlpha_{(word & blend::kInterpolatedAlpha) != 0} {}

Argb Blender::Blend(Argb source, Argb destination, std::uint32_t alpha) const {
    const Argb ofSource = Weights(source_, source, destination, alpha, AlphaOf(destination));
    // The roles swap here: the destination is now `own` and the source `other`, while both alphas
    // stay as they were.
    const Argb ofDestination = Weights(destination_, destination, source, alpha, AlphaOf(destination));
    const auto mix = [&](auto levelOf) {
        return LevelOfProduct(levelOf(source) * levelOf(ofSource) +
                              levelOf(destination) * levelOf(ofDestination));
    };
    return MakeArgb(mix(AlphaOf), mix(RedOf), mix(GreenOf), mix(BlueOf));
}

}  // namespace sim
