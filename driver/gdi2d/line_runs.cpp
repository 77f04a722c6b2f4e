#include "gdi2d/line_runs.h"

#include <algorithm>

#include "gdi2d/line_unit.h"

namespace {

constexpr ULONG kRunsInBatch = 100;

struct RunShape {
    POINTL ptlAlong;    // from one pixel of a run to the next
    POINTL ptlBetween;  // from where a run would go on to where the next one starts
};

// For a line that runs to the right and down; by whether the runs are diagonal, then whether y is major.
constexpr RunShape kRunShapes[2][2] = {
    {{{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}},
    {{{1, 1}, {0, -1}}, {{1, 1}, {-1, 0}}},
};

RunShape ShapeOfRuns(FLONG flOctant, bool bDiagonal) {
    RunShape shape = kRunShapes[bDiagonal][(flOctant & octant::kYMajor) != 0];
    if (flOctant & octant::kYMirrored) {
        shape.ptlAlong.y = -shape.ptlAlong.y;
        shape.ptlBetween.y = -shape.ptlBetween.y;
    }
    return shape;
}

struct RunBatch {
    ULONG cRuns;
    RunShape shape;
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

void Move(POINTL& ptl, POINTL ptlStep, LONG cSteps = 1) {
    ptl = {ptl.x + ptlStep.x * cSteps, ptl.y + ptlStep.y * cSteps};
}

void WalkRun(ChannelWriter& out, RunBatch& batch, LONG cPixels, bool bLit) {
    const POINTL ptlStart = batch.ptl;
    Move(batch.ptl, batch.shape.ptlAlong, cPixels);
    if (bLit) out.Packet<Reg::LineStart, Start(Reg::LineEnd)>(PointWord(ptlStart), PointWord(batch.ptl));
}

void DrawRuns(ChannelWriter& out, RunBatch& batch) {
    for (const LONG cPixels : std::span{batch.acPixels, batch.cRuns}) {
        WalkRun(out, batch, cPixels, true);
        Move(batch.ptl, batch.shape.ptlBetween);
    }
}

void DrawStyledRuns(ChannelWriter& out, RunBatch& batch, StyleCursor& cursor) {
    for (LONG cLeft : std::span{batch.acPixels, batch.cRuns}) {
        while (cLeft > 0) {
            const bool bLit = !cursor.IsInGap();
            const LONG cPixels = cursor.Take(cLeft);
            WalkRun(out, batch, cPixels, bLit);
            cLeft -= cPixels;
        }
        Move(batch.ptl, batch.shape.ptlBetween);
    }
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
    RunBatch batch;
    batch.shape = ShapeOfRuns(line.flOctant, bDiagonal);
    batch.ptl = line.PixelAt(range.iFirst, iFirstRow);

    std::optional<StyleCursor> cursor;
    if (pStyle) cursor = CursorAtColumn(*pStyle, line, range.iFirst);
    while (!cutter.IsDone()) {
        FillBatch(batch, cutter);
        cursor ? DrawStyledRuns(out, batch, *cursor) : DrawRuns(out, batch);
    }
}
