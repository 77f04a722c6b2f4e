#include "d3d/mmx_upload.h"

#include <cstring>

#include "core/align.h"
#include "core/rect.h"
#include "d3d/alternate_copy.h"
#include "d3d/surface_record.h"
#include "platform/x87.h"

namespace {

constexpr ULONG kBlockBytes = 8;

// The whole blocks of a line, whose source is aligned.
struct BlockRun {
    ULONG cjHead;
    ULONG cjBlocks;
};

BlockRun BlocksOf(const BYTE* pjLine, ULONG cj) {
    if (cj < kBlockBytes) return {cj, 0};
    const ULONG cjHead = -reinterpret_cast<ULONG_PTR>(pjLine) % kBlockBytes;
    return {cjHead, AlignDown(cj - cjHead, kBlockBytes)};
}

// The compiler does not know of the MMX registers; no floating-point value is alive while they are in use.
void CopyLine(BYTE* pjTo, const BYTE* pjFrom, ULONG cj) {
    using Block = BYTE[kBlockBytes];
    const auto [cjHead, cjBlocks] = BlocksOf(pjFrom, cj);
    const ULONG iTail = cjHead + cjBlocks;
    std::memcpy(pjTo, pjFrom, cjHead);
    for (ULONG i = cjHead; i < iTail; i += kBlockBytes) {
        asm volatile("movq %1, %%mm0\n\tmovq %%mm0, %0"
                     : "=m"(*reinterpret_cast<Block*>(pjTo + i))
                     : "m"(*reinterpret_cast<const Block*>(pjFrom + i)));
    }
    std::memcpy(pjTo + iTail, pjFrom + iTail, cj - iTail);
}

// Only the whole blocks are looked at; a line that is shorter than one counts as having any alpha.
bool HasBinaryAlpha(const BYTE* pjLine, ULONG cj) {
    constexpr BYTE kAlphaBits = 0xF0;  // of a texel's high byte
    const auto [cjHead, cjBlocks] = BlocksOf(pjLine, cj);
    for (ULONG i = cjHead | 1; i < cjHead + cjBlocks; i += sizeof(WORD)) {
        const BYTE jAlpha = pjLine[i] & kAlphaBits;
        if (jAlpha != 0 && jAlpha != kAlphaBits) return false;
    }
    return cj >= kBlockBytes;
}

bool WantsAlphaCheck(const DdSurfaceRecord& dst) {
    return dst.pAlternateCopy && dst.pD3DSurface && dst.pD3DSurface->dwFormat == D3DSurfaceFormat::A4R4G4B4;
}

}  // namespace

void CpuCopyRectWaitIdle(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst, const RECTL& rclDst) {
    const LONG cjPixel = src.cBitsPerPixel / 8;
    const x87::SavedState saved;
    if (!saved || cjPixel == 0) return CopySurfaceFromSystem(src, ptlSrc, dst, rclDst);

    WaitForSurfaceIdle(*dst.ppdev, dst);
    const ULONG cjLine = Width(rclDst) * cjPixel;
    const bool bCheckAlpha = WantsAlphaCheck(dst);
    bool bBinaryAlpha = bCheckAlpha;
    for (LONG y = 0; y < Height(rclDst); ++y) {
        const BYTE* const pjFrom = src.pjFirst + (ptlSrc.y + y) * src.lPitch + ptlSrc.x * cjPixel;
        CopyLine(dst.pvCpu + (rclDst.top + y) * dst.lPitch + rclDst.left * cjPixel, pjFrom, cjLine);
        bBinaryAlpha = bBinaryAlpha && HasBinaryAlpha(pjFrom, cjLine);
    }
    asm volatile("emms");
    if (bCheckAlpha) dst.pAlternateCopy->bBinaryAlpha = bBinaryAlpha;
}
