// Folds the operations of three texture stages into the chip's two combiner stages, or into two passes.
#pragma once

#include "platform/d3d.h"

struct D3DContext;

void BuildTextureCombiners(D3DContext& ctx);

// Works on the two stages' words in RegisterImages::adwTexImageBE.
void MergeCombinerWords(D3DContext& ctx, ULONG iFirstStage, ULONG iSecondStage);

DWORD APIENTRY ValidateTextureStageState(D3DHAL_VALIDATETEXTURESTAGESTATEDATA* pData);
