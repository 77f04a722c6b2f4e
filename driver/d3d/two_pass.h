// Three texture stages on two units: a batch is drawn twice, and the second pass samples what the first drew.
#pragma once

#include "d3d/capacity.h"

struct D3DContext;
struct DD_SURFACE_LOCAL;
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

// What DirectDraw tells of its surfaces while bump mapping takes two passes. The flipping chain says how
// large the first pass's buffer must be, and a spare surface of an exclusive client's chain can stand in for
// it.
void RecordFlipChain(PDEV& pdev, SIZEL sizl, LONG lPitch, ULONG cjPixel, bool bExclusive);
void AddFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
void ForgetFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// False when there is no buffer for the first pass.
bool SelectMultiPassBuffer(PDEV& pdev);

void FreeMultiPassBuffer(PDEV& pdev);
