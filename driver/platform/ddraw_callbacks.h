// The callbacks through which the DirectDraw runtime calls a driver, each with the one record that carries
// its arguments and its result, and the tables in which the driver hands them over.
#pragma once

#include "platform/ddraw_objects.h"

// A callback's own result. With "handled", ddRVal says how it went.
constexpr DWORD DDHAL_DRIVER_NOTHANDLED = 0;
constexpr DWORD DDHAL_DRIVER_HANDLED = 1;

// Gives each slot the type of its record, so that a function written for another record doesn't
// compile there. The DWORD it returns is one of the two values above, not an HRESULT.
template <typename Data>
using DdCallback = DWORD(APIENTRY*)(Data* pData);

// The device

struct DD_CANCREATESURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    // Nonzero when the requested format differs from the primary surface's.
    DWORD bIsDifferentPixelFormat;
    HRESULT ddRVal;
    // The runtime's own pointer, as is the last member named after the callback in the other
    // records; it has to be there for the size to match.
    void* CanCreateSurface;
};
ASSERT_SIZE(DD_CANCREATESURFACEDATA, 20);

struct DD_CREATESURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    // An array of dwSCnt pointers, since one request can create a whole chain: a primary surface
    // with two back buffers comes as three surfaces.
    DD_SURFACE_LOCAL** lplpSList;
    DWORD dwSCnt;
    HRESULT ddRVal;
    void* CreateSurface;
};
ASSERT_SIZE(DD_CREATESURFACEDATA, 24);

// bIsInVB is an output, used to answer DDWAITVB_I_TESTVB. The blocking requests are answered by
// when the callback returns and by ddRVal.
struct DD_WAITFORVERTICALBLANKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DWORD dwFlags;
    DWORD bIsInVB;
    ULONG_PTR hEvent;
    HRESULT ddRVal;
    void* WaitForVerticalBlank;
};
ASSERT_SIZE(DD_WAITFORVERTICALBLANKDATA, 24);

// During the vertical blank there is no current line, and ddRVal is DDERR_VERTICALBLANKINPROGRESS
// instead.
struct DD_GETSCANLINEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DWORD dwScanLine;
    HRESULT ddRVal;
    void* GetScanLine;
};
ASSERT_SIZE(DD_GETSCANLINEDATA, 16);

// bMap selects the direction: when it is TRUE the driver maps video memory into hProcess and
// stores the address in fpProcess; when it is FALSE fpProcess comes in as the address to unmap.
struct DD_MAPMEMORYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    BOOL bMap;
    HANDLE hProcess;
    FLATPTR fpProcess;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_MAPMEMORYDATA, 20);

// The bit's position is that of the slot after dwFlags, counted from 0: CreateSurface is slot 1
// (0x2) and GetScanLine slot 7 (0x80). MapMemory breaks the pattern, being slot 8 but the top bit.
constexpr DWORD DDHAL_CB32_CREATESURFACE = 0x2;
constexpr DWORD DDHAL_CB32_WAITFORVERTICALBLANK = 0x10;
constexpr DWORD DDHAL_CB32_CANCREATESURFACE = 0x20;
constexpr DWORD DDHAL_CB32_GETSCANLINE = 0x80;
constexpr DWORD DDHAL_CB32_MAPMEMORY = 0x80000000;

// The void* slots keep the typed ones at the offsets where the runtime looks for them, so none may
// be dropped. Two DWORDs and nine pointers of four bytes make 44.
struct DD_CALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    void* DestroyDriver;
    DdCallback<DD_CREATESURFACEDATA> CreateSurface;
    void* SetColorKey;
    void* SetMode;
    DdCallback<DD_WAITFORVERTICALBLANKDATA> WaitForVerticalBlank;
    DdCallback<DD_CANCREATESURFACEDATA> CanCreateSurface;
    void* CreatePalette;
    DdCallback<DD_GETSCANLINEDATA> GetScanLine;
    DdCallback<DD_MAPMEMORYDATA> MapMemory;
};
ASSERT_SIZE(DD_CALLBACKS, 44);

