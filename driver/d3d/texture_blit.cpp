#include "d3d/texture_blit.h"

#include "core/rect.h"
#include "d3d/context.h"
#include "d3d/texture_upload.h"
#include "directdraw/surface_change.h"

namespace {

// The two rectangles are halved apart, and so may come to differ in size. The destination's counts.
struct BlitRects {
    RECTL rclSrc;
    RECTL rclDst;
};

// Rounded outwards, and never empty.
RECTL Halved(const RECTL& rcl) {
    const POINTL ptl{rcl.left / 2, rcl.top / 2};
    return {ptl.x, ptl.y, std::max((rcl.right + 1) / 2, ptl.x + 1),
            std::max((rcl.bottom + 1) / 2, ptl.y + 1)};
}

BlitRects Halved(const BlitRects& rects) {
    return {Halved(rects.rclSrc), Halved(rects.rclDst)};
}

bool HasSoundCoordinates(const D3DHAL_DP2TEXBLT& blit) {
    constexpr RECTL kAnySurface{0, 0, kLargestCoordinate, kLargestCoordinate};
    const RECTL& rcl = blit.rSrc;
    return rcl.left <= rcl.right && rcl.top <= rcl.bottom && RectContainsRect(kAnySurface, rcl) &&
           RectContainsRect(kAnySurface, RectAt(blit.pDest, {}));
}

// Null when no level has the destination's size.
D3DSurfaceRecord* FindSourceLevel(D3DSurfaceRecord* pLevel, const D3DSurfaceRecord& dst, BlitRects& rects) {
    for (; pLevel && (pLevel->dwWidth != dst.dwWidth || pLevel->dwHeight != dst.dwHeight);
         pLevel = LevelBelow(*pLevel)) {
        rects = Halved(rects);
    }
    return pLevel;
}

// Rounding outwards can carry a lower level's rectangle past its surface.
void CopyLevel(D3DContext& ctx, D3DSurfaceRecord& src, D3DSurfaceRecord& dst, const BlitRects& rects) {
    const POINTL ptlShift = TopLeft(rects.rclDst) - TopLeft(rects.rclSrc);
    RECTL rclInside;
    RECTL rclDst;
    if (src.dwBitsPerPixel == dst.dwBitsPerPixel && IntersectRect(rects.rclDst, BoundsOf(dst), rclInside) &&
        IntersectRect(rclInside, OffsetRect(BoundsOf(src), ptlShift.x, ptlShift.y), rclDst)) {
        UploadRect(ctx, src, TopLeft(rects.rclSrc), dst, rclDst);
    }
}

HRESULT CopyLevels(D3DContext& ctx, D3DSurfaceRecord* pSrc, D3DSurfaceRecord* pDst, BlitRects rects) {
    if (pSrc->dwMemoryKind == MemoryKind::Destroyed || pDst->dwMemoryKind == MemoryKind::Destroyed)
        return DDERR_SURFACELOST;
    if (!RectContainsRect(BoundsOf(*pSrc), rects.rclSrc) ||
        !RectContainsRect(BoundsOf(*pDst), rects.rclDst) || pSrc->dwBitsPerPixel != pDst->dwBitsPerPixel) {
        return E_INVALIDARG;
    }
    for (; pSrc && pDst; pSrc = LevelBelow(*pSrc), pDst = LevelBelow(*pDst), rects = Halved(rects))
        CopyLevel(ctx, *pSrc, *pDst, rects);
    return DD_OK;
}

}  // namespace

HRESULT Dp2TexBlt(D3DContext& ctx, const D3DHAL_DP2TEXBLT& blit) {
    if (!blit.dwDDDestSurface || !blit.dwDDSrcSurface || !HasSoundCoordinates(blit)) return E_INVALIDARG;
    D3DSurfaceRecord* const pDst = ctx.FindSurface(blit.dwDDDestSurface);
    if (!pDst) return DD_OK;

    BlitRects rects{blit.rSrc, RectAt(blit.pDest, SizeOf(blit.rSrc))};
    if (D3DSurfaceRecord* const pSrc = FindSourceLevel(ctx.FindSurface(blit.dwDDSrcSurface), *pDst, rects)) {
        if (const HRESULT hr = CopyLevels(ctx, pSrc, pDst, rects); hr != DD_OK) return hr;
    }
    if (pDst->pDdSurface) MarkTextureCopiesStale(*pDst->pDdSurface);
    return DD_OK;
}
