/*
 * Turns a GDI brush into the small pattern that the fill routines draw, stored in memory that GDI
 * allocates with the brush. The result is either a two-colour pattern of one bit a pixel or a
 * colour pattern in the mode's depth, and the choice also sets the fill routine and the flags.
 * Dithered colours get their pattern from a computed list of palette colours; bitmaps are copied,
 * expanded through a colour table or converted by the graphics engine.
 */
#include "gdi2d/brush.h"

#include <cstring>

#include "core/depth.h"
#include "core/pdev.h"
#include "gdi2d/dither.h"
#include "gdi2d/scratch_surface.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

namespace {

constexpr SIZEL kPatternSize = {pattern::kSize, pattern::kSize};

// Only the 8-bpp modes dither.
constexpr ULONG kDitheredBrushBytes = FindDepth(8)->brush.cjRealized;

RealizedBrush* AllocBrush(BRUSHOBJ* pbo, ULONG cj) {
    auto* const pBrush = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, cj));
    if (pBrush) pBrush->iSlot = kNoBrushSlot;
    return pBrush;
}

void MakeTwoColorBrush(RealizedBrush& brush, ULONG ulForeground, ULONG ulBackground) {
    // This replaces the flags, so callers add theirs afterwards.
    brush.fl = brush_flag::kTwoColor;
    brush.pfnFillRect = FillRectMonoPattern;
    brush.ulForeground = ulForeground;
    brush.ulBackground = ulBackground;
}

void MakeColorBrush(RealizedBrush& brush, FLONG flDepth) {
    brush.fl = flDepth;
    brush.pfnFillRect = FillRectColorPattern;
}

void DitherToBrush(RealizedBrush& brush, ULONG rgb) {
    DitherList list;
    const std::span<const DitherVertex> vertices = ComputeDitherVertices(rgb, list);
    const DitherVertex& first = vertices.front();
    const DitherVertex& last = vertices.back();

    // One colour makes a solid brush and more than two need a colour pattern. Two fit the cheaper
    // two-colour form.
    if (vertices.size() == 1) {
        MakeTwoColorBrush(brush, first.iColor, first.iColor);
        brush.fl |= brush_flag::kOneColor;
        FillMonoDitherPattern(PatternBytes(brush), 0, kDitherPixels);
    } else if (vertices.size() > 2) {
        MakeColorBrush(brush, brush_flag::kEightBitColor);
        FillDitherPattern(PatternBytes(brush), vertices);
    } else if (first.cPixels < last.cPixels) {
        MakeTwoColorBrush(brush, first.iColor, last.iColor);
        FillMonoDitherPattern(PatternBytes(brush), 0, first.cPixels);
    } else {
        MakeTwoColorBrush(brush, last.iColor, first.iColor);
        FillMonoDitherPattern(PatternBytes(brush), first.cPixels, kDitherPixels);
    }
}

const BYTE* PatternRow(const SURFOBJ& soPattern, LONG y) {
    return static_cast<const BYTE*>(soPattern.pvScan0) + y * soPattern.lDelta;
}

// Repeats a 24-bit grey's byte in the top byte too. False for any other colour.
bool WidenGrey(ULONG& ulColor) {
    constexpr ULONG kEveryByte = 0x01010101;
    constexpr ULONG kThreeBytes = 0x00FFFFFF;
    const ULONG ulGrey = static_cast<BYTE>(ulColor) * kEveryByte;
    // 0x00808080 becomes 0x80808080, while 0x00808180 differs in the second byte and is left
    // unchanged. The top byte is masked out, as a 24-bit colour has nothing there.
    if ((ulColor ^ ulGrey) & kThreeBytes) return false;
    ulColor = ulGrey;
    return true;
}

void RealizeTwoColors(RealizedBrush& brush, const DisplayMode& mode, const SURFOBJ& soPattern,
                      const ULONG* pulColors) {
    // A set bit in the pattern selects entry 1 of the table, hence the foreground.
    MakeTwoColorBrush(brush, pulColors[1], pulColors[0]);
    if (mode.iBitmapFormat == BMF_24BPP) {
        if (WidenGrey(brush.ulForeground)) brush.fl |= brush_flag::kGreyForeground;
        if (WidenGrey(brush.ulBackground)) brush.fl |= brush_flag::kGreyBackground;
    }
    // At one bit a pixel a whole row is a single byte. Rows are found through the bitmap's stride,
    // which may be negative.
    for (ULONG y = 0; y < pattern::kSize; ++y) PatternBytes(brush)[y] = *PatternRow(soPattern, y);
}