struct DD_PALETTECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    void* DestroyPalette;
    void* SetEntries;
};
ASSERT_SIZE(DD_PALETTECALLBACKS, 16);

// Surfaces

struct DD_DESTROYSURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    HRESULT ddRVal;
    void* DestroySurface;
};
ASSERT_SIZE(DD_DESTROYSURFACEDATA, 16);

// lpSurfCurr is the surface now shown and lpSurfTarg the one to show next. The two Left members
// are for stereo flips.
struct DD_FLIPDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpSurfCurr;
    DD_SURFACE_LOCAL* lpSurfTarg;
    DWORD dwFlags;
    HRESULT ddRVal;
    void* Flip;
    DD_SURFACE_LOCAL* lpSurfCurrLeft;
    DD_SURFACE_LOCAL* lpSurfTargLeft;
};
ASSERT_SIZE(DD_FLIPDATA, 32);

constexpr DWORD DDLOCK_READONLY = 0x10;
constexpr DWORD DDLOCK_WRITEONLY = 0x20;
// A promise by the client not to touch data that is still in use, so the lock needn't wait for the
// hardware.
constexpr DWORD DDLOCK_NOOVERWRITE = 0x1000;
// The old contents aren't needed, which lets a driver supply other memory instead of waiting for
// the hardware to finish with the present block.
constexpr DWORD DDLOCK_DISCARDCONTENTS = 0x2000;

// rArea is valid if bHasRect is nonzero; otherwise the lock is for the whole surface. The driver
// returns the address in lpSurfData, and fpProcess is the client's mapping of video memory, the
// address that MapMemory supplied.
struct DD_LOCKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD bHasRect;
    RECTL rArea;
    void* lpSurfData;
    HRESULT ddRVal;
    void* Lock;
    DWORD dwFlags;
    FLATPTR fpProcess;
};
ASSERT_SIZE(DD_LOCKDATA, 48);

struct DD_UNLOCKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    HRESULT ddRVal;
    void* Unlock;
};
ASSERT_SIZE(DD_UNLOCKDATA, 16);

// When IsClipped is set, prDestRects holds dwRectCnt rectangles to draw, and rOrigDest and
// rOrigSrc give the blit before clipping, from which the source of each piece follows. Without it,
// rDest and rSrc describe the blit.
struct DD_BLTDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDDestSurface;
    RECTL rDest;
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    RECTL rSrc;
    DWORD dwFlags;
    DWORD dwROPFlags;
    DDBLTFX bltFX;
    HRESULT ddRVal;
    void* Blt;
    BOOL IsClipped;
    RECTL rOrigDest;
    RECTL rOrigSrc;
    DWORD dwRectCnt;
    RECTL* prDestRects;
    DWORD dwAFlags;
    DWORD ddargbScaleFactors;
};
ASSERT_SIZE(DD_BLTDATA, 212);

// dwFlags holds DDCKEY_ bits that say which key of the surface ckNew replaces.
struct DD_SETCOLORKEYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD dwFlags;
    DDCOLORKEY ckNew;
    HRESULT ddRVal;
    void* SetColorKey;
};
ASSERT_SIZE(DD_SETCOLORKEYDATA, 28);

// dwFlags is DDGBS_CANBLT or DDGBS_ISBLTDONE. The answer is in ddRVal: DD_OK for yes,
// DDERR_WASSTILLDRAWING for not yet.
struct DD_GETBLTSTATUSDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD dwFlags;
    HRESULT ddRVal;
    void* GetBltStatus;
};
ASSERT_SIZE(DD_GETBLTSTATUSDATA, 20);

struct DD_GETFLIPSTATUSDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD dwFlags;
    HRESULT ddRVal;
    void* GetFlipStatus;
};
ASSERT_SIZE(DD_GETFLIPSTATUSDATA, 20);

