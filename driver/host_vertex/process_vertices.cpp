/*
 * Walks a batch and fills the screen record of each vertex still marked pending. Position and clip
 * codes come first, through the matrices or straight from a pre-transformed vertex, then colours,
 * fog, texture coordinates and point size. dwVertexOps chooses the optional steps, and the op list
 * finds its vertex through ctx.sw.work, which holds one at a time.
 */
#include "host_vertex/process_vertices.h"

#include "chip/hw_vertex.h"
#include "d3d/context.h"
#include "host_vertex/blending.h"
#include "host_vertex/texture_coords.h"
#include "host_vertex/vectors.h"

namespace {

// The limits are scaled by w, so the codes need no divide: with fMaxX 1 and w 4, an x of 5 lies
// beyond 4 and gets CLIP_XMAX. Screen positions pass w as 1.
DWORD SideCodes(float fX, float fY, const ClipLimits& limits, float fW) {
    return SwTnLClipBitBelow(fX, limits.fMinX * fW, CLIP_XMIN) |
           SwTnLClipBitAbove(fX, limits.fMaxX * fW, CLIP_XMAX) |
           SwTnLClipBitBelow(fY, limits.fMinY * fW, CLIP_YMIN) |
           SwTnLClipBitAbove(fY, limits.fMaxY * fW, CLIP_YMAX);
}

DWORD ClipSpaceCodes(const SoftwarePipeline& sw, const Vector4& position) {
    const auto [fX, fY, fZ, fW] = position;
    // Depth runs from -w to w. The separate test of w matters for z = 3 with w = -2, which is not
    // below -w and would otherwise not count as near.
    DWORD dwCodes = SwTnLClipBitBelow(fW, 0, CLIP_NEAR) | SwTnLClipBitBelow(fZ, -fW, CLIP_NEAR) |
                    SwTnLClipBitAbove(fZ, fW, CLIP_FAR) | SideCodes(fX, fY, sw.params.clip, fW);
    if (sw.state.dwClipPlaneEnable == 0) return dwCodes;
    for (ULONG i = 0; i < kUserClipPlanes; ++i) {
        if (!(sw.state.dwClipPlaneEnable >> i & 1)) continue;
        dwCodes |= SwTnLClipBitBelow(SwTnLDot4(position, sw.params.afClipPlaneClip[i]), 0, CLIP_PLANE0 << i);
    }
    return dwCodes;
}

Vector4 ToClipSpace(const SoftwarePipeline& sw, InputVertex in) {
    const SwTnLMatrices& matrices = sw.matrices;
    if (sw.params.dwBlendWeights == 0) return TransformPoint(in.Position(), matrices.matWorldViewProj);
    if (sw.state.dwBlendKind == BlendKind::Plain) {
        return SwTnLBlendPosition(sw, in, in.Position(), matrices.amatBlendWorldViewProj);
    }
    return SwTnLBlendPositionIndexed(sw, in, in.Position(), matrices.amatBlendWorldViewProj);
}

void PlaceUntransformed(const SoftwarePipeline& sw, InputVertex in, SwTnLVertex& out) {
    out.vClip = ToClipSpace(sw, in);
    out.dwClipCode = ClipSpaceCodes(sw, out.vClip);
    SwTnLProject(sw.params, out);
}

void PlacePreTransformed(const SwTnLParams& params, InputVertex in, SwTnLVertex& out) {
    const auto [fX, fY, fZ, fRhw] = in.At<Vector4>(0);
    // The limits apply to the position as given, before afSamples scales it.
    out.dwClipCode = params.dwVertexOps & vertex_op::kScreenClipCodes ? SideCodes(fX, fY, params.clip, 1) : 0;
    out.sx = fX * params.afSamples[kX];
    out.sy = fY * params.afSamples[kY];
    out.sz = fZ * kDepthScale;
    out.rhw = fRhw;
}

void CopyColors(const SoftwarePipeline& sw, InputVertex in, SwTnLVertex& out) {
    const DWORD dwOps = sw.params.dwVertexOps;
    if (dwOps & vertex_op::kCopyDiffuse) out.dwDiffuse = in.At<D3DCOLOR>(sw.format.iDiffuse);
    if (dwOps & vertex_op::kCopySpecular) {
        // With vertex fog the alpha already in the record must outlive the copy: 0x80000000 with
        // an input of 0xFF102030 becomes 0x80102030.
        const DWORD dwKept = sw.fog.IsVertexFog() ? kColorAlphaMask : 0;
        ReplaceField(out.dwSpecular, ~dwKept, in.At<D3DCOLOR>(sw.format.iSpecular));
    }
}

float SwTnLPointSize(const D3DContext& ctx, InputVertex in) {
    if (!ctx.IsDirectX8()) return 1;

    const SoftwarePipeline& sw = ctx.sw;
    const SwTnLState& state = sw.state;
    float fSize = sw.format.bPointSize ? in.At<float>(sw.format.iPointSize) : state.fPointSize;
    if (state.bPointScale) {
        // ProcessVertex runs the op list for a scaled size even without kRunOpList, because
        // vEyePos must belong to this vertex. With A and B 0, C 1, distance 4 and a viewport 480
        // high, a size of 0.1 becomes 0.1 * 480 / 4 = 12.
        const float fDistance = Length3(sw.work.vEyePos);
        const float fFalloff =
            state.fPointScaleA + state.fPointScaleB * fDistance + state.fPointScaleC * fDistance * fDistance;
        fSize = fSize * ctx.transforms.viewport.dwHeight * x87::Sqrt(1 / fFalloff);
    }

    // The minimum wins, also over a size that is no number.
    if (fSize >= state.fPointSizeMax) fSize = state.fPointSizeMax;
    if (fSize >= kMaxPointSize) fSize = kMaxPointSize;
    // NaN fails all three comparisons and ends here as the minimum; testing for less than the
    // minimum instead would let it through.
    return fSize > state.fPointSizeMin ? fSize : state.fPointSizeMin;
}

void ProcessVertex(D3DContext& ctx, InputVertex in, SwTnLVertex& out) {
    const SoftwarePipeline& sw = ctx.sw;
    const DWORD dwOps = sw.params.dwVertexOps;
    if (sw.format.bTransformed) {
        PlacePreTransformed(sw.params, in, out);
    } else {
        PlaceUntransformed(sw, in, out);
    }

    const bool bSized = dwOps & vertex_op::kPointSize;
    // Has to precede the op list and CopyColors, as it resets the packed colours.
    SwTnLLoadVertex(ctx, in, out);
    if ((dwOps & vertex_op::kRunOpList) || (bSized && sw.state.bPointScale)) SwTnLRunOpList(ctx);
    CopyColors(sw, in, out);
    if (dwOps & vertex_op::kTableFog) SwTnLApplyTableFog(sw.fog, out);

    // The size takes r of the first set only after a projected set has taken its q.
    SwTnLMakeTexCoords(ctx, in, out);
    if (bSized) out.afTex[0][kR] = SwTnLPointSize(ctx, in);
    // Unpacked last, so that the floats match the packed colours after lighting, copying and fog.
    if (dwOps & vertex_op::kUnpackDiffuse) out.afDiffuse = UnpackColor(out.dwDiffuse);
    if (dwOps & vertex_op::kUnpackSpecular) out.afSpecular = UnpackColor(out.dwSpecular);
}

}  // namespace

