// The three sets of texture coordinates of a processed vertex: where they come from, their transform, and
// their wrapping across a triangle.
#pragma once

#include <span>

#include "host_vertex/sw_vertex.h"

struct D3DContext;

void SwTnLSetTexCoordSources(D3DContext& ctx);

// Generated coordinates need the op list to have run for the vertex.
void SwTnLMakeTexCoords(const D3DContext& ctx, InputVertex in, SwTnLVertex& out);

// Of the sets that the current pass sends.
bool SwTnLWrapsAnyTexSet(const D3DContext& ctx);

// Moves coordinates by a whole texture so that the triangle takes the short way round. Neighbours need other
// moves, so the corners must be copies.
void SwTnLWrapTexCoords(const D3DContext& ctx, std::span<SwTnLVertex, 3> corners);
