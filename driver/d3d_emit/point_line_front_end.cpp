// The front end of points and lines: pre-transformed vertices go straight to the setup unit, in each pass,
// unless the vertex engine transforms them or they need scaling, which only the vertex engine does.
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"
#include "d3d/two_pass.h"
#include "d3d_emit/front_ends.h"
#include "d3d_emit/setup_format.h"

namespace {

// A run starts a new chunk unless there is this much room for each vertex that is still to come, and then
// takes no more primitives than there is room for so many vertices.
constexpr ULONG kRoomBytesPerVertex = 16 * sizeof(HwVertex);
constexpr ULONG kRoomDwordsPerPrimitive = 4 * kHwVertexDwords;

// The components of PointBlock::afSize.
enum PointSizeComponent : ULONG { kSize = 1, kLargestSize, kSmallestSize };

SetupFormat DescribePointFormat(const D3DContext& ctx, DrawPass pass) {
    const Vector4& afSize = ctx.ve.constants.points.afSize;
    SetupFormat format = DescribeSetupFormat(ctx, pass);
    format.fPointSize = afSize[kSize];
    format.fMinPointSize = afSize[kSmallestSize];
    format.fMaxPointSize = afSize[kLargestSize];
    return format;
}

// Returns the end of what it wrote.
HwVertex* WriteRun(HwVertex* pOut, const SetupFormat& format, const BatchVertices& vertices,
                   const Member& member, Run run) {
    for (ULONG i = run.iFirst; i < run.iFirst + run.cPrimitives; ++i) {
        const HwVertex start = ToSetupVertex(format, vertices.Corner(i, 0));
        *pOut++ = start;
        if (member.kind == PrimitiveKind::Points) continue;

        HwVertex end = ToSetupVertex(format, vertices.Corner(i, 1));
        if (!member.form.bNative) {
            end.dwDiffuse = start.dwDiffuse;
            end.dwSpecular = FlatSpecular(end.dwSpecular, start.dwSpecular);
        }
        *pOut++ = end;
    }
    return pOut;
}

void SendPass(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member, DrawPass pass) {
    const SetupFormat format = DescribePointFormat(ctx, pass);
    const BatchVertices vertices{batch, ctx.ve.dwVertexDwords, member.kind, member.form.bWideIndices};
    StreamWriter out{*ctx.pCmdStream, stream_tag::kSetupVertices};
    out.EnsureRoom(0);  // the stream carries setup vertices from here on, even for an empty batch
    for (Run run{}; run.iFirst < batch.dwCount; run.iFirst += run.cPrimitives) {
        const ULONG cLeft = std::min(batch.dwCount - run.iFirst, kMostPrimitivesOfRun);
        out.EnsureRoom(cLeft * CornerCount(member.kind) * kRoomBytesPerVertex);
        run.cPrimitives = std::min(cLeft, out.FreeDwords() / kRoomDwordsPerPrimitive);

        auto* const pFirst = reinterpret_cast<HwVertex*>(out.Position());
        out.AdvanceTo(reinterpret_cast<ULONG*>(WriteRun(pFirst, format, vertices, member, run)));
        out.Submit();
    }
}

// The setup program for points depends on their size, so it is chosen afresh for each pass.
void SelectPointProgram(D3DContext& ctx) {
    ctx.hw.dwHwDirty |= HWDIRTY_MODE;
    EmitContextState(ctx);
}

void SendPointsTwice(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member) {
    MultiPassSaveArea saved;
    MultiPassPhase(ctx, saved, PassPhase::Save);
    MultiPassPhase(ctx, saved, PassPhase::SetUpFirst);
    SendPass(ctx, batch, member, DrawPass::First);

    SelectPointProgram(ctx);
    MultiPassPhase(ctx, saved, PassPhase::SetUpSecond);
    SendPass(ctx, batch, member, DrawPass::Second);
    MultiPassPhase(ctx, saved, PassPhase::Restore);
}

}  // namespace

void EmitPointsOrLinesFvf(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member) {
    if (ctx.ve.bVeTnL || NeedsScaling(ctx)) return EmitRuns(ctx, batch, member);

    if (member.kind == PrimitiveKind::Points) SelectPointProgram(ctx);
    if (member.form.bTwoPass) return SendPointsTwice(ctx, batch, member);
    SendPass(ctx, batch, member, DrawPass::First);
}
