// Pre-transformed triangle lists with 16-bit indices, of which only the triangles that face the viewer are
// copied into the stream for the vertex engine.
#pragma once

#include "d3d_emit/emit.h"

void EmitIndexedTriangleList2Cull(D3DContext& ctx, const PrimitiveBatch& batch);

// A batch that fits into one run is copied once and submitted twice.
void EmitIndexedTriangleList2Cull2P(D3DContext& ctx, const PrimitiveBatch& batch);
