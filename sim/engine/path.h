// A path of straight lines between points in sixteenths of a pixel.
#pragma once

#include <deque>
#include <span>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/cosmetic_line.h"
#include "sim/engine/live.h"

namespace sim {

constexpr POINTFIX ToFix(POINTL pixel) {
    return {pixel.x * kFixOne, pixel.y * kFixOne};
}

// One line of a path, with what a clip leaves of it.
struct ClippedLine {
    POINTFIX from;
    POINTFIX to;
    StylePosition style;  // at its first pixel, visible or not
    std::vector<RUN> runs;
};

class Path : public PATHOBJ, public Live<Path> {
public:
    static constexpr char kName[] = "path";

    Path() : PATHOBJ{PO_ALL_INTEGERS, 0} {}

    // One open figure through whole pixels.
    static Path Polyline(const std::vector<POINTL>& pixels);

    // Begins a figure. Unless the style is reset, it goes on from where it stands.
    Path& MoveTo(POINTFIX point, bool resetStyle = true);
    Path& LineTo(POINTFIX point);
    Path& Close();

    // The driver gets each figure in one batch, unless it has more points than this.
    Path& InBatchesOf(int points);

    // They cover every pixel that is lit.
    RECTFX Bounds() const;
    RECTL PixelBounds() const;

    // The lines of which the clip leaves anything. `style` ends up behind the last line.
    std::vector<ClippedLine> ClipLines(const CLIPOBJ* clip, StylePosition& style) const;

    // The enumerations that the driver sees.
    void StartEnumeration();
    bool Enumerate(PATHDATA& batch);
    void StartClipLines(const CLIPOBJ* clip, const LINEATTRS& style);
    bool EnumerateClipLines(CLIPLINE<1>& line, std::span<RUN> runs);

private:
    struct Figure {
        std::vector<POINTFIX> points;
        FLONG flags;
    };

    Figure& OpenFigure();

    std::vector<Figure> figures_;
    std::size_t batchSize_ = SIZE_MAX;
    std::size_t nextFigure_ = 0;
    std::size_t nextPoint_ = 0;
    std::deque<ClippedLine> pendingLines_;
};

}  // namespace sim
