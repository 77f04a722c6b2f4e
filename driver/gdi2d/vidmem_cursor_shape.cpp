// How a new shape gets into the video-memory cursor.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "gdi2d/cursor_colors.h"
#include "gdi2d/hardware_cursor.h"
#include "gdi2d/vidmem_cursor.h"

namespace {

constexpr SIZEL kZoomableSize = {cursor::kSize / 2, cursor::kSize / 2};
constexpr LONG kZoom = 2;
constexpr LONG kUnzoomed = 1;
constexpr LONG kBlankedRows = 76;  // the DAC reads on past the last row while its format changes
constexpr BYTE kTransparentColorByte = 0xFF;

bool MayShowShapes(const PDEV& pdev) {
    return !(pdev.flState & state::kSplitViews) && pdev.mode.bSelectionRequested && IsCursorUsable(pdev);
}

// This chip shows garbage unless the cursor is off, its images are blank and the monitor is in retrace
// when the format changes.
bool IsTouchyChip(const PDEV& pdev) {
    return pdev.identity.ulChipType == ChipType::Type15;
}

// A shape of half the image's size is shown doubled when the user asks for large pointers.
bool IsZoomed(const PointerState& pointer, SIZEL sizl) {
    return pointer.bLargeCursor && sizl == kZoomableSize;
}

// Makes the spare image the shown one.
void BeginShape(PointerState& pointer, SIZEL sizl) {
    pointer.sizlShape = sizl;
    // From here on the shown image is the one being built, and the spare is the one the DAC still
    // reads until EndShape.
    std::swap(pointer.vidMem.shown, pointer.vidMem.spare);
}

// Call it after BeginShape, which sets the unzoomed size. The hot spot has to grow with the shape,
// or the pointer would aim beside its tip: (5, 7) becomes (10, 14).
void ZoomShape(PointerState& pointer) {
    pointer.sizlShape = {pointer.sizlShape.cx * kZoom, pointer.sizlShape.cy * kZoom};
    pointer.ptlHotSpot = {pointer.ptlHotSpot.x * kZoom, pointer.ptlHotSpot.y * kZoom};
}

// The last step of both setters, once image and palette are written. While a cut image shows, the
// DAC is left on it, and the move that follows adoption cuts the new shape and points the DAC
// there.
void EndShape(PDEV& pdev, bool bFormatChanges) {
    if (!pdev.pointer.vidMem.bClipped) PointDacAtShownImage(pdev);
    if (bFormatChanges && IsTouchyChip(pdev) && IsRetraceRunning(pdev)) {
        // Leaving a retrace that is already running first gives the change a whole one to happen
        // in.
        SpinUntil([&] { return !IsInRetrace(pdev); });
        SpinUntil([&] { return IsInRetrace(pdev); });
    }
    AdoptVidMemCursor(pdev);
}

// Pixel 0 is the leftmost and has the highest bit.
constexpr PlaneBits PixelBit(LONG x) {
    return PlaneBits{1} << (cursor::kSize - 1 - x);
}

// Each target pixel looks up its source pixel by division, so at zoom 2 leading bits 10 become
// 1100. Source pixels past the middle fall off, which is why only half-size shapes are zoomed.
PlaneBits Zoomed(PlaneBits bits, LONG lZoom) {
    if (lZoom == kUnzoomed) return bits;
    PlaneBits zoomed = 0;
    for (LONG x = 0; x < cursor::kSize; ++x) {
        if (bits & PixelBit(x / lZoom)) zoomed |= PixelBit(x);
    }
    return zoomed;
}

MonoCursorRow PlanesRow(PlaneBits planeA, PlaneBits planeB) {
    return {std::bit_cast<CursorPlaneRow>(planeA), std::bit_cast<CursorPlaneRow>(planeB)};
}

// The row count is in image rows, already zoomed; the mask is read at y / lZoom.
void WriteMonoRows(VidMemCursor& cursor, const SURFOBJ& soMask, LONG cRows, LONG lZoom) {
    auto* const aRows = reinterpret_cast<MonoCursorRow*>(cursor.shown.pj);
    const LONG yEnd = RewriteCursorImage(cursor.shown, CursorFormat::Mono, cRows);
    for (LONG y = 0; y < cRows; ++y) {
        const PlaneBits andBits = Zoomed(AndMaskRow(soMask, y / lZoom), lZoom);
        const PlaneBits xorBits = Zoomed(XorMaskRow(soMask, y / lZoom), lZoom);
        // With swapped colours the XOR bit must flip, but only where the AND bit is 0 and the
        // pixel has a colour. AND 0 turns XOR 0 into 1 and 1 into 0; AND 1 leaves it as it is, so
        // transparent and inverting pixels are unaffected.
        aRows[y] = PlanesRow(cursor.bSwappedColors ? ~(xorBits ^ andBits) : xorBits, andBits);
    }
    for (LONG y = cRows; y < yEnd; ++y) aRows[y] = kTransparentCursorRow;
}

// Each pixel of the shape as 2 x 2 pixels of the image.
void ZoomMonoCursor(PDEV& pdev, const SURFOBJ& soMask) {
    ZoomShape(pdev.pointer);
    WriteMonoRows(pdev.pointer.vidMem, soMask, pdev.pointer.sizlShape.cy, kZoom);
}

// Leaves the cursor off, so that it does not show in half-changed colours; AdoptVidMemCursor
// switches it on again.
void LoadMonoPalette(PDEV& pdev) {
    VidMemCursor& cursor = pdev.pointer.vidMem;
    SetCursorControl(pdev, cursor_control::kOff);
    if (cursor.bSwappedColors) SetCursorColor(pdev, 0, kCursorWhite);
    SetCursorColor(pdev, 1, cursor.bSwappedColors ? kCursorBlack : kCursorWhite);
    cursor.bColorPalette = false;
}

// The screen shows through where the mask keeps it and the pixel is black.
ColorCursorRow ColorRow(const BYTE* ajIndices, PlaneBits andBits, LONG cPixels, LONG lZoom) {
    ColorCursorRow row{};
    const PlaneBits inside = LeftmostPixels(cPixels);
    PlaneBits black = 0;
    for (LONG x = 0; x < cPixels; ++x) {
        const BYTE iColor = ajIndices[x / lZoom];
        // Two pixels share a byte, the even one in the low half: pixel 3 goes into byte 1, shifted
        // by 4.
        row.ajIndices[x / 2] |= iColor << x % 2 * 4;
        if (iColor == CursorColorImage::kBlack) black |= PixelBit(x);
    }
    // Inside the shape, a kept pixel sets plane A, and plane B as well if it is black. Columns
    // beyond the width get A clear and B set, which is transparent.
    row.planes = PlanesRow(andBits & inside, (andBits & black) | ~inside);
    return row;
}

// The size is that of the image, already zoomed, while the colours and the mask are read at the
// shape's own scale.
void WriteColorRows(CursorImage& image, const CursorColorImage& colors, const SURFOBJ& soMask, SIZEL sizl,
                    LONG lZoom) {
    auto* const aRows = reinterpret_cast<ColorCursorRow*>(image.pj);
    const LONG yEnd = RewriteCursorImage(image, CursorFormat::Color, sizl.cy);
    for (LONG y = 0; y < sizl.cy; ++y) {
        const PlaneBits andBits = Zoomed(AndMaskRow(soMask, y / lZoom), lZoom);
        aRows[y] = ColorRow(colors.aajIndices[y / lZoom], andBits, sizl.cx, lZoom);
    }
    for (LONG y = sizl.cy; y < yEnd; ++y) std::memset(&aRows[y], kTransparentColorByte, sizeof(aRows[y]));
}

void ZoomColorCursor(PDEV& pdev, const CursorColorImage& colors, const SURFOBJ& soMask) {
    ZoomShape(pdev.pointer);
    WriteColorRows(pdev.pointer.vidMem.shown, colors, soMask, pdev.pointer.sizlShape, kZoom);
}

// Consulted for monochrome shapes only.
bool IsTvInTheWay(const PDEV& pdev) {
    return IsTvOnSecondOutput(pdev) && pdev.identity.ulChipType == ChipType::Type13 &&
           pdev.pInfo->flFitted & (fitted::kTvEncoder | fitted::kTvEncoderModule);
}

}  // namespace

