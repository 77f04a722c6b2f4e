#include "d3d/texture_stages.h"

// TODO: the stage states and the binding of textures.

void SetTextureStageStates(D3DContext&, std::span<const D3DHAL_DP2TEXTURESTAGESTATE>) {}

void LoadDefaultTextureStageStates(D3DContext&) {}

void ResetStageTexture(D3DContext&, ULONG) {}

void StampStageTexture(D3DContext&, ULONG) {}
