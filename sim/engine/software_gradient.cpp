// Software drawing of gradients. A pixel takes the colour at its own coordinates, without dithering.
#include <cstdint>
#include <utility>

#include "sim/engine/geometry.h"
#include "sim/engine/software.h"
#include "sim/engine/surface.h"

namespace sim::software {
namespace {

// Refers to the vertex without copying it, so it must not outlive the full expression that builds
// the list for Mixture.
struct Weighted {
    const TRIVERTEX& vertex;
    std::int64_t weight;
};

// Takes the weighted mean of each channel and keeps its high byte, since a TRIVERTEX channel has
// 16 bits. The weights need not add up to a fixed total, but that total must not be zero. Red
// 0xFF00 with weight 1 and red 0 with weight 3 give 65280 / 4 = 16320, and 16320 >> 8 = 63.
Rgb Mixture(std::initializer_list<Weighted> parts) {
    const auto channel = [&](USHORT TRIVERTEX::*level) {
        std::int64_t sum = 0;
        std::int64_t total = 0;
        for (const Weighted& part : parts) {
            sum += part.vertex.*level * part.weight;
            total += part.weight;
        }
        return static_cast<std::uint32_t>(sum / total) >> 8;
    };
    return MakeRgb(channel(&TRIVERTEX::Red), channel(&TRIVERTEX::Green), channel(&TRIVERTEX::Blue));
}

POINTL Position(const TRIVERTEX& vertex) {
    return {vertex.x, vertex.y};
}

// The colour changes along one axis, so it is worked out once per column or row of a visible piece
// and then reused across the other axis.
void ShadeRect(SURFOBJ& target, const Gradient& call, const TRIVERTEX& a, const TRIVERTEX& b) {
    const Palette palette = Surface::Of(&target).Colors();
    const bool horizontal = call.mode == GRADIENT_FILL_RECT_H;
    const std::int64_t start = horizontal ? a.x : a.y;
    const std::int64_t end = horizontal ? b.x : b.y;
    for (const RECTL& piece : VisiblePieces(call.clip, Spanned(Position(a), Position(b)))) {
        const int first = horizontal ? piece.left : piece.top;
        std::vector<Pixel> ramp;
        for (int at = first; at < (horizontal ? piece.right : piece.bottom); ++at) {
            // The weights are measured from the ends of the whole gradient, not of the piece, so
            // clipping does not shift the colours. From 10 to 14, position 11 takes three parts of
            // a and one of b. If b comes before a, both weights and their total turn negative and
            // the mean is unchanged.
            ramp.push_back(palette.ToPixel(Mixture({{a, end - at}, {b, at - start}})));
        }
        ForEachPixel(target, {piece},
                     [&](Row row, int x, int y) { row.Set(x, ramp[(horizontal ? x : y) - first]); });
    }
}

// Twice the area of the triangle; positive when it runs clockwise on the screen.
std::int64_t SignedArea(const TRIVERTEX& a, const TRIVERTEX& b, POINTL c) {
    // The differences are widened to 64 bits before they are multiplied. With a (0, 0), b (4, 0)
    // and c (0, 4) the result is 4 * 4 - 0 * 0 = 16, which is positive because y grows downwards.
    return std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{b.y - a.y} * (c.x - a.x);
}

// Of a clockwise triangle's edges, the top and the left ones belong to it.
bool InsideEdge(const TRIVERTEX& from, const TRIVERTEX& to, std::int64_t area) {
    // Zero means that the pixel lies exactly on the edge's line. Two clockwise triangles run along
    // a shared edge in opposite directions, so this rule gives its pixels to one of them: an edge
    // that goes up is a left one, a level edge that goes right is a top one.
    if (area != 0) return area > 0;
    return to.y < from.y || (to.y == from.y && to.x > from.x);
}

void ShadeTriangle(SURFOBJ& target, const Gradient& call, TRIVERTEX a, TRIVERTEX b, TRIVERTEX c) {
    const std::int64_t area = SignedArea(a, b, Position(c));
    if (area == 0) return;
    // Swapping two corners makes the triangle clockwise, so that inside means a positive area for
    // all three edges.
    if (area < 0) std::swap(b, c);

    const Palette palette = Surface::Of(&target).Colors();
    const RECTL bounds{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                       std::max({a.y, b.y, c.y})};
    ForEachPixel(target, VisiblePieces(call.clip, bounds), [&](Row row, int x, int y) {
        // Each corner is weighted by the area of the triangle that the pixel forms with the
        // opposite edge. The three add up to the whole area, which is not zero here, so Mixture
        // can divide by it. For (0, 0), (4, 0), (0, 4) and pixel (1, 1) they are 8, 4 and 4 of 16.
        const std::int64_t ofA = SignedArea(b, c, {x, y});
        const std::int64_t ofB = SignedArea(c, a, {x, y});
        const std::int64_t ofC = SignedArea(a, b, {x, y});
        if (InsideEdge(b, c, ofA) && InsideEdge(c, a, ofB) && InsideEdge(a, b, ofC)) {
            row.Set(x, palette.ToPixel(Mixture({{a, ofA}, {b, ofB}, {c, ofC}})));
        }
    });
}

}  // namespace

void Draw(SURFOBJ& target, const Gradient& call) {
    const auto vertex = [&](std::size_t index) { return call.vertices.at(call.mesh.at(index)); };
    // The mesh holds indices into the vertices, one group per shape. Shapes are drawn in mesh
    // order, so a later one covers an earlier one where they overlap.
    for (std::size_t index = 0; index < call.mesh.size(); index += CornersPerShape(call.mode)) {
        if (call.mode == GRADIENT_FILL_TRIANGLE) {
            ShadeTriangle(target, call, vertex(index), vertex(index + 1), vertex(index + 2));
        } else {
            ShadeRect(target, call, vertex(index), vertex(index + 1));
        }
    }
}

}  // namespace sim::software
