/*
 * Fills in the driver's record of a surface, frees the blocks that hang on it, and tells when the
 * chip is done with it. LayoutOf reads the runtime's pixel format, and InitSurfaceRecord derives
 * the addresses, pitch and engine formats from the result. StampSurface spreads a fence over the
 * record, its chain and its memory block, and the two idle routines look at all three. Work on one
 * level of a chain therefore holds back the others too.
 */
#include "directdraw/surface_record.h"

#include <algorithm>
#include <array>

#include "chip/draw_control.h"
#include "core/channel.h"
#include "core/fence.h"
#include "core/pool.h"

namespace {

constexpr DWORD kGreenMask555 = 0x3E0;

struct EngineFormat {
    ULONG cBits;
    ULONG ulPixelFormat;
    TextureFormat surfaceFormat;
};

constexpr EngineFormat kEngineFormats[] = {
    {8, pixel_format::kOneByte, TextureFormat::Byte},
    {15, pixel_format::kTwoBytes | pixel_format::kFiveBitGreen, TextureFormat::Rgb555},
    {16, pixel_format::kTwoBytes, TextureFormat::Rgb565},
    {24, pixel_format::kThreeBytes, TextureFormat::Argb8888},
    {32, pixel_format::kFourBytes, TextureFormat::Argb8888},
};

EngineFormat EngineFormatOf(const SurfaceLayout& layout) {
    // Bits per pixel cannot tell 555 from 565, as both have 16, so a depth of 15 is looked up
    // instead. A YUV layout has depth 0 and goes by its bits per pixel.
    const ULONG cBits = layout.dwDepth == 15 ? layout.dwDepth : layout.dwBpp;
    for (const EngineFormat& format : kEngineFormats) {
        if (format.cBits == cBits) return format;
    }
    // A size outside the table, such as 4 bits, still gets a record, but with no surface format.
    return {cBits, 0, kNoSurfaceFormat};
}

void SetLayout(DdSurfaceRecord& record, const SurfaceLayout& layout) {
    record.dwWidth = layout.sizl.cx;
    record.dwHeight = layout.sizl.cy;
    record.lPitch = layout.lPitch;
    // The record keeps the pitch in both units: 4096 bytes at 32 bits per pixel are 1024 pixels.
    record.lPitchPixels = PixelsIn(layout.lPitch, layout.dwBpp);
    record.dwBpp = layout.dwBpp;
    record.dwDepth = layout.dwDepth;
    record.dwFourCC = layout.dwFourCC;

    const EngineFormat format = EngineFormatOf(layout);
    record.dwEnginePixelFormat = format.ulPixelFormat;
    // A FourCC decides the surface format only; the engine's pixel format still follows the pixel
    // size.
    record.dwSurfaceFormat =
        layout.dwFourCC ? DescribeFourCC(layout.dwFourCC).surfaceFormat : format.surfaceFormat;
}

void SetAddresses(const PDEV& pdev, DdSurfaceRecord& record, bool bNonLocal, FLATPTR fpVidMem) {
    record.bNonLocal = bNonLocal;
    // Non-local memory leaves pvCpu alone, so whoever places the surface has to set it. Its plain
    // address is derived from the tagged one and must be computed second.
    if (bNonLocal) {
        record.ulChipAddrTagged = BusAddressOf(pdev.directDraw.agp, fpVidMem) | origin::kSpaceMask;
        record.ulChipAddr = TargetChipAddress(pdev, record.ulChipAddrTagged);
    } else {
        record.ulChipAddr = record.ulChipAddrTagged = fpVidMem;
        record.pvCpu = pdev.pFrameBuffer + fpVidMem;
    }
}

// The last level of a chain takes what the levels shared with it.
void LeaveChain(DdSurfaceRecord& record) {
    // A record without a chain owns its palette copy outright. In a chain of three the count goes
    // from 3 to 0, and the shared blocks are freed by the third level to leave, in whatever order
    // they go.
    if (!record.pChainInfo || --record.pChainInfo->dwRefCount == 0) {
        PoolFree(record.pPaletteCopy);
        PoolFree(record.pChainInfo);
    }
    record.pPaletteCopy = nullptr;
    record.pChainInfo = nullptr;
}

// Any of them may be the latest, and any may be from before a restart of the counter, so none can stand
// for the others.
std::array<ULONG, 3> StampsOf(const DdSurfaceRecord& record) {
    const HeapBlock* const pBlock = GetVideoMemoryBlock(record.pAllocation);
    return {record.ulFenceStamp, record.pChainInfo ? record.pChainInfo->ulFenceStamp : kStampIdle,
            pBlock ? pBlock->ulStamp : kStampIdle};
}

}  // namespace

