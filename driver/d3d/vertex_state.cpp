/*
 * Turns Direct3D vertex formats, render states and primitive classes into the key fields,
 * coordinate word and dirty bits that later choose a vertex program and its constants. A new
 * format is only noted at first; decoding it fills in the layout, then the material sources, and
 * then the transform kind if need be, each step reading what the one before left. Most of the work
 * just sets derive or upload bits in the context's VertexEngineState. Only the choice of a
 * primitive mode, made for each batch, writes to the command stream.
 */
#include "d3d/vertex_state.h"

#include "chip/hw_vertex.h"
#include "chip/setup_engine.h"
#include "chip/texture.h"
#include "chip/vertex_packets.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/fvf.h"
#include "d3d/state_emission.h"

namespace {

// As much as the pixel group that the line form makes dirty.
constexpr ULONG kLineControlRoom = 3 * kPacketDwords * 4 * sizeof(ULONG);

// Rewrites just the fields of the coordinate word that the format decides; the texture sets'
// fields are left to validation, which the two dirty bits at the end bring about.
void TakeLayout(VertexEngineState& ve, const FvfLayout& layout) {
    using namespace ve_format;
    SetFlags(ve.dwCoordWord, kPositionHasW, layout.bTransformed);
    SetFlags(ve.dwCoordWord, kNormal, layout.bNormal);
    kWeightCount.Set(ve.dwCoordWord, layout.cBetas);
    kDiffuse.Set(ve.dwCoordWord, layout.bDiffuse ? kPackedColor : kNoColor);
    kSpecular.Set(ve.dwCoordWord, layout.bSpecular ? kPackedColor : kNoColor);

    ve.dwVertexDwords = layout.cDwords;
    ve.dwTexCoordCount = layout.cTexSets;
    for (ULONG iSet = 0; iSet < kTexCoordSets; ++iSet) {
        // Relative to the first set: sets that start at dwords 6 and 8 of the vertex get offsets 0
        // and 2.
        ve.adwTexCoordOffset[iSet] = layout.aiTexSet[iSet] - layout.aiTexSet[0];
        ve.adwTexCoordSize[iSet] = layout.acTexComponents[iSet];
    }

    // A point size that goes away leaves its place in the key behind.
    if (layout.bPointSize || ve.keyA.bVertexPointSize) ve.dwDeriveDirty |= derive::kPrimitive;
    ve.keyA.bVertexPointSize = layout.bPointSize;
    ve.dwDeriveDirty |= derive::kTextures;
    ve.dwVeDirty |= upload::kCoordWord;
}

// The last weight is implied, so n weights blend n + 1 matrices: D3DVBF_2WEIGHTS gives Blend3, or
// Indexed3 when the vertices carry matrix indices.
TransformKind FixedTransformKind(const RenderStates& rs) {
    using enum TransformKind;
    const bool bIndexed = rs[D3DRS_INDEXEDVERTEXBLENDENABLE];
    switch (rs[D3DRENDERSTATE_VERTEXBLEND]) {
        case D3DVBF_DISABLE: return World;
        case D3DVBF_1WEIGHTS: return bIndexed ? Indexed2 : Blend2;
        case D3DVBF_2WEIGHTS: return bIndexed ? Indexed3 : Blend3;
        case D3DVBF_3WEIGHTS: return bIndexed ? Indexed4 : Blend4;
        case D3DVBF_0WEIGHTS: return bIndexed ? Indexed1 : Blend4;
        default: return bIndexed ? World : Blend4;
    }
}

// Transformed and pre-transformed vertices keep different constants at the same addresses.
DWORD ConstantsSharedWithScreenVertices(const StateKey& key) {
    DWORD flUpload = upload::kViewport;
    if (key.cClipPlanes) flUpload |= upload::kClipPlanes;
    if (key.bLighting && key.fog != FogKind::None) flUpload |= upload::kFog;
    return flUpload;
}

// The key has two bits for a source; the third value names none and counts as the material.
MaterialSource MaterialSourceOf(const D3DContext& ctx, DWORD dwState) {
    constexpr DWORD kSourceBits = 0x3;
    const DWORD dwSource =
        ctx.rs[D3DRENDERSTATE_COLORVERTEX] ? ctx.rs[dwState] & kSourceBits : D3DMCS_MATERIAL;
    if (dwSource == D3DMCS_COLOR1 && ctx.ve.dwFVF & D3DFVF_DIFFUSE) return MaterialSource::FirstColor;
    if (dwSource == D3DMCS_COLOR2 && ctx.ve.dwFVF & D3DFVF_SPECULAR) return MaterialSource::SecondColor;
    return MaterialSource::Material;
}

// The fill mode matters to triangles alone. It is compared with the D3DFILL values directly, so
// the mode word must hold it in that numbering.
PrimitiveMode PrimitiveModeOf(PrimitiveClass primitiveClass, DWORD dwFillMode) {
    if (primitiveClass == PrimitiveClass::Points) return PrimitiveMode::Points;
    if (primitiveClass == PrimitiveClass::Lines) return PrimitiveMode::Lines;
    if (dwFillMode == D3DFILL_POINT) return PrimitiveMode::PointTriangles;
    return dwFillMode == D3DFILL_WIREFRAME ? PrimitiveMode::WireTriangles : PrimitiveMode::Triangles;
}

void ChangePrimitiveMode(D3DContext& ctx, PrimitiveMode mode) {
    ctx.ve.keyA.primitive = mode;
    // Just the software pipeline's kind turns into sprites; the key keeps Points. Both must be set
    // before the size word is worked out, which reads one or the other.
    ctx.sw.state.dwPrimKind =
        mode == PrimitiveMode::Points && ctx.IsDirectX8() ? PrimitiveMode::Sprites : mode;
    UpdateVertexSizeWord(ctx);
    ctx.hw.dwHwDirty |= HWDIRTY_MODE;
}

// The next emission puts the triangles' registers back.
void EmitLineControl(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    const bool bTextured = ctx.ve.keyA.bTextured;
    // The bit is cleared in the word sent, not in the image, so without a texture the stage
    // register differs from its image and HWDIRTY_TEXTURE must be raised too.
    const DWORD dwStage = bTextured ? hw.dwStageGlobal : hw.dwStageGlobal & ~texture_stage::kSpecular;
    StreamWriter out{*ctx.pCmdStream};
    out.EnsureRoom(kLineControlRoom);
    ReservePacketsAmply(out, 1).Packet<Reg::DrawControl, Reg::TextureStage>(hw.dwLineDrawCtl, dwStage);
    out.Submit();
    hw.dwHwDirty |= bTextured ? HWDIRTY_PIXEL : HWDIRTY_PIXEL | HWDIRTY_TEXTURE;
}

}  // namespace

