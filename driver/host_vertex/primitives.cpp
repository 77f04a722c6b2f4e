#include "host_vertex/primitives.h"

#include "chip/hw_vertex.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "host_vertex/clipping.h"
#include "host_vertex/texture_coords.h"
#include "host_vertex/vectors.h"

namespace {

// The vertices of a slot of the stream. Every form of a triangle takes slots of three.
constexpr ULONG kPointSlot = 1;
constexpr ULONG kLineSlot = 2;
constexpr ULONG kTriangleSlot = 3;

constexpr ULONG kCorners = 3;

// A chunk is changed once it has no room for so many more primitives of the worst kind.
constexpr ULONG kPrimitivesOfRoom = 16;

// SwTnLVertex::dwEdgeBits of the three corners, by the edges that are shown. An edge is hidden when its two
// ends have all bits between them. A vertex made by clipping has the bits of both ends of its edge, so
// that the cuts, and the diagonals of what remains, are hidden too.
constexpr BYTE TriEdgeTable[kAllEdges + 1][kCorners] = {{7, 7, 7}, {3, 3, 7}, {7, 6, 6}, {3, 2, 6},
                                                        {5, 7, 5}, {1, 3, 5}, {5, 6, 4}, {1, 2, 4}};

using Triangle = std::array<const SwTnLVertex*, kCorners>;

// Hands out the slots of one primitive, which may take up to `cMostSlots` of them.
class SlotWriter {
public:
    SlotWriter(D3DContext& ctx, ULONG cSlotVertices, ULONG cMostSlots = 1)
        : out_{*ctx.pCmdStream, stream_tag::kSetupVertices}, cSlotVertices_{cSlotVertices} {
        out_.EnsureRoom(kPrimitivesOfRoom * cMostSlots * cSlotVertices * sizeof(HwVertex));
    }

