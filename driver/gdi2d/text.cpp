// Text: the opaque rectangle as a fill, then each glyph as a blit from the glyph cache or as an image load.
#include <climits>
#include <cstring>
#include <utility>

#include "chip/draw_control.h"
#include "core/destination.h"
#include "display_config/views.h"
#include "gdi2d/banded_load.h"
#include "gdi2d/clip.h"
#include "gdi2d/drawing_bracket.h"
#include "gdi2d/glyph_cache.h"
#include "platform/ddi.h"

namespace {

constexpr LONG kLargestCachedGlyph = 64;

constexpr ULONG kCopy = draw::Rop(kRopCopy) | draw::kLinearWrite;
constexpr ULONG kOpaqueFill = draw::kSolidRectangle | kCopy;
constexpr ULONG kGlyphInk = draw::kForward | draw::kTransparent | kCopy;
constexpr ULONG kGlyphBlit = draw::kBlit | draw::kLinearSource | kGlyphInk;
constexpr ULONG kGlyphLoad = draw::kImageLoad | draw::kMonoHighBitFirst | kGlyphInk;

// Where the call draws, and what the chip is to clip it to.
struct TextPass {
    PDEV& pdev;
    OffscreenSurface& target;
    const RECTL* prclClip;  // null for no clipping

    ULONG Control(ULONG ulOperation) const {
        return (ulOperation & target.ulDestinationMask) | (prclClip ? 0 : draw::kNoClip);
    }
};

// It stands between the last glyph and new limits.
void WriteEmptyFill(ChannelWriter& out) {
    constexpr ULONG kEmptyFill = draw::kFill | draw::kUprightEdges | draw::kIgnoreDirection;
    out.Packet<Reg::DrawControl, Reg::XLeft, Reg::XRight, Start(Reg::Length)>(kEmptyFill, 0, 1, 0);
}

void LoadClip(const TextPass& pass) {
    ChannelWriter out{pass.pdev};
    WriteEmptyFill(out);
    WriteClipPacket(out, pass.target, *pass.prclClip);
}

// What is left of the opaque rectangle inside the clip rectangle: an empty fill when nothing is.
RECTL OpaquePart(const RECTL& rclOpaque, const RECTL* prclClip) {
    const RECTL& rclLimit = prclClip ? *prclClip : rclOpaque;
    const RECTL rcl{std::max(rclOpaque.left, rclLimit.left), std::max(rclOpaque.top, rclLimit.top),
                    std::min(rclOpaque.right, rclLimit.right), std::min(rclOpaque.bottom, rclLimit.bottom)};
    return IsRectEmpty(rcl) ? RectAt({rcl.right, rcl.bottom}, {}) : rcl;
}

void WriteOpaqueFill(PDEV& pdev, ULONG ulControl, ULONG ulColor, const RECTL& rcl) {
    ChannelWriter{pdev}.Packet<Reg::DrawControl, Reg::Foreground, Reg::XBounds, Start(Reg::YAndHeight)>(
        ulControl, ulColor, XWord(rcl), YWord(rcl));
}

void FillOpaqueRect(const TextPass& pass, const RECTL& rclOpaque, ULONG ulColor) {
    WriteOpaqueFill(pass.pdev, pass.Control(kOpaqueFill), ulColor, OpaquePart(rclOpaque, pass.prclClip));
}

// In a fixed pitch only the first glyph of a batch has a position.
POINTL GlyphPosition(const STROBJ& stro, std::span<const GLYPHPOS> glyphs, ULONG i) {
    if (stro.ulCharInc == 0) return glyphs[i].ptl;
    return {glyphs[0].ptl.x + static_cast<LONG>(i * stro.ulCharInc), glyphs[0].ptl.y};
}

// Empty for a glyph beyond the chip's coordinates, which would wrap round into the surface.
RECTL GlyphRect(POINTL ptlPosition, POINTL ptlOrigin, SIZEL sizl) {
    const RECTL rcl = OffsetRect(RectAt(ptlOrigin, sizl), ptlPosition.x, ptlPosition.y);
    return FitsCoordinates(rcl) ? rcl : RECTL{};
}

// False when it stopped at a glyph that cannot be cached.
bool DrawGlyphsCached(const TextPass& pass, const STROBJ& stro, FontCacheRecord& font, ULONG ulColor) {
    ChannelWriter out{pass.pdev};
    out.Packet<Reg::Foreground, Reg::DrawControl, Reg::SourceOrigin>(ulColor, pass.Control(kGlyphBlit),
                                                                     pass.pdev.glyphs.pArea->ulOrigin);
    const std::span<const GLYPHPOS> glyphs{stro.pgp, stro.cGlyphs};
    for (ULONG i = 0; i < glyphs.size(); ++i) {
        const GlyphEntry* const pEntry = FindOrAddGlyph(pass.pdev, font, glyphs[i]);
        if (!pEntry) return false;

        const GlyphImage& image = pEntry->image;
        const RECTL rcl =
            GlyphRect(GlyphPosition(stro, glyphs, i), image.ptlOrigin, {image.iLastColumn + 1, image.cRows});
        if (IsRectEmpty(rcl)) continue;
        out.Packet<Reg::XBounds, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
            InclusiveXWord(rcl), YWord(rcl), image.iFirstBit, image.iLastBit);
    }
    return true;
}

