// The draw commands of DirectX 7. They differ only in the kind of primitive and in where the vertices and
// the indices are, so one pair of routines serves all but the points.
#pragma once

#include "d3d/dp2_command.h"
#include "d3d/primitive.h"

enum class VertexPlace {
    FromZero,   // the call's vertices
    FromStart,  // the same, from the vertex that the command names first
    Inline,     // in the command itself
};

struct DrawLayout {
    PrimitiveKind kind;
    VertexPlace place;
};

ULONGLONG MeasureDraw(const Dp2Call& call, const Dp2Command& command, DrawLayout layout);
HRESULT RunDraw(Dp2Call& call, const Dp2Command& command, DrawLayout layout);

HRESULT Dp2Points(Dp2Call& call, const Dp2Command& command);
