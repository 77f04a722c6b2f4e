#include "d3d/palettes.h"

// TODO: palettized textures.

void Dp2SetPalette(D3DContext&, const D3DHAL_DP2SETPALETTE&) {}

void Dp2UpdatePalette(D3DContext&, const D3DHAL_DP2UPDATEPALETTE&, std::span<const DWORD>) {}

void LoadStagePalettes(D3DContext&) {}
