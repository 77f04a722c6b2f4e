// The front end of smooth fans and of indexed lists of the second kind: vertices of a format that the copier
// takes go straight to the setup unit, and lists whose back faces the host can cull are culled before they
// reach the chip. Every other batch goes on to the vertex engine.
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/two_pass.h"
#include "d3d_emit/culled_list.h"
#include "d3d_emit/front_ends.h"
#include "d3d_emit/setup_format.h"

namespace {

// A triangle starts a new chunk unless there is room for sixteen.
constexpr ULONG kTriangleRoomBytes = 16 * kTriangleCorners * sizeof(HwVertex);

constexpr D3DCOLOR kBlackWithoutFog = 0xFF000000;

// A vertex format that the copier takes, with the coordinate set that each stage in use must name.
struct CopiedFormat {
    DWORD dwFVF;
    ULONG cStages;
    BYTE aiSet[kTextureStages];
};

constexpr DWORD kDiffuseOnly = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD kBothColors = kDiffuseOnly | D3DFVF_SPECULAR;

constexpr CopiedFormat kCopiedFormats[] = {
    {kBothColors | D3DFVF_TEX1, 1, {0}},
    {kBothColors | D3DFVF_TEX1, 2, {0, 0}},
    {kDiffuseOnly | D3DFVF_TEX2, 1, {0}},
    {kDiffuseOnly | D3DFVF_TEX2, 2, {0, 1}},
    {kBothColors | D3DFVF_TEX2, 2, {0, 1}},
    {kBothColors | D3DFVF_TEX2, 3, {0, 1, 1}},
    {kBothColors | D3DFVF_TEX3, 1, {0}},
    {kBothColors | D3DFVF_TEX3, 2, {0, 1}},
    {kBothColors | D3DFVF_TEX3, 3, {0, 1, 2}},
    {kBothColors | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 1, {0}},
    {kBothColors | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 2, {0, 1}},
};

bool IsCopiedFormat(const D3DContext& ctx) {
    const ULONG cStages = CountStagesInUse(ctx);
    return std::ranges::any_of(kCopiedFormats, [&](const CopiedFormat& format) {
        if (format.dwFVF != ctx.ve.dwFVF || format.cStages != cStages) return false;
        for (ULONG iStage = 0; iStage < cStages; ++iStage) {
            if (ctx.stages.CoordSet(iStage) != format.aiSet[iStage]) return false;
        }
        return true;
    });
}

bool CanCopy(const D3DContext& ctx, bool bTwoPass) {
    const DWORD dwMode = ctx.hw.dwModeWord;
    const bool bCulling = ctx.rs.afCullSign[1] != 0;
    const bool bPlainPasses =
        bTwoPass ? (dwMode & (mode_word::kTwoPass | mode_word::kBumpPassOrder)) == mode_word::kTwoPass
                 : (dwMode & mode_word::kFillMask) == D3DFILL_SOLID;
    return bCulling && bPlainPasses && !(dwMode & mode_word::kFog) && IsCopiedFormat(ctx) &&
           !NeedsScaling(ctx);
}

[[gnu::flatten]] void CopyPass(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member,
                               DrawPass pass) {
    SetupFormat format = DescribeSetupFormat(ctx, pass);
    format.absentSpecular = kBlackWithoutFog;
    if (CountStagesInUse(ctx) == 1) format.aUnit[1] = {};

    const bool bKeepClockwise = ctx.rs.afCullSign[0] == 0;
    const bool bSubmitEach = IsFan(member.kind) && member.form.bTwoPass && pass == DrawPass::First;
    const BatchVertices vertices{batch, ctx.ve.dwVertexDwords, member.kind};
    StreamWriter out{*ctx.pCmdStream, stream_tag::kSetupVertices};
    out.EnsureRoom(0);  // the stream carries setup vertices from here on, even when every triangle is culled
    for (ULONG i = 0; i < batch.dwCount; ++i) {
        const SourceTriangle triangle = vertices.TriangleAt(i);
        if (IsClockwise(triangle) != bKeepClockwise) continue;

        if (bSubmitEach) out.Submit();
        out.EnsureRoom(kTriangleRoomBytes);
        auto* pOut = reinterpret_cast<HwVertex*>(out.Position());
        for (const ULONG* pulVertex : triangle) *pOut++ = ToSetupVertex(format, pulVertex);
        out.AdvanceTo(reinterpret_cast<ULONG*>(pOut));
    }
    out.Submit();
}

// The vertices are drawn with the registers that the stream already carries.
void CopyFvfVertices(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member) {
    if (!member.form.bTwoPass) return CopyPass(ctx, batch, member, DrawPass::First);

    MultiPassSaveArea saved;
    MultiPassPhase(ctx, saved, PassPhase::Save);
    MultiPassPhase(ctx, saved, PassPhase::SetUpFirst);
    CopyPass(ctx, batch, member, DrawPass::First);
    MultiPassPhase(ctx, saved, PassPhase::SetUpSecond);
    CopyPass(ctx, batch, member, DrawPass::Second);
    MultiPassPhase(ctx, saved, PassPhase::Restore);
}

}  // namespace

void EmitTrianglesFvf(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member) {
    const bool bTwoPass = member.form.bTwoPass;
    if (CanCopy(ctx, bTwoPass)) return CopyFvfVertices(ctx, batch, member);

    const bool bHostCanCull =
        ctx.ve.keyA.transform == TransformKind::None && ctx.ve.dwCullWord & cull::kEnabled;
    if (IsFan(member.kind) || !bHostCanCull) return EmitRuns(ctx, batch, member);
    (bTwoPass ? EmitIndexedTriangleList2Cull2P : EmitIndexedTriangleList2Cull)(ctx, batch);
}