// False leaves the present cursor as it was, since the tests come before the first change. The
// size is taken from the mask, through ShapeSizeOf.
bool SetVidMemMonoShape(PDEV& pdev, const SURFOBJ& soMask) {
    if (!MayShowShapes(pdev) || IsTvInTheWay(pdev) || !FitsHardwareCursor(ShapeSizeOf(soMask))) return false;

    VidMemCursor& cursor = pdev.pointer.vidMem;
    const bool bZoomed = IsZoomed(pdev.pointer, ShapeSizeOf(soMask));
    BeginShape(pdev.pointer, ShapeSizeOf(soMask));
    // After the swap this is the image the DAC is still reading, so on the touchy chip it is
    // blanked with the cursor off before the format changes.
    CursorImage& outgoing = cursor.spare;
    if (IsTouchyChip(pdev) && outgoing.format == CursorFormat::Color) {
        SetCursorControl(pdev, cursor_control::kOff);
        std::fill_n(reinterpret_cast<MonoCursorRow*>(outgoing.pj), kBlankedRows, kTransparentCursorRow);
        outgoing.format = CursorFormat::Mono;
    }

    const bool bFormatChanges = cursor.shown.format != CursorFormat::Mono;
    if (bZoomed) {
        ZoomMonoCursor(pdev, soMask);
    } else {
        WriteMonoRows(cursor, soMask, pdev.pointer.sizlShape.cy, kUnzoomed);
    }
    if (IsTouchyChip(pdev)) SetCursorControl(pdev, cursor_control::kOff);
    // Needed after a colour shape, or for the first shape of all; later monochrome shapes find the
    // palette in place.
    if (cursor.bColorPalette) LoadMonoPalette(pdev);
    EndShape(pdev, bFormatChanges);
    return true;
}

