// Works the vertex engine's constants out of the Direct3D state. Each step dirties those that build on it.
#include <limits>
#include <utility>

#include "chip/hw_vertex.h"
#include "d3d/context.h"

namespace {

// One step short, so that the far plane stays inside the depth range whatever the rounding.
constexpr float kViewportDepthScale = kDepthScale - 1;

// Direct3D multiplies row vectors, so each result is a dot product with a column; transposing puts
// each column into one vector of the constants.
D3DMATRIX Transposed(const D3DMATRIX& matrix) {
    D3DMATRIX result;
    MatrixTranspose(result, matrix);
    return result;
}

// Puts the row that yields w ahead of those for x, y and z. Each row is a dot product of its own,
// so only the order of the results changes.
D3DMATRIX ScreenMatrix(const D3DMATRIX& matrix) {
    const auto [x, y, z, w] = std::bit_cast<std::array<Vector4, 4>>(Transposed(matrix));
    return std::bit_cast<D3DMATRIX>(std::array{w, x, y, z});
}

NormalMatrix NormalMatrixOf(const D3DMATRIX& matrix) {
    const auto column = [&](ULONG i) { return Vector4{matrix.m[0][i], matrix.m[1][i], matrix.m[2][i], 0}; };
    return {column(0), column(1), column(2)};
}

D3DMATRIX ViewportMatrix(const ViewportPair& pair) {
    D3DMATRIX matrix;
    MatrixIdentity(matrix);
    for (ULONG iAxis = 0; iAxis < 3; ++iAxis) {
        matrix.m[iAxis][iAxis] = pair.afScale[iAxis];
        matrix.m[3][iAxis] = pair.afOffset[iAxis];
    }
    return matrix;
}

ClipInterval ScaledInterval(DWORD dwStart, DWORD dwLength, float fScale) {
    return {dwStart * fScale, (dwStart + dwLength) * fScale};
}

// The scales are the full width and height because kBias has already brought x and y to between 0
// and w. For y from 0 to 480 the scale is −480 and the offset 480, so 0 maps to 480 and 1 to 0.
// The anti-alias scale enters too, so a change of that mode bit calls for a new derivation.
void DeriveViewport(D3DContext& ctx) {
    TransformState& transforms = ctx.transforms;
    VertexConstants& constants = ctx.ve.constants;
    const bool bAntiAlias = ctx.hw.dwModeWord & mode_word::kAntiAlias;
    const float fScaleX = bAntiAlias ? ctx.antiAlias.afAAScale[0] : 1;
    const float fScaleY = bAntiAlias ? ctx.antiAlias.afAAScale[1] : 1;
    const ClipInterval x = ScaledInterval(transforms.viewport.dwX, transforms.viewport.dwWidth, fScaleX);
    const ClipInterval y = ScaledInterval(transforms.viewport.dwY, transforms.viewport.dwHeight, fScaleY);

    constants.viewportArea = {x, y};
    constants.afScreenScale = {fScaleX, fScaleY, kDepthScale, 1};
    constants.viewport = {
        .afScale = {x.fMax - x.fMin, y.fMin - y.fMax,
                    (transforms.fMaxZ - transforms.fMinZ) * kViewportDepthScale, 1},
        .afOffset = {x.fMin, y.fMax, transforms.fMinZ * kDepthScale, 0},
    };

    D3DMATRIX* const pSlots = transforms.aMatrixSlots;
    pSlots[matrix_slot::kViewport] = ViewportMatrix(constants.viewport);
    MatrixInverse(pSlots[matrix_slot::kInverseViewport], pSlots[matrix_slot::kViewport]);
    constants.inverseViewport = Transposed(pSlots[matrix_slot::kInverseViewport]);
    ctx.ve.dwVeDirty |= upload::kViewport | upload::kClipRanges;
    // The slots kEyeToScreen and kModelToScreen contain the viewport matrix just replaced, so both
    // steps must follow.
    ctx.ve.dwDeriveDirty |= derive::kProjection | derive::kWorld;
}

void DeriveProjection(D3DContext& ctx) {
    using namespace matrix_slot;
    D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    MatrixMultiply(pSlots[kEyeToClip], pSlots[D3DTRANSFORMSTATE_PROJECTION], pSlots[kBias]);
    MatrixMultiply(pSlots[kEyeToScreen], pSlots[kEyeToClip], pSlots[kViewport]);
    ctx.ve.constants.eyeToClip = Transposed(pSlots[kEyeToClip]);
    ctx.ve.constants.eyeToScreen = ScreenMatrix(pSlots[kEyeToScreen]);
    ctx.ve.dwVeDirty |= upload::kProjection;
    ctx.ve.dwDeriveDirty |= derive::kView | derive::kWorld;
}

void DeriveView(D3DContext& ctx) {
    using namespace matrix_slot;
    D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    D3DMATRIX worldToClip;
    MatrixMultiply(worldToClip, pSlots[D3DTRANSFORMSTATE_VIEW], pSlots[kEyeToClip]);
    // Planes go by the inverse transpose, which keeps a point on its plane through the change of
    // space; DeriveClipPlanes reads it.
    MatrixInverseTranspose(pSlots[kPlaneToClip], worldToClip);
    MatrixInverseTranspose(pSlots[kViewNormal], pSlots[D3DTRANSFORMSTATE_VIEW]);
    ctx.ve.dwVeDirty |= upload::kView;
    // Each model-to-eye matrix contains the view, so all need deriving, not just those whose world
    // matrix changed.
    ctx.ve.dwWorldDirty = kAllMatrices;
    ctx.ve.dwDeriveDirty |= derive::kWorld | derive::kClipPlanes | derive::kLights;
}

void DeriveModelToEye(D3DContext& ctx, ULONG iWorld) {
    D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    D3DMATRIX& toEye = pSlots[matrix_slot::kModelToEye + iWorld];
    D3DMATRIX& normal = pSlots[matrix_slot::kModelNormal + iWorld];
    MatrixMultiply(toEye, pSlots[D3DTS_WORLDMATRIX(iWorld)], pSlots[D3DTRANSFORMSTATE_VIEW]);
    MatrixInverseTranspose(normal, toEye);
    ctx.ve.constants.aModelToEye[iWorld] = Transposed(toEye);
    ctx.ve.constants.aModelNormal[iWorld] = NormalMatrixOf(normal);
}

void DeriveWorld(D3DContext& ctx) {
    using namespace matrix_slot;
    D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    DeriveModelToEye(ctx, 0);
    MatrixMultiply(pSlots[kModelToClip], pSlots[kModelToEye], pSlots[kEyeToClip]);
    MatrixMultiply(pSlots[kModelToScreen], pSlots[kModelToEye], pSlots[kEyeToScreen]);
    ctx.ve.constants.modelToClip = Transposed(pSlots[kModelToClip]);
    ctx.ve.constants.modelToScreen = ScreenMatrix(pSlots[kModelToScreen]);
    ctx.ve.dwVeDirty |= upload::kWorld;
}

// Matrices beyond the count need no record: a larger count dirties them all.
void DeriveBlendMatrices(D3DContext& ctx) {
    // Takes all the bits at once. With a count of 2 and bits 1 and 2 set, matrix 1 is derived and
    // marked for upload, and bit 2 is dropped.
    const DWORD flChanged = std::exchange(ctx.ve.dwWorldDirty, 0);
    for (ULONG iWorld = 0; iWorld < BlendMatrixCount(ctx.ve.keyA.transform); ++iWorld) {
        if (!(flChanged & 1u << iWorld)) continue;
        DeriveModelToEye(ctx, iWorld);
        ctx.ve.dwBlendUploadMask |= 1u << iWorld;
    }
}

void DeriveClipPlanes(D3DContext& ctx) {
    const TransformState& transforms = ctx.transforms;
    Vector4* pPlane = ctx.ve.constants.afUserPlanes;
    for (ULONG iPlane = 0; iPlane < kUserClipPlanes; ++iPlane) {
        // Enabled planes are packed without gaps: with planes 0 and 2 enabled, plane 2 goes to the
        // second place. The upload takes as many from the front as the key counts.
        if (!(ctx.rs[D3DRENDERSTATE_CLIPPLANEENABLE] & 1u << iPlane)) continue;
        *pPlane++ = SwTnLTransformVec4(transforms.afClipPlane[iPlane],
                                       transforms.aMatrixSlots[matrix_slot::kPlaneToClip]);
    }
    ctx.ve.dwVeDirty |= upload::kClipPlanes;
}

// The fog vector lies behind the lights, and moves with their number.
void DeriveLights(D3DContext& ctx) {
    StateKey& key = ctx.ve.keyA;
    std::ranges::fill(key.aLight, LightKey{});
    // This stands ahead of the return because switching the lighting off also moves the fog
    // vector.
    if (ctx.rs[D3DRENDERSTATE_FOGENABLE]) ctx.ve.dwVeDirty |= upload::kFog;
    if (!key.bLighting) return;

    LightKey* pKey = key.aLight;
    // The keys follow the order of Drawn(), which the upload uses too, so a light's key and its
    // constants match by position.
    for (const DWORD dwIndex : ctx.lights.Drawn()) {
        D3DLightRecord& light = ctx.lights.pLights[dwIndex];
        PlaceLightInEyeSpace(ctx, light);
        *pKey++ = light.key;
    }
    ctx.ve.dwVeDirty |= upload::kLights;
}

// The engine fills a short set up with 0 and a last 1, where Direct3D puts the 1 right behind the set; and
// it divides by the fourth result, where Direct3D divides by the last one that the flags count. A projected
// set of at least that count arrives with its last component in w and the 1 in z; a shorter one arrives
// as it is.
void FitTextureMatrix(D3DMATRIX& transposed, TextureKey key, ULONG cInputs, ULONG cOutputs) {
    // Each name is the row for one result, and row[i] is the factor of input i.
    auto& [s, t, r, q] = transposed.m;
    if (key.generation != TexGen::None) {
        // q is the divisor, so it gets a copy of the last result that the flags count.
        if (key.bProjected && cOutputs == D3DTTFF_COUNT2) std::ranges::copy(t, q);
        if (key.bProjected && cOutputs == D3DTTFF_COUNT3) std::ranges::copy(r, q);
    } else if (key.bProjected && cInputs < cOutputs) {
        // With two inputs and three outputs, Direct3D's 1 is input 2 while the engine's is in w:
        // each row's factor 2 moves to place 3, and q becomes a copy of r.
        for (auto& row : transposed.m) row[3] = cInputs < 3 ? row[cInputs] : row[3];
        std::ranges::copy(transposed.m[cOutputs - 1], q);
    } else if (!key.bProjected) {
        // A set of two has its translation in s[2] and t[2], but the engine's 1 comes in w. A set
        // of three needs no move.
        if (cInputs == 1 || cInputs == 2) s[3] = s[cInputs];
        if (cInputs == 2) t[3] = t[2];
    } else if (cInputs == 2) {
        // The set (u, v) arrives with v in w and 1 in z, so v's factor moves to the fourth place
        // and the translation stays in the third.
        s[3] = s[1];
        std::ranges::copy(Vector4{t[0], q[1], t[2], t[1]}, q);
    } else if (cInputs == 3) {
        // Here the third component and the 1 have changed places, and the factors follow them.
        std::swap(s[2], s[3]);
        std::swap(t[2], t[3]);
        std::ranges::copy(Vector4{r[0], r[1], r[3], r[2]}, q);
    }
}

}  // namespace

