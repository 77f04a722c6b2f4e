// The entries for cosmetic lines and paths, and the lines between whole pixels, which the line unit draws
// and clips by itself.
#include <algorithm>
#include <cstdlib>

#include "core/destination.h"
#include "display_config/views.h"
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

void WriteLineClip(ChannelWriter& out, LONG cPitch, const RECTL& rcl) {
    out.Packet<Reg::ClipTop, Reg::ClipBottom, Reg::ClipLeft, Reg::ClipRight>(
        rcl.top * cPitch, (rcl.bottom - 1) * cPitch, rcl.left, rcl.right - 1);
}

// Reg::Direction of a line that the unit draws by its terms: which way it runs, and which way is major.
constexpr ULONG LineOctant(LONG dx, LONG dy) {
    using namespace direction;
    return (dx < 0 ? kLineXFalls : 0) | (dy < 0 ? kLineYFalls : 0) |
           (std::abs(dx) >= std::abs(dy) ? kLineXMajor : 0);
}

// Taken off the first error term of a line by its terms, by octant.
constexpr LONG kOctantBias[] = {0, 1, 1, 1, 0, 0, 1, 0};

// The line by its terms, for the two octants whose ties the unit would break the other way than the line
// in the desktop does.
void WriteTurnedLineByTerms(ChannelWriter& out, ULONG ulControl, const View& view, POINTL ptlStart, LONG dx,
                            LONG dy, ULONG ulOrigin) {
    const ULONG iOctant = LineOctant(dx, dy);
    const LONG lMajor = std::abs(dy);
    const LONG lMinor = std::abs(dx);
    PacketCursor cursor = out.ReservePackets(3);
    cursor.Packet<Reg::DrawControl, Reg::TargetOrigin, Reg::LineX, Reg::Y>(
        ulControl & ~draw::kLineFromPoints, view.target.ulOrigin, ptlStart.x, ptlStart.y);
    cursor.Packet<Reg::Length, Reg::LineStraightStep, Reg::LineDiagonalStep, Reg::Direction>(
        lMajor, 2 * lMinor, 2 * (lMinor - lMajor), iOctant);
    cursor.Packet<Start(Reg::LineError), Reg::TargetOrigin>(2 * lMinor - lMajor - kOctantBias[iOctant],
                                                            ulOrigin);
}

// The line again in each view that it meets, turned, since the call's changed rectangle is not copied. The
// turned line has to take the same pixels as the copy would have, so each tie between two pixels is broken
// as it was in the desktop: by the rule that matches it after the turn, or else by the line's terms.
void ReplayLineIntoViews(const DrawingSurface& target, POINTL ptlFrom, POINTL ptlTo, LinePen pen,
                         const RECTL* prclClip) {
    PDEV& pdev = target.Device();
    if (!DrawsIntoViews(pdev, target.Surface())) return;

    const RECTL rclArea = prclClip
                              ? *prclClip
                              : RECTL{std::min(ptlFrom.x, ptlTo.x), std::min(ptlFrom.y, ptlTo.y),
                                      std::max(ptlFrom.x, ptlTo.x) + 1, std::max(ptlFrom.y, ptlTo.y) + 1};
    const ULONG ulControl = (pen.ulControl | draw::kLineFromPoints) & ~draw::kNoClip;
    const ULONG ulOrigin = target.Surface().ulOrigin;
    ChannelWriter out{pdev};
    ForEachView(pdev.views, [&](const View& view) {
        RECTL rclPart;
        if (!ViewPart(view, rclArea, rclPart)) return;
        WriteLineClip(out, view.target.cPitch, prclClip ? TurnedRect(view, rclPart) : view.target.rclBounds);

        const POINTL ptlStart = TurnedPoint(view, ptlFrom - TopLeft(view.rclSource));
        const POINTL ptlEnd = TurnedPoint(view, ptlTo - TopLeft(view.rclSource));
        const LONG dx = ptlEnd.x - ptlStart.x;
        const LONG dy = ptlEnd.y - ptlStart.y;
        const bool bXMajor = LineOctant(dx, dy) & direction::kLineXMajor;
        const bool bRunsAgainst =
            LineOctant(dx, dy) == direction::kLineXFalls || LineOctant(dx, dy) == direction::kLineYFalls;
        if (!view.bPivoted && bRunsAgainst) {
            WriteTurnedLineByTerms(out, ulControl, view, ptlStart, dx, dy, ulOrigin);
            return;
        }
        const ULONG ulTies = bXMajor != view.bPivoted ? direction::kLineTiesToSmaller : 0;
        PacketCursor cursor = out.ReservePackets(2);
        cursor.Packet<Reg::TargetOrigin, Reg::DrawControl, Reg::Direction, Reg::LineStart>(
            view.target.ulOrigin, ulControl, ulTies, PointWord(ptlStart));
        cursor.Packet<Start(Reg::LineEnd), Reg::TargetOrigin>(PointWord(ptlEnd), ulOrigin);
    });
    out.Kick();
    pdev.views.flPending &= ~view_pending::kDrawing;
}

void DrawSolidLine(const DrawingSurface& target, POINTL ptlFrom, POINTL ptlTo, LinePen pen,
                   const RECTL* prclClip) {
    OffscreenSurface& surface = target.Surface();
    SetDestination(target.Device(), surface);
    ChannelWriter out{target.Device()};
    if (prclClip) WriteLineClip(out, surface.cPitch, *prclClip);
    WriteLineStart(out, pen, prclClip != nullptr, ptlFrom);
    out.Packet<Start(Reg::LineEnd)>(PointWord(ptlTo));
    out.Kick();
    DropSystemCopy(surface);
    ReplayLineIntoViews(target, ptlFrom, ptlTo, pen, prclClip);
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

    // The rounded bounds of a path can leave out the column and the line of its last points.
    const DrawingBracket bracket{target, pco, PixelBounds(ppo), DrawingBracket::AnywhereInClip{}};
    return StrokePathOnChip(target, ppo, pco, *pla, MakePathPen(pbo->iSolidColor, mix)) ||
           StrokePathFallback(pso, ppo, pco, pxo, pbo, pptlBrush, pla, mix);
}
