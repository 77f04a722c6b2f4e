// The drawing engine's lines, walked from the terms that the driver works out or from two points.
#include <cstdlib>

#include "chip/draw_control.h"
#include "sim/chip/operations.h"

namespace sim {
namespace {

// The state of a walk along a line, one pixel per step on the major axis. Both kinds of line
// reduce to this, and DrawWalk does the rest.
struct LineWalk {
    int x;
    int y;
    int pixels;
    bool xMajor;
    int xStep;
    int yStep;
    std::int64_t error;  // the next step is diagonal when this is not negative
    std::int32_t straightStep;
    std::int32_t diagonalStep;
};

void DrawWalk(const DrawingRegisters& registers, const ChipMemory& memory, LineWalk walk) {
    const Target target{registers, memory};
    for (; walk.pixels > 0; --walk.pixels) {
        // Each pixel is clipped as a span of its own. One that falls outside still advances the
        // walk, so clipping does not change the line's shape.
        target.Fill(target.Clip(walk.y, walk.x, walk.x + 1), registers[Reg::Foreground]);
        const bool diagonal = walk.error >= 0;
        // A straight step moves along the major axis only, a diagonal one along both.
        if (diagonal || walk.xMajor) walk.x += walk.xStep;
        if (diagonal || !walk.xMajor) walk.y += walk.yStep;
        walk.error += diagonal ? walk.diagonalStep : walk.straightStep;
    }
}

}  // namespace

void DrawLineFromTerms(const DrawingRegisters& registers, const ChipMemory& memory) {
    const std::uint32_t directions = registers[Reg::Direction];
    DrawWalk(registers, memory,
             {.x = registers.Coordinate(Reg::LineX),
              .y = registers.Coordinate(Reg::Y),
              .pixels = registers.Length(),
              .xMajor = (directions & direction::kLineXMajor) != 0,
              .xStep = directions & direction::kLineXFalls ? -1 : 1,
              .yStep = directions & direction::kLineYFalls ? -1 : 1,
              .error = registers.Signed(Reg::LineError),
              .straightStep = registers.Signed(Reg::LineStraightStep),
              .diagonalStep = registers.Signed(Reg::LineDiagonalStep)});
}

// Draws from the current point to LineEnd and leaves the end as the current point, so that lines
// can be chained.
void DrawLineFromPoints(DrawingRegisters& registers, const ChipMemory& memory) {
    const int x = registers.Coordinate(Reg::LineX);
    const int y = registers.Coordinate(Reg::Y);
    // The store overwrites LineX and Y, so the old point must be read first.
    registers.Store(Reg::LineStart, registers[Reg::LineEnd]);
    const int dx = registers.Coordinate(Reg::LineX) - x;
    const int dy = registers.Coordinate(Reg::Y) - y;

    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int major = std::abs(xMajor ? dx : dy);
    const int minor = std::abs(xMajor ? dy : dx);
    // A tie is an error of exactly 0. With the flag set it goes to the smaller minor coordinate;
    // otherwise it goes straight for lines that run upwards.
    const bool tiesGoStraight =
        registers[Reg::Direction] & direction::kLineTiesToSmaller ? (xMajor ? dy : dx) > 0 : dy < 0;
    // The end point is not drawn, so chained lines share no pixel and a line of no length draws
    // nothing. Subtracting 1 turns a tie into a straight step and changes no other decision. For
    // dx = 4, dy = 2 the error starts at 0 and the steps are 4 and -4, which gives (0,0), (1,1),
    // (2,1), (3,2).
    DrawWalk(registers, memory,
             {.x = x,
              .y = y,
              .pixels = major,
              .xMajor = xMajor,
              .xStep = dx < 0 ? -1 : 1,
              .yStep = dy < 0 ? -1 : 1,
              .error = 2 * minor - major - tiesGoStraight,
              .straightStep = 2 * minor,
              .diagonalStep = 2 * (minor - major)});
}

}  // namespace sim
