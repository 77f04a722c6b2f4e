/*
 * Turns lines of a bitmap in system memory into bytes for the chip, either copied as they are or
 * converted pixel by pixel. FindLineConverter picks a ConvertLine instance once, by source format,
 * screen depth and processor, so nothing has to be chosen again for each pixel. ConvertedLines
 * keeps it with the colour vector in a SourceLines, and TakeLines works through that, taking a
 * null converter to mean a raw copy. TakeLines moves pjLine on, so an image can be taken in bands,
 * from its first line down.
 */
#include "gdi2d/source_lines.h"

#include <climits>
#include <cstring>

#include "core/align.h"
#include "core/cpu.h"
#include "core/pdev.h"

namespace {

// So many pixels make whole dwords at every depth, which is how video and AGP memory are best written.
constexpr ULONG kGroupPixels = 4;
constexpr ULONG kDwordBits = 32;
constexpr ULONG kPrefetchDistance = 16;

struct NibbleSource {
    static ULONG Pixel(const BYTE* pjLine, ULONG x, const ULONG* pulXlate) {
        constexpr ULONG kNibbleBits = 4;
        constexpr ULONG kLowNibble = 0xF;
        const BYTE j = pjLine[x / 2];
        // The left pixel of a pair is the high nibble: of the byte 0x3A, an even x takes entry 3
        // and an odd x entry 10.
        return pulXlate[x % 2 ? j & kLowNibble : j >> kNibbleBits];
    }
};

struct ByteSource {
    static ULONG Pixel(const BYTE* pjLine, ULONG x, const ULONG* pulXlate) { return pulXlate[pjLine[x]]; }
};

// Each byte is read once, so it is fetched early and past the caches. Needs SSE.
struct PrefetchedByteSource : ByteSource {
    // Near the end of a line the address lies beyond it, which does no harm, as a prefetch does
    // not fault.
    static void Prefetch(const BYTE* pjLine, ULONG x) {
        asm volatile("prefetchnta %c1(%0)" : : "r"(pjLine + x), "i"(kPrefetchDistance));
    }
};

struct TrueColor {
    BYTE jBlue;
    BYTE jGreen;
    BYTE jRed;
};

template <ULONG cRedBits, ULONG cGreenBits, ULONG cBlueBits>
struct TrueColorSource {
    static ULONG Pixel(const BYTE* pjLine, ULONG x, const ULONG*) {
        const TrueColor& color = reinterpret_cast<const TrueColor*>(pjLine)[x];
        // The low bits are cut off, not rounded. In 5-6-5, red 255, green 128 and blue 8 become 31
        // << 11 | 32 << 5 | 1, which is 0xFC01.
        return color.jRed >> (CHAR_BIT - cRedBits) << (cGreenBits + cBlueBits) |
               color.jGreen >> (CHAR_BIT - cGreenBits) << cBlueBits | color.jBlue >> (CHAR_BIT - cBlueBits);
    }
};

template <typename Source, ULONG cjPixel>
void ConvertGroup(BYTE* pjDst, const BYTE* pjLine, ULONG x, const ULONG* pulXlate) {
    constexpr ULONG kPixelBits = cjPixel * CHAR_BIT;
    constexpr ULONG kPixelMask = ~0u >> (kDwordBits - kPixelBits);

    // Pixels gather from the low end and leave as whole dwords. At 3 bytes a pixel the count runs
    // 24, 48, 40, 32, with a dword written at each of the last three, so 12 bytes go out and
    // nothing is left over.
    ULONGLONG ullPending = 0;
    ULONG cPendingBits = 0;
#pragma GCC unroll kGroupPixels
    for (ULONG i = 0; i < kGroupPixels; ++i) {
        // Without the mask, high bits of a colour vector entry would spill into the next pixel.
        ullPending |= ULONGLONG{Source::Pixel(pjLine, x + i, pulXlate) & kPixelMask} << cPendingBits;
        cPendingBits += kPixelBits;
        if (cPendingBits < kDwordBits) continue;

        const auto ul = static_cast<ULONG>(ullPending);
        std::memcpy(pjDst, &ul, sizeof ul);
        pjDst += sizeof ul;
        ullPending >>= kDwordBits;
        cPendingBits -= kDwordBits;
    }
}

template <typename Source, ULONG cjPixel>
void ConvertLine(BYTE* pjDst, const BYTE* pjLine, ULONG x, ULONG cPixels, const ULONG* pulXlate) {
    const ULONG xEnd = x + cPixels;
    for (; xEnd - x >= kGroupPixels; x += kGroupPixels, pjDst += kGroupPixels * cjPixel) {
        if constexpr (requires { Source::Prefetch; }) Source::Prefetch(pjLine, x);
        ConvertGroup<Source, cjPixel>(pjDst, pjLine, x, pulXlate);
    }
    // The up to three pixels left over are written singly, by their low bytes alone, so nothing
    // past the line's end is touched.
    for (; x < xEnd; ++x, pjDst += cjPixel) {
        const ULONG ulPixel = Source::Pixel(pjLine, x, pulXlate);
        std::memcpy(pjDst, &ulPixel, cjPixel);
    }
}

template <typename Source>
LineConverter IndexedConverter(const DisplayMode& mode) {
    static constexpr LineConverter kByPixelBytes[] = {ConvertLine<Source, 1>, ConvertLine<Source, 2>,
                                                      ConvertLine<Source, 3>, ConvertLine<Source, 4>};
    // The depth must be 1 to 4 bytes, since it indexes the table directly.
    return kByPixelBytes[mode.cjPixel - 1];
}

LineConverter TrueColorConverter(const DisplayMode& mode) {
    switch (mode.cBitsPerPixel) {
        case 16: return ConvertLine<TrueColorSource<5, 6, 5>, sizeof(USHORT)>;
        case 32: return ConvertLine<TrueColorSource<8, 8, 8>, sizeof(ULONG)>;
        default: return nullptr;
    }
}

}  // namespace

