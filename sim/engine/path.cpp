/*
 * Builds a path out of figures and hands it out in two ways: as batches of points, or as lines cut
 * to a clip. Building appends to the last figure and keeps the curve count and flags of the
 * PATHOBJ in step. StartEnumeration rewinds a cursor over the points, while StartClipLines works
 * out all visible lines and queues them. Each later call delivers one portion and returns whether
 * more remains, so the last portion comes with false.
 */
#include "sim/engine/path.h"

#include <algorithm>

#include "sim/engine/clip.h"
#include "sim/engine/geometry.h"

namespace sim {

Path Path::Polyline(const std::vector<POINTL>& pixels) {
    Path path;
    for (const POINTL pixel : pixels) {
        if (path.figures_.empty()) {
            path.MoveTo(ToFix(pixel));
        } else {
            path.LineTo(ToFix(pixel));
        }
    }
    return path;
}

Path& Path::MoveTo(POINTFIX point, bool resetStyle) {
    figures_.push_back({{}, resetStyle ? PD_RESETSTYLE : 0});
    // The first point goes in through LineTo, which counts no curve for a figure that was still
    // empty.
    return LineTo(point);
}

Path& Path::LineTo(POINTFIX point) {
    std::vector<POINTFIX>& points = OpenFigure().points;
    if (!points.empty()) ++cCurves;
    points.push_back(point);
    // A fraction in either coordinate survives the OR: 0x20 and 0x18 give 0x38, which leaves 8.
    if ((point.x | point.y) % kFixOne != 0) fl &= ~PO_ALL_INTEGERS;
    return *this;
}

Path& Path::Close() {
    OpenFigure().flags |= PD_CLOSEFIGURE;
    // The closing line counts as a curve although it adds no point.
    ++cCurves;
    return *this;
}

Path& Path::InBatchesOf(int points) {
    // Must be positive, because Enumerate advances by it.
    batchSize_ = points;
    return *this;
}

Path::Figure& Path::OpenFigure() {
    if (figures_.empty() || figures_.back().flags & PD_CLOSEFIGURE) Fault("the path has no open figure");
    return figures_.back();
}

RECTFX Path::Bounds() const {
    RECTL hull{};
    for (const Figure& figure : figures_) {
        for (const POINTFIX point : figure.points) {
            // Each point stands for a square one pixel wide, so 32 covers 32 to 48. Hull skips
            // empty rectangles, so the zeros at the start do not pull the origin in.
            hull = Hull(hull, Rectangle({point.x, point.y}, {kFixOne, kFixOne}));
        }
    }
    return {hull.left, hull.top, hull.right, hull.bottom};
}

RECTL Path::PixelBounds() const {
    const RECTFX bounds = Bounds();
    // The shift rounds down; negating before and after it rounds up, so a right edge of 40
    // sixteenths gives 3.
    return {bounds.xLeft >> kFixShift, bounds.yTop >> kFixShift, -(-bounds.xRight >> kFixShift),
            -(-bounds.yBottom >> kFixShift)};
}

std::vector<ClippedLine> Path::ClipLines(const CLIPOBJ* clip, StylePosition& style) const {
    const std::vector<RECTL> pieces = VisiblePieces(clip, PixelBounds());
    std::vector<ClippedLine> lines;
    const auto add = [&](POINTFIX from, POINTFIX to) {
        const CosmeticLine line{from, to};
        const std::vector<RUN> runs = line.RunsWithin(pieces);
        if (!runs.empty()) lines.push_back({from, to, style, runs});
        // Hidden lines advance the style too, or the dashes after them would shift. The stored
        // copy was taken before this step.
        style.Advance(line.PixelCount());
    };
    for (const auto& [points, flags] : figures_) {
        if (flags & PD_RESETSTYLE) style.Reset();
        for (std::size_t index = 1; index < points.size(); ++index) add(points[index - 1], points[index]);
        // Comes last, so that the style runs on from the figure's final point to its first.
        if (flags & PD_CLOSEFIGURE) add(points.back(), points.front());
    }
    return lines;
}

void Path::StartEnumeration() {
    nextFigure_ = nextPoint_ = 0;
}

bool Path::Enumerate(PATHDATA& batch) {
    batch = {};
    if (nextFigure_ == figures_.size()) return false;

    Figure& figure = figures_[nextFigure_];
    // Points into the figure itself, so adding points to it may invalidate the batch.
    batch.pptfx = &figure.points[nextPoint_];
    batch.count = std::min(batchSize_, figure.points.size() - nextPoint_);
    // Five points in batches of two come as 2, 2 and 1: the first batch carries the begin and
    // reset flags, the last the end and close flags.
    if (nextPoint_ == 0) batch.flags |= PD_BEGINSUBPATH | (figure.flags & PD_RESETSTYLE);
    nextPoint_ += batch.count;
    if (nextPoint_ == figure.points.size()) {
        batch.flags |= PD_ENDSUBPATH | (figure.flags & PD_CLOSEFIGURE);
        nextPoint_ = 0;
        ++nextFigure_;
    }
    return nextFigure_ < figures_.size();
}

void Path::StartClipLines(const CLIPOBJ* clip, const LINEATTRS& style) {
    StylePosition position{style};
    const std::vector<ClippedLine> lines = ClipLines(clip, position);
    pendingLines_.assign(lines.begin(), lines.end());
}

// A line with more runs than the buffer holds comes again with the rest.
bool Path::EnumerateClipLines(CLIPLINE<1>& line, std::span<RUN> runs) {
    line.c = 0;
    if (pendingLines_.empty()) return false;

    ClippedLine& next = pendingLines_.front();
    line.ptfxA = next.from;
    line.ptfxB = next.to;
    line.lStyleState = next.style.State();
    // Five runs with room for two come as 2, 2 and 1, each with the same end points and style
    // state. The buffer needs room for at least one run, or the line would never leave the queue.
    line.c = std::min(runs.size(), next.runs.size());
    std::copy_n(next.runs.begin(), line.c, runs.begin());
    next.runs.erase(next.runs.begin(), next.runs.begin() + line.c);
    if (next.runs.empty()) pendingLines_.pop_front();
    return !pendingLines_.empty();
}

}  // namespace sim
