#include "host_vertex/drawers.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/two_pass.h"
#include "host_vertex/primitives.h"
#include "host_vertex/process_vertices.h"
#include "host_vertex/vectors.h"

namespace {

void MarkVertex(SwTnLBatch& batch, ULONG iRecord) {
    batch.pVertexArea[iRecord].dwClipCode = VERTEX_PENDING;
    batch.dwVertexCount = std::max(batch.dwVertexCount, iRecord + 1);
}

// A line or a point repeats its last vertex.
using Corners = std::array<ULONG, 3>;

// Primitive k is drawn in every pass when all its records exist, and then its records are processed.
void SwTnLMarkTriangle(SwTnLBatch& batch, const Corners& aiRecord, ULONG cRecords, ULONG k) {
    batch.pScratch[k] = std::ranges::max(aiRecord) < cRecords;
    if (!batch.pScratch[k]) return;
    for (const ULONG iRecord : aiRecord) MarkVertex(batch, iRecord);
}

// The frame of every drawer: each vertex is processed once, however many primitives and passes use it. Not
// inlined, so that none of its arithmetic moves across the change of the control word.
template <typename Batch>
[[gnu::noinline]] void RunBatch(D3DContext& ctx, const BYTE* pjVertices, const Batch& primitives) {
    const bool bTwoPass = ctx.hw.dwModeWord & mode_word::kTwoPass;
    MultiPassSaveArea saved;
    MultiPassPhase(ctx, saved, PassPhase::Save);
    SwTnLValidate(ctx);

    SwTnLBatch& batch = ctx.sw.batch;
    batch.pVertices = pjVertices;
    batch.dwVertexCount = 0;
    primitives.Mark(batch);
    SwTnLProcessVertices(ctx);

    for (const PassPhase pass : {PassPhase::SetUpFirst, PassPhase::SetUpSecond}) {
        MultiPassPhase(ctx, saved, pass);
        SwTnLSetPassFlags(ctx);
        primitives.Draw(ctx, pass);
        StreamWriter{*ctx.pCmdStream}.Submit();
        if (!bTwoPass) break;
    }
    MultiPassPhase(ctx, saved, PassPhase::Restore);
}

// Lends the point drawers the bit that otherwise follows the fill mode.
class [[nodiscard]] PointSizeScope {
public:
    PointSizeScope(SwTnLParams& params, bool bSized)
        : dwOps_{params.dwVertexOps}, bBefore_{(dwOps_ & vertex_op::kPointSize) != 0} {
        SetFlags(dwOps_, vertex_op::kPointSize, bSized);
    }
    ~PointSizeScope() { SetFlags(dwOps_, vertex_op::kPointSize, bBefore_); }
    PointSizeScope(const PointSizeScope&) = delete;
    PointSizeScope& operator=(const PointSizeScope&) = delete;

private:
    DWORD& dwOps_;
    const bool bBefore_;
};

// A second pass is set up for triangles.
void RestorePointDrawControl(D3DContext& ctx) {
    constexpr ULONG kRoomPackets = 4;
    StreamWriter out{*ctx.pCmdStream};
    out.EnsureRoom(kRoomPackets * kPacketDwords * sizeof(ULONG));
    out.Packet<Reg::DrawControl>(ctx.hw.dwPointDrawCtl);
    out.Submit();
}

constexpr bool IsFan(PrimitiveKind kind) {
    return kind == PrimitiveKind::TriangleFan || kind == PrimitiveKind::IndexedTriangleFan;
}

// Such primitives use ever later vertices, so that the records of a piece can start at its first.
constexpr bool IsSequential(PrimitiveKind kind) {
    return !ShapeOf(kind).bIndexed && !IsFan(kind);
}

// As many primitives of a draw as fit the work areas.
class Piece {
public:
    static ULONG Capacity(PrimitiveKind kind) {
        const PrimitiveShape& shape = ShapeOf(kind);
        return IsSequential(kind) ? (kBatchCapacity - shape.cShared) / shape.cPerPrimitive : kBatchCapacity;
    }

