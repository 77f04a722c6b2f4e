// Cuts triangles and lines at the boundaries that their clip codes name: in clip space, or on the screen for
// pre-transformed vertices. The codes go by the guard band, but every cut is made at the viewport's edge.
#pragma once

#include <span>

#include "host_vertex/sw_pipeline.h"

// The room for one triangle. It is most of a kernel stack frame.
struct ClipStorage {
    // A convex polygon gains one corner, and two new vertices, at each of the twelve boundaries.
    static constexpr ULONG kMaxCorners = 16;
    static constexpr ULONG kMaxNewVertices = 24;

    SwTnLVertex aCorner[3];  // the triangle, which is overwritten
    SwTnLVertex aNew[kMaxNewVertices];
    SwTnLVertex* aapList[2][kMaxCorners];
};

// What remains, in the triangle's order and without clip codes; nothing does if it has fewer than three
// corners. The first pair cuts in clip space and projects what remains; the second cuts pre-transformed
// vertices on the screen.
std::span<SwTnLVertex* const> SwTnLClipTriangleHomogeneous(const SoftwarePipeline& sw, ClipStorage& storage);
std::span<SwTnLVertex* const> SwTnLClipTriangleScreen(const SoftwarePipeline& sw, ClipStorage& storage);

// In place. False when nothing remains.
bool SwTnLClipLineHomogeneous(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b);
bool SwTnLClipLineScreen(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b);

// The pair for the vertex format.
std::span<SwTnLVertex* const> SwTnLClipTriangle(const SoftwarePipeline& sw, ClipStorage& storage);
bool SwTnLClipLine(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b);
