// The graphics engine's own drawing, pixel by pixel: the driver's fallback and the tests' reference.
// It is bounded by the call's rectangles and clip, never by the size of a surface.
#pragma once

#include <vector>

#include "sim/engine/calls.h"
#include "sim/engine/clip.h"
#include "sim/engine/pixels.h"

namespace sim::software {

void Draw(SURFOBJ& target, const Blit& call);
void Draw(SURFOBJ& target, const Copy& call);
void Draw(SURFOBJ& target, const KeyedCopy& call);
void Draw(SURFOBJ& target, const Blend& call);
void Draw(SURFOBJ& target, const Gradient& call);
void Draw(SURFOBJ& target, const Line& call);
void Draw(SURFOBJ& target, const Stroke& call);
void Draw(SURFOBJ& target, const Writing& call);

// Calls visit(row, x, y) for each pixel of the pieces, always in the same order.
template <typename Visit>
void ForEachPixel(const SURFOBJ& target, const std::vector<RECTL>& pieces, Visit visit) {
    for (const RECTL& piece : pieces) {
        for (int y = piece.top; y < piece.bottom; ++y) {
            const Row row{target, y};
            for (int x = piece.left; x < piece.right; ++x) visit(row, x, y);
        }
    }
}

}  // namespace sim::software
