// The way of a primitive's pixel: depth and stencil, textures and combiner, specular colour and fog,
// alpha test and blending. It holds what it needs of the registers, and is good until one of them changes.
#pragma once

#include <optional>

#include "chip/draw_control.h"
#include "sim/chip/blender.h"
#include "sim/chip/depth_buffer.h"
#include "sim/chip/sampler.h"
#include "sim/chip/target.h"
#include "sim/chip/varyings.h"

namespace sim {

// The pixels that a primitive covers on one line, before clipping. `right` is exclusive.
struct Run {
    int y;
    int left;
    int right;
    FineWeights atLeft;
    FineWeights perPixel;
    FineWeights perLine;
};

class PixelPipeline {
public:
    PixelPipeline(const DrawingRegisters& registers, const ChipMemory& memory, const TextureTable& table);

    bool DrawsLastPixel() const { return operation_ == draw::kLineWithLastPixel; }
    bool ClipsAway(int y) const { return !target_.HasLine(y); }

    void Draw(const Varyings& varyings, const Run& run) const;

private:
    enum class Texturing { None, Decal, OneStage, TwoStages };

    Texturing TexturingOf(const DrawingRegisters& registers) const;
    bool SamplesUnit(int unit) const;
    Footprint FootprintOf(const Varyings& varyings, const Run& run, int x, Weights onScreen) const;
    std::optional<Argb> Shade(const Varyings& varyings, const Footprint& footprint) const;
    std::optional<Argb> ApplyTextures(const Varyings& varyings, const Footprint& footprint, Argb diffuse,
                                      Argb specular) const;
    std::optional<Argb> TexelOf(int unit, const Varyings& varyings, const Footprint& footprint) const;
    std::uint32_t Blended(Argb color, std::uint32_t old) const;

    const std::uint32_t operation_;
    const Target target_;
    const Texturing texturing_;
    const std::uint32_t combiners_[2];
    const Argb factor_;
    const bool addsSpecular_;
    const bool fogs_;
    const Argb fogColor_;
    const Comparison alphaTest_;
    const std::uint32_t alphaReference_;
    const Blender blender_;
    std::optional<DepthBuffer> depthBuffer_;
    std::optional<Sampler> samplers_[2];
    bool needsNeighbors_ = false;
};

}  // namespace sim