    Piece(PrimitiveKind kind, const SwTnLInput& input, ULONG iFirst, ULONG cPrimitives)
        : kind_{kind},
          shape_{ShapeOf(kind)},
          input_{input},
          iFirst_{iFirst},
          cPrimitives_{cPrimitives},
          iBaseVertex_{IsSequential(kind) ? iFirst * shape_.cPerPrimitive : 0} {}

    ULONG BaseVertex() const { return iBaseVertex_; }

    void Mark(SwTnLBatch& batch) const {
        const ULONG cRecords = std::min(input_.cVertices - iBaseVertex_, kBatchCapacity);
        for (ULONG i = 0; i < cPrimitives_; ++i)
            SwTnLMarkTriangle(batch, RecordsOf(iFirst_ + i), cRecords, i);
    }

    void Draw(D3DContext& ctx, PassPhase pass) const {
        if (kind_ == PrimitiveKind::Points && pass == PassPhase::SetUpSecond) RestorePointDrawControl(ctx);
        for (ULONG i = 0; i < cPrimitives_; ++i) {
            if (ctx.sw.batch.pScratch[i]) DrawPrimitive(ctx, iFirst_ + i);
        }
    }

private:
    ULONG Element(ULONG i) const {
        if (!shape_.bIndexed) return i - iBaseVertex_;
        if (input_.indexWidth == IndexWidth::Bits32) return static_cast<const DWORD*>(input_.pvIndices)[i];
        return static_cast<const WORD*>(input_.pvIndices)[i];
    }

    // A bad index loses a triangle, but only bends a line.
    ULONG LineEnd(ULONG i) const { return std::min(Element(i), input_.cVertices - 1); }

    // Strips and fans keep their winding, and put the vertex first that colours a flat triangle.
    Corners RecordsOf(ULONG iPrimitive) const {
        const ULONG i = iPrimitive * shape_.cPerPrimitive;
        if (shape_.primitiveClass == PrimitiveClass::Points) return {Element(i), Element(i), Element(i)};
        if (shape_.primitiveClass == PrimitiveClass::Lines)
            return {LineEnd(i), LineEnd(i + 1), LineEnd(i + 1)};
        if (IsFan(kind_)) return {Element(i + 1), Element(i + 2), Element(0)};
        if (shape_.cShared != 0 && iPrimitive % 2 != 0) return {Element(i), Element(i + 2), Element(i + 1)};
        return {Element(i), Element(i + 1), Element(i + 2)};
    }

    // The flags number the edges of the outline from the hub on. The spokes in between are never shown.
    DWORD FanEdges(DWORD dwOutline, ULONG iTriangle) const {
        const auto shown = [&](ULONG iEdge) -> DWORD {
            return iEdge < std::numeric_limits<DWORD>::digits && (dwOutline >> iEdge & 1);
        };
        const DWORD dwRim = shown(iTriangle + 1);
        const DWORD dwToHub = iTriangle + 1 == input_.cPrimitives && shown(iTriangle + 2);
        const DWORD dwFromHub = iTriangle == 0 && shown(0);
        return dwRim | dwToHub << 1 | dwFromHub << 2;
    }

    DWORD EdgesOf(const D3DContext& ctx, ULONG iTriangle) const {
        if (kind_ == PrimitiveKind::IndexedTriangleList) {
            const auto* const pTriangles =
                static_cast<const D3DHAL_DP2INDEXEDTRIANGLELIST*>(input_.pvIndices);
            return (pTriangles[iTriangle].wFlags & D3DTRIFLAG_EDGEENABLETRIANGLE) / D3DTRIFLAG_EDGEENABLE1;
        }
        const bool bOutlined = kind_ == PrimitiveKind::TriangleFan && ctx.sw.pipe.bFanEdgeFlags;
        return bOutlined ? FanEdges(ctx.dwImmEdgeFlags, iTriangle) : kAllEdges;
    }

