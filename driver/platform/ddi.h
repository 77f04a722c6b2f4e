// The display driver interface: the entry points through which the graphics engine calls the driver,
// and the table in which the driver hands them over.
#pragma once

#include "platform/gdi.h"
#include "platform/gdi_device.h"

// Fixes the contract by which the graphics engine finds and calls the driver. The engine starts
// with DrvEnableDriver, the one entry point without an index here, and receives a DRVENABLEDATA
// that points to an array of DRVFN pairs; its later calls go through those pointers. A device
// comes up through DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface, and goes down through
// DrvDisableSurface and DrvDisablePDEV. The DHPDEV that DrvEnablePDEV returns is handed back to
// the later device calls, while drawing calls carry a SURFOBJ instead. The DirectDraw types are
// merely declared, since the prototypes need nothing but pointers to them.
struct DD_CALLBACKS;
struct DD_DIRECTDRAW_GLOBAL;
struct DD_HALINFO;
struct DD_PALETTECALLBACKS;
struct DD_SURFACECALLBACKS;
struct DD_SURFACE_LOCAL;
struct VIDEOMEMORY;

constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x30000;

// The engine defines these numbers, and the gaps belong to entry points that aren't listed here.
// Renumbering one would make the engine call a function with the wrong arguments.
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvSetPointerShape = 29;
constexpr ULONG INDEX_DrvMovePointer = 30;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvGetModes = 41;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvSetPixelFormat = 54;
constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
constexpr ULONG INDEX_DrvSwapBuffers = 56;
constexpr ULONG INDEX_DrvGetDirectDrawInfo = 59;
constexpr ULONG INDEX_DrvEnableDirectDraw = 60;
constexpr ULONG INDEX_DrvDisableDirectDraw = 61;
constexpr ULONG INDEX_DrvIcmSetDeviceGammaRamp = 67;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;
constexpr ULONG INDEX_DrvDeriveSurface = 85;
constexpr ULONG INDEX_DrvNotify = 87;
constexpr ULONG INDEX_DrvSynchronizeSurface = 88;
// One more than the highest index above, so an array indexed by iFunc needs this many elements.
constexpr ULONG INDEX_LAST = 89;

using PFN = void (*)();

// PFN has lost the entry point's real signature, so the compiler can't notice an index paired with
// the wrong function. Two four-byte members make 8 bytes: the layout is that of 32-bit pointers.
struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
ASSERT_SIZE(DRVFN, 8);

// c counts the elements of pdrvfn, not its bytes. The engine reads the array through the pointer
// after the driver has filled this record, so the array mustn't be a local of the function that
// fills it.
struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    const DRVFN* pdrvfn;
};
ASSERT_SIZE(DRVENABLEDATA, 12);

// DrvNotify
constexpr ULONG DN_DEVICE_ORIGIN = 2;

// DrvEscape
constexpr ULONG QUERYESCSUPPORT = 8;
constexpr ULONG OPENGL_CMD = 4352;
constexpr ULONG OPENGL_GETINFO = 4353;
constexpr ULONG OPENGL_GETINFO_DRVNAME = 0;

// DrvDitherColor: its modes and its results
constexpr ULONG DM_DEFAULT = 1;
constexpr ULONG DM_MONOCHROME = 2;
// The result tells the engine how to read what was written through pul: a single colour index for
// DCR_SOLID, a dither pattern for DCR_DRIVER.
constexpr ULONG DCR_SOLID = 0;
constexpr ULONG DCR_DRIVER = 1;

// DrvSetPointerShape: its flags and its results
constexpr FLONG SPS_CHANGE = 0x1;
constexpr FLONG SPS_ANIMATESTART = 0x4;
constexpr FLONG SPS_ANIMATEUPDATE = 0x8;
constexpr FLONG SPS_ALPHA = 0x10;
// The results are plain numbers, not flags like those above. With SPS_DECLINE the engine draws the
// pointer itself.
constexpr ULONG SPS_ERROR = 0;
constexpr ULONG SPS_DECLINE = 1;
constexpr ULONG SPS_ACCEPT_NOEXCLUDE = 2;
constexpr ULONG SPS_ACCEPT_EXCLUDE = 3;

