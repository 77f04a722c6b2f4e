// What the host reads of a pre-transformed vertex: its position, for the test of a triangle's winding, and
// its colours, for flat shading.
#pragma once

#include "d3d_emit/batch_vertices.h"
#include "host_vertex/vectors.h"

// The first dwords of the vertex.
enum ScreenPosition : ULONG { kScreenX, kScreenY, kScreenZ, kScreenRhw };

// A triangle without an area counts as clockwise.
inline bool IsClockwise(const SourceTriangle& triangle) {
    const auto fromFirst = [&](ULONG iCorner, ScreenPosition axis) {
        return FloatFromBits(triangle[iCorner][axis]) - FloatFromBits(triangle[0][axis]);
    };
    return !IsNegative(fromFirst(1, kScreenX) * fromFirst(2, kScreenY) -
                       fromFirst(2, kScreenX) * fromFirst(1, kScreenY));
}

// Fog is never flat: the top byte stays the vertex's own.
constexpr D3DCOLOR FlatSpecular(D3DCOLOR own, D3DCOLOR flat) {
    return (own & kColorAlphaMask) | (flat & ~kColorAlphaMask);
}