    void DrawPrimitive(D3DContext& ctx, ULONG iPrimitive) const {
        SwTnLVertex* const pArea = ctx.sw.batch.pVertexArea;
        const auto [iA, iB, iC] = RecordsOf(iPrimitive);
        switch (shape_.primitiveClass) {
            case PrimitiveClass::Points: return SwTnLEmitPoint(ctx, pArea[iA]);
            case PrimitiveClass::Lines: return SwTnLEmitLine(ctx, pArea[iA], pArea[iB]);
            case PrimitiveClass::Triangles:
                return SwTnLDrawTriangle(ctx, pArea[iA], pArea[iB], pArea[iC], EdgesOf(ctx, iPrimitive));
        }
    }

    const PrimitiveKind kind_;
    const PrimitiveShape shape_;
    const SwTnLInput& input_;
    const ULONG iFirst_;
    const ULONG cPrimitives_;
    const ULONG iBaseVertex_;
};

// The vertices of a run of points. A run that starts beyond the vertices starts at the last.
struct PointRange {
    PointRange(const D3DHAL_DP2POINTS& run, ULONG cVertices)
        : iFirst{std::min<ULONG>(run.wVStart, cVertices - 1)},
          iEnd{std::min(iFirst + run.wCount, cVertices)} {}

    // Within the records of a batch whose record 0 is vertex `iBase`.
    bool FitsFrom(ULONG iBase) const {
        return iEnd <= iFirst || (iFirst >= iBase && iEnd - iBase <= kBatchCapacity);
    }

    ULONG iFirst;
    ULONG iEnd;
};

// Runs whose points all lie within one batch's records.
struct PointRuns {
    void Mark(SwTnLBatch& batch) const {
        ForEachPoint([&](ULONG i) { MarkVertex(batch, i); });
    }

    void Draw(D3DContext& ctx, PassPhase) const {
        ForEachPoint([&](ULONG i) { SwTnLEmitPoint(ctx, ctx.sw.batch.pVertexArea[i]); });
    }

    void ForEachPoint(auto visit) const {
        for (const D3DHAL_DP2POINTS& run : runs) {
            const PointRange range{run, cVertices};
            for (ULONG i = range.iFirst; i < range.iEnd; ++i) visit(i - iBase);
        }
    }

