// The further interfaces that the DirectDraw runtime asks a driver for, one GUID at a time, and the records
// of the answers. Direct3D's own are with its other declarations.
#pragma once

#include "platform/ddraw_callbacks.h"

// Lays down, for a driver with four-byte pointers, the exchange by which the DirectDraw runtime
// learns what the driver offers beyond its basic tables. The runtime puts a GUID and a buffer into
// DD_GETDRIVERINFODATA; the driver compares the GUID, fills the record that belongs to it and
// reports size and result. The callback tables carry a flags word whose bits say which slots may
// be called, and the runtime later calls those slots with the data records declared beside them.
// Nothing here executes: the declarations fix a binary layout, so field order, widths and flag
// values have to stay as they are.
inline constexpr GUID GUID_D3DCallbacks = {
    0x7BF06990, 0x8794, 0x11D0, {0x91, 0x39, 0x08, 0x00, 0x36, 0xD2, 0xEF, 0x02}};
inline constexpr GUID GUID_D3DCallbacks2 = {
    0x0BA584E1, 0x70B6, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
inline constexpr GUID GUID_D3DCallbacks3 = {
    0xDDF41230, 0xEC0A, 0x11D0, {0xA9, 0xB6, 0x00, 0xAA, 0x00, 0xC0, 0x99, 0x3E}};
inline constexpr GUID GUID_D3DCaps = {
    0x7BF06991, 0x8794, 0x11D0, {0x91, 0x39, 0x08, 0x00, 0x36, 0xD2, 0xEF, 0x02}};
inline constexpr GUID GUID_D3DExtendedCaps = {
    0x7DE41F80, 0x9D93, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
inline constexpr GUID GUID_D3DParseUnknownCommandCallback = {
    0x2E04FFA0, 0x98E4, 0x11D1, {0x8C, 0xE1, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
inline constexpr GUID GUID_ZPixelFormats = {
    0x93869880, 0x36CF, 0x11D1, {0x9B, 0x1B, 0x00, 0xAA, 0x00, 0xBB, 0xB8, 0xAE}};
// The first field is the whole difference between this GUID and those of the video port callbacks
// (0xEFD60CC1), the colour control (0xEFD60CC2) and the video port caps (0xEFD60CC3), so a
// comparison has to take it in.
inline constexpr GUID GUID_MiscellaneousCallbacks = {
    0xEFD60CC0, 0x49E7, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
inline constexpr GUID GUID_Miscellaneous2Callbacks = {
    0x406B2F00, 0x3E5A, 0x11D1, {0xB6, 0x40, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x6A}};
inline constexpr GUID GUID_NTCallbacks = {
    0x6FE9ECDE, 0xDF89, 0x11D1, {0x9D, 0xB0, 0x00, 0x60, 0x08, 0x27, 0x71, 0xBA}};
inline constexpr GUID GUID_NTPrivateDriverCaps = {
    0xFAD16A23, 0x7B66, 0x11D2, {0x83, 0xD7, 0x00, 0xC0, 0x4F, 0x7C, 0xE5, 0x8C}};
inline constexpr GUID GUID_GetHeapAlignment = {
    0x42E02F16, 0x7B41, 0x11D2, {0x8B, 0xFF, 0x00, 0xA0, 0xC9, 0x83, 0xEA, 0xF6}};
inline constexpr GUID GUID_UpdateNonLocalHeap = {
    0x42E02F17, 0x7B41, 0x11D2, {0x8B, 0xFF, 0x00, 0xA0, 0xC9, 0x83, 0xEA, 0xF6}};
inline constexpr GUID GUID_ColorControlCallbacks = {
    0xEFD60CC2, 0x49E7, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
inline constexpr GUID GUID_VideoPortCallbacks = {
    0xEFD60CC1, 0x49E7, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
inline constexpr GUID GUID_VideoPortCaps = {
    0xEFD60CC3, 0x49E7, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
inline constexpr GUID GUID_KernelCallbacks = {
    0x80863800, 0x6B06, 0x11D0, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};
inline constexpr GUID GUID_KernelCaps = {
    0xFFAA7540, 0x7AA8, 0x11D0, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};
inline constexpr GUID GUID_GetDriverInfo2 = {
    0xF828169C, 0xA8E8, 0x11D2, {0xA1, 0xF2, 0x00, 0xA0, 0xC9, 0x83, 0xEA, 0xF6}};

// The runtime supplies the GUID, the buffer and its size; the driver supplies the last two fields.
// The size of 44 is 4 + 4 + 4 + 16 + 4 + 4 + 4 + 4 and holds only with four-byte pointers.
struct DD_GETDRIVERINFODATA {
    DHPDEV dhpdev;
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInfo;
    // The room in lpvData, in bytes. The driver copies no more than this, because a runtime may
    // know a shorter form of a record than the driver does.
    DWORD dwExpectedSize;
    void* lpvData;
    // Set by the driver to the number of bytes it has put into lpvData.
    DWORD dwActualSize;
    // A GUID that the driver does not support is answered with an error here, not with an empty
    // record.
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_GETDRIVERINFODATA, 44);

// GUID_NTPrivateDriverCaps

constexpr DWORD DDHAL_PRIVATECAP_ATOMICSURFACECREATION = 0x1;
constexpr DWORD DDHAL_PRIVATECAP_NOTIFYPRIMARYCREATION = 0x2;

struct DD_NTPRIVATEDRIVERCAPS {
    DWORD dwSize;
    DWORD dwPrivateCaps;
};

// GUID_MiscellaneousCallbacks

struct DD_GETAVAILDRIVERMEMORYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // The kind of memory asked about: the two byte counts that follow are for surfaces with these
    // capabilities.
    DDSCAPS DDSCaps;
    DWORD dwTotal;
    DWORD dwFree;
    HRESULT ddRVal;
    // An untyped slot for the runtime's pointer to the callback. Its four bytes bring the record
    // to 24; the like-named last fields of other records here do the same.
    void* GetAvailDriverMemory;
};
ASSERT_SIZE(DD_GETAVAILDRIVERMEMORYDATA, 24);

constexpr DWORD DDHAL_MISCCB32_GETAVAILDRIVERMEMORY = 0x1;

struct DD_MISCELLANEOUSCALLBACKS {
    DWORD dwSize;
    // A pointer in the table counts only if its DDHAL_MISCCB32_ bit is set here as well.
    DWORD dwFlags;
    DdCallback<DD_GETAVAILDRIVERMEMORYDATA> GetAvailDriverMemory;
};
ASSERT_SIZE(DD_MISCELLANEOUSCALLBACKS, 12);

// GUID_Miscellaneous2Callbacks

struct DD_CREATESURFACEEXDATA {
    DWORD dwFlags;
    DD_DIRECTDRAW_LOCAL* lpDDLcl;
    // The surface whose handle the driver is to tie to its own data. Surfaces attached to it, such
    // as the levels of a mip map, are reached from this one.
    DD_SURFACE_LOCAL* lpDDSLcl;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_CREATESURFACEEXDATA, 16);

struct DD_GETDRIVERSTATEDATA {
    DWORD dwFlags;
    ULONG_PTR dwhContext;
    // The runtime's buffer, which the driver fills with at most dwLength bytes of state.
    DWORD* lpdwStates;
    DWORD dwLength;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_GETDRIVERSTATEDATA, 20);

struct DD_DESTROYDDLOCALDATA {
    DWORD dwFlags;
    // The object that is going away. What the driver noted for it in CreateSurfaceEx, under
    // lpDDLcl, can be dropped now.
    DD_DIRECTDRAW_LOCAL* pDDLcl;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_DESTROYDDLOCALDATA, 12);

// Bit n stands for the slot at offset 8 + 4n, after the two header words: 0x2 is bit 1 and gives
// 12, where CreateSurfaceEx lies. Bit 0 falls to AlphaBlt, for which no constant is declared.
constexpr DWORD DDHAL_MISC2CB32_CREATESURFACEEX = 0x2;
constexpr DWORD DDHAL_MISC2CB32_GETDRIVERSTATE = 0x4;
constexpr DWORD DDHAL_MISC2CB32_DESTROYDDLOCAL = 0x8;

struct DD_MISCELLANEOUS2CALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    // Has to stay though it is untyped: without it the three callbacks below would move up by four
    // bytes and no longer match their bits.
    void* AlphaBlt;
    DdCallback<DD_CREATESURFACEEXDATA> CreateSurfaceEx;
    DdCallback<DD_GETDRIVERSTATEDATA> GetDriverState;
    DdCallback<DD_DESTROYDDLOCALDATA> DestroyDDLocal;
};
ASSERT_SIZE(DD_MISCELLANEOUS2CALLBACKS, 24);

// GUID_NTCallbacks

struct DD_SETEXCLUSIVEMODEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // Nonzero when an application enters exclusive mode, zero when it leaves.
    DWORD dwEnterExcl;
    DWORD dwReserved;
    HRESULT ddRVal;
    void* SetExclusiveMode;
};
ASSERT_SIZE(DD_SETEXCLUSIVEMODEDATA, 20);

// Bit 1, hence the slot at 8 + 4 = 12, behind FreeDriverMemory.
constexpr DWORD DDHAL_NTCB32_SETEXCLUSIVEMODE = 0x2;

struct DD_NTCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    void* FreeDriverMemory;
    DdCallback<DD_SETEXCLUSIVEMODEDATA> SetExclusiveMode;
    void* FlipToGDISurface;
};
ASSERT_SIZE(DD_NTCALLBACKS, 20);

// GUID_UpdateNonLocalHeap: where the runtime has put a heap, for the processor and for the chip.

struct DD_UPDATENONLOCALHEAPDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DWORD dwHeap;
    FLATPTR fpGARTLin;
    // The start of the heap as the chip addresses it. A surface n bytes into the heap is at
    // fpGARTDev + n for the chip but at fpGARTLin + n for the processor, and neither address
    // serves for the other.
    FLATPTR fpGARTDev;
    ULONG_PTR ulPolicyMaxBytes;
    HRESULT ddRVal;
    void* UpdateNonLocalHeap;
};
ASSERT_SIZE(DD_UPDATENONLOCALHEAPDATA, 28);

// GUID_GetHeapAlignment

struct HEAPALIGNMENT {
    DWORD dwSize;
    DDSCAPS ddsCaps;  // which of the entries are filled in
    DWORD dwReserved;
    // Seven entries of 16 bytes follow the 12 bytes above, which makes 124 for the record.
    SURFACEALIGNMENT ExecuteBuffer;
    SURFACEALIGNMENT Overlay;
    SURFACEALIGNMENT Texture;
    SURFACEALIGNMENT ZBuffer;
    SURFACEALIGNMENT AlphaBuffer;
    SURFACEALIGNMENT Offscreen;
    SURFACEALIGNMENT FlipTarget;
};

struct DD_GETHEAPALIGNMENTDATA {
    ULONG_PTR dwInstance;
    DWORD dwHeap;
    HRESULT ddRVal;
    void* GetHeapAlignment;
    // Embedded, not pointed to: it begins at offset 16, and 16 + 124 gives the 140 checked below.
    HEAPALIGNMENT Alignment;
};
ASSERT_SIZE(DD_GETHEAPALIGNMENTDATA, 140);

// GUID_ColorControlCallbacks

constexpr DWORD DDRAWI_GETCOLOR = 0x1;
constexpr DWORD DDRAWI_SETCOLOR = 0x2;

struct DD_COLORCONTROLDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DDCOLORCONTROL* lpColorData;
    // Gives the direction of lpColorData: with DDRAWI_GETCOLOR the driver writes the settings
    // there, with DDRAWI_SETCOLOR it reads them from there.
    DWORD dwFlags;
    HRESULT ddRVal;
    void* ColorControl;
};
ASSERT_SIZE(DD_COLORCONTROLDATA, 24);

constexpr DWORD DDHAL_COLOR_COLORCONTROL = 0x1;

struct DD_COLORCONTROLCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    DdCallback<DD_COLORCONTROLDATA> ColorControl;
};
ASSERT_SIZE(DD_COLORCONTROLCALLBACKS, 12);

// GUID_VideoPortCaps

// Which fields of DDVIDEOPORTCAPS are filled in.
constexpr DWORD DDVPD_WIDTH = 0x1;
constexpr DWORD DDVPD_HEIGHT = 0x2;
constexpr DWORD DDVPD_ID = 0x4;
constexpr DWORD DDVPD_CAPS = 0x8;
constexpr DWORD DDVPD_FX = 0x10;
constexpr DWORD DDVPD_AUTOFLIP = 0x20;
// One bit vouches for the four dwAlign fields together, so they are filled in as a group.
constexpr DWORD DDVPD_ALIGN = 0x40;

constexpr DWORD DDVPCAPS_AUTOFLIP = 0x1;
constexpr DWORD DDVPCAPS_INTERLACED = 0x2;
constexpr DWORD DDVPCAPS_NONINTERLACED = 0x4;
// The values have gaps, as from 0x4 to 0x40 here, so a new constant cannot simply take the next
// free bit. This is the capability; the request is DDVP_SKIPEVENFIELDS, 0x80, which in this set
// means the odd fields.
constexpr DWORD DDVPCAPS_SKIPEVENFIELDS = 0x40;
constexpr DWORD DDVPCAPS_SKIPODDFIELDS = 0x80;
constexpr DWORD DDVPCAPS_VBISURFACE = 0x200;
constexpr DWORD DDVPCAPS_OVERSAMPLEDVBI = 0x800;
constexpr DWORD DDVPCAPS_VBIANDVIDEOINDEPENDENT = 0x2000;

constexpr DWORD DDVPFX_CROPTOPDATA = 0x1;
constexpr DWORD DDVPFX_CROPX = 0x2;
constexpr DWORD DDVPFX_CROPY = 0x4;
constexpr DWORD DDVPFX_INTERLEAVE = 0x8;
constexpr DWORD DDVPFX_PRESHRINKXB = 0x100;
constexpr DWORD DDVPFX_PRESHRINKYB = 0x200;
constexpr DWORD DDVPFX_VBICONVERT = 0x10000;
constexpr DWORD DDVPFX_VBINOSCALE = 0x20000;
constexpr DWORD DDVPFX_IGNOREVBIXCROP = 0x40000;
constexpr DWORD DDVPFX_VBINOINTERLEAVE = 0x80000;

struct DDVIDEOPORTCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxWidth;
    DWORD dwMaxVBIWidth;
    DWORD dwMaxHeight;
    DWORD dwVideoPortID;
    DWORD dwCaps;
    DWORD dwFX;
    DWORD dwNumAutoFlipSurfaces;
    DWORD dwAlignVideoPortBoundary;
    DWORD dwAlignVideoPortPrescaleWidth;
    DWORD dwAlignVideoPortCropBoundary;
    DWORD dwAlignVideoPortCropWidth;
    DWORD dwPreshrinkXStep;
    DWORD dwPreshrinkYStep;
    DWORD dwNumVBIAutoFlipSurfaces;
    DWORD dwNumPreferredAutoflip;
    // Two half-words share the last four bytes: 17 * 4 + 2 * 2 = 72.
    WORD wNumFilterTapsX;
    WORD wNumFilterTapsY;
};
ASSERT_SIZE(DDVIDEOPORTCAPS, 72);