    HwVertex* Next() {
        ULONG* const pulSlot = out_.Position();
        out_.AdvanceTo(pulSlot + cSlotVertices_ * kHwVertexDwords);
        return reinterpret_cast<HwVertex*>(pulSlot);
    }

private:
    StreamWriter out_;
    const ULONG cSlotVertices_;
};

void WritePositionAndDiffuse(const SwTnLPipe& pipe, HwVertex& out, const SwTnLVertex& vertex) {
    out.x = vertex.sx;
    out.y = vertex.sy;
    out.z = vertex.sz;
    out.rhw = vertex.rhw;
    out.dwDiffuse = pipe.dwPipeFlags & PIPE_CONST_DIFFUSE ? pipe.dwConstDiffuse : vertex.dwDiffuse;
}

// The fog is always the vertex's own.
D3DCOLOR SpecularOf(const SwTnLPipe& pipe, const SwTnLVertex& vertex) {
    D3DCOLOR specular = vertex.dwSpecular;
    if (pipe.dwPipeFlags & PIPE_CONST_SPECULAR)
        ReplaceField(specular, ~kColorAlphaMask, pipe.dwConstSpecular);
    return specular;
}

void WriteCoords(HwTextureSlot& unit, const Vector4& coords) {
    unit.s = coords[kS];
    unit.t = coords[kT];
    unit.q = coords[kQ];
}

void SwTnLWriteLineVertex(const SwTnLPipe& pipe, HwVertex& out, const SwTnLVertex& vertex) {
    WritePositionAndDiffuse(pipe, out, vertex);
    if (pipe.dwPipeFlags & PIPE_SPECULAR) out.dwSpecular = SpecularOf(pipe, vertex);
}

void SwTnLWriteTriangleVertex(const SwTnLPipe& pipe, HwVertex& out, const SwTnLVertex& vertex) {
    WritePositionAndDiffuse(pipe, out, vertex);
    out.dwSpecular = SpecularOf(pipe, vertex);
    if (pipe.dwPipeFlags & PIPE_TEX0) WriteCoords(out.aUnit[0], vertex.afTex[0]);
    if (pipe.dwPipeFlags & PIPE_TEX1) WriteCoords(out.aUnit[1], vertex.afTex[1]);

    // In a second pass, one unit samples at the vertex's own position what the first pass drew.
    if (pipe.SendsTexSet(kSecondPassTexSet)) {
        const ULONG iBufferUnit = pipe.dwPipeFlags & PIPE_TEX2_SCREEN1 ? 1 : 0;
        WriteCoords(out.aUnit[1 - iBufferUnit], vertex.afTex[kSecondPassTexSet]);
        out.aUnit[iBufferUnit].s = vertex.sx;
        out.aUnit[iBufferUnit].t = vertex.sy;
    }
}

// The size goes with the first unit's coordinates; a second pass, whose first set is another, draws points of
// one pixel.
void SwTnLWritePointVertex(const SwTnLPipe& pipe, HwVertex& out, const SwTnLVertex& vertex) {
    SwTnLWriteTriangleVertex(pipe, out, vertex);
    if (pipe.dwPipeFlags & PIPE_TEX0) out.aUnit[0].r = vertex.afTex[0][kR];
    if (pipe.SendsTexSet(kSecondPassTexSet)) out.aUnit[0].r = 1;
}

void WriteLineSlot(const SwTnLPipe& pipe, HwVertex* pSlot, const SwTnLVertex& a, const SwTnLVertex& b) {
    SwTnLWriteLineVertex(pipe, pSlot[0], a);
    SwTnLWriteLineVertex(pipe, pSlot[1], b);
}

void SwTnLWriteLine(D3DContext& ctx, const SwTnLVertex& a, const SwTnLVertex& b) {
    WriteLineSlot(ctx.sw.pipe, SlotWriter{ctx, kLineSlot}.Next(), a, b);
}

void SwTnLEmitTriangleSolid(D3DContext& ctx, const Triangle& triangle) {
    HwVertex* pOut = SlotWriter{ctx, kTriangleSlot}.Next();
    for (const SwTnLVertex* pCorner : triangle) SwTnLWriteTriangleVertex(ctx.sw.pipe, *pOut++, *pCorner);
}

void SwTnLEmitTriangleWire(D3DContext& ctx, const Triangle& triangle) {
    SlotWriter slots{ctx, kTriangleSlot, kCorners};
    for (ULONG i = 0; i < kCorners; ++i) {
        const SwTnLVertex& from = *triangle[i];
        const SwTnLVertex& to = *triangle[(i + 1) % kCorners];
        if ((from.dwEdgeBits | to.dwEdgeBits) != kAllEdges)
            WriteLineSlot(ctx.sw.pipe, slots.Next(), from, to);
    }
}

void SwTnLEmitTrianglePoints(D3DContext& ctx, const Triangle& triangle) {
    // From DirectX 8 on each point has its own colours, even with flat shading.
    SwTnLPipe pipe = ctx.sw.pipe;
    if (ctx.IsDirectX8()) pipe.dwPipeFlags &= ~(PIPE_CONST_DIFFUSE | PIPE_CONST_SPECULAR);

    SlotWriter slots{ctx, kTriangleSlot, kCorners};
    for (const SwTnLVertex* pCorner : triangle) {
        const bool bMadeByClipping = (pCorner->dwEdgeBits & (pCorner->dwEdgeBits - 1)) != 0;
        if (!bMadeByClipping) SwTnLWritePointVertex(pipe, *slots.Next(), *pCorner);
    }
}

void EmitTriangle(D3DContext& ctx, const Triangle& triangle) {
    switch (ctx.hw.dwModeWord & mode_word::kFillMask) {
        case D3DFILL_POINT: return SwTnLEmitTrianglePoints(ctx, triangle);
        case D3DFILL_WIREFRAME: return SwTnLEmitTriangleWire(ctx, triangle);
        default: return SwTnLEmitTriangleSolid(ctx, triangle);
    }
}

// True for a triangle that is to be dropped. Behind the near plane screen positions mean nothing, so such a
// triangle waits until it is clipped.
bool SwTnLCullTriangle(const D3DContext& ctx, const SwTnLVertex& a, const SwTnLVertex& b,
                       const SwTnLVertex& c) {
    const DWORD dwCullMode = ctx.rs[D3DRENDERSTATE_CULLMODE];
    if (dwCullMode == D3DCULL_NONE || ((a.dwClipCode | b.dwClipCode | c.dwClipCode) & CLIP_NEAR))
        return false;

    const bool bClockwise = !IsNegative((b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx));
    return bClockwise == (dwCullMode == D3DCULL_CW);
}

void TakeFlatColors(SwTnLPipe& pipe, const SwTnLVertex& vertex) {
    if (!(pipe.dwPipeFlags & PIPE_FLAT)) return;
    pipe.dwConstDiffuse = vertex.dwDiffuse;
    pipe.dwConstSpecular = vertex.dwSpecular;
}

// Other triangles, and the other pass, share the records, so wrapping and clipping work on copies. Not
// inlined, so that only the triangles that need it pay for the frame.
[[gnu::noinline]] void DrawCopyOfTriangle(D3DContext& ctx, const Triangle& triangle, bool bClip) {
    ClipStorage storage;
    auto& aCorner = storage.aCorner;
    for (ULONG i = 0; i < kCorners; ++i) aCorner[i] = *triangle[i];
    if (ctx.sw.pipe.dwPipeFlags & PIPE_TEX_WRAP) SwTnLWrapTexCoords(ctx, aCorner);
    if (!bClip) return EmitTriangle(ctx, {&aCorner[0], &aCorner[1], &aCorner[2]});

    const auto fan = SwTnLClipTriangle(ctx.sw, storage);
    for (ULONG i = 2; i < fan.size(); ++i) {
        if (!SwTnLCullTriangle(ctx, *fan[0], *fan[i - 1], *fan[i]))
            EmitTriangle(ctx, {fan[0], fan[i - 1], fan[i]});
    }
}

}  // namespace

