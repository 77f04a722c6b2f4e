// Brings the state keys up to date before a batch.
#include <utility>

#include "chip/vertex_packets.h"
#include "d3d/context.h"
#include "d3d/two_pass.h"

namespace {

// Fog that ends beyond the depth range must be meant in eye distances.
constexpr float kLeastFogEndForW = 1.2f;

// The normal and the point size behind it, read together as weights.
constexpr ULONG kNormalAndSizeDwords = 4;

// Has to run before the stage keys are derived: it can mark the textures dirty, and its pass count
// decides how many stages DeriveTextureState goes through. With a single pass, afFirstPassScale is
// left as it was.
void DerivePasses(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    const DWORD flMode =
        ctx.hw.dwModeWord & (mode_word::kTwoPass | mode_word::kBumpPassOrder | mode_word::kTwoTextures);
    const TextureRouting routing{flMode, ctx.stages.dwTextureCount};
    // The exchange stores the new routing and hands back the old one, so the stage keys are
    // rebuilt when a mode bit or the texture count differs, not on every batch.
    if (std::exchange(ve.routing, routing) != routing) ve.dwDeriveDirty |= derive::kTextures;

    ve.dwPassCount = flMode & mode_word::kTwoPass ? 2 : 1;
    if (ve.dwPassCount == 1) return;
    const SIZEL picture = SecondPassPictureSize(ctx);
    ve.constants.afFirstPassScale = {1.0f / NextPowerOfTwo(picture.cx), 1.0f / NextPowerOfTwo(picture.cy), 0,
                                     1};
}

FogKind FogKindOf(DWORD dwMode) {
    switch (dwMode) {
        case D3DFOG_EXP: return FogKind::Exponential;
        case D3DFOG_EXP2: return FogKind::ExponentialSquared;
        case D3DFOG_LINEAR: return FogKind::Linear;
        default: return FogKind::None;
    }
}

// The vertex fog mode wins whenever it is set, and the table mode counts only without it. With fog
// disabled the kind becomes None, which also clears the flags below, so no stale fog variant stays
// in the key.
void DeriveFogKey(D3DContext& ctx) {
    const RenderStates& rs = ctx.rs;
    const bool bVertexFog = rs[D3DRENDERSTATE_FOGVERTEXMODE] != D3DFOG_NONE;
    const DWORD dwMode = rs[bVertexFog ? D3DRENDERSTATE_FOGVERTEXMODE : D3DRENDERSTATE_FOGTABLEMODE];

    StateKey& key = ctx.ve.keyA;
    key.fog = FogKindOf(rs[D3DRENDERSTATE_FOGENABLE] ? dwMode : D3DFOG_NONE);
    const bool bFog = key.fog != FogKind::None;
    key.bTableFog = bFog && !bVertexFog;
    key.bRangeFog = bFog && bVertexFog && rs[D3DRENDERSTATE_RANGEFOGENABLE];
    // An end of 1.0 leaves this clear, an end of 100 sets it. The end is read from the fog
    // constants, not from the render state.
    key.bFogFromW = bFog && ctx.ve.constants.fog.fEnd >= kLeastFogEndForW;
    if (bFog) ctx.ve.dwVeDirty |= upload::kFog;
}

// Vertices that bring their own sizes need the sized program whatever the render state says.
PrimitiveMode SizedModeOf(const D3DContext& ctx, PrimitiveMode mode) {
    const VertexEngineState& ve = ctx.ve;
    const bool bPlain = !ve.bPointSprite && !ve.keyA.bPointScale && !ve.keyA.bVertexPointSize;
    if (bPlain && ctx.rs.AsFloat(D3DRS_POINTSIZE) == 1) return mode;
    // Tested before the sprite flag, so points drawn as triangles stay triangles even when they
    // are sprites.
    if (mode == PrimitiveMode::PointTriangles) return PrimitiveMode::SizedPointTriangles;
    return ve.bPointSprite ? PrimitiveMode::Sprites : PrimitiveMode::SizedPoints;
}

// The vertex fetch has no slot for a point's size: it borrows the weights', or, if they are in use, a
// texture's.
void PlacePointSize(VertexEngineState& ve) {
    using namespace ve_format;
    // If the weights are in use, nothing else changes here: the two keyA flags stay false, as
    // DerivePrimitiveKey left them.
    ve.bPointSizeInCoords = kWeightCount.Of(ve.dwCoordWord) != 0;
    if (ve.bPointSizeInCoords) return;
    ve.keyA.bPointSizeInWeights = true;
    ve.keyA.bPointSizeAfterNormal = TakeFlags(ve.dwCoordWord, kNormal);
    // A normal takes three dwords, so with the size behind it the fetch reads 3 + 1 = 4; without a
    // normal the size is a single weight.
    kWeightCount.Set(ve.dwCoordWord, ve.keyA.bPointSizeAfterNormal ? kNormalAndSizeDwords : 1);
}

// Other primitives only step over it, as one more weight.
void SkipPointSize(VertexEngineState& ve) {
    using namespace ve_format;
    if (IsShader(ve.keyA.transform) || ve.dwCoordWord & kNormal) return;
    kWeightCount.Set(ve.dwCoordWord, kWeightCount.Of(ve.dwCoordWord) + 1);
}

// The format is decoded before the size is placed, because PlacePointSize and SkipPointSize edit
// dwCoordWord in place: SkipPointSize adds one to whatever count it finds.
void DerivePrimitiveKey(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    StateKey& key = ve.keyA;
    DecodeVertexFormat(ctx);
    ve.bPointSizeInCoords = false;
    key.bPointSizeInWeights = key.bPointSizeAfterNormal = key.bPackedDiffuse = key.bPackedSpecular = false;

    // Noted before SizedModeOf replaces the primitive; afterwards a sized mode or a sprite would
    // no longer pass this test, and the size would be skipped instead of placed.
    const bool bPoints =
        key.primitive == PrimitiveMode::Points || key.primitive == PrimitiveMode::PointTriangles;
    if (bPoints) key.primitive = SizedModeOf(ctx, key.primitive);
    if (key.bVertexPointSize) (bPoints ? PlacePointSize : SkipPointSize)(ve);
    ve.dwVeDirty |= upload::kViewport;  // for the clip ranges, which go by the primitive
    // Cleared at the end, so that a request raised again by one of the calls above is dropped too.
    ve.dwDeriveDirty &= ~derive::kPrimitive;
}

// A size that the program works out is limited by the program.
void DerivePointSize(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    const float fMax = std::min<float>(ctx.rs.AsFloat(D3DRS_POINTSIZE_MAX), kMaxPointSize);
    // The minimum gives way to the maximum, since std::clamp needs its bounds in order: if fMax is
    // 8, a minimum of 10 becomes 8.
    const float fMin = std::min(ctx.rs.AsFloat(D3DRS_POINTSIZE_MIN), fMax);
    const float fSize = ctx.rs.AsFloat(D3DRS_POINTSIZE);
    const bool bComputed = ve.keyA.bVertexPointSize || (ve.keyA.bPointScale && ve.bVeTnL);
    const Vector4 afSize{0, bComputed ? fSize : std::clamp(fSize, fMin, fMax), fMax, fMin};
    if (!HaveSameBits(std::exchange(ve.constants.points.afSize, afSize), afSize))
        ve.dwVeDirty |= upload::kPoints;
}

// Copies what earlier steps put into keyA, so it must follow the fog and primitive keys. Fields of
// keyB that are not named here keep their values.
void DeriveScreenKey(StateKey& key, const StateKey& keyA) {
    key.primitive = keyA.primitive;
    key.bGouraud = keyA.bGouraud;
    key.transform = keyA.transform;
    key.bNormalize = keyA.bNormalize;
    key.cClipPlanes = keyA.cClipPlanes;
    key.bFogFromW = keyA.bFogFromW;
    key.bTableFog = keyA.bTableFog;
    key.bVertexPointSize = keyA.bVertexPointSize;
}

TexGen GenerationOf(const TextureStages& stages, ULONG iStage) {
    // The state holds a coordinate set in its low bits and a generation mode above them. Taking
    // the set away leaves the mode: 0x00010002 with set 2 gives 0x00010000, the camera-space
    // normal.
    switch (stages.adwTSS[iStage][D3DTSS_TEXCOORDINDEX] - stages.CoordSet(iStage)) {
        case D3DTSS_TCI_CAMERASPACENORMAL: return TexGen::Normal;
        case D3DTSS_TCI_CAMERASPACEPOSITION: return TexGen::Position;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: return TexGen::Reflection;
        default: return TexGen::None;
    }
}

void DeriveStageKey(D3DContext& ctx, ULONG iStage) {
    const TextureStages& stages = ctx.stages;
    const D3DSurfaceRecord* const pTexture = stages.apStageTexRecord[iStage];
    TextureKey& key = ctx.ve.aStageKey[iStage];
    key = {};
    if (!pTexture) return;

    key.flWrap = ctx.rs.WrapOf(stages.CoordSet(iStage));
    // Generation, matrices and projection are set up only when the vertex engine does the
    // transform. Otherwise the key asks at most for the texture's own scale, for sizes that are
    // not powers of two.
    if (ctx.ve.bVeTnL) {
        key.bTransform = stages.TransformCount(iStage) != 0;
        key.generation = GenerationOf(stages, iStage);
        key.bProjected = (stages.adwTSS[iStage][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
        if (key.bTransform) DeriveTextureMatrix(ctx, iStage);
    } else {
        key.bScaled = pTexture->bNonPow2;
        ctx.ve.constants.afTextureScale[iStage] = {pTexture->fScaleU, pTexture->fScaleV, 0, 1};
    }
}

}  // namespace

void DeriveTextureState(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    DerivePasses(ctx);
    if (TakeFlags(ve.dwDeriveDirty, derive::kVertexFormat)) DecodeVertexFormat(ctx);
    DeriveTransformConstants(ctx);

    if (TakeFlags(ve.dwDeriveDirty, derive::kFog)) DeriveFogKey(ctx);
    // Only tested here; DerivePrimitiveKey clears the bit itself.
    if (ve.dwDeriveDirty & derive::kPrimitive) DerivePrimitiveKey(ctx);
    DerivePointSize(ctx);  // also for lines, whose setup vertices carry the size
    DeriveScreenKey(ve.keyB, ve.keyA);

    // Taken last, so that a change of routing found by DerivePasses in this same call is still
    // served.
    if (!TakeFlags(ve.dwDeriveDirty, derive::kTextures)) return;
    const ULONG cStages = ve.dwPassCount > 1 ? kTextureStages : kTextureUnits;
    for (ULONG iStage = 0; iStage < cStages; ++iStage) DeriveStageKey(ctx, iStage);
    ve.dwVeDirty |= upload::kTextures;
}
