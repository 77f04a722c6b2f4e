// The objects that the DirectDraw runtime shows a driver: itself, its surfaces and the heaps that it manages.
#pragma once

#include "platform/ddraw.h"
#include "platform/gdi.h"

struct DD_DIRECTDRAW_GLOBAL {
    DHPDEV dhpdev;
    ULONG_PTR dwReserved1;
    ULONG_PTR dwReserved2;
    void* lpDDVideoPortCaps;
};
ASSERT_SIZE(DD_DIRECTDRAW_GLOBAL, 16);

// One for each client.
struct DD_DIRECTDRAW_LOCAL {
    DD_DIRECTDRAW_GLOBAL* lpGbl;
};

// Heaps

constexpr DWORD VIDMEM_ISLINEAR = 0x1;
constexpr DWORD VIDMEM_ISNONLOCAL = 0x8;
constexpr DWORD VIDMEM_ISWC = 0x10;

struct VMEMHEAP;

struct VIDEOMEMORY {
    DWORD dwFlags;
    FLATPTR fpStart;
    FLATPTR fpEnd;    // the last byte
    DDSCAPS ddsCaps;  // the kinds of surface that may not go there
    DDSCAPS ddsCapsAlt;
    VMEMHEAP* lpHeap;
};
ASSERT_SIZE(VIDEOMEMORY, 24);

struct SURFACEALIGNMENT {
    struct {
        DWORD dwStartAlignment;
        DWORD dwPitchAlignment;
        DWORD dwFlags;
        DWORD dwReserved2;
    } Linear;
};
ASSERT_SIZE(SURFACEALIGNMENT, 16);

// Surfaces

// In fpVidMem: the runtime is to supply dwUserMemSize bytes of the client's memory.
constexpr FLATPTR DDHAL_PLEASEALLOC_USERMEM = 4;

struct DD_SURFACE_GLOBAL {
    DWORD dwBlockSizeY;
    union {
        VIDEOMEMORY* lpVidMemHeap;
        DWORD dwUserMemSize;
    };
    FLATPTR fpVidMem;
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    LONG yHint;
    LONG xHint;
    DWORD wHeight;
    DWORD wWidth;
    ULONG_PTR dwReserved1;      // the driver's; it travels with fpVidMem at a flip
    DDPIXELFORMAT ddpfSurface;  // the screen's, when the surface has none of its own
    FLATPTR fpHeapOffset;
    HANDLE hCreatorProcess;
};
ASSERT_SIZE(DD_SURFACE_GLOBAL, 76);
ASSERT_OFFSET(DD_SURFACE_GLOBAL, dwReserved1, 32);

struct DD_SURFACE_MORE {
    DWORD dwMipMapCount;
    struct DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwOverlayFlags;
    DDSCAPSEX ddsCapsEx;
    DWORD dwSurfaceHandle;
};
ASSERT_SIZE(DD_SURFACE_MORE, 28);

struct DD_ATTACHLIST {
    DD_ATTACHLIST* lpLink;
    struct DD_SURFACE_LOCAL* lpAttached;
};

constexpr DWORD DDRAWISURF_HASCKEYDESTOVERLAY = 0x100;
constexpr DWORD DDRAWISURF_HASCKEYSRCBLT = 0x800;
constexpr DWORD DDRAWISURF_HASPIXELFORMAT = 0x2000;

struct DD_SURFACE_LOCAL {
    DD_SURFACE_GLOBAL* lpGbl;
    DWORD dwFlags;
    DDSCAPS ddsCaps;
    ULONG_PTR dwReserved1;
    DDCOLORKEY ddckCKSrcBlt;
    DDCOLORKEY ddckCKDestOverlay;
    DD_SURFACE_MORE* lpSurfMore;
    DD_ATTACHLIST* lpAttachList;
    DD_ATTACHLIST* lpAttachListFrom;
    RECTL rcOverlaySrc;
};
ASSERT_SIZE(DD_SURFACE_LOCAL, 60);

// The graphics engine's services for the heaps that it manages. Both are in win32k.def.
extern "C" {

// The result is the block's linear address, or 0.
FLATPTR APIENTRY HeapVidMemAllocAligned(VIDEOMEMORY* pVidMem, DWORD dwWidth, DWORD dwHeight,
                                        SURFACEALIGNMENT* pAlignment, LONG* plNewPitch);
void APIENTRY VidMemFree(VMEMHEAP* pHeap, FLATPTR fpBlock);

}  // extern "C"
