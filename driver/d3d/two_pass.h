// Three texture stages on two units: a batch is drawn twice, and the second pass samples what the first drew.
#pragma once

#include "d3d/capacity.h"

struct D3DContext;
struct DD_DIRECTDRAW_GLOBAL;
struct DD_SURFACE_LOCAL;
struct PDEV;
struct VidMemAllocation;

// The words of the context that the passes alter.
struct MultiPassSaveArea {
    DWORD dwTriDrawCtl;
    DWORD dwPointDrawCtl;
    DWORD dwAccessImage;
    DWORD dwStageGlobal;
    DWORD dwBlendImage;
    DWORD dwThirdStageWidth;
    DWORD dwThirdStageHeight;
    DWORD afWrap[kTextureStages];  // of each stage's coordinate set
};

// A batch takes all four, in this order.
enum class PassPhase { Save, SetUpFirst, SetUpSecond, Restore };

enum class PassBufferState : DWORD { None, ChainSurface, OwnAllocation };

constexpr ULONG kFlipChainSurfaces = 3;
constexpr DWORD kNoPassTarget = 0xFFFFFFFF;

// The buffer into which the first pass of bump mapping draws, one for each head. Its size is the primary's;
// an exclusive client's triple-buffered flip chain lends it whichever surface is neither shown nor drawn.
// A lent surface holds only the rows and the pitch of its chain, whatever size the own buffer was given.
struct MultiPassBufferRecord {
    DWORD dwBufferAddr;  // 0 when there is none
    DWORD dwBufWidth;    // 0 once video memory was short
    DWORD dwBufHeight;
    DWORD dwBufBytesPerPixel;
    LONG lBufPitch;
    const DD_DIRECTDRAW_GLOBAL* pBufOwner;  // on whose behalf the own buffer was allocated
    PassBufferState dwBufState;
    bool bTripleBuffer;
    DWORD adwChainAddr[kFlipChainSurfaces];  // 0 for one that was forgotten
    DWORD dwChainCount;
    DWORD dwChainCursor;  // the surface to consider next
    bool bBppFollowsTarget;
    DWORD dwLastTarget;  // of the last finished two-pass batch
    DWORD dwPrevTarget;  // and the different one before it
    VidMemAllocation* pBufAllocation;
    BYTE* pBufCpu;
    DWORD dwChainHeight;  // of each surface of the last recorded chain
    LONG lChainPitch;     // in bytes, at the chain's own pixel size
};

// The bump variant: stage 1 perturbs stage 2 in the first pass, and stage 0 waits for the second. With the
// bump map in stage 0, or none, the first pass draws stages 0 and 1 and the second stage 2.
bool IsBumpVariant(const D3DContext& ctx);

// The pixels across and the rows of what a second pass reads at each pixel: the target's, or under
// anti-aliasing those of the larger buffer that both passes then draw into.
SIZEL SecondPassPictureSize(D3DContext& ctx);

// Does nothing unless the mode word has mode_word::kTwoPass.
void MultiPassPhase(D3DContext& ctx, MultiPassSaveArea& area, PassPhase phase);

// What DirectDraw tells of its surfaces while bump mapping takes two passes. The flipping chain says how
// large the first pass's buffer must be, and a spare surface of an exclusive client's chain can stand in for
// it.
void RecordFlipChain(PDEV& pdev, SIZEL sizl, LONG lPitch, ULONG cjPixel, bool bExclusive);
void AddFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
void ForgetFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// True for a surface whose memory a lent buffer could still name.
bool IsFlipChainSurface(const PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// Afterwards dwBufferAddr names the buffer, 0 when none could be had, and dwBufWidth is 0 when video memory
// was short. Without a context no surface of the flip chain is chosen.
void SelectMultiPassBuffer(PDEV& pdev, const D3DContext* pContext, const DD_DIRECTDRAW_GLOBAL* pOwner);

void FreeMultiPassBuffer(PDEV& pdev);
