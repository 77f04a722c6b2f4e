/*
 * Turns the mirrored viewport, matrices and render states into the parameters, pipe flags and
 * combined matrices that vertex processing and clipping read. SwTnLValidateTransformState runs the
 * steps in an order that matters: texture sources come before the vertex operations, blend weights
 * before the blend matrices, and the adjusted projection before every product that contains it.
 * The dirty masks of the mirror say what the application changed, and the matrix flags pass on
 * what this validation has recomputed to the steps after it.
 */
#include "host_vertex/transform_state.h"

#include <algorithm>
#include <utility>

#include "chip/hw_vertex.h"
#include "d3d/context.h"
#include "host_vertex/blending.h"
#include "host_vertex/texture_coords.h"
#include "host_vertex/vectors.h"

namespace {

// How far the setup engine can be trusted with a primitive that the clip registers must then cut.
constexpr float kGuardBandPixels = 2048;

constexpr ClipLimits kFrustumLimits = {-1, 1, -1, 1};

ClipLimits ChooseClipLimits(const D3DContext& ctx) {
    const SwTnLParams& params = ctx.sw.params;
    const ClipLimits& view = params.view;
    const bool bPreTransformed = ctx.sw.format.bTransformed;
    if (!ctx.Settings().bGuardBand) return bPreTransformed ? view : kFrustumLimits;
    if (bPreTransformed) {
        return {view.fMinX - kGuardBandPixels, view.fMaxX + kGuardBandPixels, view.fMinY - kGuardBandPixels,
                view.fMaxY + kGuardBandPixels};
    }
    // Solves pixel = factor * scale + offset for the factor. For a viewport of 640 by 480 at the
    // origin with one sample to a pixel, x has scale and offset 320, which gives -7.4 to 5.4. The
    // y scale is negative, -240, so the positive pixel bound yields the minimum, about -7.53, and
    // the negative one the maximum, about 9.53.
    return {(-kGuardBandPixels - params.offset.x) / params.scale.x,
            (kGuardBandPixels - params.offset.x) / params.scale.x,
            (kGuardBandPixels - params.offset.y) / params.scale.y,
            (-kGuardBandPixels - params.offset.y) / params.scale.y};
}

void MapViewport(D3DContext& ctx) {
    const SwTnLState& state = ctx.sw.state;
    SwTnLParams& params = ctx.sw.params;
    const auto [dwX, dwY, dwWidth, dwHeight] = state.viewport;
    const DWORD dwHalfWidth = dwWidth / 2;
    const DWORD dwHalfHeight = dwHeight / 2;
    constexpr float kHalfDepth = kDepthScale / 2;

    const bool bAntiAlias = ctx.hw.dwModeWord & mode_word::kAntiAlias;
    for (const ULONG i : {kX, kY}) params.afSamples[i] = bAntiAlias ? ctx.antiAlias.afAAScale[i] : 1;
    const auto [fSamplesX, fSamplesY] = params.afSamples;
    // Clip space has y upwards and the screen has it downwards, hence the negative y scale. Depth
    // runs from -w to w, so half the range is the scale and the middle is the offset: with fMinZ 0
    // and fMaxZ 1, -1 maps to 0 and 1 to kDepthScale.
    params.scale = {dwHalfWidth * fSamplesX, dwHalfHeight * -fSamplesY,
                    (state.fMaxZ - state.fMinZ) * kHalfDepth};
    params.offset = {(dwX + dwHalfWidth) * fSamplesX, (dwY + dwHalfHeight) * fSamplesY,
                     (state.fMinZ + state.fMaxZ) * kHalfDepth};
    params.view = {static_cast<float>(dwX), static_cast<float>(dwX + dwWidth), static_cast<float>(dwY),
                   static_cast<float>(dwY + dwHeight)};
    // Must come last, since the limits are worked out from the scale, offset and view set above.
    params.clip = ChooseClipLimits(ctx);
}

void SwTnLSetViewport(D3DContext& ctx) {
    using namespace sw_dirty;
    // The vertex format counts too, because pre-transformed vertices are clipped in pixels and
    // others by factors of w.
    if (ctx.sw.state.dwDirty & (kVertexFormat | kViewport | kAntiAlias | kTarget)) MapViewport(ctx);

    // Bump mapping in two passes has no guard band to the left of the viewport or below it.
    if (ctx.hw.dwModeWord & mode_word::kBumpPassOrder) {
        SwTnLParams& params = ctx.sw.params;
        const ClipLimits edges = ctx.sw.format.bTransformed ? params.view : kFrustumLimits;
        params.clip.fMinX = edges.fMinX;
        params.clip.fMaxY = edges.fMaxY;
    }
}

void SwTnLSetBlendWeights(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    if (!(sw.state.dwDirty & (sw_dirty::kVertexBlend | sw_dirty::kVertexFormat))) return;

    // The last beta holds the indices, of which there are only four.
    const ULONG cBetas = sw.format.cBetas;
    // With indices, four betas leave three weights. The lower bound of 1 keeps the unsigned
    // subtraction from wrapping when the vertex has no betas.
    const ULONG cUsable = sw.state.dwBlendKind == BlendKind::Indexed
                              ? std::clamp<ULONG>(cBetas, 1, kMaxMatricesPerVertex) - 1
                              : std::min(cBetas, kMaxBlendWeights);
    // The application may ask for more weights than its vertices carry; three asked for with two
    // betas gives two.
    const DWORD dwWeights = std::min(ctx.rs[D3DRENDERSTATE_VERTEXBLEND], cUsable);
    // A new vertex format can change the number of weights by itself, and is then reported as a
    // change of blending as well.
    if (std::exchange(sw.params.dwBlendWeights, dwWeights) != dwWeights)
        sw.state.dwDirty |= sw_dirty::kVertexBlend;
}

void SwTnLSetVertexOps(D3DContext& ctx) {
    const FvfLayout& format = ctx.sw.format;
    const bool bLit = SwTnLIsLit(ctx);
    // bTexGen is fresh only because SwTnLSetTexCoordSources has already run.
    const bool bNeedsEyeSpace = bLit || ctx.sw.params.bTexGen || ctx.rs[D3DRENDERSTATE_FOGENABLE];

    DWORD& dwOps = ctx.sw.params.dwVertexOps;
    // Bits are set one by one, because others in this word, such as kPointSize, belong to other
    // code.
    SetFlags(dwOps, vertex_op::kRunOpList, bNeedsEyeSpace && !format.bTransformed);
    SetFlags(dwOps, vertex_op::kScreenClipCodes, format.bTransformed && ctx.Settings().bGuardBand);
    // A lit vertex gets its colours from the lighting, so those of the input are not copied over
    // them.
    SetFlags(dwOps, vertex_op::kCopyDiffuse, format.bDiffuse && !bLit);
    SetFlags(dwOps, vertex_op::kCopySpecular, format.bSpecular && !bLit);
}

// Which colours the clippers interpolate, and which are the same all over a primitive.
void SwTnLSetClipper(D3DContext& ctx) {
    const bool bGouraud = ctx.rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_GOURAUD;
    const bool bLerpDiffuse = bGouraud && (ctx.sw.format.bDiffuse || SwTnLIsLit(ctx));
    const bool bLerpSpecular = bGouraud && (ctx.sw.format.bSpecular || SwTnLIsLit(ctx));

    SwTnLPipe& pipe = ctx.sw.pipe;
    SetFlags(pipe.dwPipeFlags, PIPE_LERP_DIFFUSE, bLerpDiffuse);
    SetFlags(pipe.dwPipeFlags, PIPE_CONST_DIFFUSE, !bLerpDiffuse);
    SetFlags(pipe.dwPipeFlags, PIPE_LERP_SPECULAR, bLerpSpecular);
    SetFlags(pipe.dwPipeFlags, PIPE_CONST_SPECULAR, !bLerpSpecular);
    // Fog alone needs specular as well, since its factor travels in the alpha.
    SetFlags(pipe.dwPipeFlags, PIPE_SPECULAR,
             ctx.rs[D3DRENDERSTATE_SPECULARENABLE] || ctx.rs[D3DRENDERSTATE_FOGENABLE]);
    SetFlags(pipe.dwPipeFlags, PIPE_FLAT, !bGouraud);
    pipe.dwConstDiffuse = kDefaultDiffuse;
    pipe.dwConstSpecular = kDefaultSpecular;
}

// z becomes 2z - w, so that the near plane is tested like the left and the bottom one.
void SwTnLAdjustProjection(SoftwarePipeline& sw) {
    if (!(sw.state.dwTransformDirty & TransformBit(D3DTRANSFORMSTATE_PROJECTION))) return;
    sw.matrices.matProjection = sw.state.amatTransform[D3DTRANSFORMSTATE_PROJECTION];
    // A depth of 0 becomes -w, and a depth of w stays w. The matrix is copied afresh from the
    // mirror each time, so the change is never applied twice.
    for (auto& row : sw.matrices.matProjection.m) row[kZ] = 2 * row[kZ] - row[kW];
    sw.matrices.dwMatrixFlags |= matrix_flag::kProjection;
}

// Whatever is dirty: a matrix may have changed while blending was off, or used fewer of them.
void ComposeBlendMatrices(SoftwarePipeline& sw) {
    SwTnLMatrices& matrices = sw.matrices;
    // An indexed vertex may name any matrix, so all are needed. Otherwise two weights need
    // matrices 0 to 2, as the last matrix has no weight of its own.
    const ULONG cMatrices =
        sw.state.dwBlendKind == BlendKind::Indexed ? kBlendMatrices : sw.params.dwBlendWeights + 1;
    for (ULONG i = 0; i < cMatrices; ++i) {
        const D3DMATRIX& world = sw.state.amatWorld[i];
        MatrixMultiply(matrices.amatBlendWorldViewProj[i], world, matrices.matViewProj);
        MatrixMultiply(matrices.amatBlendWorldView[i], world, sw.state.View());
        if (D3DMATRIX worldInvT; MatrixInverseTranspose(worldInvT, world)) {
            // The inverse transpose of a product is the product of the inverse transposes in the
            // same order, so the view's part, computed earlier in SwTnLComposeMatrices, serves
            // every world matrix.
            MatrixMultiply(matrices.amatBlendWorldViewInvT[i], worldInvT, matrices.matViewInvT);
        }
    }
}

// A singular matrix leaves the last inverse in force.
void SwTnLComposeMatrices(SoftwarePipeline& sw) {
    const SwTnLState& state = sw.state;
    SwTnLMatrices& matrices = sw.matrices;
    MatrixInverseTranspose(matrices.matViewInvT, state.View());
    matrices.dwMatrixFlags |= matrix_flag::kViewInvT;
    MatrixMultiply(matrices.matWorldView, state.amatWorld[0], state.View());
    MatrixInverseTranspose(matrices.matWorldViewInvT, matrices.matWorldView);

    // A change of the view or projection spreads from here: the flags set below also renew the
    // world product and all enabled clip planes.
    if ((state.dwTransformDirty & TransformBit(D3DTRANSFORMSTATE_VIEW)) ||
        (matrices.dwMatrixFlags & matrix_flag::kProjection)) {
        MatrixMultiply(matrices.matViewProj, state.View(), matrices.matProjection);
        MatrixInverseTranspose(matrices.matViewProjInvT, matrices.matViewProj);
        matrices.dwMatrixFlags |= matrix_flag::kViewProj | matrix_flag::kViewProjInvT;
    }
    if ((state.dwWorldDirty & WorldBit(0)) || (matrices.dwMatrixFlags & matrix_flag::kViewProj)) {
        MatrixMultiply(matrices.matWorldViewProj, state.amatWorld[0], matrices.matViewProj);
    }
    if (sw.params.dwBlendWeights != 0) ComposeBlendMatrices(sw);
}

void SwTnLTransformClipPlanes(SoftwarePipeline& sw) {
    const SwTnLState& state = sw.state;
    DWORD dwStale = state.dwClipPlaneEnable;
    // If planes 0 and 2 are enabled and only 2 is dirty, just 2 is transformed; after a new view
    // or projection both are.
    if (!(sw.matrices.dwMatrixFlags & matrix_flag::kViewProjInvT)) dwStale &= state.dwClipPlaneDirty;
    for (ULONG i = 0; i < kUserClipPlanes; ++i) {
        if (!(dwStale >> i & 1)) continue;
        // Planes go by the inverse transpose, which keeps their product with a transformed point
        // the same as in world space.
        sw.params.afClipPlaneClip[i] = SwTnLTransformVec4(state.afClipPlane[i], sw.matrices.matViewProjInvT);
    }
}

}  // namespace