void InitVertexConstants(VertexConstants& constants) {
    constants.depth = {.z = {0, kDepthScale}, .w = {0, std::numeric_limits<float>::max()}};
}

// Runs the steps in the order of their dependence: the derivations here only raise flags of steps
// further down, so one pass is enough.
void DeriveTransformConstants(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    if (TakeFlags(ve.dwDeriveDirty, derive::kViewport)) DeriveViewport(ctx);
    // The flags of the steps below stay set, and are served once the engine transforms again.
    if (!ve.bVeTnL) return;

    if (TakeFlags(ve.dwDeriveDirty, derive::kProjection)) DeriveProjection(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kView)) DeriveView(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kWorld)) DeriveWorld(ctx);
    if (ve.dwWorldDirty) DeriveBlendMatrices(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kClipPlanes)) DeriveClipPlanes(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kLightOrder)) SortActiveLights(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kLights)) DeriveLights(ctx);
}

void DeriveTextureMatrix(D3DContext& ctx, ULONG iStage) {
    VertexEngineState& ve = ctx.ve;
    D3DMATRIX& matrix = ve.constants.aTextureMatrix[iStage];
    // Starts afresh from the Direct3D matrix, because fitting the same constants twice would move
    // the factors twice. The result also depends on the stage key, the set's size and the output
    // count, so a change of those calls for this too.
    MatrixTranspose(matrix, ctx.transforms.aMatrixSlots[D3DTRANSFORMSTATE_TEXTURE0 + iStage]);
    FitTextureMatrix(matrix, ve.aStageKey[iStage], ve.SetSize(ctx.stages.CoordSet(iStage)),
                     ctx.stages.TransformCount(iStage));
}
