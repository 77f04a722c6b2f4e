// What the two kinds of shader draw share: the vertex layout that a shader's vertices have, and the plan by
// which a record's vertices are cut into runs that each fit one header. The draws for shaders that the
// vertex engine runs itself are here too.
#pragma once

#include <algorithm>
#include <optional>

#include "chip/vertex_packets.h"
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

// Cuts cElements elements into runs of at most cMost, which is at least 4, and hands them out in order.
template <typename Send>
void PlanShaderRuns(const RunShape& shape, ULONG cElements, ULONG cMost, Send&& send) {
    const ULONG cRoom = cMost - shape.bFan;
    ULONG iNext = shape.bFan;
    while (iNext < cElements) {
        ULONG cFollowing = std::min(cRoom, cElements - iNext);
        const bool bLast = iNext + cFollowing == cElements;
        if (!bLast) cFollowing -= cFollowing % shape.cGranularity;
        send(ShaderRun{shape.bFan, iNext, cFollowing});
        if (bLast) return;
        iNext += cFollowing - shape.cOverlap;
    }
}

// TODO: the shaders that the vertex engine runs. Until then their records draw nothing.
void DrawVSPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw);
void DrawVSIndexedPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw);
