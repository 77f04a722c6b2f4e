// The graphics engine's services for the objects of a drawing call, and for calls that the driver
// hands back.
#include <span>

#include "platform/gdi_services.h"
#include "sim/engine/drawing.h"
#include "sim/engine/objects.h"
#include "sim/engine/software.h"

using namespace sim;

namespace {

// The array at the end of a record, as long as the caller's buffer lets it be.
template <typename Record, typename Element>
std::span<Element> TrailingArray(Element* first, ULONG bufferSize) {
    // A record already holds one element of its array, so a smaller buffer has no room for even
    // that one.
    if (bufferSize < sizeof(Record)) Fault("an enumeration buffer of only %u bytes", bufferSize);
    // The first element is counted in the record's size, hence the 1; a remainder too short for an
    // element is dropped. With a record of 20 bytes and elements of 16, a buffer of 60 bytes holds
    // 1 + 40 / 16 = 3.
    return {first, 1 + (bufferSize - sizeof(Record)) / sizeof(Element)};
}

// Drivers pass on the null points that CallDriver gives them for an absent source, mask or brush.
POINTL OrZero(const POINTL* point) {
    return point ? *point : POINTL{};
}

// Draws with software::Draw directly and not through Dispatch, which would send a hooked call back
// to the driver it came from. It reports success every time, and each use raises the count of
// hand-backs.
template <typename Call>
BOOL HandBack(SURFOBJ* target, const Call& call) {
    ++Engine::Current().Surroundings().counters.handBacks;
    software::Draw(Surface::Of(target), call);
    return TRUE;
}

}  // namespace

CALLED_BY_DRIVER CLIPOBJ* APIENTRY EngCreateClip() {
    // Gives the plan of failures its chance to refuse, so a driver must cope with null here.
    if (Engine::Current().RefusesAllocation()) return nullptr;
    // The engine's table owns the clip until EngDeleteClip removes it; until then it appears in
    // Engine::LiveObjects.
    return &CurrentObjects().clips.Make(Clip::Trivial());
}

CALLED_BY_DRIVER void APIENTRY EngDeleteClip(CLIPOBJ* pco) {
    // Null is accepted and ignored, so a driver may pass on the result of a refused EngCreateClip.
    if (pco) CurrentObjects().clips.Remove(pco);
}

CALLED_BY_DRIVER ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG iType, ULONG iDirection,
                                                   ULONG cLimit) {
    constexpr ULONG kBeyondLimit = 0xFFFFFFFF;
    if (iType != CT_RECTANGLES) Fault("%u is no type of enumeration", iType);
    // The enumeration starts even when the count turns out to be above the limit, so the driver
    // can go on to CLIPOBJ_bEnum either way.
    const ULONG count = Clip::Of(pco).StartEnumeration(iDirection);
    // With 5 rectangles, a limit of 5 returns 5, while a limit of 4 returns kBeyondLimit. A limit
    // of 0 asks for no count and also gets kBeyondLimit.
    return cLimit > 0 && count <= cLimit ? count : kBeyondLimit;
}

// The buffer size covers the whole record, count included, and not just the rectangles. The
// position is kept by the clip, so repeated calls carry on from CLIPOBJ_cEnumStart.
CALLED_BY_DRIVER BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, void* pvEnumRects) {
    auto& batch = *static_cast<ENUMRECTS<1>*>(pvEnumRects);
    return Clip::Of(pco).Enumerate(batch.c, TrailingArray<ENUMRECTS<1>>(batch.arcl, cj));
}

CALLED_BY_DRIVER void* APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    return Brush::Of(pbo).AllocateRealization(cj);
}

CALLED_BY_DRIVER void* APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    return Brush::Of(pbo).Realize();
}

CALLED_BY_DRIVER ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo) {
    // The driver gets the translation's own table and not a copy, so it must not free it.
    return Translation::Of(pxlo).pulXlate;
}

CALLED_BY_DRIVER void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prcfx) {
    *prcfx = Path::Of(ppo).Bounds();
}

// The path was already rewound before DrvStrokePath, so a driver needs this only to go through it
// again.
CALLED_BY_DRIVER void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    Path::Of(ppo).StartEnumeration();
}

CALLED_BY_DRIVER BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    return Path::Of(ppo).Enumerate(*ppd);
}

// The line attributes must be present, since they are passed on by reference; StrokePath puts in a
// solid style when its caller gave none.
CALLED_BY_DRIVER void APIENTRY PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ*,
                                                           LINEATTRS* pla) {
    Path::Of(ppo).StartClipLines(pco, *pla);
}

