// Finds the pixels of points, lines and triangles. Whoever has screen vertices reaches it through
// DrawingEngine::DrawPrimitive.
#pragma once

#include <span>

#include "chip/hw_vertex.h"
#include "sim/chip/pixel_pipeline.h"

namespace sim {

// One vertex is a point, two are a line and three a triangle, which is drawn whichever way it winds.
// Colours are always interpolated, so flat shading gives all vertices the same ones. Texture coordinates
// run from 0 to 1 and are not yet multiplied by rhw. A sprite is a point across which they run by themselves.
void Rasterize(std::span<const HwVertex> vertices, const PixelPipeline& pipeline, bool pointsAreSprites);

}  // namespace sim
