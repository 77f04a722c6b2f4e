#include "gdi2d/line_runs.h"

#include <algorithm>

#include "gdi2d/line_unit.h"

namespace {

constexpr ULONG kRunsInBatch = 100;

// For a line whose y grows: from one pixel of a run to the next, and from where a run would go on to where
// the next one starts.
struct RunShape {
    POINTL ptlAlong;
    POINTL ptlBetween;
};

constexpr RunShape kHorizontalRuns{{1, 0}, {0, 1}};
constexpr RunShape kVerticalRuns{{0, 1}, {1, 0}};
constexpr RunShape kDiagonalXRuns{{1, 1}, {0, -1}};
constexpr RunShape kDiagonalYRuns{{1, 1}, {-1, 0}};

struct RunBatch {
    ULONG cRuns;
    LONG dy;     // -1 for a line whose y falls
    POINTL ptl;  // the next pixel
    LONG acPixels[kRunsInBatch];
};

// Gives the lengths of a line's runs one after another, with no more than two divisions for them all.
class RunCutter {
public:
    // A run ends where the line takes a step of the other kind: diagonal, or straight.
    RunCutter(const FramedLine& line, PixelRange range, LONG iFirstRow, bool bDiagonal)
        : cLeft_(range.Count()),
          dOther_(bDiagonal ? line.dMajor - line.dMinor : line.dMinor),
          cNext_{cLeft_} {
        if (dOther_ == 0) return;
        const ULONGLONG ullFirstEnd = bDiagonal
                                          ? LONGLONG{range.iFirst - iFirstRow} * line.dMajor + line.llError
                                          : LONGLONG{iFirstRow + 1} * line.dMajor - line.llError - 1;
        cNext_ = std::min<ULONGLONG>(ullFirstEnd / dOther_ + 1 - range.iFirst, cLeft_);
        ulRemainder_ = ullFirstEnd % dOther_;
        cShortRun_ = line.dMajor / dOther_;
        ulExcess_ = line.dMajor % dOther_;
    }

    bool IsDone() const { return cLeft_ == 0; }

    LONG NextRun() {
        const ULONG cPixels = std::min(cNext_, cLeft_);
        cLeft_ -= cPixels;
        cNext_ = cShortRun_;
        ulRemainder_ += ulExcess_;
        if (ulRemainder_ >= dOther_) {
            ulRemainder_ -= dOther_;
            ++cNext_;
        }
        return cPixels;
    }

private:
    ULONG cLeft_;
    ULONG dOther_;
    ULONG cNext_;
    ULONG cShortRun_ = 0;
    ULONG ulExcess_ = 0;
    ULONG ulRemainder_ = 0;
};

void FillBatch(RunBatch& batch, RunCutter& cutter) {
    batch.cRuns = 0;
    while (batch.cRuns < kRunsInBatch && !cutter.IsDone()) batch.acPixels[batch.cRuns++] = cutter.NextRun();
}

// A step of the shape's, turned the batch's way.
void Move(RunBatch& batch, POINTL ptlStep, LONG cSteps = 1) {
    batch.ptl = {batch.ptl.x + ptlStep.x * cSteps, batch.ptl.y + ptlStep.y * batch.dy * cSteps};
}

template <RunShape kShape>
void WalkRun(ChannelWriter& out, RunBatch& batch, LONG cPixels, bool bLit) {
    const POINTL ptlStart = batch.ptl;
    Move(batch, kShape.ptlAlong, cPixels);
    if (bLit) out.Packet<Reg::LineStart, Start(Reg::LineEnd)>(PointWord(ptlStart), PointWord(batch.ptl));
}

// Leaves the batch at the pixel after its last run. A solid line has no style cursor.
using RunDrawer = void (*)(ChannelWriter& out, RunBatch& batch, StyleCursor* pCursor);

template <RunShape kShape>
void DrawRuns(ChannelWriter& out, RunBatch& batch, StyleCursor*) {
    for (const LONG cPixels : std::span{batch.acPixels, batch.cRuns}) {
        WalkRun<kShape>(out, batch, cPixels, true);
        Move(batch, kShape.ptlBetween);
    }
}

// Cuts each run where a dash or a gap ends.
template <RunShape kShape>
void DrawStyledRuns(ChannelWriter& out, RunBatch& batch, StyleCursor* pCursor) {
    for (LONG cLeft : std::span{batch.acPixels, batch.cRuns}) {
        while (cLeft > 0) {
            const bool bLit = !pCursor->IsInGap();
            const LONG cPixels = pCursor->Take(cLeft);
            WalkRun<kShape>(out, batch, cPixels, bLit);
            cLeft -= cPixels;
        }
        Move(batch, kShape.ptlBetween);
    }
}

constexpr RunDrawer DrawRunsHorizontal = DrawRuns<kHorizontalRuns>;
constexpr RunDrawer DrawRunsVertical = DrawRuns<kVerticalRuns>;
constexpr RunDrawer DrawRunsDiagonalX = DrawRuns<kDiagonalXRuns>;
constexpr RunDrawer DrawRunsDiagonalY = DrawRuns<kDiagonalYRuns>;
constexpr RunDrawer DrawStyledRunsHorizontal = DrawStyledRuns<kHorizontalRuns>;
constexpr RunDrawer DrawStyledRunsVertical = DrawStyledRuns<kVerticalRuns>;

// By whether y is major, then whether the runs are diagonal, then whether the line is styled. Styled lines
// are cut into straight runs only, so their half repeats the straight drawers.
constexpr RunDrawer kRunDrawers[8] = {
    DrawRunsHorizontal,       DrawRunsVertical,       DrawRunsDiagonalX,      DrawRunsDiagonalY,
    DrawStyledRunsHorizontal, DrawStyledRunsVertical, DrawStyledRunsVertical, DrawStyledRunsVertical,
};

RunDrawer RunDrawerFor(FLONG flOctant, bool bDiagonal, bool bStyled) {
    return kRunDrawers[((flOctant & octant::kYMajor) != 0) | bDiagonal << 1 | bStyled << 2];
}

StyleCursor CursorAtColumn(const LineStyle& style, const FramedLine& line, LONG iColumn) {
    const LONG cFromStart = line.bBackwards ? line.pixels.iLast - iColumn : iColumn - line.pixels.iFirst;
    return style.CursorAt(cFromStart, line.bBackwards);
}

}  // namespace

void DrawLineAsRuns(ChannelWriter& out, const FramedLine& line, PixelRange range, const LineStyle* pStyle) {
    if (range.IsEmpty()) return;

    // Above a slope of one half the diagonal runs are the longer ones.
    const bool bDiagonal = !pStyle && line.dMinor > line.dMajor - line.dMinor;
    const LONG iFirstRow = line.RowAt(range.iFirst);
    RunCutter cutter{line, range, iFirstRow, bDiagonal};
    const RunDrawer pfnDrawRuns = RunDrawerFor(line.flOctant, bDiagonal, pStyle != nullptr);
    RunBatch batch;
    batch.dy = line.flOctant & octant::kYMirrored ? -1 : 1;
    batch.ptl = line.PixelAt(range.iFirst, iFirstRow);

    std::optional<StyleCursor> cursor;
    if (pStyle) cursor = CursorAtColumn(*pStyle, line, range.iFirst);
    while (!cutter.IsDone()) {
        FillBatch(batch, cutter);
        pfnDrawRuns(out, batch, cursor ? &*cursor : nullptr);
    }
}
