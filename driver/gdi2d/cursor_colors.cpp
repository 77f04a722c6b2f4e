/*
 * Reads a colour pointer bitmap pixel by pixel as 0x00RRGGBB and turns it into palette indices.
 * BuildCursorColorImage tries the entries of kReducers in order, from exact colours to the nearest
 * of a fixed set; for each, IndexColors starts a new palette and walks the shape through a
 * ShapeReader, giving up when the palette is full. The first reducer whose colours fit decides the
 * image.
 */
#include "gdi2d/cursor_colors.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/pdev.h"

namespace {

constexpr ULONG kMostColors = cursor::kColors - 1;

using Reducer = ULONG (*)(ULONG ulColor);

ULONG KeepColor888(ULONG ulColor) {
    return ulColor & 0xFFFFFF;
}

// Each keeps the top bits of the channels and repeats them downwards, so that white stays white.
ULONG ReduceColor555(ULONG ulColor) {
    return (ulColor & 0xF8F8F8) | (ulColor >> 5 & 0x070707);
}

ULONG ReduceColor444(ULONG ulColor) {
    const ULONG ulTop = ulColor & 0xF0F0F0;
    return ulTop | ulTop >> 4;
}

ULONG ReduceColor333(ULONG ulColor) {
    const ULONG ulTop = ulColor & 0xE0E0E0;
    // Three bits fill a byte as 011 011 01, so 0x60 becomes 0x6D. The mask drops the lowest bit of
    // the first copy, which the second shift would otherwise push into the top of the channel
    // below.
    return ulTop | (ulTop | (ulTop >> 3 & 0x181818)) >> 3;
}

ULONG ReduceColor222(ULONG ulColor) {
    const ULONG ulTop = ulColor & 0xC0C0C0;
    const ULONG ulHalf = ulTop | ulTop >> 2;
    return ulHalf | ulHalf >> 4;
}

ULONG NearestVgaColor(ULONG ulColor) {
    static constexpr ULONG kVgaColors[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // Equal distances go to the earlier entry: 0x404040 is 64 away in each channel from both black
    // and 0x808080, and becomes black.
    return std::ranges::min(kVgaColors, {}, [=](ULONG ulCandidate) {
        LONG lDistance = 0;
        for (const ULONG cShift : {0, 8, 16}) {
            const LONG lDifference =
                static_cast<BYTE>(ulColor >> cShift) - static_cast<BYTE>(ulCandidate >> cShift);
            lDistance += lDifference * lDifference;
        }
        return lDistance;
    });
}

constexpr Reducer kReducers[] = {KeepColor888,   ReduceColor555, ReduceColor444,
                                 ReduceColor333, ReduceColor222, NearestVgaColor};

// A narrow channel stands for the top of its interval, except that black stays black.
constexpr ULONG WidenChannel(ULONG ulPixel, ULONG cShift, ULONG cBits) {
    const ULONG ulLevel = ulPixel >> cShift & ((1 << cBits) - 1);
    // With five bits, level 16 gives 17 << 3 = 136, while level 31 would give 256 and is held at
    // 255.
    return ulLevel == 0 ? 0 : std::min<ULONG>((ulLevel + 1) << (8 - cBits), 0xFF);
}

ULONG ColorOfPixel(const PDEV& pdev, ULONG iFormat, ULONG ulPixel) {
    if (iFormat == BMF_8BPP) {
        const VIDEO_CLUTDATA& entry = pdev.palette.aColors[static_cast<BYTE>(ulPixel)];
        return entry.Red << 16 | entry.Green << 8 | entry.Blue;
    }
    // Deeper pixels are colours already. The top byte of a 32 bpp pixel may hold anything here,
    // since every reducer ignores it.
    if (iFormat != BMF_16BPP) return ulPixel;
    const ULONG cGreenBits = pdev.mode.cBitsPerPixel == 15 ? 5 : 6;
    return WidenChannel(ulPixel, 5 + cGreenBits, 5) << 16 | WidenChannel(ulPixel, 5, cGreenBits) << 8 |
           WidenChannel(ulPixel, 0, 5);
}

class ShapeReader {
public:
    ShapeReader(const PDEV& pdev, const SURFOBJ& so, const XLATEOBJ* pxlo)
        : pdev_{pdev},
          so_{so},
          cjPixel_{1 + so.iBitmapFormat - BMF_8BPP},
          pulVector_{so.iBitmapFormat == BMF_8BPP && pxlo && pxlo->flXlate & XO_TABLE ? pxlo->pulXlate
                                                                                      : nullptr} {}

    SIZEL Size() const { return so_.sizlBitmap; }

    ULONG ColorAt(LONG x, LONG y) const {
        const BYTE* const pjRow = static_cast<const BYTE*>(so_.pvScan0) + y * so_.lDelta;
        ULONG ulPixel = 0;
        std::memcpy(&ulPixel, pjRow + x * cjPixel_, cjPixel_);
        return pulVector_ ? ColorOfPixel(pdev_, pdev_.mode.iBitmapFormat, pulVector_[ulPixel])
                          : ColorOfPixel(pdev_, so_.iBitmapFormat, ulPixel);
    }

private:
    const PDEV& pdev_;
    const SURFOBJ& so_;
    // The BMF constants from 8 to 32 bpp are consecutive, so they give 1, 2, 3 and 4.
    // BuildCursorColorImage has to reject other formats first.
    ULONG cjPixel_;
    // Null unless an 8 bpp bitmap comes with a table. The entries are pixels in the format of the
    // mode, not of the bitmap.
    const ULONG* pulVector_;
};

bool IndexColors(const ShapeReader& shape, Reducer pfnReduce, CursorColorImage& image) {
    image.aulPalette[CursorColorImage::kBlack] = 0;
    image.cColors = 1;
    for (LONG y = 0; y < shape.Size().cy; ++y) {
        for (LONG x = 0; x < shape.Size().cx; ++x) {
            const ULONG ulColor = pfnReduce(shape.ColorAt(x, y));
            const std::span palette{image.aulPalette, image.cColors};
            const ULONG iColor = std::ranges::find(palette, ulColor) - palette.begin();
            // The search yields cColors for a new colour, so this turns one away once kMostColors,
            // black included, are taken.
            if (iColor == kMostColors) return false;
            if (iColor == image.cColors) image.aulPalette[image.cColors++] = ulColor;
            image.aajIndices[y][x] = iColor;
        }
    }
    return true;
}

}  // namespace

bool BuildCursorColorImage(const PDEV& pdev, const SURFOBJ& so, const XLATEOBJ* pxlo,
                           CursorColorImage& image) {
    if (so.iBitmapFormat < BMF_8BPP || so.iBitmapFormat > BMF_32BPP) return false;
    const ShapeReader shape{pdev, so, pxlo};
    const std::span reducers{kReducers, pdev.pointer.bForceColorCursor ? std::size(kReducers) : 1};
    return std::ranges::any_of(reducers,
                               [&](Reducer pfnReduce) { return IndexColors(shape, pfnReduce, image); });
}
