#include "d3d/render_states.h"

// TODO: the handlers of the render states, and their mappers.

void SetRenderStates(D3DContext&, std::span<const D3DHAL_DP2RENDERSTATE>) {}

void ApplyDefaultRenderStates(D3DContext&) {}

void MapDrawControl(D3DContext&) {}

void MapZBufferFormat(D3DContext&) {}

void MapPlaneMask(D3DContext&) {}

void MapSpecularMode(D3DContext&) {}

void MapTexFilter(D3DContext&, ULONG) {}

void MapStageAlphaTest(D3DContext&, ULONG) {}

void MapDitherUnits(D3DContext&) {}

void MapTexWrap(D3DContext&) {}

void MapTexProjection(D3DContext&) {}
