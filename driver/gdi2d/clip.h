// The loop over the rectangles of a clip object, which every drawing call needs.
#pragma once

#include <span>

#include "core/rect.h"
#include "gdi2d/drawing_surface.h"
#include "platform/gdi_services.h"

inline BYTE ClipComplexity(const CLIPOBJ* pco) {
    return pco ? pco->iDComplexity : DC_TRIVIAL;
}

inline bool IsClipped(const CLIPOBJ* pco) {
    return ClipComplexity(pco) != DC_TRIVIAL;
}

// The part of a rectangle that lies on a device surface and inside the clip's bounds. False if there is none.
inline bool VisibleBounds(const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rcl, RECTL& rclOut) {
    return IntersectRect(rcl, target.Bounds(), rclOut) &&
           (!IsClipped(pco) || IntersectRect(rclOut, pco->rclBounds, rclOut));
}

// The order in which the pieces of a copy within one surface do not overwrite one another's source.
constexpr ULONG CopyDirection(const RECTL& rclDst, POINTL ptlSrc) {
    return (ptlSrc.x < rclDst.left ? CD_LEFTWARDS : 0) | (ptlSrc.y < rclDst.top ? CD_UPWARDS : 0);
}

// Calls draw(const RECTL&) with each rectangle of a clip that is not trivial, for operations that leave
// the clipping to the chip.
void EnumerateClip(CLIPOBJ& co, auto&& draw, ULONG iDirection = CD_ANY) {
    constexpr ULONG kBatchRects = 50;
    ENUMRECTS<kBatchRects> batch;
    bool bMore = co.iDComplexity == DC_COMPLEX;
    if (bMore) {
        CLIPOBJ_cEnumStart(&co, FALSE, CT_RECTANGLES, iDirection, 0);
    } else {
        draw(co.rclBounds);
    }
    while (bMore) {
        bMore = CLIPOBJ_bEnum(&co, sizeof(batch), &batch);
        for (const RECTL& rcl : std::span{batch.arcl, batch.c}) draw(rcl);
    }
}

// Calls draw(const RECTL&) with each piece of the rectangle that the clip leaves. No piece is empty.
void ForEachClipRect(CLIPOBJ* pco, const RECTL& rcl, auto&& draw, ULONG iDirection = CD_ANY) {
    const auto drawInside = [&](const RECTL& rclClip) {
        RECTL rclPiece;
        if (IntersectRect(rcl, rclClip, rclPiece)) draw(rclPiece);
    };
    if (IsClipped(pco)) {
        EnumerateClip(*pco, drawInside, iDirection);
    } else if (!IsRectEmpty(rcl)) {
        draw(rcl);
    }
}

// The same for a transfer: calls copy(const RECTL&, POINTL) with each piece and the start of its source.
void ForEachClipRect(CLIPOBJ* pco, const RECTL& rclDst, POINTL ptlSrc, auto&& copy,
                     ULONG iDirection = CD_ANY) {
    const auto copyPiece = [&](const RECTL& rcl) {
        copy(rcl, POINTL{ptlSrc.x + (rcl.left - rclDst.left), ptlSrc.y + (rcl.top - rclDst.top)});
    };
    ForEachClipRect(pco, rclDst, copyPiece, iDirection);
}
