// The software pipeline's entry points for drawing. They read no vertex beyond the count that they are
// given, whatever the primitive count and the indices say.
#pragma once

#include <span>

#include "d3d/primitive.h"
#include "platform/d3d_commands.h"

struct D3DContext;

struct SwTnLInput {
    const BYTE* pjVertices;  // the first vertex, or the one that index 0 names
    ULONG cVertices;
    ULONG cPrimitives;
    const void* pvIndices;  // for the indexed kinds
    IndexWidth indexWidth;
};

void SwTnLDrawPrimitives(D3DContext& ctx, PrimitiveKind kind, const SwTnLInput& input);

// The runs of D3DDP2OP_POINTS.
void SwTnLDrawPoints(D3DContext& ctx, std::span<const D3DHAL_DP2POINTS> runs, const BYTE* pjVertices,
                     ULONG cVertices);