SurfaceLayout LayoutOf(const DD_SURFACE_GLOBAL& surface) {
    const DDPIXELFORMAT& format = surface.ddpfSurface;
    // Depth and bits per pixel start out equal and part only for YUV and 555 formats.
    SurfaceLayout layout{SizeOf(surface), surface.lPitch, format.dwRGBBitCount, format.dwRGBBitCount,
                         FourCCOf(format)};
    if (const ULONG cYuvBits = DescribeFourCC(layout.dwFourCC).cYuvBits) {
        // The size of a YUV pixel comes from the FourCC's description, not from the RGB bit count.
        layout.dwBpp = cYuvBits;
        layout.dwDepth = 0;
    } else if (layout.dwBpp == 16 && format.dwGBitMask == kGreenMask555 && format.dwRGBAlphaBitMask == 0) {
        // A green mask of 0x3E0 means five green bits. A format that also has an alpha mask keeps
        // its depth of 16.
        layout.dwDepth = 15;
    }
    return layout;
}

void InitSurfaceRecord(PDEV& pdev, DdSurfaceRecord& record, bool bNonLocal, FLATPTR fpVidMem,
                       const SurfaceLayout& layout) {
    record.ppdev = &pdev;
    record.bInitialized = true;
    record.bContentChanged = true;
    record.pD3DSurface = nullptr;
    SetAddresses(pdev, record, bNonLocal, fpVidMem);
    SetLayout(record, layout);
    // A new surface counts as busy until everything issued so far is done, since earlier commands
    // may still use its memory. The stamp reaches the chain and the memory block only if they are
    // already attached, which is why CommitChainLevel joins the chain before it places the level.
    StampSurface(record, pdev.pAdapterShared->ulFenceCounter);
}

void InitSurfaceRecordFromFormat(PDEV& pdev, DdSurfaceRecord& record, const DD_SURFACE_LOCAL& surface) {
    InitSurfaceRecord(pdev, record, HasCaps(surface, DDSCAPS_NONLOCALVIDMEM), surface.lpGbl->fpVidMem,
                      LayoutOf(*surface.lpGbl));
}

void FreeSurfaceRecordBlocks(DdSurfaceRecord& record) {
    LeaveChain(record);
    // The entries go before the list, which holds the only pointer used to free them.
    if (record.pPageList) PoolFree(record.pPageList->pEntries);
    PoolFree(record.pPageList);
    PoolFree(record.pAlternateCopy);
    PoolFree(record.pLevelHeight);
    PoolFree(record.pPrivateBlock);
    PoolFree(record.pInterfaceCell);
}

void StampSurface(DdSurfaceRecord& record, ULONG ulFence) {
    record.ulFenceStamp = ulFence;
    // Later levels of a chain have no allocation of their own, so this shared stamp is how work on
    // one of them becomes visible to the rest.
    if (record.pChainInfo) record.pChainInfo->ulFenceStamp = ulFence;
    if (HeapBlock* const pBlock = GetVideoMemoryBlock(record.pAllocation)) pBlock->ulStamp = ulFence;
}

bool IsSurfaceIdle(PDEV& pdev, const DdSurfaceRecord& record) {
    const AdapterShared& shared = *pdev.pAdapterShared;
    // Without a channel the stamps are not consulted, and the whole engine is asked instead. The
    // answer may then be false because of work on some other surface.
    if (!HasBusMasterChannel(shared)) return !IsEngineBusy(pdev.pRegisters);
    return std::ranges::all_of(StampsOf(record),
                               [&](ULONG ulStamp) { return HasFencePassed(shared, ulStamp); });
}

void WaitForSurfaceIdle(PDEV& pdev, const DdSurfaceRecord& record) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (!HasBusMasterChannel(shared)) return WaitForEngineIdle(pdev.pRegisters);
    // Each stamp is waited for in turn, so the order does not matter: all three have passed when
    // the loop ends.
    for (const ULONG ulStamp : StampsOf(record)) WaitForFence(shared, ulStamp);
}
