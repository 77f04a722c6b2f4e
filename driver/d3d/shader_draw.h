// What the two kinds of shader draw share: the vertex layout that a shader's vertices have, the plan by
// which a record's vertices are cut into runs that each fit one header, and the order of the passes.
#pragma once

#include <algorithm>
#include <concepts>
#include <optional>

#include "chip/vertex_packets.h"
#include "d3d/primitive.h"
#include "d3d/stream_draw.h"
#include "d3d/vertex_state.h"
#include "platform/d3d_commands.h"
#include "vertex_engine/state_key.h"

struct D3DContext;

// Puts the current shader's layout in place of the fixed functions'; false without a shader.
bool PrepareShaderVertexLayout(D3DContext& ctx);

// For the length of a shader draw. The layout of a shader's vertices sets aside pending changes of the
// lights and the points, and the shader's constants take the place of the material: the fixed functions
// get all three back afterwards.
class [[nodiscard]] ShaderDrawScope {
public:
    ShaderDrawScope(D3DContext& ctx, TransformKind kind);
    ~ShaderDrawScope();
    ShaderDrawScope(const ShaderDrawScope&) = delete;
    ShaderDrawScope& operator=(const ShaderDrawScope&) = delete;

private:
    D3DContext& ctx_;
    DWORD dwDeriveAside_;
    DWORD dwUploadAside_;
};

// How the runs of a primitive type follow one another.
struct RunShape {
    VePrimitive primitive;
    ULONG cGranularity;  // of a run that is not the last
    ULONG cOverlap;      // what the next run takes again from the end of this one
    bool bFan;           // every run begins with the centre
};

// Empty for an unknown type. A strip or a fan of one triangle is drawn as a list.
std::optional<RunShape> RunShapeOf(DWORD primType, DWORD dwPrimitiveCount);

// A run of elements: the centre of a fan, if it takes it, then cFollowing from iFirst on.
struct ShaderRun {
    bool bCentre;
    ULONG iFirst;
    ULONG cFollowing;

    ULONG Count() const { return bCentre + cFollowing; }
};

// Cuts cElements elements into runs and hands them out in order. roomFor(cWanted) gives the most elements,
// a fan's centre included, that the next run may hold when it would take cWanted; that is at least 4, so that
// every run that is not the last moves on.
template <typename Room, typename Send>
requires std::invocable<Room&, ULONG>
void PlanShaderRuns(const RunShape& shape, ULONG cElements, Room&& roomFor, Send&& send) {
    ULONG iNext = shape.bFan;
    while (iNext < cElements) {
        const ULONG cLeft = cElements - iNext;
        ULONG cFollowing = std::min(roomFor(shape.bFan + cLeft) - shape.bFan, cLeft);
        // Only a run that is not the last is cut to the granularity: the rest of an odd strip is sent whole.
        const bool bLast = cFollowing == cLeft;
        if (!bLast) cFollowing -= cFollowing % shape.cGranularity;
        send(ShaderRun{shape.bFan, iNext, cFollowing});
        if (bLast) return;
        iNext += cFollowing - shape.cOverlap;
    }
}

// Runs of at most cMost, which is at least 4.
template <typename Send>
void PlanShaderRuns(const RunShape& shape, ULONG cElements, ULONG cMost, Send&& send) {
    PlanShaderRuns(
        shape, cElements, [cMost](ULONG) { return cMost; }, send);
}

PrimitiveClass ClassOf(VePrimitive primitive);

// The vertex that an entry of the record's index list names, counted from vertex 0; always one that the
// record's range holds.
ULONG IndexAt(const StreamRange& range, ULONG iElement);

bool IsTwoPassDraw(const D3DContext& ctx);

// Every pass draws the same vertices, with its own textures. drawPass(pass) validates the state of a pass
// and draws it, or gives false to end the draw there; two-pass texturing is ended however the draw ends.
template <typename DrawOnePass>
void DrawPasses(D3DContext& ctx, DrawOnePass&& drawPass) {
    const bool bTwoPass = IsTwoPassDraw(ctx);
    for (const DrawPass pass : {DrawPass::First, DrawPass::Second}) {
        if (!drawPass(pass) || !bTwoPass) break;
    }
    if (bTwoPass) ValidateHwState(ctx, DrawPass::Done);
}
