/*
 * Keeps a second version of a texture for blending and swaps it into a stage's register images.
 * PrepareAlternateCopy creates the record on first use, classifies the texture, allocates memory
 * if the copy needs its own, and has a texture pass fill it. SubstituteAlternateTexture and
 * RestoreAlternateTexture then bracket an emission. The record hangs on the DirectDraw surface,
 * where the two marking routines set the state that the next PrepareAlternateCopy acts on.
 */
#include "d3d/alternate_copy.h"

#include "chip/combiner.h"
#include "chip/draw_control.h"
#include "core/align.h"
#include "d3d/context.h"
#include "d3d/texture_pass.h"
#include "directdraw/mip_offset.h"
#include "directdraw/surface_record.h"

namespace {

constexpr ULONG kBlockAlignment = 1024;
constexpr ULONG kLevelAlignment = 64;

// Places the levels from address 0 on, and returns the bytes to ask for.
ULONG LayOutLevels(const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    const ULONG cjPitch = CopyPitch(texture, copy);
    // The texture itself counts as a level, hence the 1; a longer chain is cut at
    // kAlternateLevels.
    const ULONG cLevels = std::min(texture.dwLevelsBelow + 1, kAlternateLevels);
    const ULONG cjLevel0 = cjPitch * texture.dwRows;

    // The levels of a thin chain shrink by half, not by a quarter, and so reach past the sum.
    ULONG cjSum = 0;
    ULONG cjReach = 0;
    ULONG iLevel = 0;
    for (auto* pLevel = &texture; pLevel && iLevel < cLevels; pLevel = LevelBelow(*pLevel), ++iLevel) {
        // These are offsets from 0 for now; AllocAlternateCopy adds the base once it is known.
        const ULONG ulOffset = copy.adwLevelAddr[iLevel] = MipLevelOffset(cjLevel0, iLevel);
        // The shifts can reach 0: for a texture of one row, level 1 adds only the 64 bytes of
        // kLevelAlignment, although that level still has a row. cjReach covers such chains.
        cjSum += (cjPitch >> iLevel) * (texture.dwRows >> iLevel) + kLevelAlignment;
        cjReach = std::max(cjReach, ulOffset + CopyPitch(*pLevel, copy) * pLevel->dwRows);
    }
    // The chain may end before cLevels, so the count is of the levels actually walked.
    copy.cLevelsHeld = iLevel;
    copy.lPitch = cjPitch;
    copy.adwRegs[1] = cjLevel0;
    return std::max(cjSum, cjReach);
}

// The chip finds a lower level only at a multiple of 64 bytes; the space bits below that do not count.
DWORD CountAlignedLevelsBelow(const AlternateCopyRecord& copy) {
    constexpr DWORD kMisalignedBits = (kLevelAlignment - 1) & ~origin::kSpaceMask;
    // Level 0 is not counted. If levels 1 and 2 are aligned and level 3 is not, the loop stops at
    // 3 and the result is 2; levels after the first misaligned one are out of reach even if
    // aligned.
    ULONG iLevel = 1;
    while (iLevel < copy.cLevelsHeld && !(copy.adwLevelAddr[iLevel] & kMisalignedBits)) ++iLevel;
    return iLevel - 1;
}

// Local video memory first; AGP memory only when textures may lie there.
bool AllocAlternateCopy(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    PDEV& pdev = *ctx.pPDev;
    const FLONG flPlace = ctx.Settings().bAgpTextures ? vidmem::kAnywhere : vidmem::kLocal;
    const ULONG cjSize = LayOutLevels(texture, copy);
    copy.pAllocation = AllocateVideoMemory(pdev, cjSize, kBlockAlignment, flPlace | vidmem::kChipOnly);
    if (!copy.pAllocation) return false;

    const ULONG ulBase = TaggedChipAddress(*copy.pAllocation);
    copy.dwAgpMarker = TargetChipAddress(pdev, ulBase) & origin::kSpaceMask;
    // This has to come before dwBase and CountAlignedLevelsBelow, which both read the final
    // addresses.
    for (DWORD& dwAddress : std::span{copy.adwLevelAddr, copy.cLevelsHeld}) dwAddress += ulBase;
    copy.dwBase = copy.adwLevelAddr[0];
    copy.dwLevels = CountAlignedLevelsBelow(copy);
    copy.adwRegs[0] = copy.dwBase | origin::kPackedLevels;
    copy.adwRegs[kCopyLevelBits] = texture_filter::Levels(copy.dwLevels);
    copy.dwState = copy_state::kToDraw;
    copy.bAllocated = true;
    return true;
}

// False when the stage is to sample its own texture, as it does when the copy finds no memory.
bool ClassifyAlternateCopy(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    using enum D3DSurfaceFormat;
    const D3DSurfaceFormat format = texture.dwFormat;
    copy.bActive = format != A8 && format != A8L8;
    // The three formats named here get memory of their own. Any other active format, such as
    // R5G6B5, is shared: the stage goes on sampling the texture and only its combiner word
    // changes.
    copy.bShared = copy.bActive && format != A1R5G5B5 && format != A4R4G4B4 && format != A8R8G8B8;
    // Settled before the allocation, since the layout takes its pitch from the texture and this
    // record together.
    if (format == A4R4G4B4) copy.bWide = !copy.bBinaryAlpha;
    if (copy.bActive && !copy.bShared) copy.bActive = AllocAlternateCopy(ctx, texture, copy);
    return copy.bActive;
}

SubstitutedImages ImagesOf(const RegisterImages& hw, ULONG iStage) {
    return {hw.adwTexImageBE[iStage],
            {hw.adwTexImage89[iStage], hw.adwTexImageA9[iStage], hw.adwTexImageAA[iStage],
             hw.adwTexImageAB[iStage], hw.adwTexImageAC[iStage]},
            hw.adwTexFilterImage[iStage],
            hw.adwTexCtlImage[iStage]};
}

void SetImages(RegisterImages& hw, ULONG iStage, const SubstitutedImages& images) {
    hw.adwTexImageBE[iStage] = images.dwCombiner;
    SetTextureOrigins(hw, iStage, images.adwOrigins);
    hw.adwTexFilterImage[iStage] = images.dwFilter;
    hw.adwTexCtlImage[iStage] = images.dwControl;
}

// The texel has its weight already, so only the other argument is still to be weighed.
DWORD CombinerForCopy(DWORD dwWord) {
    using namespace combine_color;
    return (dwWord & ~(kBlend | kProductForFirst | kWeighFirst)) | kProductForSecond | kWeighSecond |
           kInvertWeightOfFirst;
}

void PointAtCopy(SubstitutedImages& images, const D3DSurfaceRecord& texture,
                 const AlternateCopyRecord& copy) {
    std::copy_n(copy.adwRegs, kLevelOrigins, images.adwOrigins);
    // Only the level bits here and the format bits below are replaced; the rest of the stage's
    // filter and control words stays as it was.
    ReplaceField(images.dwFilter, texture_filter::kLevelsMask, copy.adwRegs[kCopyLevelBits]);
    ReplaceField(images.dwControl, texture_control::kFormatMask,
                 static_cast<DWORD>(CopyFormat(texture, copy.bWide)));
}

}  // namespace

