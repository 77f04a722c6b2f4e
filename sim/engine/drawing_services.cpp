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
    if (bufferSize < sizeof(Record)) Fault("an enumeration buffer of only %u bytes", bufferSize);
    return {first, 1 + (bufferSize - sizeof(Record)) / sizeof(Element)};
}

POINTL OrZero(const POINTL* point) {
    return point ? *point : POINTL{};
}

template <typename Call>
BOOL HandBack(SURFOBJ* target, const Call& call) {
    ++Engine::Current().Surroundings().counters.handBacks;
    software::Draw(Surface::Of(target), call);
    return TRUE;
}

}  // namespace

CALLED_BY_DRIVER CLIPOBJ* APIENTRY EngCreateClip() {
    if (Engine::Current().RefusesAllocation()) return nullptr;
    return &CurrentObjects().clips.Make(Clip::Trivial());
}

CALLED_BY_DRIVER void APIENTRY EngDeleteClip(CLIPOBJ* clip) {
    if (clip) CurrentObjects().clips.Remove(clip);
}

CALLED_BY_DRIVER ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL, ULONG type, ULONG direction,
                                                   ULONG limit) {
    constexpr ULONG kBeyondLimit = 0xFFFFFFFF;
    if (type != CT_RECTANGLES) Fault("%u is no type of enumeration", type);
    const ULONG count = Clip::Of(clip).StartEnumeration(direction);
    return limit > 0 && count <= limit ? count : kBeyondLimit;
}

CALLED_BY_DRIVER BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG size, void* buffer) {
    auto& batch = *static_cast<ENUMRECTS<1>*>(buffer);
    return Clip::Of(clip).Enumerate(batch.c, TrailingArray<ENUMRECTS<1>>(batch.arcl, size));
}

CALLED_BY_DRIVER void* APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG size) {
    return Brush::Of(brush).AllocateRealization(size);
}

CALLED_BY_DRIVER void* APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
    return Brush::Of(brush).Realize();
}

CALLED_BY_DRIVER ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* translation) {
    return Translation::Of(translation).pulXlate;
}

CALLED_BY_DRIVER void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds) {
    *bounds = Path::Of(path).Bounds();
}

CALLED_BY_DRIVER void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* path) {
    Path::Of(path).StartEnumeration();
}

CALLED_BY_DRIVER BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* batch) {
    return Path::Of(path).Enumerate(*batch);
}

CALLED_BY_DRIVER void APIENTRY PATHOBJ_vEnumStartClipLines(PATHOBJ* path, CLIPOBJ* clip, SURFOBJ*,
                                                           LINEATTRS* style) {
    Path::Of(path).StartClipLines(clip, *style);
}

CALLED_BY_DRIVER BOOL APIENTRY PATHOBJ_bEnumClipLines(PATHOBJ* path, ULONG size, void* buffer) {
    auto& line = *static_cast<CLIPLINE<1>*>(buffer);
    return Path::Of(path).EnumerateClipLines(line, TrailingArray<CLIPLINE<1>>(line.arun, size));
}

CALLED_BY_DRIVER void APIENTRY STROBJ_vEnumStart(STROBJ* text) {
    Text::Of(text).StartEnumeration();
}

CALLED_BY_DRIVER BOOL APIENTRY STROBJ_bEnum(STROBJ* text, ULONG* count, GLYPHPOS** glyphs) {
    return Text::Of(text).Enumerate(*count, *glyphs);
}

CALLED_BY_DRIVER BOOL APIENTRY EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                         XLATEOBJ* translation, const RECTL* rect, const POINTL* from,
                                         const POINTL* maskFrom, BRUSHOBJ* brush, const POINTL* brushOrigin,
                                         ROP4 rop) {
    return HandBack(target, Blit{*rect, rop, source, OrZero(from), translation, brush, OrZero(brushOrigin),
                                 mask, OrZero(maskFrom), clip});
}

CALLED_BY_DRIVER BOOL APIENTRY EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                                           XLATEOBJ* translation, const RECTL* rect, const POINTL* from) {
    return HandBack(target, Copy{*rect, source, *from, translation, clip});
}

CALLED_BY_DRIVER BOOL APIENTRY EngLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1,
                                         LONG x2, LONG y2, const RECTL*, MIX mix) {
    return HandBack(target, Line{{x1, y1}, {x2, y2}, brush->iSolidColor, mix, clip});
}

CALLED_BY_DRIVER BOOL APIENTRY EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*,
                                             BRUSHOBJ* brush, const POINTL*, LINEATTRS* style, MIX mix) {
    return HandBack(target, Stroke{path, brush->iSolidColor, mix, style, clip});
}

// A display driver is never given extra rectangles, patterned brushes or another mix than a copy.
CALLED_BY_DRIVER BOOL APIENTRY EngTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ*, CLIPOBJ* clip,
                                          const RECTL*, const RECTL* opaqueRect, BRUSHOBJ* brush,
                                          BRUSHOBJ* opaqueBrush, const POINTL*, MIX) {
    Writing call{.text = text, .color = brush->iSolidColor, .clip = clip};
    if (opaqueRect) {
        call.opaqueRect = *opaqueRect;
        call.opaqueColor = opaqueBrush->iSolidColor;
    }
    return HandBack(target, call);
}

CALLED_BY_DRIVER BOOL APIENTRY EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                                                 XLATEOBJ* translation, const RECTL* rect,
                                                 const RECTL* sourceRect, ULONG key, ULONG) {
    return HandBack(target, KeyedCopy{*rect, source, *sourceRect, key, translation, clip});
}

CALLED_BY_DRIVER BOOL APIENTRY EngAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                                             XLATEOBJ* translation, const RECTL* rect,
                                             const RECTL* sourceRect, BLENDOBJ* blend) {
    const BLENDFUNCTION& function = blend->BlendFunction;
    const bool perPixelAlpha = function.AlphaFormat & AC_SRC_ALPHA;
    return HandBack(target, Blend{*rect, source, *sourceRect, function.SourceConstantAlpha, perPixelAlpha,
                                  translation, clip});
}

CALLED_BY_DRIVER BOOL APIENTRY EngGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ*,
                                               const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh,
                                               ULONG shapeCount, const RECTL* extents, const POINTL*,
                                               ULONG mode) {
    const auto* indices = static_cast<const ULONG*>(mesh);
    const Clip visible = Clip::Union(VisiblePieces(clip, *extents));
    return HandBack(target, Gradient{{vertices, vertices + vertexCount},
                                     {indices, indices + shapeCount * CornersPerShape(mode)},
                                     mode,
                                     &visible});
}
