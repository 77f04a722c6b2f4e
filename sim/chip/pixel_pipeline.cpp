/*
 * Decides once, from the registers, which stages a primitive needs, and then takes each of its
 * pixels through them. Draw clips a run and tests depth and stencil, Shade gets the colour from
 * ApplyTextures and adds specular and fog, and the alpha test and blending follow. The depth test
 * comes first but its result is stored late, because a keyed-out texel or the alpha test can still
 * drop the pixel, which must then leave its depth cell as it was. An empty colour stands for such
 * a dropped pixel all the way up.
 */
#include "sim/chip/pixel_pipeline.h"

#include "sim/chip/combiner.h"
#include "sim/fault.h"

namespace sim {
namespace {

// Stands in for a unit without a sampler; as a factor at full level it leaves the other one
// unchanged.
constexpr Argb kAbsentTexel = AllChannels(kFullLevel);

// A control word left over from 2-D drawing shows that the state was not sent again.
std::uint32_t OperationOf(const DrawingRegisters& registers) {
    const std::uint32_t control = registers[Reg::DrawControl];
    const std::uint32_t operation = control & draw::kOperationMask;
    // The line bit decides which operations count as known, so a fill code together with that bit
    // is refused.
    const bool known = registers.ControlHas(draw::kSetupLine)
                           ? operation == draw::kLineFromTerms || operation == draw::kLineWithLastPixel
                           : operation == draw::kFill || operation == draw::kTexturedFill;
    if (!known || !registers.ControlHas(draw::kWriteDepth) || control & (draw::kNoPixels | draw::kNoClip))
        Fault("unknown control word %#x for a primitive", control);
    return operation;
}

// These two leave the alpha as it is.
Argb WithSpecular(Argb color, Argb specular) {
    // Each sum stops at the full level, so that it cannot spill into the neighbouring channel.
    const auto sum = [&](auto levelOf) { return std::min(levelOf(color) + levelOf(specular), kFullLevel); };
    return MakeArgb(AlphaOf(color), sum(RedOf), sum(GreenOf), sum(BlueOf));
}

// An opacity of 0 gives `color` and the full level gives `cover`. It serves decals, with the
// texel's alpha as opacity, and fog.
Argb Covered(Argb color, Argb cover, std::uint32_t opacity) {
    const auto mix = [&](auto levelOf) {
        return LevelOfProduct(levelOf(cover) * opacity + levelOf(color) * (kFullLevel - opacity));
    };
    return MakeArgb(AlphaOf(color), mix(RedOf), mix(GreenOf), mix(BlueOf));
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list. TexturingOf reads
// operation_, so operation_ must stay declared before texturing_.
PixelPipeline::PixelPipeline(const DrawingRegisters& registers, const ChipMemory& memory,
                             const TextureTable& table)
    : operation_{OperationOf(registers)},
      target_{registers, memory},
      texturing_{TexturingOf(registers)},
      combiners_{registers[Reg::Combiner0], registers[Reg::Combiner1]},
      factor_{registers[Reg::Foreground]},
      addsSpecular_{(registers[Reg::TextureStage] & texture_stage::kSpecular) != 0},
      fogs_{(registers[Reg::PixelFormat] & pixel_format::kFog) != 0},
      fogColor_{registers[Reg::FogColor]},
      alphaTest_{blend::kAlphaTest.Of(registers[Reg::Blend])},
      alphaReference_{(registers[Reg::Blend] & blend::kAlphaReferenceMask) >> blend::kAlphaReferenceShift},
      blender_{registers[Reg::Blend]} {
    if (DepthBuffer::IsInUse(registers)) depthBuffer_.emplace(registers, memory);
    for (int unit = 0; unit < std::ssize(samplers_); ++unit) {
        // A unit that no stage reads gets no sampler, so its other texture registers are not even
        // looked at.
        if (!SamplesUnit(unit) || !Sampler::HasTexture(registers, unit)) continue;
        // One sampler that needs neighbours is enough to have them worked out for both units.
        needsNeighbors_ |= samplers_[unit].emplace(registers, unit, memory, table).NeedsNeighbors();
    }
}

PixelPipeline::Texturing PixelPipeline::TexturingOf(const DrawingRegisters& registers) const {
    // Lines end here too, so they are never textured.
    if (operation_ != draw::kTexturedFill) return Texturing::None;
    if (registers[Reg::TextureStage] & texture_stage::kDecal) return Texturing::Decal;
    return registers[Reg::TextureStage] & texture_stage::kSecondCombiner ? Texturing::TwoStages
                                                                         : Texturing::OneStage;
}

bool PixelPipeline::SamplesUnit(int unit) const {
    switch (texturing_) {
        case Texturing::None: return false;
        case Texturing::Decal: return unit == 0;
        case Texturing::OneStage: return unit == 0 && UsesTexel(combiners_[0]);
        // In two stages the first unit's texel also reaches the second combiner as the previous
        // texel, so unit 0 may be needed even if its own combiner ignores it.
        default: return UsesTexel(combiners_[unit]) || (unit == 0 && UsesPreviousTexel(combiners_[1]));
    }
}

void PixelPipeline::Draw(const Varyings& varyings, const Run& run) const {
    const Span span = target_.Clip(run.y, run.left, run.right);
    if (span.Width() == 0) return;
    std::uint8_t* const cells = depthBuffer_ ? depthBuffer_->Cells(run.y, span) : nullptr;

    target_.Paint(span, [&](int x, std::uint32_t old) {
        constexpr Ink kNothing{0, false};
        // Weights count from the run's unclipped left end, where atLeft belongs, but cells from
        // the clipped one. With a run from 10 clipped to 12, pixel 15 is 5 steps along and in the
        // fourth cell.
        const Weights onScreen = run.atLeft.After(x - run.left, run.perPixel).Coarse();
        std::uint8_t* const cell = cells ? cells + (x - span.left) * depthBuffer_->CellBytes() : nullptr;
        const auto verdict =
            cell ? depthBuffer_->Test(cell, varyings.DepthAt(onScreen)) : DepthBuffer::Verdict{};
        // A pixel that is not drawn but changes its cell goes on, since the key or the alpha test
        // may still forbid that change.
        if (!verdict.draws && !verdict.changesCell) return kNothing;

        const std::optional<Argb> color = Shade(varyings, FootprintOf(varyings, run, x, onScreen));
        if (!color || !Passes(alphaTest_, AlphaOf(*color), alphaReference_)) return kNothing;
        // Must stay below the alpha test: storing earlier would let an invisible pixel hide what
        // is drawn behind it later.
        if (verdict.changesCell) depthBuffer_->Store(cell, verdict);
        return Ink{Blended(*color, old), verdict.draws};
    });
}

Footprint PixelPipeline::FootprintOf(const Varyings& varyings, const Run& run, int x,
                                     Weights onScreen) const {
    const Weights here = varyings.InSpace(onScreen);
    // Without mip levels to choose from, one point serves for all three and two conversions are
    // saved.
    if (!needsNeighbors_) return {x, run.y, here, here, here};
    return {x, run.y, here, varyings.InSpace(onScreen + run.perPixel.Coarse()),
            varyings.InSpace(onScreen + run.perLine.Coarse())};
}

std::optional<Argb> PixelPipeline::Shade(const Varyings& varyings, const Footprint& footprint) const {
    const Argb diffuse = varyings.diffuse.At(footprint.here);
    const Argb specular = varyings.specular.At(footprint.here);
    const std::optional<Argb> textured = ApplyTextures(varyings, footprint, diffuse, specular);
    if (!textured) return std::nullopt;
    const Argb lit = addsSpecular_ ? WithSpecular(*textured, specular) : *textured;
    // The specular colour's alpha says how little fog there is: the full level means none, 0
    // leaves just the fog colour. Fog comes after the specular colour, so it covers highlights as
    // well.
    return fogs_ ? Covered(lit, fogColor_, kFullLevel - AlphaOf(specular)) : lit;
}

std::optional<Argb> PixelPipeline::ApplyTextures(const Varyings& varyings, const Footprint& footprint,
                                                 Argb diffuse, Argb specular) const {
    if (texturing_ == Texturing::None) return diffuse;
    const std::optional<Argb> first = TexelOf(0, varyings, footprint);
    // A keyed-out texel of either unit drops the whole pixel, before any combining.
    if (!first) return std::nullopt;
    if (texturing_ == Texturing::Decal) return Covered(diffuse, *first, AlphaOf(*first));

    // The last two inputs are the previous texel and the previous result. The first stage has
    // neither, so diffuse takes both places.
    const Argb previous = Combine(combiners_[0], {diffuse, specular, factor_, *first, diffuse, diffuse});
    if (texturing_ == Texturing::OneStage) return previous;
    const std::optional<Argb> second = TexelOf(1, varyings, footprint);
    if (!second) return std::nullopt;
    return Combine(combiners_[1], {diffuse, specular, factor_, *second, *first, previous});
}

std::optional<Argb> PixelPipeline::TexelOf(int unit, const Varyings& varyings,
                                           const Footprint& footprint) const {
    return samplers_[unit] ? samplers_[unit]->Sample(varyings.coordinates[unit], footprint) : kAbsentTexel;
}

std::uint32_t PixelPipeline::Blended(Argb color, std::uint32_t old) const {
    const ColorFormat& format = target_.Format();
    // The old pixel is unpacked just when blending needs it.
    return format.pack(blender_.Replaces() ? color
                                           : blender_.Blend(color, format.unpack(old), AlphaOf(color)));
}

}  // namespace sim
