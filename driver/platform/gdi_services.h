// The services of the graphics engine that the driver calls. Each is an import of the DLL, so each
// has a line in win32k.def.
#pragma once

#include "platform/gdi.h"
#include "platform/io_control.h"

// Declares the graphics engine's kernel-mode services with C linkage, so that the names stay
// undecorated and match the module definition's import lines. Most services work in pairs: what
// one call allocates, secures, locks or creates, a later call must give back. A surface is created
// around the driver's own handle, then tied to its device together with the drawing calls the
// driver hooks, and locked whenever a SURFOBJ is needed. Clip regions, paths and strings are
// walked with a start call followed by repeated enumeration calls. The last group draws in
// software, for work the driver does not do itself.
constexpr FLONG FL_ZERO_MEMORY = 0x1;
enum ENG_SYSTEM_ATTRIBUTE : ULONG { EngNumberOfProcessors = 2 };

struct DRIVEROBJ;
using FREEOBJPROC = BOOL(APIENTRY*)(DRIVEROBJ* pDriverObj);
using WNDOBJCHANGEPROC = void(APIENTRY*)(WNDOBJ* pwo, FLONG fl);

extern "C" {

// The system

void* APIENTRY EngAllocMem(FLONG fl, ULONG cj, ULONG ulTag);
// Takes only pointers that came from EngAllocMem.
void APIENTRY EngFreeMem(void* pv);

// Null unless the range is writable user memory, which then stays so until it is unsecured.
HANDLE APIENTRY EngSecureMem(void* pv, ULONG cj);
// Takes the handle from EngSecureMem, not the address, so the handle must be kept for as long as
// the range is in use.
void APIENTRY EngUnsecureMem(HANDLE hSecure);

// The buffer must be zero-filled. With a null buffer or no size the result is the size it needs.
ULONG APIENTRY EngSaveFloatingPointState(void* pvBuffer, ULONG cjBuffer);
// Needs the same buffer that the save filled, on the same thread. Kernel code must not use
// floating-point or MMX registers outside such a pair, or it corrupts the state of the interrupted
// user code.
BOOL APIENTRY EngRestoreFloatingPointState(void* pvBuffer);

HSEMAPHORE APIENTRY EngCreateSemaphore();
// Waits until the semaphore is free, so every path out of the guarded code must release it.
void APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem);
void APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem);
void APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem);

HDRVOBJ APIENTRY EngMapEvent(HDEV hdev, HANDLE hUserEvent, PEVENT* ppEvent, FREEOBJPROC pfnFree,
                             void* pvContext);
LONG APIENTRY EngSetEvent(PEVENT pEvent);
// Ends what EngMapEvent began. bCallBack says whether the object's pfnFree is run, and bLocked
// whether the caller holds the object locked.
BOOL APIENTRY EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL bLocked);

void APIENTRY EngQueryPerformanceCounter(LONGLONG* pllCount);
// Gives counts per second: a counter difference of 500 at a frequency of 1000 is half a second.
void APIENTRY EngQueryPerformanceFrequency(LONGLONG* pllFrequency);
BOOL APIENTRY EngQuerySystemAttribute(ENG_SYSTEM_ATTRIBUTE attribute, DWORD* pdwValue);

// The result is NO_ERROR or the miniport's error code.
DWORD APIENTRY EngDeviceIoControl(HANDLE hDevice, DWORD dwCode, const void* pvIn, DWORD cjIn, void* pvOut,
                                  DWORD cjOut, DWORD* pcjReturned);

// Surfaces, palettes and windows

HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, void* pvBits);
HBITMAP APIENTRY EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormat);
HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormat);
// Must follow the creation of a device surface or bitmap. Drawing calls whose bit is missing from
// flHooks go to the engine instead of the driver.
BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL APIENTRY EngModifySurface(HSURF hsurf, HDEV hdev, FLONG flHooks, FLONG flSurface, DHSURF dhsurf,
                               void* pvScan0, LONG lDelta, void* pvReserved);
SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
// Ends the use of the SURFOBJ pointer; each successful lock needs one unlock before the surface is
// deleted.
void APIENTRY EngUnlockSurface(SURFOBJ* pso);
BOOL APIENTRY EngDeleteSurface(HSURF hsurf);

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, const PALETTEENTRY* pColors, FLONG flRed,
                                   FLONG flGreen, FLONG flBlue);
BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
ULONG APIENTRY PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors, PALETTEENTRY* pColors);

WNDOBJ* APIENTRY EngCreateWnd(SURFOBJ* pso, HWND hwnd, WNDOBJCHANGEPROC pfnChange, FLONG fl,
                              LONG iPixelFormat);
void APIENTRY WNDOBJ_vSetConsumer(WNDOBJ* pwo, void* pvConsumer);

// The objects of a drawing call. An enumeration returns TRUE while more is to come; the call that
// returns FALSE still delivers data.

CLIPOBJ* APIENTRY EngCreateClip();
void APIENTRY EngDeleteClip(CLIPOBJ* pco);
ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// The size is in bytes and covers the count that precedes the rectangles, so it bounds how many
// arrive in one round.
BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, void* pvEnumRects);

void* APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
void* APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo);

void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prcfx);
void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
void APIENTRY PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* pla);
BOOL APIENTRY PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cj, void* pvClipLine);

void APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgp);

// Software drawing

BOOL APIENTRY EngBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                        const POINTL* pptlBrush, ROP4 rop4);
BOOL APIENTRY EngCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const POINTL* pptlSrc);
// The end point is excluded: a line from (0,0) to (5,0) covers x from 0 to 4.
BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        const RECTL* prclBounds, MIX mix);
BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            const POINTL* pptlBrush, LINEATTRS* pla, MIX mix);
BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, const RECTL* prclExtra,
                         const RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                         const POINTL* pptlBrush, MIX mix);
BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                const RECTL* prclDst, const RECTL* prclSrc, ULONG iTransColor,
                                ULONG ulReserved);
BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            const RECTL* prclDst, const RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL APIENTRY EngGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, const TRIVERTEX* pVertex,
                              ULONG cVertices, const void* pvMesh, ULONG cMesh, const RECTL* prclExtents,
                              const POINTL* pptlDitherOrg, ULONG ulMode);

}  // extern "C"