// The overlay is the source and the surface it covers is the destination. With DDOVER_HIDE in
// dwFlags there is nothing to place.
struct DD_UPDATEOVERLAYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDDestSurface;
    RECTL rDest;
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    RECTL rSrc;
    DWORD dwFlags;
    DDOVERLAYFX overlayFX;
    HRESULT ddRVal;
    void* UpdateOverlay;
};
ASSERT_SIZE(DD_UPDATEOVERLAYDATA, 112);

// The source, which is the overlay, comes before the destination here, the reverse of
// DD_UPDATEOVERLAYDATA. Both members have the same type, so the compiler won't notice a mix-up.
struct DD_SETOVERLAYPOSITIONDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    DD_SURFACE_LOCAL* lpDDDestSurface;
    LONG lXPos;
    LONG lYPos;
    HRESULT ddRVal;
    void* SetOverlayPosition;
};
ASSERT_SIZE(DD_SETOVERLAYPOSITIONDATA, 28);

// Bits follow the slots of DD_SURFACECALLBACKS: Lock is slot 3 and has 0x8, and SetOverlayPosition
// is slot 11 and has 0x800.
constexpr DWORD DDHAL_SURFCB32_DESTROYSURFACE = 0x1;
constexpr DWORD DDHAL_SURFCB32_FLIP = 0x2;
constexpr DWORD DDHAL_SURFCB32_LOCK = 0x8;
constexpr DWORD DDHAL_SURFCB32_UNLOCK = 0x10;
constexpr DWORD DDHAL_SURFCB32_BLT = 0x20;
constexpr DWORD DDHAL_SURFCB32_SETCOLORKEY = 0x40;
constexpr DWORD DDHAL_SURFCB32_GETBLTSTATUS = 0x100;
constexpr DWORD DDHAL_SURFCB32_GETFLIPSTATUS = 0x200;
constexpr DWORD DDHAL_SURFCB32_UPDATEOVERLAY = 0x400;
constexpr DWORD DDHAL_SURFCB32_SETOVERLAYPOSITION = 0x800;

// Fourteen slots follow the two DWORDs, which makes 64 bytes. A typed slot takes effect when its
// bit is set in dwFlags.
struct DD_SURFACECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    DdCallback<DD_DESTROYSURFACEDATA> DestroySurface;
    DdCallback<DD_FLIPDATA> Flip;
    void* SetClipList;
    DdCallback<DD_LOCKDATA> Lock;
    DdCallback<DD_UNLOCKDATA> Unlock;
    DdCallback<DD_BLTDATA> Blt;
    DdCallback<DD_SETCOLORKEYDATA> SetColorKey;
    void* AddAttachedSurface;
    DdCallback<DD_GETBLTSTATUSDATA> GetBltStatus;
    DdCallback<DD_GETFLIPSTATUSDATA> GetFlipStatus;
    DdCallback<DD_UPDATEOVERLAYDATA> UpdateOverlay;
    DdCallback<DD_SETOVERLAYPOSITIONDATA> SetOverlayPosition;
    void* reserved4;
    void* SetPalette;
};
ASSERT_SIZE(DD_SURFACECALLBACKS, 64);

// Direct3D's vertex, index and command buffers are surfaces with callbacks of their own.
struct DD_D3DBUFCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    // The records are those of ordinary surfaces, but lpDDSurfaceDesc may point to a
    // DDSURFACEDESC2 in spite of its type, so check dwSize before reading past the part that both
    // descriptions share.
    DdCallback<DD_CANCREATESURFACEDATA> CanCreateD3DBuffer;
    DdCallback<DD_CREATESURFACEDATA> CreateD3DBuffer;
    DdCallback<DD_DESTROYSURFACEDATA> DestroyD3DBuffer;
    DdCallback<DD_LOCKDATA> LockD3DBuffer;
    DdCallback<DD_UNLOCKDATA> UnlockD3DBuffer;
};
ASSERT_SIZE(DD_D3DBUFCALLBACKS, 28);