// GUID_KernelCaps: what the kernel-mode part of DirectDraw may do on the driver's behalf.

constexpr DWORD DDKERNELCAPS_SKIPFIELDS = 0x1;
constexpr DWORD DDKERNELCAPS_AUTOFLIP = 0x2;
constexpr DWORD DDKERNELCAPS_SETSTATE = 0x4;
constexpr DWORD DDKERNELCAPS_LOCK = 0x8;
constexpr DWORD DDKERNELCAPS_FLIPVIDEOPORT = 0x10;
constexpr DWORD DDKERNELCAPS_FLIPOVERLAY = 0x20;
constexpr DWORD DDKERNELCAPS_CAPTURE_SYSMEM = 0x40;
constexpr DWORD DDKERNELCAPS_CAPTURE_NONLOCALVIDMEM = 0x80;
constexpr DWORD DDKERNELCAPS_FIELDPOLARITY = 0x100;

constexpr DWORD DDIRQ_DISPLAY_VSYNC = 0x1;
constexpr DWORD DDIRQ_RESERVED1 = 0x2;
constexpr DWORD DDIRQ_VPORT0_VSYNC = 0x4;

struct DDKERNELCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    // Takes DDIRQ_ bits, while dwCaps takes DDKERNELCAPS_ bits. The numbers overlap: 0x1 is the
    // display's vertical sync here but field skipping there.
    DWORD dwIRQCaps;
};
ASSERT_SIZE(DDKERNELCAPS, 12);