// Whatever can fail, such as reaching the pixels or reducing their colours, is done in scratch
// memory before BeginShape, so a refusal leaves the present cursor untouched.
bool SetVidMemColorShape(PDEV& pdev, const SURFOBJ& soMask, SURFOBJ& soColor, const XLATEOBJ* pxlo) {
    if (!MayShowShapes(pdev) || !FitsHardwareCursor(soColor.sizlBitmap)) return false;

    static_assert(sizeof(CursorColorImage) <= kScratchBytes);
    auto& colors = *reinterpret_cast<CursorColorImage*>(pdev.primary.pScratch);
    const SURFOBJ* const psoPixels = ShapeInSystemMemory(soColor);
    if (!psoPixels || !BuildCursorColorImage(pdev, *psoPixels, pxlo, colors)) return false;

    VidMemCursor& cursor = pdev.pointer.vidMem;
    const bool bZoomed = IsZoomed(pdev.pointer, soColor.sizlBitmap);
    BeginShape(pdev.pointer, soColor.sizlBitmap);
    // Compares with the image on screen, which the swap has made the spare one.
    const bool bFormatChanges = cursor.spare.format != CursorFormat::Color;
    if (bFormatChanges && IsTouchyChip(pdev)) {
        SetCursorControl(pdev, cursor_control::kOff);
        std::memset(cursor.shown.pj, kTransparentColorByte, cursor.cjImage);
    }

    if (bZoomed) {
        ZoomColorCursor(pdev, colors, soMask);
    } else {
        WriteColorRows(cursor.shown, colors, soMask, pdev.pointer.sizlShape, kUnzoomed);
    }
    // Off while the palette is replaced, so that the old image does not show in the new format's
    // colours. EndShape brings it back on, unless a cut image is showing.
    if (bFormatChanges || IsTouchyChip(pdev)) SetCursorControl(pdev, cursor_control::kOff);
    for (ULONG i = 0; i < colors.cColors; ++i) SetCursorColor(pdev, i, colors.aulPalette[i]);
    // The monochrome colours are overwritten now, so the next monochrome shape must load them
    // again.
    cursor.bColorPalette = true;
    EndShape(pdev, bFormatChanges);
    return true;
}
