/*
 * Turns points, lines and triangles into runs of pixels, one screen line at a time. Rasterize
 * refuses vertices out of reach and chooses by their number; the drawing functions convert
 * positions to whole numbers of 1/256 pixel, find the pixels and pass each run to
 * PixelPipeline::Draw. A run carries the weights of the second and third corner, and the first
 * corner has the rest. Coverage is decided in exact 64-bit integers, so triangles that share an
 * edge neither leave a gap nor draw a pixel twice.
 */
#include "sim/chip/rasterizer.h"

#include <cstdlib>

namespace sim {
namespace {

// Positions are in fractions of a pixel, whose middle lies at whole coordinates.
constexpr int kSubpixelBits = 8;
constexpr int kPixel = 1 << kSubpixelBits;
// Keeps coordinates below 32768 pixels, or 2^23 in these units, so the products of edges stay far
// inside 64 bits.
constexpr int kOutOfReach = 0x8000 * kPixel;
constexpr int kLargestPoint = 0x800 * kPixel;

struct Position {
    std::int64_t x;
    std::int64_t y;
};

Position PositionOf(const HwVertex& vertex) {
    return {FloatParts{vertex.x}.Fixed(kSubpixelBits, kOutOfReach),
            FloatParts{vertex.y}.Fixed(kSubpixelBits, kOutOfReach)};
}

// Infinity and NaN come out as very large numbers.
bool IsWithinReach(const HwVertex& vertex) {
    const Position position = PositionOf(vertex);
    return std::abs(position.x) < kOutOfReach && std::abs(position.y) < kOutOfReach;
}

// Rounds up: 384, which is 1.5 pixels, gives 2, and 256 gives 1. The shift rounds down for
// negative numbers too, so -384 gives -1.
int FirstPixelFrom(std::int64_t coordinate) {
    return (coordinate + kPixel - 1) >> kSubpixelBits;
}

// A tie goes to the lower pixel: 384 gives 1 and 385 gives 2.
int NearestPixel(std::int64_t coordinate) {
    return FirstPixelFrom(coordinate - kPixel / 2);
}

// Division in C++ cuts towards zero, so a negative remainder takes one more off: -7 / 2 is -3 with
// remainder -1, which gives -4.
std::int64_t FloorOfQuotient(std::int64_t numerator, std::int64_t positive) {
    return numerator / positive - (numerator % positive < 0);
}

// Twice the area between an edge and a pixel: positive on the inner side of a clockwise triangle.
class Edge {
public:
    Edge(Position from, Position to)
        : perPixel_{(from.y - to.y) * kPixel},
          perLine_{(to.x - from.x) * kPixel},
          atOrigin_{from.x * to.y - to.x * from.y} {}

    std::int64_t PerPixel() const { return perPixel_; }
    std::int64_t PerLine() const { return perLine_; }
    std::int64_t AtOrigin() const { return atOrigin_; }
    std::int64_t At(int x, int y) const { return atOrigin_ + perPixel_ * x + perLine_ * y; }