void CopyPatternRows(BYTE* pjDst, ULONG cjRow, const SURFOBJ& soPattern) {
    for (ULONG y = 0; y < pattern::kSize; ++y)
        std::memcpy(pjDst + y * cjRow, PatternRow(soPattern, y), cjRow);
}

void ExpandNibbles(BYTE* pjDst, const SURFOBJ& soPattern, const ULONG* pulColors) {
    constexpr ULONG kNibbleValues = 16;
    for (ULONG y = 0; y < pattern::kSize; ++y) {
        // The high nibble is the left pixel: 0x3A writes the colours of entry 3 and then of entry
        // 10.
        for (const BYTE jPair : std::span{PatternRow(soPattern, y), pattern::kSize / 2}) {
            *pjDst++ = pulColors[jPair / kNibbleValues];
            *pjDst++ = pulColors[jPair % kNibbleValues];
        }
    }
}

bool ConvertByEngine(PDEV& pdev, BYTE* pjDst, ULONG cjRow, SURFOBJ& soPattern, XLATEOBJ* pxlo) {
    constexpr RECTL kWhole = RectAt({}, kPatternSize);
    constexpr POINTL kCorner = {};
    // The scratch surface lies directly over the brush's bytes, so the engine's copy converts the
    // pattern in place, with no second buffer.
    const ScratchSurface scratch{pdev, kPatternSize, static_cast<LONG>(cjRow), pjDst};
    return scratch && EngCopyBits(scratch.Get(), &soPattern, nullptr, pxlo, &kWhole, &kCorner);
}

// From the last row to the first, so that no row is overwritten before it has moved.
void DoubleRows(BYTE* pjPattern, ULONG cjRow) {
    for (ULONG iCopy = 2 * pattern::kSize - 1; iCopy > 0; --iCopy) {
        std::memcpy(pjPattern + iCopy * cjRow, pjPattern + iCopy / 2 * cjRow, cjRow);
    }
}

bool RealizePattern(PDEV& pdev, RealizedBrush& brush, SURFOBJ& soPattern, XLATEOBJ* pxlo) {
    const DisplayMode& mode = pdev.mode;
    // Without a table, a one-bit pattern skips the two-colour form and goes through the general
    // cases below.
    const ULONG* const pulColors = pxlo ? pxlo->pulXlate : nullptr;
    if (soPattern.iBitmapFormat == BMF_1BPP && pulColors) {
        RealizeTwoColors(brush, mode, soPattern, pulColors);
        return true;
    }

    MakeColorBrush(brush, mode.brush.flColorBrush);
    BYTE* const pjPattern = PatternBytes(brush);
    const ULONG cjRow = pattern::kSize * mode.cjPixel;
    // From the cheapest way to the most general. The nibble case is limited to 8-bit modes because
    // it writes one byte for each pixel.
    if (soPattern.iBitmapFormat == mode.iBitmapFormat && IsTrivialTranslation(pxlo)) {
        CopyPatternRows(pjPattern, cjRow, soPattern);
    } else if (soPattern.iBitmapFormat == BMF_4BPP && mode.iBitmapFormat == BMF_8BPP && pulColors) {
        ExpandNibbles(pjPattern, soPattern, pulColors);
    } else if (!ConvertByEngine(pdev, pjPattern, cjRow, soPattern, pxlo)) {
        return false;
    }
    if (StoredPatternWidth(mode) > pattern::kSize) DoubleRows(pjPattern, cjRow);
    return true;
}

}  // namespace

// The mask is of no use here: the graphics engine draws every call that reads one.
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*,
                              XLATEOBJ* pxlo, ULONG iHatch) {
    // Handled before the pattern bitmap is looked at, since the colour comes in the remaining bits
    // of iHatch.
    if (iHatch & RB_DITHERCOLOR) {
        RealizedBrush* const pBrush = AllocBrush(pbo, kDitheredBrushBytes);
        if (pBrush) DitherToBrush(*pBrush, iHatch & ~RB_DITHERCOLOR);
        return pBrush != nullptr;
    }

    // Patterns of any other size are declined before memory is allocated for them.
    if (psoPattern->sizlBitmap != kPatternSize) return FALSE;
    PDEV& pdev = *psoTarget->dhpdev;
    RealizedBrush* const pBrush = AllocBrush(pbo, pdev.mode.brush.cjRealized);
    return pBrush && RealizePattern(pdev, *pBrush, *psoPattern, pxlo);
}