// An image load takes each row as whole dwords, and the rows of a glyph lie a byte apart, so each row is
// padded unless it already ends on a dword.
void CopyGlyphRowsToChannel(PDEV& pdev, const BYTE* pjBits, ULONG cjRow, ULONG cRows, LONG cDwords) {
    BYTE* const pjList = reinterpret_cast<BYTE*>(ChannelWriter{pdev}.CallSecondary(cDwords));
    const ULONG cjListRow = AlignUp(cjRow, sizeof(ULONG));
    if (cjListRow == cjRow) {
        std::memcpy(pjList, pjBits, cjRow * cRows);
    } else {
        CopyLines(pjList, cjListRow, pjBits, cjRow, cjRow, cRows);
    }
}

// A glyph taller than a band goes in several loads. An empty rectangle loads nothing.
void LoadGlyph(PDEV& pdev, const RECTL& rcl, const BYTE* pjBits) {
    if (IsRectEmpty(rcl)) return;
    const ULONG cjRow = DivideRoundingUp(Width(rcl), CHAR_BIT);
    ForEachLoadBand(pdev, rcl, 0, DwordsFor(cjRow), 0, [&](ChannelWriter& out, const LoadBand& band) {
        StartBand(out, band);
        CopyGlyphRowsToChannel(pdev, pjBits, cjRow, Height(band.rcl), band.cDwords);
        pjBits += Height(band.rcl) * cjRow;
    });
}

void LoadGlyphs(PDEV& pdev, const STROBJ& stro, std::span<const GLYPHPOS> glyphs) {
    for (ULONG i = 0; i < glyphs.size(); ++i) {
        const GLYPHBITS& bits = *glyphs[i].pgdf->pgb;
        // The glyphs of a fixed pitch are taken to share one origin.
        const POINTL ptlOrigin = (stro.ulCharInc == 0 ? bits : *glyphs[0].pgdf->pgb).ptlOrigin;
        LoadGlyph(pdev, GlyphRect(GlyphPosition(stro, glyphs, i), ptlOrigin, bits.sizlBitmap), bits.aj);
    }
}