LineConverter FindLineConverter(const PDEV& pdev, ULONG iSourceFormat) {
    switch (iSourceFormat) {
        case BMF_4BPP: return IndexedConverter<NibbleSource>(pdev.mode);
        case BMF_8BPP:
            return pdev.identity.flCpu & cpu::kSse ? IndexedConverter<PrefetchedByteSource>(pdev.mode)
                                                   : IndexedConverter<ByteSource>(pdev.mode);
        case BMF_24BPP: return TrueColorConverter(pdev.mode);
        default: return nullptr;
    }
}

SourceLines RawLines(const SURFOBJ& so, POINTL ptl, ULONG cPixels, ULONG cBitsPerPixel) {
    return {static_cast<const BYTE*>(so.pvScan0) + ptl.y * so.lDelta, so.lDelta, static_cast<ULONG>(ptl.x),
            cPixels, cBitsPerPixel};
}

SourceLines ConvertedLines(const PDEV& pdev, const SURFOBJ& so, const XLATEOBJ* pxlo, POINTL ptl,
                           ULONG cPixels) {
    // The depth given is the screen's, not the source's, so that BytesPerLine counts the bytes
    // written.
    SourceLines lines = RawLines(so, ptl, cPixels, pdev.mode.cjPixel * CHAR_BIT);
    lines.pfnConvert = FindLineConverter(pdev, so.iBitmapFormat);
    lines.pulXlate = pxlo ? pxlo->pulXlate : nullptr;
    return lines;
}

ULONG BytesPerLine(const SourceLines& lines) {
    return DivideRoundingUp(lines.cPixels * lines.cBitsPerPixel, CHAR_BIT);
}

void TakeLines(SourceLines& lines, ULONG cLines, BYTE* pjDst, LONG lDstStride) {
    if (lines.pfnConvert) {
        for (; cLines > 0; --cLines, pjDst += lDstStride, lines.pjLine += lines.lDelta) {
            lines.pfnConvert(pjDst, lines.pjLine, lines.x, lines.cPixels, lines.pulXlate);
        }
        return;
    }
    const BYTE* pjSrc = lines.pjLine + lines.x * lines.cBitsPerPixel / CHAR_BIT;
    // With equal strides one copy takes the gaps along, but stops at the last line's own end: 3
    // lines of 50 bytes at a stride of 64 make 178 bytes. It needs at least one line, as cLines -
    // 1 is unsigned.
    if (lines.lDelta == lDstStride) {
        std::memcpy(pjDst, pjSrc, (cLines - 1) * lDstStride + BytesPerLine(lines));
    } else {
        CopyLines(pjDst, lDstStride, pjSrc, lines.lDelta, BytesPerLine(lines), cLines);
    }
    // The cast keeps the product signed, because lDelta is negative in a bottom-up bitmap.
    lines.pjLine += static_cast<LONG>(cLines) * lines.lDelta;
}

void CopyLines(BYTE* pjDst, LONG lDstStride, const BYTE* pjSrc, LONG lSrcStride, ULONG cjLine, ULONG cLines) {
    for (; cLines > 0; --cLines, pjDst += lDstStride, pjSrc += lSrcStride) std::memcpy(pjDst, pjSrc, cjLine);
}