// Decoding waits for the derive bit, so several changes between two batches cost one decoding.
void SetVertexFormat(D3DContext& ctx, DWORD dwFVF) {
    if (dwFVF == ctx.ve.dwFVF) return;
    ctx.ve.dwFVF = dwFVF;
    ctx.ve.dwDeriveDirty |= derive::kVertexFormat;
    DecodeVertexFormat(ctx);
}

bool DecodeVertexFormat(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    if (!(ve.dwFVF & D3DFVF_POSITION_MASK)) return false;

    const FvfLayout layout = DecodeFvf(ve.dwFVF);
    // Must be read before bVeTnL is overwritten. The two flags are opposites, so equality means a
    // change: bVeTnL true with a transformed format is a switch to pre-transformed vertices.
    const bool bSwitched = ve.bVeTnL == layout.bTransformed;
    ve.bVeTnL = !layout.bTransformed;
    TakeLayout(ve, layout);
    // The sources depend on which colours the new format has.
    if (ve.bVeTnL) UpdateMaterialSources(ctx);
    // After shader output the key's transform kind is worked out again even if the format stays on
    // the same side.
    if (!bSwitched && !ctx.shaders.bShaderOutput) return true;

    if (bSwitched && ve.keyA.cClipPlanes) ve.dwVeDirty |= upload::kClipPlanes;
    if (ve.keyA.fog != FogKind::None) ve.dwDeriveDirty |= derive::kFog;
    UpdateTransformKind(ctx);
    return true;
}

