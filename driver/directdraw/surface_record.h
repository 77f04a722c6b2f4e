// What the driver keeps for a DirectDraw surface: where it lies, how the drawing engine is to see it, and
// the fence after which the chip is done with it.
#pragma once

#include "core/intrusive_list.h"
#include "directdraw/four_cc.h"
#include "directdraw/video_memory.h"

struct AlternateCopyRecord;
struct D3DSurfaceRecord;

// Shared by the levels of a chain that lie in one block.
struct ChainInfo {
    ULONG dwRefCount;    // the levels that point here
    ULONG dwLevel0Size;  // in bytes; of a ZLM5 chain, the size of its first packed level's place
    ULONG dwTotalPixels;
    ULONG ulFenceStamp;
};

// The chip reads a palettised texture from a 16-bit copy. The levels of a chain share one.
struct PaletteCopy {
    ULONG cjSize;  // of a chain's first level; 0 for a single texture
    LONG lPitch;
    ULONG ulChipAddr;  // tagged
    bool bDirty;
    bool bKeyed;  // was expanded with a colour key
    VidMemAllocation* pAllocation;
};

// What a level of a ZLM5 chain really got, which need not be what the runtime believes.
struct LevelExtent {
    ULONG cRows;
    bool bNonLocal;
};

// The locked pages of a ZLM4 surface. While it has them, it is on the PDEV's list.
struct PageList {
    ListLink<PageList> link;
    void* pvAddress;
    ULONG* pEntries;  // a bus address for each page
    ULONG cEntries;
};

struct SurfaceLayout {
    SIZEL sizl;
    LONG lPitch;
    ULONG dwBpp;    // stored bits; of YV12, those of its first plane
    ULONG dwDepth;  // the same, but 15 with five bits of green and no alpha, and 0 for YUV
    DWORD dwFourCC = four_cc::kNone;
};

constexpr ULONG kPresentationsInFlight = 3;

struct DdSurfaceRecord {
    PDEV* ppdev;
    bool bInitialized;  // not so for ZLM0, ZLM1 and ZLM4, of which only the owned blocks mean anything
    bool bContentChanged;
    bool bPrimary;
    bool bNonLocal;

    BYTE* pvCpu;
    ULONG ulChipAddr;        // as a destination
    ULONG ulChipAddrTagged;  // as a source or a texture

    ULONG ulFenceStamp;
    ULONG aulPresentStamps[kPresentationsInFlight];
    ULONG iPresent;  // the newest

    LONG lPitchPixels;
    ULONG dwWidth;
    ULONG dwHeight;
    LONG lPitch;
    ULONG dwDepth;
    ULONG dwBpp;
    ULONG dwEnginePixelFormat;  // for Reg::PixelFormat
    TextureFormat dwSurfaceFormat;
    DWORD dwFourCC;

    DWORD dwPaletteHandle;  // Direct3D's, like the next
    D3DSurfaceRecord* pD3DSurface;

    // Pool blocks that go with the record.
    LevelExtent* pLevelHeight;
    PageList* pPageList;
    ChainInfo* pChainInfo;
    PaletteCopy* pPaletteCopy;
    AlternateCopyRecord* pAlternateCopy;
    ULONG* pPrivateBlock;  // a table of 256 colours, given through a ZLM0 surface
    ULONG* pInterfaceCell;

    VidMemAllocation* pAllocation;  // null for a level that lies in an earlier level's block
};

// Null for a surface in system memory, and for a missing one.
inline DdSurfaceRecord* RecordOf(const DD_SURFACE_LOCAL* pSurface) {
    return pSurface ? reinterpret_cast<DdSurfaceRecord*>(pSurface->lpGbl->dwReserved1) : nullptr;
}

inline DWORD FourCCOf(const DD_SURFACE_LOCAL& surface) {
    return FourCCOf(surface.lpGbl->ddpfSurface);
}

inline SIZEL SizeOf(const DD_SURFACE_GLOBAL& surface) {
    return {static_cast<LONG>(surface.wWidth), static_cast<LONG>(surface.wHeight)};
}

// Any of them.
inline bool HasCaps(const DD_SURFACE_LOCAL& surface, DWORD dwCaps) {
    return surface.ddsCaps.dwCaps & dwCaps;
}

inline bool HasOwnFormat(const DD_SURFACE_LOCAL& surface) {
    return surface.dwFlags & DDRAWISURF_HASPIXELFORMAT;
}

constexpr bool IsBumpFormat(const DDPIXELFORMAT& format) {
    return format.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE);
}

// The pixels that so many bytes hold.
constexpr ULONG PixelsIn(ULONG cj, ULONG cBitsPerPixel) {
    return cBitsPerPixel ? cj * 8 / cBitsPerPixel : 0;
}

SurfaceLayout LayoutOf(const DD_SURFACE_GLOBAL& surface);

// Describes the pixels that start at `fpVidMem`, and stamps the record with the latest fence. The owned
// blocks stay as they are, and so does pvCpu in AGP memory.
void InitSurfaceRecord(PDEV& pdev, DdSurfaceRecord& record, bool bNonLocal, FLATPTR fpVidMem,
                       const SurfaceLayout& layout);
void InitSurfaceRecordFromFormat(PDEV& pdev, DdSurfaceRecord& record, const DD_SURFACE_LOCAL& surface);

// The pool blocks only: the video memory stays.
void FreeSurfaceRecordBlocks(DdSurfaceRecord& record);

// The chip uses the surface until that fence. Stamps its chain and its heap block too.
void StampSurface(DdSurfaceRecord& record, ULONG ulFence);

// Both expect that DirectDraw or Direct3D has the engine, so that no 2-D drawing is still queued.
bool IsSurfaceIdle(PDEV& pdev, const DdSurfaceRecord& record);
void WaitForSurfaceIdle(PDEV& pdev, const DdSurfaceRecord& record);
