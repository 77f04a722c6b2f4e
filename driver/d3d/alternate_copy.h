// The copy of a texture that unit 1 samples in place of the texture itself under some blending operations.
#pragma once

#include "platform/types.h"

struct D3DContext;

void PrepareAlternateCopy(D3DContext& ctx);

// Around an emission: they put the copy's values into the stage's register images, and take them out again.
void SubstituteAlternateTexture(D3DContext& ctx, ULONG iStage);
void RestoreAlternateTexture(D3DContext& ctx, ULONG iStage);
