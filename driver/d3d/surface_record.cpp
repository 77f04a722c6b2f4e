#include "d3d/surface_record.h"

#include "chip/draw_control.h"
#include "core/pdev.h"
#include "d3d/surface_format.h"
#include "d3d/surfaces.h"
#include "directdraw/mip_offset.h"
#include "directdraw/surface_record.h"
#include "platform/x87.h"

namespace {

constexpr ULONG kMaxSurfaceSize = 4096;

// Where the mode allows it, the engine writes whole lines of a surface that starts on one and whose rows
// are made of them.
constexpr ULONG kLinearLineBytes = 64;
constexpr ULONG kLinearLineTexels = 32;

bool IsLargerThan(const D3DSurfaceRecord& record, ULONG cTexels) {
    return record.dwWidth > cTexels || record.dwHeight > cTexels;
}

void CopyDescription(const DD_SURFACE_LOCAL& surface, D3DSurfaceRecord& record) {
    const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    record.dwCaps = surface.ddsCaps.dwCaps;
    record.dwWidth = global.wWidth;
    record.dwHeight = record.dwRows = global.wHeight;
    record.dwAllocWidth = NextPowerOfTwo(global.wWidth);
    record.dwAllocHeight = NextPowerOfTwo(global.wHeight);
    record.bNonPow2 = record.dwAllocWidth != record.dwWidth || record.dwAllocHeight != record.dwHeight;
    record.lPitch = global.lPitch;
    record.ddpf = global.ddpfSurface;
    record.dwTexCtl = texture_control::kEveryStage;
    record.dwTargetFormat = kNoTargetFormat;
}

[[gnu::noinline]] void ComputeScales(D3DSurfaceRecord& record) {
    record.fScaleU = static_cast<float>(record.dwWidth) / record.dwAllocWidth;
    record.fScaleV = static_cast<float>(record.dwHeight) / record.dwAllocHeight;
}

// The runtime does not save the floating-point state around a DirectDraw callback.
bool SetScales(D3DSurfaceRecord& record) {
    if (!record.bNonPow2 || !(record.dwCaps & DDSCAPS_TEXTURE)) return true;
    const x87::SavedState saved;
    if (saved) ComputeScales(record);
    return static_cast<bool>(saved);
}

void LinkDirectDrawRecord(const PDEV& pdev, DdSurfaceRecord& ddRecord, D3DSurfaceRecord& record) {
    record.pDdSurface = &ddRecord;
    ddRecord.pD3DSurface = &record;
    if (ddRecord.pLevelHeight) record.dwRows = ddRecord.pLevelHeight->cRows;
    record.dwMemoryKind = ddRecord.bNonLocal ? MemoryKind::Agp : MemoryKind::Local;
    record.pCpuAddress = ddRecord.pvCpu;
    record.dwChipAddress = ddRecord.ulChipAddr;
    record.dwTargetAddr = TargetChipAddress(pdev, ddRecord.ulChipAddrTagged);
    record.dwPaletteHandle = ddRecord.dwPaletteHandle;
    record.pPaletteCopy = ddRecord.pPaletteCopy;
}

DWORD SizeWord(ULONG cTexels, ULONG cAllocated) {
    using namespace texture_size;
    const ULONG ulLogSize = FloorLog2(cAllocated);
    return SizeWordOf(cTexels, kReciprocalOfMapped - ulLogSize, ulLogSize + kSetupLogBias);
}

// A palettized texture is sampled from its copy.
ULONG SampledAddress(const DdSurfaceRecord& level) {
    return level.pPaletteCopy ? level.pPaletteCopy->ulChipAddr : level.ulChipAddrTagged;
}

ULONG CountLaterLevelsInBlock(const DD_SURFACE_LOCAL& surface, const ChainInfo& chain) {
    ULONG cLater = 0;
    for (auto* pLevel = FirstAttached(surface); RecordOf(pLevel) && RecordOf(pLevel)->pChainInfo == &chain;
         pLevel = FirstAttached(*pLevel)) {
        ++cLater;
    }
    return cLater;
}

// Takes two origins, for a level and all that follow it in its block. Returns how many follow.
ULONG AddressPackedLevels(const DD_SURFACE_LOCAL& surface, DWORD* pdwOrigins) {
    const DdSurfaceRecord& level = *RecordOf(&surface);
    const ChainInfo& chain = *level.pChainInfo;
    const ULONG cLater = CountLaterLevelsInBlock(surface, chain);
    const ULONG iInBlock = chain.dwRefCount - 1 - cLater;
    const ULONG cjFirst = level.pPaletteCopy ? level.pPaletteCopy->cjSize : chain.dwLevel0Size;

    // The levels share one copy, whose address is that of the first.
    const ULONG ulOffset = level.pPaletteCopy ? MipLevelOffset(cjFirst, iInBlock) : 0;
    pdwOrigins[0] = (SampledAddress(level) + ulOffset) | origin::kPackedLevels;
    pdwOrigins[1] = cjFirst >> 2 * iInBlock;
    return cLater;
}

// Gives each level an origin of its own, as far as they go, and returns how many lie below the top.
ULONG AddressLevels(const DD_SURFACE_LOCAL& top, DWORD (&adwOrigins)[kLevelOrigins]) {
    const ULONG cMost = std::min(kLevelOrigins - 1, top.lpSurfMore->dwMipMapCount);
    const DD_SURFACE_LOCAL* pSurface = &top;
    for (ULONG iLevel = 0;; ++iLevel) {
        const DdSurfaceRecord& level = *RecordOf(pSurface);
        if (level.pChainInfo && iLevel + 1 < kLevelOrigins)
            return iLevel + AddressPackedLevels(*pSurface, &adwOrigins[iLevel]);
        adwOrigins[iLevel] = SampledAddress(level);

        // The chip reads all levels of a texture from one kind of memory.
        pSurface = FirstAttached(*pSurface);
        const DdSurfaceRecord* const pBelow = RecordOf(pSurface);
        if (iLevel == cMost || !pBelow || pBelow->bNonLocal != level.bNonLocal) return iLevel;
    }
}

void BuildTextureWords(const DD_SURFACE_LOCAL& surface, D3DSurfaceRecord& record) {
    const DdSurfaceRecord& ddRecord = *record.pDdSurface;
    record.dwTexWidthWord = SizeWord(record.dwWidth, record.dwAllocWidth);
    record.dwTexHeightWord =
        SizeWord(ddRecord.pLevelHeight ? record.dwAllocHeight : record.dwHeight, record.dwAllocHeight);
    record.dwTexCtl |= texture_control::kLinearPitch | record.dwPitchTexels << texture_control::kPitchShift;

    record.adwLevelAddr[0] = SampledAddress(ddRecord);
    if (HasCaps(surface, DDSCAPS_MIPMAP)) record.dwLevelsBelow = AddressLevels(surface, record.adwLevelAddr);
    record.dwMipWord = texture_filter::Levels(record.dwLevelsBelow);
    if (IsBumpFormat(record.ddpf)) {
        for (DWORD& dwOrigin : record.adwLevelAddr) dwOrigin &= ~origin::kAgpMemory;
    }
}

DWORD TargetAlignment(const PDEV& pdev, const D3DSurfaceRecord& record) {
    const bool bLinear = record.dwMemoryKind == MemoryKind::Local && pdev.mode.bLinearDestinations &&
                         record.dwChipAddress % kLinearLineBytes == 0 &&
                         record.dwPitchTexels % kLinearLineTexels == 0;
    return bLinear ? draw::kLinearWrite : 0;
}

}  // namespace