// A load is always clipped, if only to the surface.
void DrawGlyphsUncached(const TextPass& pass, STROBJ& stro, ULONG ulColor) {
    const OffscreenSurface& target = pass.target;
    const RECTL rclClip = pass.prclClip ? *pass.prclClip : RectAt({}, SurfaceSize(target));
    ChannelWriter out{pass.pdev};
    out.Kick();
    out.Packet<Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(
        InclusiveXWord(rclClip), rclClip.top * target.cPitch, (rclClip.bottom - 1) * target.cPitch);
    out.Packet<Reg::Foreground, Reg::DrawControl, Reg::SourcePitch>(ulColor,
                                                                    kGlyphLoad & target.ulDestinationMask, 0);
    STROBJ_vEnumStart(&stro);
    for (bool bMore = true; bMore;) {
        ULONG cGlyphs = stro.cGlyphs;
        GLYPHPOS* pgp = stro.pgp;
        bMore = !stro.pgp && STROBJ_bEnum(&stro, &cGlyphs, &pgp);
        LoadGlyphs(pass.pdev, stro, {pgp, cGlyphs});
    }
    out.Kick();
}

bool SuitsCache(const STROBJ& stro, const FONTOBJ& fo) {
    return stro.pgp && Height(stro.rclBkGround) <= kLargestCachedGlyph && fo.cxMax <= kLargestCachedGlyph;
}

// Glyphs that were drawn from the cache before it failed come to no harm by being drawn again. False when
// they were loaded as images.
bool DrawGlyphs(const TextPass& pass, STROBJ& stro, FONTOBJ& fo, ULONG ulColor) {
    if (!fo.pvConsumer) fo.pvConsumer = CreateFontRecord(pass.pdev);
    auto* const pFont = static_cast<FontCacheRecord*>(fo.pvConsumer);
    if (pFont && SuitsCache(stro, fo) && DrawGlyphsCached(pass, stro, *pFont, ulColor)) return true;
    DrawGlyphsUncached(pass, stro, ulColor);
    return false;
}

// A string in the views: what the call drew, turned as the view's copy would have turned it, clip and
// all, and each glyph from its turned copy.
struct TextReplay {
    PDEV& pdev;
    const OffscreenSurface& target;
    STROBJ& stro;
    FONTOBJ& fo;
    const RECTL* prclOpaque;
    ULONG ulOpaqueColor;
    ULONG ulColor;
};

void WriteTurnedClip(ChannelWriter& out, const ViewSurface& surface, const RECTL& rcl) {
    out.Packet<Reg::ClipTop, Reg::ClipBottom, Reg::ClipLeft, Reg::ClipRight>(
        rcl.top * surface.cPitch, (rcl.bottom - 1) * surface.cPitch, rcl.left, rcl.right - 1);
}

void DrawTurnedGlyphs(const TextReplay& replay, const View& view, FontCacheRecord& font) {
    PDEV& pdev = replay.pdev;
    ChannelWriter out{pdev};
    out.Packet<Reg::Foreground, Reg::DrawControl, Reg::SourceOrigin>(
        replay.ulColor, kGlyphBlit & replay.target.ulDestinationMask, pdev.glyphs.pArea->ulOrigin);
    const std::span<const GLYPHPOS> glyphs{replay.stro.pgp, replay.stro.cGlyphs};
    for (ULONG i = 0; i < glyphs.size(); ++i) {
        const GlyphEntry* const pEntry = FindOrAddGlyph(pdev, font, glyphs[i]);
        if (!pEntry) return;

        const GlyphImage& image = pEntry->image;
        const GlyphImage& turned = pEntry->aTurned[view.iTurnedGlyphs];
        const POINTL ptlInView = GlyphPosition(replay.stro, glyphs, i) - TopLeft(view.rclSource);
        const RECTL rcl =
            TurnedRect(view, GlyphRect(ptlInView, image.ptlOrigin, {image.iLastColumn + 1, image.cRows}));
        if (IsRectEmpty(rcl)) continue;
        out.Packet<Reg::XBounds, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
            InclusiveXWord(rcl), YWord(rcl), turned.iFirstBit, turned.iLastBit);
    }
}