// GUID_KernelCallbacks

struct DD_SYNCSURFACEDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    // From here to dwDriverReserved3 the driver fills in where and how the surface lies, for use
    // by kernel-mode video code.
    DWORD dwSurfaceOffset;
    ULONG_PTR fpLockPtr;
    LONG lPitch;
    DWORD dwOverlayOffset;
    ULONG dwOverlaySrcWidth;
    ULONG dwOverlaySrcHeight;
    ULONG dwOverlayDestWidth;
    ULONG dwOverlayDestHeight;
    // These three words are the driver's own, to pass private values on to its kernel-mode side.
    ULONG_PTR dwDriverReserved1;
    ULONG_PTR dwDriverReserved2;
    ULONG_PTR dwDriverReserved3;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_SYNCSURFACEDATA, 56);

struct DD_SYNCVIDEOPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    // The word struct declares the type on the spot. This header does not include the one that
    // defines it, and a pointer needs no more.
    struct DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwOriginOffset;
    DWORD dwHeight;
    DWORD dwVBIHeight;
    ULONG_PTR dwDriverReserved1;
    ULONG_PTR dwDriverReserved2;
    ULONG_PTR dwDriverReserved3;
    HRESULT ddRVal;
};
ASSERT_SIZE(DD_SYNCVIDEOPORTDATA, 36);