extern "C" {

// The driver and its devices

BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
void APIENTRY DrvDisableDriver();
// With a null pdm the result is the buffer size needed for the modes; with a buffer it is the
// number of bytes written, at most cjSize.
ULONG APIENTRY DrvGetModes(HANDLE hDriver, ULONG cjSize, DEVMODEW* pdm);
// cjGdiInfo and cjDevInfo bound what may be written to the two records. A null result means that
// the device couldn't be enabled.
DHPDEV APIENTRY DrvEnablePDEV(const DEVMODEW* pdm, const WCHAR* pwszLogAddress, ULONG cPatterns,
                              HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo,
                              DEVINFO* pDevInfo, HDEV hdev, const WCHAR* pwszDeviceName, HANDLE hDriver);
void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Lets state pass from the old device to the new one at a mode change, while both exist.
BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void APIENTRY DrvDisablePDEV(DHPDEV dhpdev);
HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev);
void APIENTRY DrvDisableSurface(DHPDEV dhpdev);
// bEnable is FALSE when the driver must give up the hardware, for instance to a full-screen
// console, and TRUE when it gets it back.
BOOL APIENTRY DrvAssertMode(DHPDEV dhpdev, BOOL bEnable);
// iType determines what pvData points to; for DN_DEVICE_ORIGIN it is a POINTL.
void APIENTRY DrvNotify(SURFOBJ* pso, ULONG iType, void* pvData);
void APIENTRY DrvSynchronizeSurface(SURFOBJ* pso, const RECTL* prcl, FLONG fl);
ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, void* pvIn, ULONG cjOut, void* pvOut);
BOOL APIENTRY DrvSetPalette(DHPDEV dhpdev, PALOBJ* ppalo, FLONG fl, ULONG iStart, ULONG cColors);
BOOL APIENTRY DrvIcmSetDeviceGammaRamp(DHPDEV dhpdev, ULONG iFormat, const void* pvRamp);
HBITMAP APIENTRY DrvCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat);
// Takes the driver's own handle for the bitmap, not the HBITMAP that DrvCreateDeviceBitmap
// returned.
void APIENTRY DrvDeleteDeviceBitmap(DHSURF dhsurf);

// Drawing

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                        const POINTL* pptlBrush, ROP4 rop4);
BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const POINTL* pptlSrc);
BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        const RECTL* prclBounds, MIX mix);
BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            const POINTL* pptlBrush, LINEATTRS* pla, MIX mix);
BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, const RECTL* prclExtra,
                         const RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                         const POINTL* pptlBrush, MIX mix);
BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                const RECTL* prclDst, const RECTL* prclSrc, ULONG iTransColor,
                                ULONG ulReserved);
BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            const RECTL* prclDst, const RECTL* prclSrc, BLENDOBJ* pBlendObj);
// ulMode says whether pvMesh holds rectangles or triangles, and cMesh counts those, not bytes.
// Their members are indices into pVertex.
BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, const TRIVERTEX* pVertex,
                              ULONG cVertices, const void* pvMesh, ULONG cMesh, const RECTL* prclExtents,
                              const POINTL* pptlDitherOrg, ULONG ulMode);
// Runs when the driver asks the engine for a brush's realization during a drawing call, so it can
// be entered from within another entry point.
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch);
ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
void APIENTRY DrvDestroyFont(FONTOBJ* pfo);
ULONG APIENTRY DrvSetPointerShape(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ* psoColor, XLATEOBJ* pxlo,
                                  LONG xHot, LONG yHot, LONG x, LONG y, RECTL* prcl, FLONG fl);
// An x of -1 hides the pointer instead of moving it.
void APIENTRY DrvMovePointer(SURFOBJ* pso, LONG x, LONG y, RECTL* prcl);

// OpenGL

LONG APIENTRY DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                                     PIXELFORMATDESCRIPTOR* ppfd);
BOOL APIENTRY DrvSetPixelFormat(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd);
BOOL APIENTRY DrvSwapBuffers(SURFOBJ* pso, WNDOBJ* pwo);

// DirectDraw

BOOL APIENTRY DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO* pHalInfo, DWORD* pdwNumHeaps,
                                   VIDEOMEMORY* pvmList, DWORD* pdwNumFourCC, DWORD* pdwFourCC);
// Fills the three tables of callbacks. The dwFlags of a table tells the runtime which of its
// pointers it may use.
BOOL APIENTRY DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS* pCallbacks,
                                  DD_SURFACECALLBACKS* pSurfaceCallbacks,
                                  DD_PALETTECALLBACKS* pPaletteCallbacks);
void APIENTRY DrvDisableDirectDraw(DHPDEV dhpdev);
// Gives a DirectDraw surface a bitmap through which GDI can draw on it. With a result of 0 there
// is no such bitmap.
HBITMAP APIENTRY DrvDeriveSurface(DD_DIRECTDRAW_GLOBAL* pDirectDraw, DD_SURFACE_LOCAL* pSurface);

}  // extern "C"