// `prclClip` is a clip rectangle of the call, or null for none.
void ReplayTextPass(const TextReplay& replay, const View& view, const RECTL* prclClip) {
    ChannelWriter out{replay.pdev};
    RECTL rclInView;
    if (!prclClip) {
        WriteTurnedClip(out, view.target, view.target.rclBounds);
    } else if (ViewPart(view, *prclClip, rclInView)) {
        WriteTurnedClip(out, view.target, TurnedRect(view, rclInView));
    } else {
        return;
    }
    if (replay.prclOpaque) {
        const RECTL rclPart =
            OffsetRect(OpaquePart(*replay.prclOpaque, prclClip), -view.rclSource.left, -view.rclSource.top);
        WriteOpaqueFill(replay.pdev, kOpaqueFill & replay.target.ulDestinationMask, replay.ulOpaqueColor,
                        TurnedRect(view, rclPart));
    }
    auto* const pFont = static_cast<FontCacheRecord*>(replay.fo.pvConsumer);
    if (replay.stro.cGlyphs != 0 && pFont && SuitsCache(replay.stro, replay.fo)) {
        DrawTurnedGlyphs(replay, view, *pFont);
    }
}

void ReplayTextIntoViews(const TextReplay& replay, CLIPOBJ* pco) {
    PDEV& pdev = replay.pdev;
    ChannelWriter out{pdev};
    WriteEmptyFill(out);
    ForEachView(pdev.views, [&](const View& view) {
        STROBJ_vEnumStart(&replay.stro);
        out.Packet<Reg::TargetOrigin>(view.target.ulOrigin);
        if (IsClipped(pco)) {
            EnumerateClip(*pco, [&](const RECTL& rclClip) { ReplayTextPass(replay, view, &rclClip); });
        } else {
            ReplayTextPass(replay, view, nullptr);
        }
        out.Packet<Reg::TargetOrigin>(replay.target.ulOrigin);
    });
    out.Kick();
    pdev.views.flPending &= ~view_pending::kDrawing;
}

}  // namespace

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, const RECTL* prclExtra,
                         const RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                         const POINTL* pptlBrush, MIX mix) {
    const DrawingSurface target = ResolveSurface(pso);
    if (!target.IsDevice()) {
        return EngTextOut(target.pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlBrush,
                          mix);
    }
    PDEV& pdev = target.Device();
    const DrawingBracket bracket{target, pco, pco ? pco->rclBounds : RectAt({}, pso->sizlBitmap),
                                 DrawingBracket::AnywhereInClip{}};
    SetDestination(pdev, target.Surface());

    bool bLoaded = false;
    const auto drawPass = [&](const RECTL* prclClip) {
        const TextPass pass{pdev, target.Surface(), prclClip};
        if (prclClip) LoadClip(pass);
        if (prclOpaque) FillOpaqueRect(pass, *prclOpaque, pboOpaque->iSolidColor);
        if (pstro->cGlyphs != 0 && !DrawGlyphs(pass, *pstro, *pfo, pboFore->iSolidColor)) bLoaded = true;
    };
    if (IsClipped(pco)) {
        EnumerateClip(*pco, [&](const RECTL& rclClip) { drawPass(&rclClip); });
    } else {
        drawPass(nullptr);
    }
    ChannelWriter{pdev}.Kick();
    DropSystemCopy(target.Surface());

    // Glyphs that were loaded as images have no turned copies; the changed rectangle is copied instead.
    if (!bLoaded && DrawsIntoViews(pdev, target.Surface())) {
        ReplayTextIntoViews({pdev, target.Surface(), *pstro, *pfo, prclOpaque,
                             prclOpaque ? pboOpaque->iSolidColor : 0, pboFore->iSolidColor},
                            pco);
    }
    return TRUE;
}

void APIENTRY DrvDestroyFont(FONTOBJ* pfo) {
    if (pfo->pvConsumer)
        FreeFontRecord(static_cast<FontCacheRecord*>(std::exchange(pfo->pvConsumer, nullptr)));
}
