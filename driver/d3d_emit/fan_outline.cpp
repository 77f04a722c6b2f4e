// A fan drawn in wireframe as lines: each triangle's edges that the fan's edge flags keep, so that a fan
// cut from a clipped triangle shows no edge that the cut made.
#include "chip/vertex_packets.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/fvf.h"
#include "d3d_emit/screen_vertex.h"

namespace {

// The corners of one of the fan's triangles, as BatchVertices orders them.
enum FanCorner : ULONG { kRimStart, kRimEnd, kCenter };

// A triangle's edges in the fan's flags, once those are shifted right by the triangle's number. Only the
// first triangle's opening edge and the last one's closing edge belong to the outline.
constexpr DWORD kOpeningEdge = 0x1;
constexpr DWORD kRimEdge = 0x2;
constexpr DWORD kClosingEdge = 0x4;

struct FanEdge {
    DWORD dwFlag;
    FanCorner from;
    FanCorner to;
};

constexpr FanEdge kFanEdges[] = {
    {kRimEdge, kRimStart, kRimEnd}, {kClosingEdge, kRimEnd, kCenter}, {kOpeningEdge, kCenter, kRimStart}};

constexpr ULONG kMostVerticesOfTriangle = 2 * std::size(kFanEdges);

// A packet starts a new chunk unless there is room for so many of the longest that a triangle makes.
constexpr ULONG kTrianglesOfRoom = 4;

// Gathers lines into as few packets as the chunks allow. Even a packet without lines is sent.
class OutlineWriter {
public:
    OutlineWriter(D3DContext& ctx, bool bFlat)
        : out_{*ctx.pCmdStream, stream_tag::kVertexEngine},
          cVertexDwords_{ctx.ve.dwVertexDwords},
          flatColors_{bFlat ? DecodeFvf(ctx.ve.dwFVF) : FvfLayout{}} {
        Open();
    }
    ~OutlineWriter() { Close(); }
    OutlineWriter(const OutlineWriter&) = delete;
    OutlineWriter& operator=(const OutlineWriter&) = delete;

    // The lines of one triangle stay in one packet.
    void Add(const SourceTriangle& triangle, DWORD dwEdges) {
        if (out_.FreeDwords() < kMostVerticesOfTriangle * cVertexDwords_) {
            Close();
            Open();
        }
        for (const FanEdge& edge : kFanEdges) {
            if (!(dwEdges & edge.dwFlag)) continue;
            AddVertex(triangle[edge.from], triangle[kRimStart]);
            AddVertex(triangle[edge.to], triangle[kRimStart]);
        }
    }

private:
    void Open() {
        const ULONG cTriangleDwords = kVeHeaderDwords + kMostVerticesOfTriangle * cVertexDwords_;
        out_.EnsureRoom(kTrianglesOfRoom * cTriangleDwords * sizeof(ULONG));
        pulHeader_ = out_.Position();
        out_.AdvanceTo(pulHeader_ + kVeHeaderDwords);
    }

    void Close() {
        const ULONG cDwords = out_.Position() - pulHeader_ - kVeHeaderDwords;
        *pulHeader_ = VePrimitiveHeader(VePrimitive::LineList, 0, cVertexDwords_, cDwords);
        out_.Submit();
    }

    void AddVertex(const ULONG* pulVertex, const ULONG* pulFlat) {
        ULONG* const pul = out_.Position();
        std::memcpy(pul, pulVertex, cVertexDwords_ * sizeof(ULONG));
        out_.AdvanceTo(pul + cVertexDwords_);

        const ULONG iDiffuse = flatColors_.iDiffuse;
        const ULONG iSpecular = flatColors_.iSpecular;
        if (flatColors_.bDiffuse) pul[iDiffuse] = pulFlat[iDiffuse];
        if (flatColors_.bSpecular) pul[iSpecular] = FlatSpecular(pulVertex[iSpecular], pulFlat[iSpecular]);
    }

    StreamWriter out_;
    const ULONG cVertexDwords_;
    const FvfLayout flatColors_;  // has no colours with smooth shading
    ULONG* pulHeader_;
};

bool IsCulled(const D3DContext& ctx, const SourceTriangle& triangle) {
    const DWORD dwCullMode = ctx.rs[D3DRENDERSTATE_CULLMODE];
    return dwCullMode != D3DCULL_NONE && IsClockwise(triangle) == (dwCullMode == D3DCULL_CW);
}

void SendOutline(D3DContext& ctx, const PrimitiveBatch& batch, bool bFlat) {
    const BatchVertices vertices{batch, ctx.ve.dwVertexDwords, PrimitiveKind::TriangleFan};
    OutlineWriter outline{ctx, bFlat};
    DWORD dwVisible = ctx.dwImmEdgeFlags;
    for (ULONG i = 0; i < batch.dwCount; ++i, dwVisible >>= 1) {
        const DWORD dwOuter =
            (i == 0 ? kOpeningEdge : 0) | kRimEdge | (i == batch.dwCount - 1 ? kClosingEdge : 0);
        const SourceTriangle triangle = vertices.TriangleAt(i);
        if (!IsCulled(ctx, triangle)) outline.Add(triangle, dwOuter & dwVisible);
    }
}

bool EmitOutline(D3DContext& ctx, const PrimitiveBatch& batch, bool bFlat) {
    ValidateHwState(ctx, DrawPass::First);
    SendOutline(ctx, batch, bFlat);

    // Lines take no second pass, but what the first one altered must be put back.
    if (ctx.hw.dwModeWord & mode_word::kTwoPass) ValidateHwState(ctx, DrawPass::Done);
    return true;
}

}  // namespace

bool EmitTriFanImmWireframe(D3DContext& ctx, const PrimitiveBatch& batch) {
    return EmitOutline(ctx, batch, false);
}

bool EmitTriFanImmWireframeFlat(D3DContext& ctx, const PrimitiveBatch& batch) {
    return EmitOutline(ctx, batch, true);
}
