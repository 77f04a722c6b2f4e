// The objects that the graphics engine passes to a display driver when it draws: surfaces, clips,
// brushes, translations, paths and strings. Names, values and layouts are the platform's.
#pragma once

#include "platform/types.h"

// The driver chooses what these two point to.
using DHPDEV = struct PDEV*;
using DHSURF = struct DeviceBitmapRecord*;

using HDEV = struct EngineDeviceHandle*;
using HSURF = struct EngineSurfaceHandle*;
using HBITMAP = HSURF;
using HPALETTE = struct EnginePaletteHandle*;
using HSEMAPHORE = struct EngineSemaphoreHandle*;
using HDRVOBJ = struct EngineDriverObjectHandle*;
using HWND = struct EngineWindowHandle*;
using PEVENT = struct EngineEventHandle*;

using HGLYPH = ULONG;

// The low byte applies where the mask is set, the next byte where it is clear.
using ROP4 = ULONG;

// The low byte is the foreground's R2_ code, the next byte the background's.
using MIX = ULONG;

constexpr ULONG R2_BLACK = 1;
constexpr ULONG R2_NOTMERGEPEN = 2;
constexpr ULONG R2_MASKNOTPEN = 3;
constexpr ULONG R2_NOTCOPYPEN = 4;
constexpr ULONG R2_MASKPENNOT = 5;
constexpr ULONG R2_NOT = 6;
constexpr ULONG R2_XORPEN = 7;
constexpr ULONG R2_NOTMASKPEN = 8;
constexpr ULONG R2_MASKPEN = 9;
constexpr ULONG R2_NOTXORPEN = 10;
constexpr ULONG R2_NOP = 11;
constexpr ULONG R2_MERGENOTPEN = 12;
constexpr ULONG R2_COPYPEN = 13;
constexpr ULONG R2_MERGEPENNOT = 14;
constexpr ULONG R2_MERGEPEN = 15;
constexpr ULONG R2_WHITE = 16;

// Surfaces

constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;

constexpr USHORT BMF_TOPDOWN = 0x1;
constexpr USHORT BMF_NOZEROINIT = 0x2;
constexpr USHORT BMF_DONTCACHE = 0x4;
constexpr USHORT BMF_NOTSYSMEM = 0x20;

constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

constexpr FLONG HOOK_BITBLT = 0x1;
constexpr FLONG HOOK_TEXTOUT = 0x8;
constexpr FLONG HOOK_STROKEPATH = 0x20;
constexpr FLONG HOOK_LINETO = 0x100;
constexpr FLONG HOOK_COPYBITS = 0x400;
constexpr FLONG HOOK_SYNCHRONIZE = 0x1000;
constexpr FLONG HOOK_TRANSPARENTBLT = 0x8000;
constexpr FLONG HOOK_ALPHABLEND = 0x10000;
constexpr FLONG HOOK_GRADIENTFILL = 0x20000;

constexpr FLONG MS_NOTSYSTEMMEMORY = 0x1;

struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    void* pvBits;
    void* pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};
ASSERT_SIZE(SURFOBJ, 52);
ASSERT_OFFSET(SURFOBJ, pvScan0, 32);
ASSERT_OFFSET(SURFOBJ, iType, 48);

// Clips

constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;

constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;

constexpr BYTE TC_RECTANGLES = 0;
constexpr ULONG CT_RECTANGLES = 0;

constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;
constexpr ULONG CD_LEFTWARDS = 0x1;
constexpr ULONG CD_UPWARDS = 0x2;

struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
ASSERT_SIZE(CLIPOBJ, 24);
ASSERT_OFFSET(CLIPOBJ, iDComplexity, 20);

// The buffer of CLIPOBJ_bEnum. Its size is the caller's choice.
template <ULONG cMaxRects>
struct ENUMRECTS {
    ULONG c;
    RECTL arcl[cMaxRects];
};
ASSERT_SIZE(ENUMRECTS<1>, 20);

// Brushes, translations and palettes

// The solid colour of a brush that has a pattern.
constexpr ULONG kNoSolidColor = 0xFFFFFFFF;

// In the hatch argument of DrvRealizeBrush: the low 24 bits are a colour to dither.
constexpr ULONG RB_DITHERCOLOR = 0x80000000;
constexpr ULONG HS_DDI_MAX = 6;

struct BRUSHOBJ {
    ULONG iSolidColor;
    void* pvRbrush;
    FLONG flColorType;
};
ASSERT_SIZE(BRUSHOBJ, 12);

constexpr FLONG XO_TRIVIAL = 0x1;
constexpr FLONG XO_TABLE = 0x2;
constexpr FLONG XO_TO_MONO = 0x4;

struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
};
ASSERT_SIZE(XLATEOBJ, 20);
ASSERT_OFFSET(XLATEOBJ, pulXlate, 16);

