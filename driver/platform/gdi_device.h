// The records in which the graphics engine asks for a mode and the driver describes its device.
// Names, values and layouts are the platform's.
#pragma once

#include "platform/gdi.h"

// Fixes the layout of the records that pass between the graphics engine and a display driver while
// a device is set up. DEVMODEW carries the mode that is wanted, and in GDIINFO and DEVINFO the
// driver answers with the device's measures, abilities, default fonts and palette. The gamma ramp
// and the pixel format description serve later requests on the running device. There is no code to
// run, only constants for particular fields and checks that hold the offsets in place.
constexpr ULONG CCHDEVICENAME = 32;
constexpr ULONG CCHFORMNAME = 32;
constexpr WORD DM_SPECVERSION = 0x401;

constexpr DWORD DM_LOGPIXELS = 0x20000;
constexpr DWORD DM_BITSPERPEL = 0x40000;
constexpr DWORD DM_PELSWIDTH = 0x80000;
constexpr DWORD DM_PELSHEIGHT = 0x100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x400000;

struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    // Bytes of private driver data that follow the dmSize bytes of the public part.
    WORD dmDriverExtra;
    // DM_ bits that say which fields hold a request. A field whose bit is clear is not to be
    // relied on.
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    // Follows five half-words and a name of 64 bytes, hence the odd-looking offset 92 + 10 + 64 =
    // 166; the double words after it are aligned again at 168.
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
ASSERT_SIZE(DEVMODEW, 220);
ASSERT_OFFSET(DEVMODEW, dmFields, 72);
ASSERT_OFFSET(DEVMODEW, dmLogPixels, 166);
ASSERT_OFFSET(DEVMODEW, dmDisplayFrequency, 184);

// Colour coordinates and gammas are in ten-thousandths.
struct CIECHROMA {
    // A coordinate of 0.3127 is stored as 3127.
    LONG x;
    LONG y;
    LONG Y;
};

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    // On the same scale, so a gamma of 2.2 is 22000.
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};
ASSERT_SIZE(COLORINFO, 120);

constexpr ULONG DT_RASDISPLAY = 1;
constexpr FLONG TC_RA_ABLE = 0x2000;
constexpr ULONG PRIMARY_ORDER_CBA = 4;
constexpr ULONG HT_PATSIZE_4x4_M = 3;
constexpr ULONG HT_FORMAT_8BPP = 4;
constexpr ULONG HT_FORMAT_16BPP = 5;
constexpr ULONG HT_FORMAT_24BPP = 6;
constexpr ULONG HT_FORMAT_32BPP = 7;
constexpr FLONG HT_FLAG_ADDITIVE_PRIMS = 0x4;

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    // The diagonal of the two values above: for 36 and 36 it is the root of 2592, rounded to 51.
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    // The size of the hardware palette: 256 in a palettized mode of 8 bits a pixel, zero where
    // pixels hold their colours directly.
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    // One of the HT_FORMAT_ values, which has to agree with the depth in cBitsPixel.
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    BYTE* pHTPatA;
    BYTE* pHTPatB;
    BYTE* pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
};
ASSERT_SIZE(GDIINFO, 304);
ASSERT_OFFSET(GDIINFO, ciDevice, 108);
ASSERT_OFFSET(GDIINFO, ulVRefresh, 248);

constexpr ULONG LF_FACESIZE = 32;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

struct LOGFONTW {
    // A negative value gives the height of the characters, a positive one that of the whole cell.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Holds 31 characters at most, as the terminating zero takes one place.
    WCHAR lfFaceName[LF_FACESIZE];
};
ASSERT_SIZE(LOGFONTW, 92);

constexpr FLONG GCAPS_ALTERNATEFILL = 0x4;
constexpr FLONG GCAPS_WINDINGFILL = 0x8;
constexpr FLONG GCAPS_COLOR_DITHER = 0x20;
constexpr FLONG GCAPS_OPAQUERECT = 0x100;
constexpr FLONG GCAPS_MONO_DITHER = 0x400;
constexpr FLONG GCAPS_DIRECTDRAW = 0x4000;
constexpr FLONG GCAPS_PANNING = 0x10000;
constexpr FLONG GCAPS_PALMANAGED = 0x80000;
constexpr FLONG GCAPS_DITHERONREALIZE = 0x200000;

constexpr FLONG GCAPS2_CHANGEGAMMARAMP = 0x10;
// For flGraphicsCaps2 only: in flGraphicsCaps the same 0x20 is GCAPS_COLOR_DITHER.
constexpr FLONG GCAPS2_ALPHACURSOR = 0x20;

struct DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    // A BMF_ value: the bitmap format in which dithered brushes are made.
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    // The driver creates this palette before it returns the record, and deletes it when the device
    // is closed.
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
};
ASSERT_SIZE(DEVINFO, 300);
ASSERT_OFFSET(DEVINFO, hpalDefault, 292);

constexpr ULONG IGRF_RGB_256WORDS = 1;

// The layout named by IGRF_RGB_256WORDS: 3 * 256 * 2 = 1536 bytes. Entries use the full 16 bits,
// so a converter that takes 8 needs the high byte.
struct GAMMARAMP {
    WORD Red[256];
    WORD Green[256];
    WORD Blue[256];
};
ASSERT_SIZE(GAMMARAMP, 1536);

constexpr DWORD PFD_DOUBLEBUFFER = 0x1;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x4;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x8;
constexpr DWORD PFD_SUPPORT_GDI = 0x10;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
constexpr DWORD PFD_SWAP_EXCHANGE = 0x200;
// A copying swap leaves the back buffer as it was; an exchanging one leaves the old front buffer's
// contents there.
constexpr DWORD PFD_SWAP_COPY = 0x400;
constexpr BYTE PFD_TYPE_RGBA = 0;

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    // The position of the lowest red bit: for 5-6-5 pixels the shifts are 11 for red, 5 for green
    // and 0 for blue.
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
ASSERT_SIZE(PIXELFORMATDESCRIPTOR, 40);
ASSERT_OFFSET(PIXELFORMATDESCRIPTOR, cDepthBits, 23);
