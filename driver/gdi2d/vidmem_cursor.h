// The cursor whose image the DAC reads from video memory. There are two images: a new shape, or the shape
// cut at an edge of the picture, is built in the one that is not shown.
#pragma once

#include "chip/cursor.h"
#include "platform/gdi.h"

struct OffscreenSurface;

enum class CursorFormat { Unknown, Mono, Color };

struct CursorImage {
    BYTE* pj;
    ULONG ulAddress;  // in cursor::kAddressUnitBytes
    CursorFormat format;
    LONG cRows;  // below these the image is transparent
};

struct VidMemCursor {
    OffscreenSurface* pSurface;
    ULONG cjImage;
    CursorImage shown;
    CursorImage spare;

    bool bSwappedColors;  // this DAC has white as colour 0 of a monochrome cursor
    bool bColorPalette;   // the DAC's palette is not the monochrome one
    bool bClipped;        // the image that the DAC shows is a cut one

    // The whole shape, from which cuts are made and which outlives a loss of video memory.
    CursorFormat savedFormat;  // Unknown until it is first needed
    alignas(ULONG) BYTE ajSaved[cursor::kSize * sizeof(ColorCursorRow)];
};

void InitVidMemCursor(PDEV& pdev);
void FreeVidMemCursor(PDEV& pdev);

bool SetVidMemMonoShape(PDEV& pdev, const SURFOBJ& soMask);
bool SetVidMemColorShape(PDEV& pdev, const SURFOBJ& soMask, SURFOBJ& soColor, const XLATEOBJ* pxlo);

// For those two.
void SetCursorControl(PDEV& pdev, BYTE jControl);
void SetCursorColor(PDEV& pdev, ULONG iColor, ULONG ulColor);
void PointDacAtShownImage(PDEV& pdev);
void AdoptVidMemCursor(PDEV& pdev);

// Notes what an image is about to hold. Returns the row up to which it must be made transparent below that.
LONG RewriteCursorImage(CursorImage& image, CursorFormat format, LONG cRows);

constexpr MonoCursorRow kTransparentCursorRow = {{0, 0}, {~0u, ~0u}};
constexpr ULONG kCursorBlack = 0x000000;
constexpr ULONG kCursorWhite = 0xFFFFFF;
