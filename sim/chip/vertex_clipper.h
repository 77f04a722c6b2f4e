// What follows the vertex engine's program: texture wrapping, clipping, culling and the fill mode.
// The setup engine gets what is left.
#pragma once

#include <cstdint>
#include <span>

#include "chip/vertex_packets.h"
#include "sim/chip/drawing_engine.h"
#include "sim/chip/transformed_vertex.h"

namespace sim {

struct ClipState {
    ve::hand_off::Form form;
    std::uint32_t planes;
    std::uint32_t cull;
    Vector4 viewportScale;
    Vector4 viewportOffset;
    Vector4 wrapPeriods;  // as in VePacket::WrapPeriods
    Vector4 minimum;      // the clip ranges
    Vector4 maximum;
};

// Takes the one, two or three vertices of a primitive, and may change them.
void ClipAndDraw(std::span<TransformedVertex> vertices, const ClipState& state, DrawingEngine& engine);

}  // namespace sim