constexpr DWORD DDHAL_KERNEL_SYNCSURFACEDATA = 0x1;
constexpr DWORD DDHAL_KERNEL_SYNCVIDEOPORTDATA = 0x2;

struct DD_KERNELCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    DdCallback<DD_SYNCSURFACEDATA> SyncSurfaceData;
    DdCallback<DD_SYNCVIDEOPORTDATA> SyncVideoPortData;
};
ASSERT_SIZE(DD_KERNELCALLBACKS, 16);

// GUID_GetDriverInfo2: the requests of DirectX 8. The GUID is also that of an older query, from which the
// magic word tells them.

constexpr DWORD D3DGDI2_MAGIC = 0xFFFFFFFF;
constexpr DWORD D3DGDI2_TYPE_GETD3DCAPS8 = 1;
constexpr DWORD D3DGDI2_TYPE_GETFORMATCOUNT = 2;
constexpr DWORD D3DGDI2_TYPE_GETFORMAT = 3;
constexpr DWORD D3DGDI2_TYPE_DXVERSION = 4;

struct DD_GETDRIVERINFO2DATA {
    DWORD dwReserved;
    // Tested before dwType: an older query under the same GUID has another value at this offset,
    // and no request type to read.
    DWORD dwMagic;
    DWORD dwType;
    // The request lies in the buffer that takes the reply, so this and dwType have to be read
    // before anything is written there.
    DWORD dwExpectedSize;
};
ASSERT_SIZE(DD_GETDRIVERINFO2DATA, 16);

struct DD_GETFORMATCOUNTDATA {
    DD_GETDRIVERINFO2DATA gdi2;
    // Written by the driver. The runtime then asks for the formats one at a time with
    // D3DGDI2_TYPE_GETFORMAT, so both replies have to come from the same list.
    DWORD dwFormatCount;
    DWORD dwReserved;
};
ASSERT_SIZE(DD_GETFORMATCOUNTDATA, 24);

struct DD_GETFORMATDATA {
    DD_GETDRIVERINFO2DATA gdi2;
    // Counts from zero: after a count of 12 the valid indices are 0 to 11.
    DWORD dwFormatIndex;
    DDPIXELFORMAT format;
};
ASSERT_SIZE(DD_GETFORMATDATA, 52);

struct DD_DXVERSION {
    DD_GETDRIVERINFO2DATA gdi2;
    // Goes the other way from the two records above: the runtime tells the driver its version
    // here.
    DWORD dwDXVersion;
    DWORD dwReserved;
};
ASSERT_SIZE(DD_DXVERSION, 24);
