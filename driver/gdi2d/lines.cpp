// The entries for cosmetic lines and paths, and the lines between whole pixels, which the line unit draws
// and clips by itself.
#include <algorithm>

#include "core/destination.h"
#include "gdi2d/clip.h"
#include "gdi2d/punt.h"
#include "gdi2d/stroke.h"
#include "platform/ddi.h"

namespace {

void WriteLineStart(ChannelWriter& out, LinePen pen, bool bClipped, POINTL ptl) {
    const ULONG ulControl = bClipped ? pen.ulControl & ~draw::kNoClip : pen.ulControl;
    out.Packet<Reg::DrawControl, Reg::Foreground, Reg::Direction, Reg::LineStart>(
        ulControl | draw::kLineFromPoints, pen.ulColor, direction::kLineTiesToSmaller, PointWord(ptl));
}

void DrawSolidLine(const DrawingSurface& target, POINTL ptlFrom, POINTL ptlTo, LinePen pen,
                   const RECTL* prclClip) {
    OffscreenSurface& surface = target.Surface();
    SetDestination(target.Device(), surface);
    ChannelWriter out{target.Device()};
    if (prclClip) {
        out.Packet<Reg::ClipTop, Reg::ClipBottom, Reg::ClipLeft, Reg::ClipRight>(
            prclClip->top * surface.cPitch, (prclClip->bottom - 1) * surface.cPitch, prclClip->left,
            prclClip->right - 1);
    }
    WriteLineStart(out, pen, prclClip != nullptr, ptlFrom);
    out.Packet<Start(Reg::LineEnd)>(PointWord(ptlTo));
    out.Kick();
    DropSystemCopy(surface);
    // TODO: draw the line again, turned, into each rotated view, in place of copying its bounds there.
}

// Each point draws the line that leads to it.
void WriteLineEnds(ChannelWriter& out, std::span<const POINTFIX> points) {
    constexpr Reg kEnd = Start(Reg::LineEnd);
    const auto word = [&](ULONG i) { return PointWord(PixelOf(points[i])); };
    for (; points.size() >= kPacketPlaces; points = points.subspan(kPacketPlaces)) {
        out.Packet<kEnd, kEnd, kEnd, kEnd>(word(0), word(1), word(2), word(3));
    }
    switch (points.size()) {
        case 1: return out.Packet<kEnd>(word(0));
        case 2: return out.Packet<kEnd, kEnd>(word(0), word(1));
        case 3: return out.Packet<kEnd, kEnd, kEnd>(word(0), word(1), word(2));
    }
}

std::span<const POINTFIX> PointsOf(const PATHDATA& figure) {
    return {figure.pptfx, figure.count};
}

// False, with nothing drawn, when a point is too far out for the chip.
bool DrawIntegerPolyline(const DrawingSurface& target, const PATHDATA& figure, CLIPOBJ* pco, LinePen pen) {
    const std::span<const POINTFIX> points = PointsOf(figure);
    if (!std::ranges::all_of(points, [](POINTFIX ptfx) { return FitsCoordinates(PixelOf(ptfx)); })) {
        return false;
    }
    OffscreenSurface& surface = target.Surface();
    SetDestination(target.Device(), surface);
    ChannelWriter out{target.Device()};
    const auto writePolyline = [&] {
        WriteLineStart(out, pen, IsClipped(pco), PixelOf(points.front()));
        WriteLineEnds(out, points.subspan(1));
        if (figure.flags & PD_CLOSEFIGURE) WriteLineEnds(out, points.first(1));
    };
    if (IsClipped(pco)) {
        EnumerateClip(*pco, [&](const RECTL& rclClip) {
            WriteClipPacket(out, surface, rclClip);
            writePolyline();
        });
    } else {
        writePolyline();
    }
    out.Kick();
    DropSystemCopy(surface);
    return true;
}

// False, with nothing drawn, for a path that is left to the graphics engine.
bool StrokePathOnChip(const DrawingSurface& target, PATHOBJ* ppo, CLIPOBJ* pco, LINEATTRS& la, LinePen pen) {
    PATHDATA figure;
    PATHOBJ_vEnumStart(ppo);
    if (PATHOBJ_bEnum(ppo, &figure)) return false;
    if (figure.count <= 1) return true;

    const bool bSimple = la.fl == 0 && !la.pstyle;
    if (bSimple && (ppo->fl & PO_ALL_INTEGERS || std::ranges::all_of(PointsOf(figure), IsWholePixel))) {
        return DrawIntegerPolyline(target, figure, pco, pen);
    }
    return target.Device().flEnginePath & engine_path::kNewer && StrokePathStrips(target, ppo, pco, la, pen);
}

// The graphics engine strokes the path on the pixels themselves, once the chip is done with them.
BOOL StrokePathFallback(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                        const POINTL* pptlBrush, LINEATTRS* pla, MIX mix) {
    const ScratchSurface scratch{ResolveSurface(pso), SurfaceAccess::Write};
    return scratch && EngStrokePath(scratch.Get(), ppo, pco, pxo, pbo, pptlBrush, pla, mix);
}

RECTL PixelBounds(PATHOBJ* ppo) {
    RECTFX rcfx;
    PATHOBJ_vGetBounds(ppo, &rcfx);
    const auto roundUp = [](FIX fx) { return (fx >> kFixShift) + (fx % kFixOne != 0); };
    return {rcfx.xLeft >> kFixShift, rcfx.yTop >> kFixShift, roundUp(rcfx.xRight), roundUp(rcfx.yBottom)};
}

}  // namespace

// A line that is refused comes back as a path.
BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        const RECTL* prclBounds, MIX mix) {
    const DrawingSurface target = ResolveSurface(pso);
    if (!target.IsDevice()) return EngLineTo(target.pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
    if (pco && (pco->iDComplexity == DC_COMPLEX || !FitsCoordinates(*prclBounds))) return FALSE;

    const DrawingBracket bracket{target, pco, *prclBounds};
    DrawSolidLine(target, {x1, y1}, {x2, y2}, MakeLinePen(pbo->iSolidColor, mix),
                  pco ? &pco->rclBounds : nullptr);
    return TRUE;
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            const POINTL* pptlBrush, LINEATTRS* pla, MIX mix) {
    const DrawingSurface target = ResolveSurface(pso);
    if (!target.IsDevice()) return StrokePathFallback(pso, ppo, pco, pxo, pbo, pptlBrush, pla, mix);

    const DrawingBracket bracket{target, pco, PixelBounds(ppo)};
    return StrokePathOnChip(target, ppo, pco, *pla, MakePathPen(pbo->iSolidColor, mix)) ||
           StrokePathFallback(pso, ppo, pco, pxo, pbo, pptlBrush, pla, mix);
}