// An unlit vertex without colours of its own is white, and has no fog, whatever the record held before.
void SwTnLLoadVertex(D3DContext& ctx, InputVertex in, SwTnLVertex& out) {
    ctx.sw.work.in = in;
    ctx.sw.work.pOut = &out;
    out.dwDiffuse = kDefaultDiffuse;
    out.dwSpecular = kDefaultSpecular;
    out.afSpecular[kAlpha] = kFullChannel;
}

void SwTnLProcessVertices(D3DContext& ctx) {
    const SwTnLBatch& batch = ctx.sw.batch;
    const ULONG cjStride = ctx.sw.format.cDwords * sizeof(DWORD);
    for (ULONG i = 0; i < batch.dwVertexCount; ++i) {
        SwTnLVertex& record = batch.pVertexArea[i];
        // Placing the vertex assigns dwClipCode anew, which also clears the mark, so a shared
        // vertex is worked out once.
        if (record.dwClipCode & VERTEX_PENDING) ProcessVertex(ctx, {batch.pVertices + i * cjStride}, record);
    }
}

void SwTnLProject(const SwTnLParams& params, SwTnLVertex& vertex) {
    // Needed first, as the three lines below multiply by it: x 1 and w 2, at scale 320 and offset
    // 320, give 1 * 320 * 0.5 + 320 = 480.
    vertex.rhw = 1 / vertex.vClip[kW];
    vertex.sx = vertex.vClip[kX] * params.scale.x * vertex.rhw + params.offset.x;
    vertex.sy = vertex.vClip[kY] * params.scale.y * vertex.rhw + params.offset.y;
    vertex.sz = vertex.vClip[kZ] * params.scale.z * vertex.rhw + params.offset.z;
}