    // A pixel right on a left edge is inside, and one on a right edge is not. Level edges are left to the
    // choice of lines.
    void Trim(int y, std::int64_t& left, std::int64_t& right) const {
        // Solves At(x, y) >= 0 for the smallest x; negating the floor rounds up. With At(0, y) =
        // -1000 and 256 per pixel, left becomes 4, where the value is 24.
        if (perPixel_ > 0) left = std::max(left, -FloorOfQuotient(At(0, y), perPixel_));
        // Here the value must stay above 0. With 1024 at x = 0 and -256 per pixel, right becomes
        // 4, so pixel 4, exactly on the edge, is left out.
        if (perPixel_ < 0) right = std::min(right, -FloorOfQuotient(-At(0, y), -perPixel_));
    }

private:
    std::int64_t perPixel_;
    std::int64_t perLine_;
    std::int64_t atOrigin_;
};

void DrawTriangle(const Corners& corners, const PixelPipeline& pipeline) {
    const Position a = PositionOf(corners[0]), b = PositionOf(corners[1]), c = PositionOf(corners[2]);
    const Edge facingFirst{b, c}, facingSecond{c, a}, facingThird{a, b};
    // The parts that depend on x and y cancel in the sum of the three edges, so their values at
    // the origin already give twice the area.
    const std::int64_t area = facingFirst.AtOrigin() + facingSecond.AtOrigin() + facingThird.AtOrigin();
    // Swapping two corners turns the winding round, and their colours and coordinates move with
    // them. The second call has a positive area and goes no deeper.
    if (area < 0) return DrawTriangle({corners[0], corners[2], corners[1]}, pipeline);
    if (area == 0) return;

    // A corner's weight is the value of the edge facing it over the whole; a zero area has to be
    // gone before this divides.
    const auto shares = [area](std::int64_t second, std::int64_t third) {
        return FineWeights{FineWeights::Share(second, area), FineWeights::Share(third, area)};
    };
    const FineWeights perPixel = shares(facingSecond.PerPixel(), facingThird.PerPixel());
    const FineWeights perLine = shares(facingSecond.PerLine(), facingThird.PerLine());
    const Varyings varyings{corners};
    const auto [top, bottom] = std::minmax({a.y, b.y, c.y});
    // The top counts and the bottom does not: from 2.0 to 4.0 the lines are 2 and 3. This settles
    // level edges, which Trim passes over.
    for (int y = FirstPixelFrom(top); y < FirstPixelFrom(bottom); ++y) {
        if (pipeline.ClipsAway(y)) continue;
        std::int64_t left = 0, right = kOutOfReach / kPixel;
        for (const Edge* edge : {&facingFirst, &facingSecond, &facingThird}) edge->Trim(y, left, right);
        if (left >= right) continue;
        // Taken afresh from the exact edges on each line, so rounding does not add up down the
        // triangle.
        const FineWeights atLeft = shares(facingSecond.At(left, y), facingThird.At(left, y));
        pipeline.Draw(varyings,
                      {y, static_cast<int>(left), static_cast<int>(right), atLeft, perPixel, perLine});
    }
}

// One pixel for each step along the longer axis: the one nearest to the line.
void DrawLine(const HwVertex& start, const HwVertex& end, const PixelPipeline& pipeline) {
    Position from = PositionOf(start), to = PositionOf(end);
    const bool steep = std::abs(to.y - from.y) > std::abs(to.x - from.x);
    // From here on x is the longer axis; the coordinates change places again when the pixel is
    // drawn.
    if (steep) {
        std::swap(from.x, from.y);
        std::swap(to.x, to.y);
    }
    const int step = to.x < from.x ? -1 : 1;
    // At least 1, because a line without length would otherwise divide by zero below.
    const std::int64_t length = std::max<std::int64_t>(std::abs(to.x - from.x), 1);
    // The end pixel is normally left to the next line of a strip, which would otherwise draw it
    // twice.
    const int stop = NearestPixel(to.x) + (pipeline.DrawsLastPixel() ? step : 0);
    const Varyings varyings{{start, end, start}};
    for (int major = NearestPixel(from.x); major != stop; major += step) {
        // The middle of the first or last pixel can lie beyond the end of the line; the limits
        // keep the weights between 0 and 1 there.
        const std::int64_t gone = std::clamp<std::int64_t>((major * kPixel - from.x) * step, 0, length);
        const int minor = NearestPixel(from.y + FloorOfQuotient((to.y - from.y) * gone, length));
        const int x = steep ? minor : major;
        pipeline.Draw(varyings,
                      {steep ? major : minor, x, x + 1, {FineWeights::Share(gone, length), 0}, {}, {}});
    }
}

// The top left, top right and bottom left corner.
Corners SpriteCorners(const HwVertex& vertex) {
    // Three corners are enough: at the fourth both weights are 1 and the first corner's is -1,
    // which yields (1, 1).
    constexpr HwTextureSlot kAtCorner[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    Corners corners{vertex, vertex, vertex};
    for (std::size_t i = 0; i < corners.size(); ++i) std::ranges::fill(corners[i].aUnit, kAtCorner[i]);
    return corners;
}

// A square around the vertex, of one pixel at least.
void DrawPoint(const HwVertex& vertex, const PixelPipeline& pipeline, bool isSprite) {
    // The size comes in the r of unit 0. One that is not finite counts as 0 and so becomes one
    // pixel.
    const FloatParts given{vertex.aUnit[0].r};
    const std::int64_t size =
        std::max<std::int64_t>(given.finite ? given.Fixed(kSubpixelBits, kLargestPoint) : 0, kPixel);
    const Position middle = PositionOf(vertex);
    const Position corner{middle.x - size / 2, middle.y - size / 2};
    const int left = FirstPixelFrom(corner.x);
    const std::int64_t step = FineWeights::Share(kPixel, size);
    const Varyings varyings{isSprite ? SpriteCorners(vertex) : Corners{vertex, vertex, vertex}};
    for (int y = FirstPixelFrom(corner.y); y < FirstPixelFrom(corner.y + size); ++y) {
        // Measured at the middle of the first pixel. A point of 4 pixels around 10 starts at 8 and
        // covers 8 to 11, with weights 0, 1/4, 1/2 and 3/4.
        const FineWeights atLeft{FineWeights::Share(left * kPixel - corner.x, size),
                                 FineWeights::Share(y * kPixel - corner.y, size)};
        pipeline.Draw(varyings, {y, left, FirstPixelFrom(corner.x + size), atLeft, {step, 0}, {0, step}});
    }
}

}  // namespace

void Rasterize(std::span<const HwVertex> vertices, const PixelPipeline& pipeline, bool pointsAreSprites) {
    // One vertex out of reach drops the whole primitive; nothing is cut to fit.
    if (!std::ranges::all_of(vertices, IsWithinReach)) return;
    switch (vertices.size()) {
        case 1: return DrawPoint(vertices[0], pipeline, pointsAreSprites);
        case 2: return DrawLine(vertices[0], vertices[1], pipeline);
        // Takes the first three vertices, so the span must not be empty.
        default: return DrawTriangle({vertices[0], vertices[1], vertices[2]}, pipeline);
    }
}

}  // namespace sim
