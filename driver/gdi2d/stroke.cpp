#include "gdi2d/stroke.h"

#include <utility>

#include "core/destination.h"
#include "gdi2d/clip.h"
#include "gdi2d/line_runs.h"

namespace {

// The line unit's error terms hold no longer line.
constexpr FIX kTermsLimit = 2048 * kFixOne;

constexpr ULONG kRunsInClipLine = 20;

struct Stroke {
    const DrawingSurface& target;
    LinePen pen;
    LineStyle* pStyle;      // null for a solid line
    const RECTL* prclClip;  // null unless the clip is one rectangle
};

// From its start through each of its points.
struct Polyline {
    POINTFIX ptfxStart;
    std::span<const POINTFIX> points;
};

// The engine is set up for lines from points while this lives.
class [[nodiscard]] SegmentWriter : public ChannelWriter {
public:
    explicit SegmentWriter(const Stroke& stroke)
        : ChannelWriter{stroke.target.Device()}, surface_{stroke.target.Surface()} {
        SetDestination(stroke.target.Device(), surface_);
        Packet<Reg::DrawControl, Reg::Foreground>(stroke.pen.ulControl | draw::kLineFromPoints,
                                                  stroke.pen.ulColor);
    }
    ~SegmentWriter() {
        Kick();
        DropSystemCopy(surface_);
    }
    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;

private:
    OffscreenSurface& surface_;
};

constexpr ULONG DirectionOf(FLONG flOctant) {
    return (flOctant & octant::kYMajor ? 0 : direction::kLineXMajor) |
           (flOctant & octant::kXMirrored ? direction::kLineXFalls : 0) |
           (flOctant & octant::kYMirrored ? direction::kLineYFalls : 0);
}

// False for a line that is too long for it.
bool DrawFractionalLine(ChannelWriter& out, POINTFIX ptfxFrom, POINTFIX ptfxTo, ULONG ulControl) {
    const std::optional<FramedLine> line = FrameLine(ptfxFrom, ptfxTo);
    if (!line || line->dMajor >= kTermsLimit) return false;
    if (line->pixels.IsEmpty()) return true;

    // The first pixel lies in the base's row or in the next, which spares a division.
    const LONG lFirstError = static_cast<LONG>(line->llError) + line->pixels.iFirst * line->dMinor;
    const LONG iRow = lFirstError >= line->dMajor;
    const LONG lStepError = lFirstError + line->dMinor - (iRow + 1) * line->dMajor;
    const POINTL ptl = line->PixelAt(line->pixels.iFirst, iRow);

    PacketCursor packets = out.ReservePackets(2);
    packets.Packet<Reg::DrawControl, Reg::LineStraightStep, Reg::LineError, Reg::LineDiagonalStep>(
        ulControl | draw::kLineFromTerms, line->dMinor, lStepError, line->dMinor - line->dMajor);
    packets.Packet<Reg::LineX, Reg::Direction, Start(Reg::YAndHeight), Reg::DrawControl>(
        ptl.x, DirectionOf(line->flOctant), PackHalves(ptl.y, line->pixels.Count()),
        ulControl | draw::kLineFromPoints);
    return true;
}

// For a solid line that is not clipped. False when it has to be cut into runs all the same.
bool DrawWholeSegment(ChannelWriter& out, POINTFIX ptfxFrom, POINTFIX ptfxTo, ULONG ulControl) {
    if (!IsWholePixel(ptfxFrom) || !IsWholePixel(ptfxTo)) {
        return DrawFractionalLine(out, ptfxFrom, ptfxTo, ulControl);
    }
    out.Packet<Reg::Direction, Reg::LineStart, Start(Reg::LineEnd)>(
        direction::kLineTiesToSmaller, PointWord(PixelOf(ptfxFrom)), PointWord(PixelOf(ptfxTo)));
    return true;
}

void StrokeSegment(ChannelWriter& out, const Stroke& stroke, POINTFIX ptfxFrom, POINTFIX ptfxTo) {
    const bool bPlain = !stroke.pStyle && !stroke.prclClip;
    if (bPlain && DrawWholeSegment(out, ptfxFrom, ptfxTo, stroke.pen.ulControl)) return;

    const std::optional<FramedLine> line = FrameLineRightwards(ptfxFrom, ptfxTo);
    if (!line || line->pixels.IsEmpty()) return;
    DrawLineAsRuns(out, *line, stroke.prclClip ? line->PixelsWithin(*stroke.prclClip) : line->pixels,
                   stroke.pStyle);
    if (stroke.pStyle) stroke.pStyle->Advance(line->pixels.Count());
}

// The style stands at the line's start, and the runs count their pixels from there.
void StrokeClippedSegment(ChannelWriter& out, const Stroke& stroke, POINTFIX ptfxFrom, POINTFIX ptfxTo,
                          std::span<const RUN> runs) {
    const std::optional<FramedLine> line = FrameLineRightwards(ptfxFrom, ptfxTo);
    if (!line || line->pixels.IsEmpty()) return;
    for (const RUN& run : runs) DrawLineAsRuns(out, *line, line->PixelsOf(run), stroke.pStyle);
}

void ForEachSegment(const Polyline& polyline, auto&& visit) {
    POINTFIX ptfxFrom = polyline.ptfxStart;
    for (const POINTFIX ptfxTo : polyline.points) visit(std::exchange(ptfxFrom, ptfxTo), ptfxTo);
}

// With the runs of a complex clip, the polyline is the one line that they cut.
void StrokeLineSegments(const Stroke& stroke, const Polyline& polyline, std::span<const RUN> runs = {}) {
    SegmentWriter out{stroke};
    ForEachSegment(polyline, [&](POINTFIX ptfxFrom, POINTFIX ptfxTo) {
        if (runs.empty()) return StrokeSegment(out, stroke, ptfxFrom, ptfxTo);
        StrokeClippedSegment(out, stroke, ptfxFrom, ptfxTo, runs);
    });
}

// Calls visit(const Polyline&) for each batch of the path and each line that closes a figure, and resets
// the style, if there is one, where the path says so.
void ForEachPolyline(PATHOBJ* ppo, LineStyle* pStyle, auto&& visit) {
    POINTFIX ptfxFigure{};
    POINTFIX ptfxPen{};
    PATHOBJ_vEnumStart(ppo);
    for (bool bMore = true; bMore;) {
        PATHDATA batch;
        bMore = PATHOBJ_bEnum(ppo, &batch);
        std::span<const POINTFIX> points{batch.pptfx, batch.count};
        if (pStyle && batch.flags & PD_RESETSTYLE) pStyle->SetState(0);
        if (batch.flags & PD_BEGINSUBPATH && !points.empty()) {
            ptfxFigure = ptfxPen = points.front();
            points = points.subspan(1);
        }
        if (!points.empty()) visit(Polyline{std::exchange(ptfxPen, points.back()), points});
        if (batch.flags & PD_CLOSEFIGURE) visit(Polyline{ptfxPen, {&ptfxFigure, 1}});
    }
}

void StrokeClipLine(const Stroke& stroke, const CLIPLINE<kRunsInClipLine>& clipped) {
    if (stroke.pStyle) stroke.pStyle->SetState(clipped.lStyleState);
    StrokeLineSegments(stroke, {clipped.ptfxA, {&clipped.ptfxB, 1}}, {clipped.arun, clipped.c});
}

// The graphics engine cuts each line to a complex clip, and tells where the style stands at its start.
void StrokeClipLines(const Stroke& stroke, PATHOBJ* ppo, CLIPOBJ* pco, LINEATTRS& la) {
    PATHOBJ_vEnumStartClipLines(ppo, pco, stroke.target.pso, &la);
    for (bool bMore = true; bMore;) {
        CLIPLINE<kRunsInClipLine> clipped;
        bMore = PATHOBJ_bEnumClipLines(ppo, sizeof(clipped), &clipped);
        if (clipped.c != 0) StrokeClipLine(stroke, clipped);
    }
}

void AdvanceOverPath(LineStyle& style, PATHOBJ* ppo) {
    ForEachPolyline(ppo, &style, [&](const Polyline& polyline) {
        ForEachSegment(polyline, [&](POINTFIX ptfxFrom, POINTFIX ptfxTo) {
            if (const auto line = FrameLine(ptfxFrom, ptfxTo)) style.Advance(line->pixels.Count());
        });
    });
}

}  // namespace

bool StrokePathStrips(const DrawingSurface& target, PATHOBJ* ppo, CLIPOBJ* pco, LINEATTRS& la, LinePen pen) {
    std::optional<LineStyle> style;
    if (IsStyled(la) && !(style = LineStyle::Of(la))) return false;

    const BYTE iComplexity = ClipComplexity(pco);
    const Stroke stroke{target, pen, style ? &*style : nullptr,
                        iComplexity == DC_RECT ? &pco->rclBounds : nullptr};
    if (iComplexity == DC_COMPLEX) {
        StrokeClipLines(stroke, ppo, pco, la);
        // The lines that the clip hides were never shown to us, but the next call goes on behind them.
        if (style) {
            style = LineStyle::Of(la);
            AdvanceOverPath(*style, ppo);
        }
    } else {
        ForEachPolyline(ppo, stroke.pStyle,
                        [&](const Polyline& polyline) { StrokeLineSegments(stroke, polyline); });
    }
    if (style) la.elStyleState.l = style->State();
    return true;
}