void SwTnLDrawTriangle(D3DContext& ctx, SwTnLVertex& a, SwTnLVertex& b, SwTnLVertex& c, DWORD dwEdges) {
    if ((a.dwClipCode & b.dwClipCode & c.dwClipCode) || SwTnLCullTriangle(ctx, a, b, c)) return;

    const bool bWireframe = (ctx.hw.dwModeWord & mode_word::kFillMask) == D3DFILL_WIREFRAME;
    const auto& ajEdgeBits = TriEdgeTable[bWireframe ? dwEdges : kAllEdges];
    a.dwEdgeBits = ajEdgeBits[0];
    b.dwEdgeBits = ajEdgeBits[1];
    c.dwEdgeBits = ajEdgeBits[2];
    TakeFlatColors(ctx.sw.pipe, a);

    const bool bClip = a.dwClipCode | b.dwClipCode | c.dwClipCode;
    if (bClip || (ctx.sw.pipe.dwPipeFlags & PIPE_TEX_WRAP)) {
        DrawCopyOfTriangle(ctx, {&a, &b, &c}, bClip);
    } else {
        EmitTriangle(ctx, {&a, &b, &c});
    }
}

void SwTnLEmitLine(D3DContext& ctx, const SwTnLVertex& a, const SwTnLVertex& b) {
    if (a.dwClipCode & b.dwClipCode) return;
    TakeFlatColors(ctx.sw.pipe, a);
    if (!(a.dwClipCode | b.dwClipCode)) return SwTnLWriteLine(ctx, a, b);

    SwTnLVertex from = a;
    SwTnLVertex to = b;
    if (SwTnLClipLine(ctx.sw, from, to)) SwTnLWriteLine(ctx, from, to);
}

void SwTnLEmitPoint(D3DContext& ctx, const SwTnLVertex& vertex) {
    if (vertex.dwClipCode) return;
    TakeFlatColors(ctx.sw.pipe, vertex);
    HwVertex& out = *SlotWriter{ctx, kPointSlot}.Next();
    SwTnLWritePointVertex(ctx.sw.pipe, out, vertex);

    // A point without a size of its own is one pixel, whatever r its first set carries.
    const bool bSized = ctx.sw.params.dwVertexOps & vertex_op::kPointSize;
    if ((ctx.sw.pipe.dwPipeFlags & PIPE_TEX0) && !bSized) out.aUnit[0].r = 1;
}
