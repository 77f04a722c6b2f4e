// Copies a rectangle from one texture to another, down both mip chains.
#pragma once

#include "platform/d3d_commands.h"

struct D3DContext;

HRESULT Dp2TexBlt(D3DContext& ctx, const D3DHAL_DP2TEXBLT& blit);