CALLED_BY_DRIVER BOOL APIENTRY PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cj, void* pvClipLine) {
    auto& line = *static_cast<CLIPLINE<1>*>(pvClipLine);
    // The runs of one line may not fit into the buffer, so their number is bounded by its size
    // just as the rectangles of CLIPOBJ_bEnum are.
    return Path::Of(ppo).EnumerateClipLines(line, TrailingArray<CLIPLINE<1>>(line.arun, cj));
}

CALLED_BY_DRIVER void APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
    Text::Of(pstro).StartEnumeration();
}

// Both the count and the pointer to the glyph positions are set through references, so the driver
// supplies no buffer of its own.
CALLED_BY_DRIVER BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgp) {
    return Text::Of(pstro).Enumerate(*pc, *ppgp);
}

CALLED_BY_DRIVER BOOL APIENTRY EngBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                         XLATEOBJ* pxlo, const RECTL* prclDst, const POINTL* pptlSrc,
                                         const POINTL* pptlMask, BRUSHOBJ* pbo, const POINTL* pptlBrush,
                                         ROP4 rop4) {
    // The source, mask and brush points may each be null, depending on the raster operation, and
    // then count as zero.
    return HandBack(psoDst, Blit{*prclDst, rop4, psoSrc, OrZero(pptlSrc), pxlo, pbo, OrZero(pptlBrush),
                                 psoMask, OrZero(pptlMask), pco});
}

CALLED_BY_DRIVER BOOL APIENTRY EngCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                           const RECTL* prclDst, const POINTL* pptlSrc) {
    // Unlike in EngBitBlt, the source point is required: a copy always has a source.
    return HandBack(psoDst, Copy{*prclDst, psoSrc, *pptlSrc, pxlo, pco});
}

CALLED_BY_DRIVER BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                                         LONG y2, const RECTL*, MIX mix) {
    // Only the brush's solid color is used, and the bounds that the driver passes play no part.
    return HandBack(pso, Line{{x1, y1}, {x2, y2}, pbo->iSolidColor, mix, pco});
}

CALLED_BY_DRIVER BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*,
                                             BRUSHOBJ* pbo, const POINTL*, LINEATTRS* pla, MIX mix) {
    return HandBack(pso, Stroke{ppo, pbo->iSolidColor, mix, pla, pco});
}

// A display driver is never given extra rectangles, patterned brushes or another mix than a copy.
CALLED_BY_DRIVER BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ*, CLIPOBJ* pco, const RECTL*,
                                          const RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                                          const POINTL*, MIX) {
    Writing call{.text = pstro, .color = pboFore->iSolidColor, .clip = pco};
    // The opaque brush is read only when there is an opaque rectangle, so without one it may be
    // null.
    if (prclOpaque) {
        call.opaqueRect = *prclOpaque;
        call.opaqueColor = pboOpaque->iSolidColor;
    }
    return HandBack(pso, call);
}

CALLED_BY_DRIVER BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                                 XLATEOBJ* pxlo, const RECTL* prclDst, const RECTL* prclSrc,
                                                 ULONG iTransColor, ULONG) {
    return HandBack(psoDst, KeyedCopy{*prclDst, psoSrc, *prclSrc, iTransColor, pxlo, pco});
}

CALLED_BY_DRIVER BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                             const RECTL* prclDst, const RECTL* prclSrc,
                                             BLENDOBJ* pBlendObj) {
    const BLENDFUNCTION& function = pBlendObj->BlendFunction;
    // Turns the format flag back into the bool from which CallDriver made it.
    const bool perPixelAlpha = function.AlphaFormat & AC_SRC_ALPHA;
    return HandBack(
        psoDst, Blend{*prclDst, psoSrc, *prclSrc, function.SourceConstantAlpha, perPixelAlpha, pxlo, pco});
}

CALLED_BY_DRIVER BOOL APIENTRY EngGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ*,
                                               const TRIVERTEX* pVertex, ULONG cVertices, const void* pvMesh,
                                               ULONG cMesh, const RECTL* prclExtents, const POINTL*,
                                               ULONG ulMode) {
    // Both kinds of mesh element, rectangles and triangles, are plain runs of ULONG vertex
    // indices, so one pointer type serves for both.
    const auto* indices = static_cast<const ULONG*>(pvMesh);
    // A Gradient has no member for the extents, so they are merged into the clip here. The clip
    // must live until HandBack returns, as the call points to it.
    const Clip visible = Clip::Union(VisiblePieces(pco, *prclExtents));
    // The driver counts shapes and the call wants indices, so 2 triangles become 6. This reverses
    // the division in CallDriver.
    return HandBack(psoDst, Gradient{{pVertex, pVertex + cVertices},
                                     {indices, indices + cMesh * CornersPerShape(ulMode)},
                                     ulMode,
                                     &visible});
}