void UpdateTransformKind(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    const TransformKind oldKind = ve.keyA.transform;
    const TransformKind kind = ve.bVeTnL ? FixedTransformKind(ctx.rs) : TransformKind::None;
    if (kind == oldKind) return;
    ve.keyA.transform = kind;

    // Crossing between None and any other kind, in either direction, means the shared addresses
    // hold the other side's constants.
    if (kind == TransformKind::None || oldKind == TransformKind::None) {
        ve.dwVeDirty |= ConstantsSharedWithScreenVertices(ve.keyA);
    }
    if (kind == TransformKind::None) ve.dwVeDirty |= upload::kClipRanges;
    if (kind == TransformKind::World) ve.dwVeDirty |= upload::kWorld;
    if (BlendMatrixCount(kind) != 0) {
        if (oldKind == TransformKind::World) ve.dwVeDirty |= upload::kProjection;
        // Every matrix is marked, even in a change from one blending kind to another, such as
        // Blend2 to Blend3.
        ve.dwWorldDirty = ve.dwBlendUploadMask = kAllMatrices;
    }
}

void UpdateMaterialSources(D3DContext& ctx) {
    StateKey& key = ctx.ve.keyA;
    key.diffuseSource = MaterialSourceOf(ctx, D3DRENDERSTATE_DIFFUSEMATERIALSOURCE);
    key.specularSource = MaterialSourceOf(ctx, D3DRENDERSTATE_SPECULARMATERIALSOURCE);
    key.ambientSource = MaterialSourceOf(ctx, D3DRENDERSTATE_AMBIENTMATERIALSOURCE);
    key.emissiveSource = MaterialSourceOf(ctx, D3DRENDERSTATE_EMISSIVEMATERIALSOURCE);
}

// Changes the register image only; a caller must raise HWDIRTY_MODE for it to be sent.
void UpdateVertexSizeWord(D3DContext& ctx) {
    const PrimitiveMode mode = ctx.bSwTnL ? ctx.sw.state.dwPrimKind : ctx.ve.keyA.primitive;
    const ULONG cVertices = DrawsPoints(mode) ? 1 : mode == PrimitiveMode::Lines ? 2 : 3;
    ctx.hw.dwPrimSizeWord = primitive_size::Word(cVertices, kHwVertexDwords);
}

// Leaves the register images alone, so the value sent may differ from the one they hold until the
// next control word is written.
void EmitDrawControl(D3DContext& ctx, DWORD dwControl) {
    StreamWriter out{*ctx.pCmdStream};
    ReservePacketsAmply(out, 1).Packet<Reg::DrawControl>(dwControl);
    out.Submit();
}

void SelectPrimitiveMode(D3DContext& ctx, PrimitiveClass primitiveClass) {
    VertexEngineState& ve = ctx.ve;
    const PrimitiveMode mode = PrimitiveModeOf(primitiveClass, ctx.hw.dwModeWord & mode_word::kFillMask);
    const bool bChanged = mode != ve.keyA.primitive;
    if (bChanged) ChangePrimitiveMode(ctx, mode);
    // Triangles filled as points are derived again at every batch, changed or not; a shader's key
    // is left out of it.
    if ((bChanged || mode == PrimitiveMode::PointTriangles) && !IsShader(ve.keyA.transform)) {
        ve.dwDeriveDirty |= derive::kPrimitive;
    }
    // Pending state goes out before the control word. In the other order, the dirty bits that
    // EmitLineControl leaves would put the triangles' registers back before the lines are drawn.
    // With two line batches in a row, the second restores those registers here and then overrides
    // them again.
    if (ctx.hw.dwHwDirty) EmitContextState(ctx);

    // Sent for each batch, which is why points need not mark the control register dirty after
    // changing it.
    if (mode == PrimitiveMode::Triangles) return EmitDrawControl(ctx, ctx.hw.dwTriDrawCtl);
    if (DrawsPoints(mode)) {
        EmitDrawControl(ctx, ctx.hw.dwPointDrawCtl);
    } else {
        EmitLineControl(ctx);
    }
    ve.dwVeDirty |= upload::kMinimumCorner;
}