    std::span<const D3DHAL_DP2POINTS> runs;
    ULONG cVertices;
    ULONG iBase;
};

// Without indices, the primitives whose vertices are all there.
ULONG DrawableCount(const PrimitiveShape& shape, const SwTnLInput& input) {
    if (input.cVertices == 0) return 0;
    if (shape.bIndexed) return input.cPrimitives;
    if (input.cVertices < shape.cShared) return 0;
    return std::min(input.cPrimitives, (input.cVertices - shape.cShared) / shape.cPerPrimitive);
}

void DrawInPieces(D3DContext& ctx, PrimitiveKind kind, const SwTnLInput& input, x87::Rounding rounding) {
    const x87::ControlWordGuard guard{rounding, x87::Precision::Single};
    const ULONG cjStride = SwTnLDecodeFVF(ctx);
    const ULONG cDrawable = DrawableCount(ShapeOf(kind), input);
    for (ULONG iFirst = 0; iFirst < cDrawable;) {
        const ULONG cPrimitives = std::min(cDrawable - iFirst, Piece::Capacity(kind));
        const Piece piece{kind, input, iFirst, cPrimitives};
        RunBatch(ctx, input.pjVertices + piece.BaseVertex() * cjStride, piece);
        iFirst += cPrimitives;
    }
}

// By its bits, since the caller's control word still holds here.
bool IsZero(float f) {
    constexpr DWORD kSignBit = 0x80000000;
    return (FloatBitsOf(f) & ~kSignBit) == 0;
}

// Scaling without any coefficient would make every point as large as can be.
void SwTnLDrawPointList(D3DContext& ctx, const SwTnLInput& input) {
    if (!ctx.sw.batch.bReady) return;
    const SwTnLState& state = ctx.sw.state;
    const bool bNoCoefficients =
        IsZero(state.fPointScaleA) && IsZero(state.fPointScaleB) && IsZero(state.fPointScaleC);
    const PointSizeScope sized{ctx.sw.params, !(state.bPointScale && bNoCoefficients)};
    DrawInPieces(ctx, PrimitiveKind::Points, input, x87::Rounding::Nearest);
}

// Triangles round toward zero, lines to nearest.
template <PrimitiveKind kind>
void SwTnLDraw(D3DContext& ctx, const SwTnLInput& input) {
    if (!ctx.sw.batch.bReady) return;
    constexpr bool bTriangles = ShapeOf(kind).primitiveClass == PrimitiveClass::Triangles;
    DrawInPieces(ctx, kind, input, bTriangles ? x87::Rounding::TowardZero : x87::Rounding::Nearest);
}

using SwTnLDrawer = void (*)(D3DContext&, const SwTnLInput&);

constexpr SwTnLDrawer SwTnLDrawLineList = SwTnLDraw<PrimitiveKind::LineList>;
constexpr SwTnLDrawer SwTnLDrawLineStrip = SwTnLDraw<PrimitiveKind::LineStrip>;
constexpr SwTnLDrawer SwTnLDrawIndexedLineList = SwTnLDraw<PrimitiveKind::IndexedLineList>;
constexpr SwTnLDrawer SwTnLDrawIndexedLineStrip = SwTnLDraw<PrimitiveKind::IndexedLineStrip>;
constexpr SwTnLDrawer SwTnLDrawTriangleList = SwTnLDraw<PrimitiveKind::TriangleList>;
constexpr SwTnLDrawer SwTnLDrawTriangleStrip = SwTnLDraw<PrimitiveKind::TriangleStrip>;
constexpr SwTnLDrawer SwTnLDrawTriangleFan = SwTnLDraw<PrimitiveKind::TriangleFan>;
constexpr SwTnLDrawer SwTnLDrawIndexedTriangleListEdges = SwTnLDraw<PrimitiveKind::IndexedTriangleList>;
constexpr SwTnLDrawer SwTnLDrawIndexedTriangleList = SwTnLDraw<PrimitiveKind::IndexedTriangleList2>;
constexpr SwTnLDrawer SwTnLDrawIndexedTriangleStrip = SwTnLDraw<PrimitiveKind::IndexedTriangleStrip>;
constexpr SwTnLDrawer SwTnLDrawIndexedTriangleFan = SwTnLDraw<PrimitiveKind::IndexedTriangleFan>;

// By PrimitiveKind.
constexpr SwTnLDrawer kDrawers[kPrimitiveKinds] = {
    SwTnLDrawPointList,
    SwTnLDrawLineList,
    SwTnLDrawLineStrip,
    SwTnLDrawIndexedLineList,
    SwTnLDrawIndexedLineStrip,
    SwTnLDrawTriangleList,
    SwTnLDrawTriangleStrip,
    SwTnLDrawTriangleFan,
    SwTnLDrawIndexedTriangleListEdges,
    SwTnLDrawIndexedTriangleList,
    SwTnLDrawIndexedTriangleStrip,
    SwTnLDrawIndexedTriangleFan,
};

}  // namespace

void SwTnLDrawPrimitives(D3DContext& ctx, PrimitiveKind kind, const SwTnLInput& input) {
    kDrawers[static_cast<ULONG>(kind)](ctx, input);
}

void SwTnLDrawPoints(D3DContext& ctx, std::span<const D3DHAL_DP2POINTS> runs, const BYTE* pjVertices,
                     ULONG cVertices) {
    if (!ctx.sw.batch.bReady || cVertices == 0) return;
    const x87::ControlWordGuard guard{x87::Rounding::Nearest, x87::Precision::Single};
    const PointSizeScope sized{ctx.sw.params, true};
    const ULONG cjStride = SwTnLDecodeFVF(ctx);

    // A batch takes the runs that fit its records, in order; one that does not starts the next batch at its
    // first vertex, and a run never holds more points than a batch has records.
    ULONG iBase = 0;
    while (!runs.empty()) {
        std::size_t cRuns = 0;
        while (cRuns < runs.size() && PointRange{runs[cRuns], cVertices}.FitsFrom(iBase)) ++cRuns;
        if (cRuns == 0) {
            iBase = PointRange{runs.front(), cVertices}.iFirst;
            continue;
        }
        RunBatch(ctx, pjVertices + iBase * cjStride, PointRuns{runs.first(cRuns), cVertices, iBase});
        runs = runs.subspan(cRuns);
    }
}
