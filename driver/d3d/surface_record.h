// What Direct3D knows of a DirectDraw surface, decoded once when the runtime announces the surface's handle.
// Each DirectDraw local has a table of these records, which its contexts share.
#pragma once

#include "d3d/bits.h"
#include "d3d/capacity.h"
#include "d3d/handle_table.h"
#include "platform/ddraw.h"

struct D3DBufferRecord;
struct D3DSurfaceRecord;
struct DD_SURFACE_LOCAL;
struct DdSurfaceRecord;
struct PaletteCopy;
struct PDEV;

using SurfaceTable = HandleTable<D3DSurfaceRecord>;

enum class MemoryKind : DWORD { None, System, Local, Agp, Destroyed };

enum class D3DSurfaceFormat : DWORD {
    None,
    Palette4,
    Palette8,
    L8,
    A8,
    BumpDuDvLuminance,
    A8L8,
    BumpDuDv,
    A1R5G5B5,
    X1R5G5B5,
    R5G6B5,
    A4R4G4B4,
    A8R8G8B8,
    X8R8G8B8,
    R8G8B8,
    Yuy2,
    Uyvy,
    Z15S1,
    Z16,
    Z24S8,
    Z32,
};

// D3DSurfaceRecord::dwTargetFormat of a surface that cannot be drawn into.
constexpr DWORD kNoTargetFormat = 0xDEADBEEF;

struct D3DSurfaceRecord {
    // Only for a vertex or index buffer, which has nothing else.
    BYTE* fpBuffer;
    ULONG cjBuffer;
    bool bBufferInVideo;
    D3DBufferRecord* pBufferPrivate;  // null unless the buffer is one of the driver's own

    SurfaceTable* pSurfaceTable;
    DWORD dwHandle;
    DdSurfaceRecord* pDdSurface;  // null in system memory, and once the surface is destroyed
    DWORD dwCaps;

    // A mip chain is a ring; a single surface has no next level.
    DWORD dwNextHandle;
    D3DSurfaceRecord* pNext;  // the element of dwNextHandle
    DWORD dwLevel;
    DWORD dwLevelsBelow;  // that the chip can reach from this one

    MemoryKind dwMemoryKind;
    BYTE* pCpuAddress;
    DWORD dwChipAddress;
    LONG lPitch;
    DWORD dwPitchTexels;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwRows;  // as allocated

    // The chip samples a texture as if it had the next size that is a power of two.
    bool bNonPow2;
    DWORD dwAllocWidth;
    DWORD dwAllocHeight;
    float fScaleU;
    float fScaleV;

    D3DSurfaceFormat dwFormat;
    DDPIXELFORMAT ddpf;
    DWORD dwBitsPerPixel;
    DWORD dwBytesPerPixel;  // 0 for 4 bits
    ChannelMask red;
    ChannelMask green;
    ChannelMask blue;
    ChannelMask alpha;
    ChannelMask depth;
    ChannelMask stencil;

    // As a texture.
    DWORD dwTexCtl;
    DWORD dwTexWidthWord;
    DWORD dwTexHeightWord;
    DWORD dwMipWord;
    DWORD adwLevelAddr[kLevelOrigins];

    // As a target.
    DWORD dwTargetAddr;
    DWORD dwTargetAlign;  // draw::kLinearWrite when the engine may fill the surface a line at a time
    DWORD dwTargetFormat;

    bool bColorKey;
    DWORD dwColorKey;
    DWORD dwKeyLow;
    DWORD dwKeyHigh;
    DWORD dwKeyMaskLow;
    DWORD dwKeyMaskHigh;

    DWORD dwPaletteBits;  // 0 unless palettized
    DWORD dwPaletteHandle;
    PaletteCopy* pPaletteCopy;
};

// Fills in a record that is all zeros but for its place in the table and the chain. False when the surface
// is of no use; one in system memory always is, if only as a record without a format.
bool BuildSurfaceRecord(const PDEV& pdev, const DD_SURFACE_LOCAL& surface, D3DSurfaceRecord& record);

// The surface of the first entry of the attach list: the next level of a chain. Null without one.
const DD_SURFACE_LOCAL* FirstAttached(const DD_SURFACE_LOCAL& surface);

// Such a record has a DirectDraw record too.
inline bool IsReachableByChip(const D3DSurfaceRecord& record) {
    return record.dwMemoryKind == MemoryKind::Local || record.dwMemoryKind == MemoryKind::Agp;
}

inline RECTL BoundsOf(const D3DSurfaceRecord& record) {
    return {0, 0, static_cast<LONG>(record.dwWidth), static_cast<LONG>(record.dwRows)};
}

inline bool IsYuv(const D3DSurfaceRecord& record) {
    return record.dwFormat == D3DSurfaceFormat::Yuy2 || record.dwFormat == D3DSurfaceFormat::Uyvy;
}

// Null for the last level, whose link closes the ring.
inline D3DSurfaceRecord* LevelBelow(const D3DSurfaceRecord& level) {
    return level.pNext && level.pNext->dwLevel > level.dwLevel ? level.pNext : nullptr;
}

D3DSurfaceRecord& TopLevel(D3DSurfaceRecord& level);
