/*
 * Sends each DirectX 8 draw record to the fixed-function path, the vertex engine or the host. The
 * plain draws choose by the current shader, while the forms with byte offsets and the clipped fans
 * go straight to the fixed-function path. Indices or the stream are resolved first where a routine
 * needs them, and a failure there drops the record with a trace.
 */
#include "d3d/dx8_draw.h"

#include "core/debug_trace.h"
#include "d3d/context.h"
#include "d3d/engine_shader_draw.h"
#include "d3d/fixed_function_draw.h"
#include "d3d/host_shader_draw.h"
#include "vertex_engine/shader_record.h"

namespace {

enum class ShaderRoute { FixedFunction, VertexEngine, Host };

// Only an odd handle names a programmable shader; an even one is a vertex format.
ShaderRoute RouteOf(const Dx8ShaderState& state) {
    const VertexShaderRecord* const pShader = state.pCurrentShader;
    if (!pShader || !(state.dwCurrentHandle & 1)) return ShaderRoute::FixedFunction;
    return pShader->IsOnEngine() ? ShaderRoute::VertexEngine : ShaderRoute::Host;
}

}  // namespace

ULONGLONG GetVertexCount(DWORD primType, DWORD dwPrimitiveCount) {
    // Widened first, so that three times a large 32-bit count cannot wrap. Ten triangles take 30
    // vertices as a list but 12 as a strip; a strip of zero primitives still yields 2.
    const ULONGLONG n = dwPrimitiveCount;
    switch (primType) {
        case D3DPT_POINTLIST: return n;
        case D3DPT_LINELIST: return 2 * n;
        case D3DPT_LINESTRIP: return n + 1;
        case D3DPT_TRIANGLELIST: return 3 * n;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return n + 2;
    }
    DebugTrace("DX8DrawIndexedPrimitive(FAIL): Unknown primitive type(%d)\n", static_cast<int>(primType));
    return 0;
}

void DX8DrawPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw) {
    switch (RouteOf(ctx.shaders)) {
        case ShaderRoute::FixedFunction: return DX7DrawPrimitive(ctx, draw);
        case ShaderRoute::VertexEngine: return DrawVSPrimitive_Hw(ctx, draw);
        case ShaderRoute::Host: return DrawVSPrimitive_Software(ctx, draw);
    }
}

void DX8DrawIndexedPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw) {
    // This precedes the choice of route, so all three routes start with resolved indices.
    if (!ResolveIndices(ctx)) {
        DebugTrace("DX8DrawIndexedPrimitive - NULL index buffer!");
        return;
    }
    switch (RouteOf(ctx.shaders)) {
        case ShaderRoute::FixedFunction: return DX7DrawIndexedPrimitive(ctx, draw);
        case ShaderRoute::VertexEngine: return DrawVSIndexedPrimitive_Hw(ctx, draw);
        case ShaderRoute::Host: return DrawVSIndexedPrimitive_Software(ctx, draw);
    }
}

void DX8DrawPrimitive2(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE2& draw) {
    if (!ResolveStream(ctx)) {
        DebugTrace("DX8DrawPrimitive2(FAIL): Invalid vertex buffer\n");
        return;
    }
    // The start vertex is 0 because the position is given in bytes and travels separately as
    // llVertexBytes.
    DX7DrawPrimitive(ctx, {draw.primType, 0, draw.PrimitiveCount}, {.llVertexBytes = draw.FirstVertexOffset});
}

void DX8DrawIndexedPrimitive2(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE2& draw) {
    if (!ResolveStream(ctx)) {
        DebugTrace("DX8DrawIndexedPrimitive2(FAIL): Invalid vertex buffer\n");
        return;
    }
    // Base vertex and start index are likewise 0, with both byte offsets in the second argument.
    DX7DrawIndexedPrimitive(ctx, {draw.primType, 0, draw.MinIndex, draw.NumVertices, 0, draw.PrimitiveCount},
                            {draw.BaseVertexOffset, draw.StartIndexOffset});
}

// The runtime sends what is left of a clipped triangle this way. Each fan hides the edges that its own
// clipping made.
void DX8ClippedTriangleFan(D3DContext& ctx, const D3DHAL_CLIPPEDTRIANGLEFAN& fan) {
    if (!ResolveStream(ctx)) {
        DebugTrace("DX8DrawPrimitive2(FAIL): Invalid vertex buffer\n");
        return;
    }
    // Only this draw passes the edge argument; the others here leave it at its default.
    DX7DrawPrimitive(ctx, {D3DPT_TRIANGLEFAN, 0, fan.PrimitiveCount},
                     {.llVertexBytes = fan.FirstVertexOffset}, {true, fan.dwEdgeFlags});
}
