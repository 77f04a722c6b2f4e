// Fills rectangles of the target, the z buffer and the stencil.
#pragma once

#include <span>

#include "platform/d3d_commands.h"

struct D3DContext;

HRESULT Dp2Clear(D3DContext& ctx, const D3DHAL_DP2CLEAR& clear, std::span<const RECTL> rects);