constexpr ULONG PAL_INDEXED = 0x1;
constexpr ULONG PAL_BITFIELDS = 0x2;
constexpr ULONG PAL_RGB = 0x4;
constexpr ULONG PAL_BGR = 0x8;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;

    bool operator==(const PALETTEENTRY&) const = default;
};
ASSERT_SIZE(PALETTEENTRY, 4);

struct PALOBJ {
    ULONG ulReserved;
};

// Paths and lines

// A coordinate in sixteenths of a pixel.
using FIX = LONG;
constexpr int kFixShift = 4;
constexpr FIX kFixOne = 1 << kFixShift;

struct POINTFIX {
    FIX x;
    FIX y;

    bool operator==(const POINTFIX&) const = default;
};

struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};

constexpr FLONG PO_BEZIERS = 0x1;
constexpr FLONG PO_ELLIPSE = 0x2;
constexpr FLONG PO_ALL_INTEGERS = 0x4;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x8;

struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;
};
ASSERT_SIZE(PATHOBJ, 8);

constexpr FLONG PD_BEGINSUBPATH = 0x1;
constexpr FLONG PD_ENDSUBPATH = 0x2;
constexpr FLONG PD_RESETSTYLE = 0x4;
constexpr FLONG PD_CLOSEFIGURE = 0x8;
constexpr FLONG PD_BEZIERS = 0x10;

struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};
ASSERT_SIZE(PATHDATA, 12);

// Pixels of a line, counted from its first; both ends are lit.
struct RUN {
    LONG iStart;
    LONG iStop;

    bool operator==(const RUN&) const = default;
};

// The buffer of PATHOBJ_bEnumClipLines. Its size is the caller's choice.
template <ULONG cMaxRuns>
struct CLIPLINE {
    POINTFIX ptfxA;
    POINTFIX ptfxB;
    LONG lStyleState;
    ULONG c;
    RUN arun[cMaxRuns];
};
ASSERT_SIZE(CLIPLINE<1>, 32);

constexpr FLONG LA_GEOMETRIC = 0x1;
constexpr FLONG LA_ALTERNATE = 0x2;
constexpr FLONG LA_STARTGAP = 0x4;
constexpr FLONG LA_STYLED = 0x8;

// Cosmetic lines use the integer, geometric lines the real number.
union FLOAT_LONG {
    LONG l;
    float e;
};

// A style state holds whole style units in its high half and steps into the next unit in its low half.
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    float eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};
ASSERT_SIZE(LINEATTRS, 32);
ASSERT_OFFSET(LINEATTRS, pstyle, 24);

struct XFORMOBJ;

// Text

constexpr FLONG FO_TYPE_RASTER = 0x1;
constexpr FLONG FO_GRAY16 = 0x10000;

struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    void* pvConsumer;
    void* pvProducer;
};
ASSERT_SIZE(FONTOBJ, 44);
ASSERT_OFFSET(FONTOBJ, pvConsumer, 36);

// One bit a pixel, high bit leftmost, each row padded to a byte.
struct GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
};
ASSERT_OFFSET(GLYPHBITS, aj, 16);

union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
};
ASSERT_SIZE(GLYPHPOS, 16);

constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x1;
constexpr FLONG SO_HORIZONTAL = 0x2;
constexpr FLONG SO_VERTICAL = 0x4;
constexpr FLONG SO_REVERSED = 0x8;

struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    WCHAR* pwszOrg;
};
ASSERT_SIZE(STROBJ, 36);
ASSERT_OFFSET(STROBJ, pgp, 28);

// Blends and gradients

constexpr BYTE AC_SRC_OVER = 0;
constexpr BYTE AC_SRC_ALPHA = 0x1;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

struct BLENDOBJ {
    BLENDFUNCTION BlendFunction;
};
ASSERT_SIZE(BLENDOBJ, 4);

constexpr ULONG GRADIENT_FILL_RECT_H = 0;
constexpr ULONG GRADIENT_FILL_RECT_V = 1;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

struct TRIVERTEX {
    LONG x;
    LONG y;
    USHORT Red;
    USHORT Green;
    USHORT Blue;
    USHORT Alpha;
};
ASSERT_SIZE(TRIVERTEX, 16);

struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};

// Windows

constexpr FLONG WO_RGN_CLIENT = 0x2;
constexpr FLONG WOC_RGN_CLIENT = 0x2;
constexpr FLONG WOC_DELETE = 0x20;

struct WNDOBJ {
    CLIPOBJ coClient;
    void* pvConsumer;
    RECTL rclClient;
    SURFOBJ* psoOwner;
};
ASSERT_SIZE(WNDOBJ, 48);
ASSERT_OFFSET(WNDOBJ, pvConsumer, 24);