bool BuildSurfaceRecord(const PDEV& pdev, const DD_SURFACE_LOCAL& surface, D3DSurfaceRecord& record) {
    const ULONG cLargest = HasCaps(surface, DDSCAPS_TEXTURE) ? kMaxTextureSize : kMaxSurfaceSize;
    CopyDescription(surface, record);
    if (IsLargerThan(record, cLargest) || !DecodePixelFormat(record))
        return HasCaps(surface, DDSCAPS_SYSTEMMEMORY);
    if (!SetScales(record)) return false;

    record.dwPitchTexels = PixelsIn(record.lPitch, record.dwBitsPerPixel);
    if (!HasCaps(surface, DDSCAPS_VIDEOMEMORY)) {
        record.dwMemoryKind = MemoryKind::System;
        record.pCpuAddress = reinterpret_cast<BYTE*>(surface.lpGbl->fpVidMem);
    } else if (DdSurfaceRecord* const pDdRecord = RecordOf(&surface)) {
        LinkDirectDrawRecord(pdev, *pDdRecord, record);
        BuildTextureWords(surface, record);
        record.dwTargetAlign = TargetAlignment(pdev, record);
    }
    SetTextureColorKey(record, surface.ddckCKSrcBlt.dwColorSpaceLowValue,
                       surface.dwFlags & DDRAWISURF_HASCKEYSRCBLT, false);
    return true;
}

const DD_SURFACE_LOCAL* FirstAttached(const DD_SURFACE_LOCAL& surface) {
    return surface.lpAttachList ? surface.lpAttachList->lpAttached : nullptr;
}

D3DSurfaceRecord& TopLevel(D3DSurfaceRecord& level) {
    D3DSurfaceRecord* pLast = &level;
    while (D3DSurfaceRecord* const pBelow = LevelBelow(*pLast)) pLast = pBelow;
    return pLast->pNext ? *pLast->pNext : level;
}
