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
    const ULONG cLevels = std::min(texture.dwLevelsBelow + 1, kAlternateLevels);
    copy.cjLevel0 = cjPitch * texture.dwRows;

    // The levels of a thin chain shrink by half, not by a quarter, and so reach past the sum.
    ULONG cjSum = 0;
    ULONG cjReach = 0;
    ULONG iLevel = 0;
    for (auto* pLevel = &texture; pLevel && iLevel < cLevels; pLevel = LevelBelow(*pLevel), ++iLevel) {
        const ULONG ulOffset = copy.adwLevelAddr[iLevel] = MipLevelOffset(copy.cjLevel0, iLevel);
        cjSum += (cjPitch >> iLevel) * (texture.dwRows >> iLevel) + kLevelAlignment;
        cjReach = std::max(cjReach, ulOffset + CopyPitch(*pLevel, copy) * pLevel->dwRows);
    }
    copy.cLevelsHeld = iLevel;
    return std::max(cjSum, cjReach);
}

DWORD CountAlignedLevelsBelow(const AlternateCopyRecord& copy) {
    ULONG iLevel = 1;
    while (iLevel < copy.cLevelsHeld && copy.adwLevelAddr[iLevel] % kLevelAlignment == 0) ++iLevel;
    return iLevel - 1;
}

bool AllocAlternateCopy(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    const FLONG flPlace = ctx.Settings().bAgpTextures ? vidmem::kAnywhere : vidmem::kLocal;
    copy.pAllocation = AllocateVideoMemory(*ctx.pPDev, LayOutLevels(texture, copy), kBlockAlignment,
                                           flPlace | vidmem::kChipOnly);
    if (!copy.pAllocation) return false;

    copy.dwLevels = CountAlignedLevelsBelow(copy);
    for (DWORD& dwAddress : std::span{copy.adwLevelAddr, copy.cLevelsHeld})
        dwAddress += TaggedChipAddress(*copy.pAllocation);
    copy.bRedraw = true;
    return true;
}

void ClassifyAlternateCopy(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    using enum D3DSurfaceFormat;
    const D3DSurfaceFormat format = texture.dwFormat;
    copy.bActive = format != A8 && format != A8L8;
    copy.bShared = format != A1R5G5B5 && format != A4R4G4B4 && format != A8R8G8B8;
    copy.bWide = format == A4R4G4B4 && !copy.bBinaryAlpha;
    if (!copy.bShared) copy.bActive = AllocAlternateCopy(ctx, texture, copy);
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
    images = {images.dwCombiner,
              {copy.adwLevelAddr[0] | origin::kPackedLevels, copy.cjLevel0},
              images.dwFilter,
              images.dwControl};
    ReplaceField(images.dwFilter, texture_filter::kLevelsMask, texture_filter::Levels(copy.dwLevels));
    ReplaceField(images.dwControl, texture_control::kFormatMask,
                 static_cast<DWORD>(CopyFormat(texture, copy)));
}

}  // namespace

void MarkAlternateCopyStale(const DdSurfaceRecord& texture) {
    AlternateCopyRecord* const pCopy = texture.pAlternateCopy;
    if (!pCopy) return;
    pCopy->bRedraw = pCopy->bStale = true;
    pCopy->bBinaryAlpha = false;
}

void RedrawAlternateCopy(const DdSurfaceRecord& texture) {
    if (texture.pAlternateCopy) texture.pAlternateCopy->bRedraw = true;
}

void PrepareAlternateCopy(D3DContext& ctx) {
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[ctx.stages.dwUnitCoordStage[1]];
    if (!pTexture || !pTexture->pDdSurface) return;

    AlternateCopyRecord*& pCopy = pTexture->pDdSurface->pAlternateCopy;
    const bool bNew = !pCopy;
    if (bNew && !(pCopy = PoolAlloc<AlternateCopyRecord>())) {
        ctx.stages.bAlternateCopy = false;
        return;
    }
    if (bNew || (pCopy->bStale && pCopy->bBinaryAlpha == pCopy->bWide)) {
        FreeAlternateCopy(*ctx.pPDev, *pCopy);
        ClassifyAlternateCopy(ctx, *pTexture, *pCopy);
        ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_PIXEL;
    }
    if (pCopy->pAllocation && pCopy->bRedraw) RunTexturePass(ctx, *pTexture, *pCopy);
    pCopy->bStale = false;
}

void FreeAlternateCopy(PDEV& pdev, AlternateCopyRecord& copy) {
    FreeVideoMemory(pdev, copy.pAllocation);
}

SubstitutedImages SubstituteAlternateTexture(D3DContext& ctx, ULONG iStage) {
    const SubstitutedImages own = ImagesOf(ctx.hw, iStage);
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[iStage];
    const AlternateCopyRecord* const pCopy =
        pTexture && pTexture->pDdSurface ? pTexture->pDdSurface->pAlternateCopy : nullptr;
    if (!pCopy || !pCopy->bActive) return own;

    SubstitutedImages images = own;
    images.dwCombiner = CombinerForCopy(own.dwCombiner);
    if (!pCopy->bShared) PointAtCopy(images, *pTexture, *pCopy);
    SetImages(ctx.hw, iStage, images);
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL | (pCopy->bShared ? 0 : HWDIRTY_TEXTURE);
    return own;
}

void RestoreAlternateTexture(D3DContext& ctx, ULONG iStage, const SubstitutedImages& images) {
    SetImages(ctx.hw, iStage, images);
}
