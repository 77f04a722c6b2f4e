// Three texture stages on two units: a batch is drawn twice, and the second pass samples what the first drew.
#pragma once

#include "d3d/capacity.h"

struct D3DContext;
struct PDEV;

// The words of the context that the passes alter.
struct MultiPassSaveArea {
    DWORD dwTriDrawCtl;
    DWORD dwPointDrawCtl;
    DWORD dwAccessImage;
    DWORD dwStageGlobal;
    DWORD dwBlendImage;
    DWORD dwThirdStageWidth;
    DWORD dwThirdStageHeight;
    DWORD afWrap[kTextureStages];
};

// A batch takes all four, in this order.
enum class PassPhase { Save, SetUpFirst, SetUpSecond, Restore };

// Does nothing unless the mode word has mode_word::kTwoPass.
void MultiPassPhase(D3DContext& ctx, MultiPassSaveArea& area, PassPhase phase);

void FreeMultiPassBuffer(PDEV& pdev);