void SwTnLValidateTransformState(D3DContext& ctx) {
    SwTnLSetViewport(ctx);
    SwTnLSetTexCoordSources(ctx);
    SwTnLSetBlendWeights(ctx);
    SwTnLSetVertexOps(ctx);
    SwTnLSetClipper(ctx);
    SwTnLSetPassFlags(ctx);
    SwTnLAdjustProjection(ctx.sw);
    SwTnLComposeMatrices(ctx.sw);
    SwTnLTransformClipPlanes(ctx.sw);
}

void SwTnLSetPassFlags(D3DContext& ctx) {
    const DWORD dwMode = ctx.hw.dwModeWord;
    const bool bSecondPass = dwMode & mode_word::kSecondPass;
    // The third set is sent in a second pass only, where sets 0 and 1 are switched off.
    const bool bThirdSet = bSecondPass && (dwMode & mode_word::kTwoPass);
    const bool bBumpOrder = dwMode & mode_word::kBumpPassOrder;

    DWORD& dwFlags = ctx.sw.pipe.dwPipeFlags;
    SetFlags(dwFlags, PIPE_TEX0, !bSecondPass);
    SetFlags(dwFlags, PIPE_TEX1, !bSecondPass && (dwMode & mode_word::kTwoTextures));
    SetFlags(dwFlags, PIPE_TEX2_SCREEN1, bThirdSet && bBumpOrder);
    SetFlags(dwFlags, PIPE_SCREEN0_TEX2, bThirdSet && !bBumpOrder);
    // Has to follow the flags above, because the wrap test asks them which sets are sent.
    SetFlags(dwFlags, PIPE_TEX_WRAP, SwTnLWrapsAnyTexSet(ctx));
}
