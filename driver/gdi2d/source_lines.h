// The lines of an image in system memory, and how they are put into a form that the chip takes: as they
// are, or converted to the screen's format.
#pragma once

#include "platform/gdi.h"

struct PDEV;

// Writes `cPixels` pixels, from column `x` of a source line on, in the screen's format and without gaps.
using LineConverter = void (*)(BYTE* pjDst, const BYTE* pjLine, ULONG x, ULONG cPixels,
                               const ULONG* pulXlate);

// Sources of 4 and 8 bpp go through the colour vector, those of 24 bpp by their colours. Null when there is
// no conversion from that format to the screen's.
LineConverter FindLineConverter(const PDEV& pdev, ULONG iSourceFormat);

struct SourceLines {
    const BYTE* pjLine;  // the start of the next line
    LONG lDelta;
    ULONG x;              // of the first pixel; without a converter it must begin a byte
    ULONG cPixels;        // of each line
    ULONG cBitsPerPixel;  // as written
    LineConverter pfnConvert = nullptr;
    const ULONG* pulXlate = nullptr;
};

SourceLines RawLines(const SURFOBJ& so, POINTL ptl, ULONG cPixels, ULONG cBitsPerPixel);

// There must be a converter for the source's format.
SourceLines ConvertedLines(const PDEV& pdev, const SURFOBJ& so, const XLATEOBJ* pxlo, POINTL ptl,
                           ULONG cPixels);

ULONG BytesPerLine(const SourceLines& lines);

// Writes the next lines and moves on past them. What lies between two written lines may be overwritten.
void TakeLines(SourceLines& lines, ULONG cLines, BYTE* pjDst, LONG lDstStride);

// Leaves alone what lies between the lines.
void CopyLines(BYTE* pjDst, LONG lDstStride, const BYTE* pjSrc, LONG lSrcStride, ULONG cjLine, ULONG cLines);
