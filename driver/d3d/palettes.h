// The palettes of a context, and the 16-bit copies through which the chip samples palettized textures.
#pragma once

#include <span>

#include "platform/d3d_commands.h"
#include "platform/video.h"

struct D3DContext;

struct PaletteRecord {
    DWORD dwPaletteFlags;
    WORD wStartIndex;  // of the last update
    WORD wNumEntries;
    VIDEO_CLUTDATA aEntries[kClutEntries];
};

void Dp2SetPalette(D3DContext& ctx, const D3DHAL_DP2SETPALETTE& binding);
void Dp2UpdatePalette(D3DContext& ctx, const D3DHAL_DP2UPDATEPALETTE& update, std::span<const DWORD> entries);

// Redraws the copies of the stages' palettized textures.
void LoadStagePalettes(D3DContext& ctx);
