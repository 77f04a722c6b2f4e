// Draws points, lines and triangles from finished screen vertices, as the drawing registers say.
// Whoever has such vertices reaches it through DrawingEngine::DrawPrimitive.
#pragma once

#include <span>

#include "chip/hw_vertex.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"
#include "sim/chip/texture.h"

namespace sim {

// One vertex is a point, two are a line and three a triangle, which is drawn whichever way it winds.
// Colours are always interpolated, so flat shading gives all vertices the same ones. Texture coordinates
// run from 0 to 1 and are not yet multiplied by rhw.
void Rasterize(std::span<const HwVertex> vertices, const DrawingRegisters& registers,
               const ChipMemory& memory, const TextureTable& table);

}  // namespace sim
