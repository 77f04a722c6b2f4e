#include "d3d/stamps.h"

// TODO: fences.

void EmitContextFence(D3DContext&) {}

ULONG ComingFence(const D3DContext&) {
    return {};
}