void MarkAlternateCopyStale(const DdSurfaceRecord& texture) {
    AlternateCopyRecord* const pCopy = texture.pAlternateCopy;
    if (!pCopy) return;
    pCopy->dwState = copy_state::kToDraw;
    pCopy->bStale = true;
    // What was known about the old texels' alpha no longer holds.
    pCopy->bBinaryAlpha = false;
}

// Leaves bStale alone, so the copy is drawn again at its present width and in its present memory.
void RedrawAlternateCopy(const DdSurfaceRecord& texture) {
    if (texture.pAlternateCopy) texture.pAlternateCopy->dwState = copy_state::kToDraw;
}

// A copy is made again, perhaps of the other width, only once its texture's alpha has been found to have
// changed its kind.
bool PrepareAlternateCopy(D3DContext& ctx) {
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[ctx.stages.dwUnitCoordStage[1]];
    if (!pTexture || !pTexture->pDdSurface) return false;

    // A reference to the surface's own pointer, so that a record allocated below stays with the
    // surface for later calls.
    AlternateCopyRecord*& pCopy = pTexture->pDdSurface->pAlternateCopy;
    // Noted before the allocation, which fills in pCopy.
    const bool bNew = !pCopy;
    if (bNew && !(pCopy = PoolAlloc<AlternateCopyRecord>())) {
        ctx.stages.bAlternateCopy = false;
        return false;
    }
    // For a 4-4-4-4 texture bWide was set to the opposite of bBinaryAlpha, so finding the two
    // equal means that the copy has the wrong width: wide with binary alpha, or narrow without it.
    if (bNew || (pCopy->bStale && pCopy->bBinaryAlpha == pCopy->bWide)) {
        // The old memory must go first, because AllocAlternateCopy overwrites pAllocation and the
        // block could no longer be freed.
        if (pCopy->bAllocated) FreeAlternateCopy(*ctx.pPDev, *pCopy);
        ClassifyAlternateCopy(ctx, *pTexture, *pCopy);
        ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_PIXEL;
    }
    // A shared copy has no memory to draw into. One whose allocation failed is inactive, and its
    // stage samples the texture itself.
    const bool bDraw = pCopy->bActive && !pCopy->bShared && pCopy->dwState == copy_state::kToDraw;
    if (bDraw) RunTexturePass(ctx, *pTexture, *pCopy);
    pCopy->bStale = false;
    return bDraw;
}

void FreeAlternateCopy(PDEV& pdev, AlternateCopyRecord& copy) {
    // Makes a second call harmless, and spares records that never held memory.
    if (!copy.bAllocated) return;
    FreeVideoMemory(pdev, copy.pAllocation);
    copy.bAllocated = false;
    copy.lPitch = 0;
}

SubstitutedImages SubstituteAlternateTexture(D3DContext& ctx, ULONG iStage) {
    const SubstitutedImages own = ImagesOf(ctx.hw, iStage);
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[iStage];
    const AlternateCopyRecord* const pCopy =
        pTexture && pTexture->pDdSurface ? pTexture->pDdSurface->pAlternateCopy : nullptr;
    // The caller gets the stage's own images in this case too, so it can restore without asking
    // whether anything was replaced.
    if (!pCopy || !pCopy->bActive) return own;

    SubstitutedImages images = own;
    images.dwCombiner = CombinerForCopy(own.dwCombiner);
    if (!pCopy->bShared) PointAtCopy(images, *pTexture, *pCopy);
    SetImages(ctx.hw, iStage, images);
    // A shared copy changes the combiner word alone, so the texture registers need not be sent
    // again.
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL | (pCopy->bShared ? 0 : HWDIRTY_TEXTURE);
    return own;
}

// Writes back all that ImagesOf saved. It changes the images only and raises no dirty bits.
void RestoreAlternateTexture(D3DContext& ctx, ULONG iStage, const SubstitutedImages& images) {
    SetImages(ctx.hw, iStage, images);
}
