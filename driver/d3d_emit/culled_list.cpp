#include "d3d_emit/culled_list.h"

#include "chip/vertex_packets.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d_emit/members.h"
#include "d3d_emit/screen_vertex.h"

namespace {

// More than any chunk holds, so each run of a single pass starts a new one.
constexpr ULONG kSinglePassRoomBytes = 0x80000;

// With two passes, room for this many vertices a triangle, and as many dwords more, keeps the batch in one
// run.
constexpr ULONG kTwoPassRoomFactor = 4;

struct SentPass {
    ULONG cRuns;                     // also those of which nothing was left to submit
    std::span<const ULONG> lastRun;  // that was submitted
};

// Which way the kept triangles turn, read before the state of the draw is validated.
bool KeepsClockwise(const D3DContext& ctx) {
    return ctx.ve.dwCullWord & cull::kCounterClockwise;
}

// Returns the end of the triangles that were kept.
[[gnu::flatten]] ULONG* CopyFrontFaces(ULONG* pul, const D3DContext& ctx, const PrimitiveBatch& batch,
                                       Run run, bool bKeepClockwise) {
    const ULONG cVertexDwords = ctx.ve.dwVertexDwords;
    const BatchVertices vertices{batch, cVertexDwords, PrimitiveKind::IndexedTriangleList2};
    PacketCursor out{pul};
    for (ULONG i = run.iFirst; i < run.iFirst + run.cPrimitives; ++i) {
        const SourceTriangle triangle = vertices.TriangleAt(i);
        if (IsClockwise(triangle) != bKeepClockwise) continue;
        for (const ULONG* pulVertex : triangle) out.Copy({pulVertex, cVertexDwords});
    }
    return out.Position();
}

ULONG RoomBytes(bool bTwoPass, ULONG cTriangles, ULONG cVertexDwords) {
    if (!bTwoPass) return kSinglePassRoomBytes;
    return kTwoPassRoomFactor * (std::min(cTriangles, kMostPrimitivesOfRun) * cVertexDwords + 1) *
           sizeof(ULONG);
}

SentPass SendPass(D3DContext& ctx, const PrimitiveBatch& batch, bool bTwoPass, bool bKeepClockwise) {
    const ULONG cVertexDwords = ctx.ve.dwVertexDwords;
    StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
    SentPass sent{};
    for (Run run{}; run.iFirst < batch.dwCount; run.iFirst += run.cPrimitives, ++sent.cRuns) {
        const ULONG cLeft = batch.dwCount - run.iFirst;
        out.EnsureRoom(RoomBytes(bTwoPass, cLeft, cVertexDwords));
        run.cPrimitives =
            std::min(cLeft, (out.FreeDwords() - kVeHeaderDwords) / (kTriangleCorners * cVertexDwords));

        ULONG* const pulHeader = out.Position();
        ULONG* const pulData = pulHeader + kVeHeaderDwords;
        ULONG* const pulEnd = CopyFrontFaces(pulData, ctx, batch, run, bKeepClockwise);
        if (pulEnd == pulData) continue;

        *pulHeader =
            VePrimitiveHeader(VePrimitive::TriangleList, ve_header::kMarked, cVertexDwords, pulEnd - pulData);
        out.AdvanceTo(pulEnd);
        out.Submit();
        sent.lastRun = {pulHeader, pulEnd};
    }
    return sent;
}

// The run lies in the current chunk. The second pass's state may move the stream on, and the hold keeps the
// chunk from being handed out again until the draw is over. A chunk that the stream has left goes back.
void RepeatInSecondPass(D3DContext& ctx, std::span<const ULONG> run) {
    CommandStream& stream = *ctx.pCmdStream;
    StreamChunk& chunk = *stream.pCurrent;
    ++chunk.cHolds;
    ValidateHwState(ctx, DrawPass::Second);
    const StreamChunk* const pCurrent = stream.pCurrent;
    stream.ops.SubmitChunk(stream, chunk, run.data(), run.data() + run.size(), stream_tag::kVertexEngine);
    ValidateHwState(ctx, DrawPass::Done);
    if (chunk.cHolds > 0) --chunk.cHolds;
    if (&chunk != pCurrent) stream.ops.ReleaseChunk(chunk);
}

}  // namespace

void EmitIndexedTriangleList2Cull(D3DContext& ctx, const PrimitiveBatch& batch) {
    const bool bKeepClockwise = KeepsClockwise(ctx);
    ValidateHwState(ctx, DrawPass::First);
    SendPass(ctx, batch, false, bKeepClockwise);
}

void EmitIndexedTriangleList2Cull2P(D3DContext& ctx, const PrimitiveBatch& batch) {
    const bool bKeepClockwise = KeepsClockwise(ctx);
    ValidateHwState(ctx, DrawPass::First);
    const SentPass first = SendPass(ctx, batch, true, bKeepClockwise);
    const bool bAllCulled = first.cRuns > 0 && first.lastRun.empty();
    if (!bAllCulled && first.cRuns == 1) return RepeatInSecondPass(ctx, first.lastRun);
    if (!bAllCulled) {
        ValidateHwState(ctx, DrawPass::Second);
        SendPass(ctx, batch, true, bKeepClockwise);
    }
    ValidateHwState(ctx, DrawPass::Done);
}
