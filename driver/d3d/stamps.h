// Fences in the Direct3D stream, and the stamps by which the processor knows to wait for them.
#pragma once

#include "platform/types.h"

struct D3DContext;

// Submits the next fence.
void EmitContextFence(D3DContext& ctx);

// The value of the fence that will follow what is being written now.
ULONG ComingFence(const D3DContext& ctx);

// With the coming fence: the target and the z buffer, and those with the stages' textures.
void StampTargets(D3DContext& ctx);
void StampBoundSurfaces(D3DContext& ctx);
