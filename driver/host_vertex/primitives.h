// One primitive of processed vertices on its way to the chip: rejected, culled, clipped and written as the
// fill mode asks. Nothing here submits.
#pragma once

#include "host_vertex/sw_vertex.h"

struct D3DContext;

// Which edges of a triangle a wireframe shows: bit i is the edge from corner i to the next.
constexpr DWORD kAllEdges = 0x7;

// With flat shading the first vertex gives the colours.
void SwTnLDrawTriangle(D3DContext& ctx, SwTnLVertex& a, SwTnLVertex& b, SwTnLVertex& c, DWORD dwEdges);
void SwTnLEmitLine(D3DContext& ctx, const SwTnLVertex& a, const SwTnLVertex& b);
void SwTnLEmitPoint(D3DContext& ctx, const SwTnLVertex& vertex);
