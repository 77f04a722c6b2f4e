// The front ends, which stand before some inline members. They send pre-transformed vertices straight to the
// setup engine where they can, and hand every other batch on.
#pragma once

#include "d3d_emit/members.h"

void EmitPointsOrLinesFvf(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member);

// For smooth fans, and smooth lists of the second kind with 16-bit indices. Back faces never reach the chip.
void EmitTrianglesFvf(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member);
