/*
 * Turns a DirectX 8 draw record into a single call of the chip's routines or the host's. Both
 * public draws pack their command into a StreamDraw and share DrawFromStream, which checks the
 * primitive type, takes up the vertex format and has the vertex and index memory resolved, in that
 * order. Only a record that passes all three reaches DrawRange, where ctx.bSwTnL chooses between
 * host and chip. A record that fails is dropped with a debug message, and the caller is not told.
 */
#include "d3d/fixed_function_draw.h"

#include <optional>

#include "core/debug_trace.h"
#include "d3d/context.h"
#include "d3d/draw.h"
#include "d3d/dx8_draw.h"
#include "d3d/fvf.h"
#include "d3d/stream_draw.h"
#include "host_vertex/drawers.h"

namespace {

std::optional<PrimitiveKind> KindOf(DWORD primType, bool bIndexed) {
    using enum PrimitiveKind;
    switch (primType) {
        case D3DPT_POINTLIST:
            // An indexed point list has no kind of its own, so it leaves the switch and is refused
            // like an unknown type.
            if (bIndexed) break;
            return Points;
        case D3DPT_LINELIST: return bIndexed ? IndexedLineList : LineList;
        case D3DPT_LINESTRIP: return bIndexed ? IndexedLineStrip : LineStrip;
        case D3DPT_TRIANGLELIST: return bIndexed ? IndexedTriangleList2 : TriangleList;
        case D3DPT_TRIANGLESTRIP: return bIndexed ? IndexedTriangleStrip : TriangleStrip;
        case D3DPT_TRIANGLEFAN: return bIndexed ? IndexedTriangleFan : TriangleFan;
    }
    return {};
}

// Until a format with a position is set, a vertex has no size to step by.
std::optional<VertexFootprint> UseCurrentFormat(D3DContext& ctx) {
    const DWORD dwFVF = ctx.shaders.dwCurrentHandle;
    if (!IsDrawableFvf(dwFVF)) return {};
    const ULONG cjVertex = UseVertexFormat(ctx, dwFVF);
    // The format's own size serves as both the step and the size, so the vertices are taken as
    // packed; the shader draws pass the stream's stride as the step instead.
    return VertexFootprint{cjVertex, cjVertex};
}

PrimitiveBatch BatchOf(const StreamRange& range, ULONG cPrimitives) {
    return {range.pjVertex0, range.dwChipVertex0, range.pvIndices, cPrimitives, range.pBuffer};
}

// The host reads through processor pointers, so it gets a limit to the vertices in place of the
// chip address and buffer that BatchOf passes on.
SwTnLInput HostInputOf(const StreamRange& range, ULONG cPrimitives) {
    return {range.pjVertex0, range.VertexLimit(), cPrimitives, range.pvIndices, range.indexWidth};
}

bool IsWireframe(const D3DContext& ctx) {
    return (ctx.hw.dwModeWord & mode_word::kFillMask) == D3DFILL_WIREFRAME;
}

bool DrawOnChip(D3DContext& ctx, PrimitiveKind kind, const PrimitiveBatch& batch, IndexWidth width,
                FanEdges edges) {
    // Edge flags alone do not change the path: a filled fan still goes through EmitBatch, and only
    // a wireframe one is drawn as an outline.
    if (edges.bApply && IsWireframe(ctx)) {
        EmitFanOutline(ctx, batch);
        return true;
    }
    if (EmitBatch(ctx, kind, batch, width)) return true;
    DebugTrace("DX7DrawIndexedPrimitive(FAIL): TnLPipe returned failure");
    return false;
}

void DrawOnHost(D3DContext& ctx, PrimitiveKind kind, const SwTnLInput& input, FanEdges edges) {
    ctx.sw.pipe.bFanEdgeFlags = edges.bApply;
    SwTnLDrawPrimitives(ctx, kind, input);
    // The flag sits in pipeline state that outlives this call, so it is cleared again; left set,
    // it would still stand for whoever uses the pipeline next.
    ctx.sw.pipe.bFanEdgeFlags = false;
}

// A failing member leaves the layout of the last shader draw as it is.
bool DrawRange(D3DContext& ctx, PrimitiveKind kind, const StreamRange& range, ULONG cPrimitives,
               FanEdges edges) {
    SelectPrimitiveMode(ctx, ShapeOf(kind).primitiveClass);
    if (edges.bApply) ctx.dwImmEdgeFlags = edges.dwFlags;
    if (ctx.bSwTnL) {
        DrawOnHost(ctx, kind, HostInputOf(range, cPrimitives), edges);
    } else if (!DrawOnChip(ctx, kind, BatchOf(range, cPrimitives), range.indexWidth, edges)) {
        return false;
    }
    ctx.shaders.bShaderOutput = false;
    return true;
}

// Both draws take these steps; only the messages tell them apart. True when the record was drawn.
bool DrawFromStream(D3DContext& ctx, DWORD primType, ULONG cPrimitives, StreamDraw record, FanEdges edges) {
    const bool bIndexed = record.bIndexed;
    const std::optional<PrimitiveKind> kind = KindOf(primType, bIndexed);
    if (!kind) {
        DebugTrace(bIndexed ? "DX7DrawIndexedPrimitive(FAIL): Unknown primitive type(%d)\n"
                            : "DX7DrawPrimitive(FAIL): Unknown primitive type(%d)\n",
                   static_cast<int>(primType));
        return false;
    }
    const std::optional<VertexFootprint> footprint = UseCurrentFormat(ctx);
    // The callers leave cElements out, since it follows from the type and the primitive count: a
    // strip of 10 triangles takes 12 vertices, a list of 10 takes 30.
    record.cElements = GetVertexCount(primType, cPrimitives);
    const std::optional<StreamRange> range =
        footprint ? ResolveStreamDraw(ctx, record, *footprint) : std::nullopt;
    if (!range) {
        DebugTrace(bIndexed ? "DX7DrawIndexedPrimitive(FAIL): Invalid vertex/index buffer\n"
                            : "DX7DrawPrimitive(FAIL): Invalid vertex buffer\n");
        return false;
    }
    return DrawRange(ctx, *kind, *range, cPrimitives, edges);
}

}  // namespace

void DX7DrawPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw, StreamOffsets offsets,
                      FanEdges edges) {
    DrawFromStream(ctx, draw.primType, draw.PrimitiveCount,
                   {.llVertex0 = draw.VStart, .llVertexBytes = offsets.llVertexBytes}, edges);
}

void DX7DrawIndexedPrimitive(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw,
                             StreamOffsets offsets) {
    const StreamDraw record{
        .llVertex0 = draw.BaseVertexIndex,
        .llVertexBytes = offsets.llVertexBytes,
        .bIndexed = true,
        .iMinIndex = draw.MinIndex,
        .cIndexed = draw.NumVertices,
        .iStartIndex = draw.StartIndex,
        .cjIndexBytes = offsets.cjIndexBytes,
    };
    if (DrawFromStream(ctx, draw.primType, draw.PrimitiveCount, record, {}))
        ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}
