// Vertex fetch: spreads a vertex's dwords over a bank of the processor's inputs, as the format word says.
#pragma once

#include <cstdint>
#include <span>

#include "sim/chip/vertex_processor.h"

namespace sim {

// The colours and texture coordinates go to the bank's outputs as well, with a point size of 1.
void FetchVertex(std::span<const std::uint32_t> dwords, std::uint32_t format, VertexProcessor& processor,
                 int bank);

}  // namespace sim
