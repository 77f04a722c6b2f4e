/*
 * Carries batches of Direct3D render states into a context. SetRenderStates drops entries that are
 * overridden or out of range, then either records the rest into a state block or applies them.
 * Applying writes the value into the mirror ctx.rs first and then offers it to the group switches,
 * whose setters update the register images in ctx.hw, the vertex engine in ctx.ve and the host's
 * transform in ctx.sw, leaving dirty bits for later work. The mappers take no value, only the
 * context, so the mirror has to be current before they run. Combiners are rebuilt at most once,
 * after the whole batch.
 */
#include "d3d/render_states.h"

#include "chip/draw_control.h"
#include "chip/pixel_tests.h"
#include "chip/texture.h"
#include "d3d/combiner.h"
#include "d3d/context.h"

namespace {

constexpr DWORD kColorBits = 0x00FFFFFF;
constexpr DWORD kSignBit = 0x80000000;
constexpr ULONG kBitsPerMaskWord = 32;
constexpr DWORD kMostPlainBlend = D3DVBF_3WEIGHTS + 1;  // the host blends up to four matrices

void MapAllStageAlphaTests(D3DContext& ctx) {
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) MapStageAlphaTest(ctx, iStage);
}

void SetBlending(D3DContext& ctx) {
    ReplaceField(ctx.hw.dwBlendImage, blend::kAlphaModeMask, blend::kAlphaChannel);
    MapBlendFactors(ctx);
    MapAllStageAlphaTests(ctx);
}

void SetBlendFactor(D3DContext& ctx) {
    // While blending is off a new factor stays in the mirror alone. SetBlending maps both factors
    // when blending is turned on, so nothing is lost by returning here.
    if (!ctx.rs[D3DRENDERSTATE_ALPHABLENDENABLE]) return;
    MapSrcBlend(ctx);
    MapDestBlend(ctx);
    MapAllStageAlphaTests(ctx);
}

void SetAlphaTest(D3DContext& ctx) {
    MapAlphaFunc(ctx);
    MapAllStageAlphaTests(ctx);
}

// Whether the depth test can pass at all decides the plane mask and the stencil's pass action too.
void SetDepthTest(D3DContext& ctx, DWORD dwValue) {
    SetFlags(ctx.hw.dwModeWord, mode_word::kZTest, dwValue);
    MapDrawControl(ctx);
    MapZBufferFormat(ctx);
    MapPlaneMask(ctx);
    MapStencilPass(ctx);
}

void SetDepthFunction(D3DContext& ctx) {
    MapDrawControl(ctx);
    MapPlaneMask(ctx);
    MapStencilPass(ctx);
}

void SetStencilTest(D3DContext& ctx, DWORD dwValue) {
    // SetStencilState does not map the reference, masks or function while the test is off, so
    // turning it on has to fetch them from the mirror. Turning it off makes the comparison pass
    // for every pixel and clears the reference image.
    if (dwValue) {
        MapStencilRef(ctx);
        MapStencilFunc(ctx);
    } else {
        stencil::kTest.Set(ctx.hw.dwStencilOpImage, Comparison::Always);
        ctx.hw.dwStencilRefImage = 0;
    }
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

// The three actions are mapped whether or not the stencil test is on. The function, and the
// reference and masks that reach the default case, are mapped only while it is on; otherwise they
// would overwrite the neutral values that SetStencilTest put in place.
void SetStencilState(D3DContext& ctx, DWORD dwState) {
    const bool bEnabled = ctx.rs[D3DRENDERSTATE_STENCILENABLE];
    switch (dwState) {
        case D3DRENDERSTATE_STENCILFAIL: return MapStencilFail(ctx);
        case D3DRENDERSTATE_STENCILZFAIL: MapStencilZFail(ctx); return MapStencilPass(ctx);
        case D3DRENDERSTATE_STENCILPASS: return MapStencilPass(ctx);
        case D3DRENDERSTATE_STENCILFUNC:
            if (bEnabled) MapStencilFunc(ctx);
            return;
        default:
            if (bEnabled) MapStencilRef(ctx);
    }
}

void SetDrawMode(D3DContext& ctx, DWORD flMode, bool bOn) {
    SetFlags(ctx.hw.dwModeWord, flMode, bOn);
    MapDrawControl(ctx);
}

void SetDither(D3DContext& ctx, bool bOn) {
    // The chip's flag has the opposite sense: it is set when dithering is off.
    SetFlags(ctx.hw.dwAccessImage, pixel_format::kNoDither, !bOn);
    MapDitherUnits(ctx);
}

void SetColorKeying(D3DContext& ctx, DWORD dwValue) {
    MapAllStageAlphaTests(ctx);
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) MapStageColorKey(ctx, iStage);
    ReplaceField(ctx.hw.dwPixelFeatureFlags, pixel_feature::kColorKey, dwValue);
}

void SetFogColor(D3DContext& ctx, D3DCOLOR color) {
    // Drops the top byte, so 0xFF102030 is stored as 0x00102030.
    ctx.hw.dwFogColorImage = color & kColorBits;
    ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
}

// The buffer cannot change under a scene that is half drawn.
void SetAntiAlias(D3DContext& ctx, DWORD dwValue) {
    ctx.sw.state.dwDirty |= sw_dirty::kAntiAlias;
    ctx.ve.dwDeriveDirty |= derive::kViewport;
    // Within a scene the new value stays in the mirror, and the buffer, the mode and the scales
    // remain as they are. The dirty bits above are set in either case.
    if (ctx.bInScene) return;

    ContextAntiAlias& antiAlias = ctx.antiAlias;
    antiAlias.dwAntiAliasValue = dwValue;
    SetupAntiAliasBuffer(*ctx.pPDev, &ctx, nullptr);
    const DWORD flWas = antiAlias.dwAntiAliasResult;
    const DWORD flMode = antiAlias.dwAntiAliasResult = GetAntiAliasMode(*ctx.pPDev);
    // Once the buffer is given up, the chip would otherwise go on drawing into its memory.
    if (flMode != flWas) ctx.hw.dwHwDirty |= HWDIRTY_TARGET;
    SetFlags(ctx.hw.dwModeWord, mode_word::kAntiAlias, flMode);

    auto& [fScaleX, fScaleY] = antiAlias.afAAScale;
    // Both modes double the width, but only two by two doubles the height: the scales become 2 and
    // 2, or 2 and 1.
    if (flMode & (aa_mode::kTwoByTwo | aa_mode::kTwoByOne)) {
        fScaleX = 2;
        fScaleY = flMode & aa_mode::kTwoByTwo ? 2 : 1;
    } else if (flMode & aa_mode::kOneAndAHalf) {
        fScaleX = fScaleY = 1.5f;
    }
}

void SetFillMode(D3DContext& ctx, DWORD dwValue) {
    // The mirror may hold any value, so whatever is neither point nor wireframe is drawn solid; a
    // value of 0 or 7 ends up as D3DFILL_SOLID.
    const bool bHollow = dwValue == D3DFILL_POINT || dwValue == D3DFILL_WIREFRAME;
    ReplaceField(ctx.hw.dwModeWord, mode_word::kFillMask, bHollow ? dwValue : D3DFILL_SOLID);
    SetFlags(ctx.sw.params.dwVertexOps, vertex_op::kPointSize, dwValue == D3DFILL_POINT);
    ctx.hw.dwHwDirty |= HWDIRTY_MODE;
}

void SetShadeMode(D3DContext& ctx, DWORD dwValue) {
    // Everything except flat counts as Gouraud, D3DSHADE_PHONG included.
    ctx.ve.keyA.bGouraud = dwValue != D3DSHADE_FLAT;
    ctx.sw.state.dwDirty |= sw_dirty::kShadeMode;
}

void SetCullMode(D3DContext& ctx, DWORD dwValue) {
    SetFlags(ctx.ve.dwCullWord, cull::kEnabled, dwValue != D3DCULL_NONE);
    SetFlags(ctx.ve.dwCullWord, cull::kCounterClockwise, dwValue == D3DCULL_CCW);
    ctx.ve.dwVeDirty |= upload::kCulling;
    // A value outside the enumeration leaves the host's pair of signs at its last valid setting.
    // For the valid ones the pair is 0 and 0 for no culling, the sign bit twice for clockwise, and
    // 0 and the sign bit for counter-clockwise.
    if (dwValue < D3DCULL_NONE || dwValue > D3DCULL_CCW) return;
    ctx.rs.afCullSign[0] = dwValue == D3DCULL_CW ? kSignBit : 0;
    ctx.rs.afCullSign[1] = dwValue == D3DCULL_NONE ? 0 : kSignBit;
}

void SetWrap(D3DContext& ctx, ULONG iSet, DWORD flWrap) {
    ctx.rs.afWrap[iSet] = flWrap;
    MapTexWrap(ctx);
    ctx.sw.state.dwDirty |= sw_dirty::kWrap;
    ctx.ve.dwDeriveDirty |= derive::kTextures;
}

// The old WRAPU and WRAPV states each carry one direction of set 0, so the other direction has to
// survive. With V already on, turning U on takes the word from 2 to 3.
void SetFirstWrap(D3DContext& ctx, DWORD flDirection, bool bOn) {
    DWORD flWrap = ctx.rs.afWrap[0];
    SetFlags(flWrap, flDirection, bOn);
    SetWrap(ctx, 0, flWrap);
}

void SetSpecular(D3DContext& ctx, bool bOn) {
    MapSpecularMode(ctx);
    SetFlags(ctx.hw.dwStageGlobal, texture_stage::kSpecular, bOn);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
    ctx.ve.keyA.bSpecular = bOn;
    ctx.ve.dwVeDirty |= upload::kLights;
    ctx.sw.state.dwDirty |= sw_dirty::kSpecular;
}

// Makes both the host and the vertex engine work out their fog again. The vertex fog mode and
// range fog need no more than this, whereas SetFogMode also maps the fog registers.
void MarkFogKindChanged(D3DContext& ctx) {
    ctx.sw.state.dwDirty |= sw_dirty::kFog;
    ctx.ve.dwDeriveDirty |= derive::kFog;
}

void SetFogMode(D3DContext& ctx) {
    MapFog(ctx);
    MarkFogKindChanged(ctx);
}

// The member pointer lets one routine serve start, end and density, which differ only in the
// constant they replace.
void SetFogParameter(D3DContext& ctx, float FogParameters::*pfParameter, float fValue) {
    ctx.ve.constants.fog.*pfParameter = fValue;
    ctx.ve.dwVeDirty |= upload::kFog;
    MarkFogKindChanged(ctx);
}

// The world block differs with lighting, and the fog vector lies behind the lights.
void SetLighting(D3DContext& ctx, bool bOn) {
    VertexEngineState& ve = ctx.ve;
    ve.keyA.bLighting = bOn;
    // Lights are marked only when lighting comes on. Turning it off does not clear marks that are
    // already pending.
    if (bOn) {
        ve.dwDeriveDirty |= derive::kLights;
        ve.dwVeDirty |= upload::kLights;
    }
    ve.dwVeDirty |= upload::kWorld;
    if (ctx.rs[D3DRENDERSTATE_FOGENABLE]) ve.dwVeDirty |= upload::kFog;
    ctx.sw.state.dwLightingDirty |= sw_lighting::kEnable;
}

void SetAmbient(D3DContext& ctx, D3DCOLOR color) {
    constexpr float kStep = 1.0f / 255;
    // A D3DCOLOR is 0xAARRGGBB, so on a little-endian machine its lowest byte is blue. The
    // engine's vector wants red first: 0x00FF8000 gives red 1, green about 0.5, blue 0 and alpha
    // 0.
    const auto [jBlue, jGreen, jRed, jAlpha] = std::bit_cast<std::array<BYTE, sizeof(color)>>(color);
    ctx.ve.constants.material.afAmbientLight = {jRed * kStep, jGreen * kStep, jBlue * kStep, jAlpha * kStep};
    ctx.ve.dwVeDirty |= upload::kMaterial;
    ctx.sw.state.dwAmbient = color;
    ctx.sw.state.dwLightingDirty |= sw_lighting::kAmbient;
}

void SetMaterialSources(D3DContext& ctx) {
    UpdateMaterialSources(ctx);
    ctx.sw.state.dwLightingDirty |= sw_lighting::kColorSources;
}

void SetLocalViewer(D3DContext& ctx, DWORD dwValue) {
    // Only bit 0 counts here, as in SetNormalizing. The setters that take a bool treat any nonzero
    // value as on.
    ctx.ve.keyA.bLocalViewer = dwValue & TRUE;
    ctx.sw.state.dwLightingDirty |= sw_lighting::kLocalViewer;
}

void SetNormalizing(D3DContext& ctx, DWORD dwValue) {
    ctx.ve.keyA.bNormalize = dwValue & TRUE;
    ctx.sw.state.dwLightingDirty |= sw_lighting::kNormalize;
}

void SetVertexBlending(D3DContext& ctx, DWORD dwBlend) {
    UpdateTransformKind(ctx);
    // Plain blending covers the values 1 to 4. Disabled (0), tweening (255) and zero weights (256)
    // fall outside and leave the blend kind alone, as does any value while indexed blending is on,
    // because SetIndexedBlending has then chosen the kind.
    const bool bPlain = dwBlend >= D3DVBF_1WEIGHTS && dwBlend <= kMostPlainBlend;
    if (bPlain && !ctx.rs[D3DRS_INDEXEDVERTEXBLENDENABLE]) ctx.sw.state.dwBlendKind = BlendKind::Plain;
    ctx.sw.state.dwDirty |= sw_dirty::kVertexBlend;
}

void SetIndexedBlending(D3DContext& ctx, DWORD dwValue) {
    UpdateTransformKind(ctx);
    ctx.sw.state.dwBlendKind = dwValue ? BlendKind::Indexed : BlendKind::Plain;
    ctx.sw.state.dwDirty |= sw_dirty::kVertexBlend;
}

void EnableClipPlanes(D3DContext& ctx, DWORD dwValue) {
    // Bits beyond the planes that exist are dropped, so neither the count nor the host's mask can
    // name a missing plane.
    const DWORD flPlanes = dwValue & ((1u << kUserClipPlanes) - 1);
    SwTnLState& sw = ctx.sw.state;
    // Only planes that were off until now become dirty, so this must precede the store of the new
    // mask. Going from 0b001 to 0b011 marks 0b010, and the count below becomes 2.
    sw.dwClipPlaneDirty |= flPlanes & ~sw.dwClipPlaneEnable;
    sw.dwClipPlaneEnable = flPlanes;
    ctx.ve.keyA.cClipPlanes = std::popcount(flPlanes);
    ctx.ve.dwDeriveDirty |= derive::kClipPlanes;
    ctx.ve.dwVeDirty |= upload::kWorld;
}

void SetPointParameter(D3DContext& ctx, float SwTnLState::*pfParameter, float fValue) {
    SwTnLState& sw = ctx.sw.state;
    sw.*pfParameter = fValue;
    // The whole vector is rebuilt from the host's copies, whichever parameter has changed. The
    // store above must therefore come first, or a new scale factor would reach the engine one call
    // late.
    ctx.ve.constants.points.afScale = {0, sw.fPointScaleA, sw.fPointScaleB, sw.fPointScaleC};
    ctx.ve.dwVeDirty |= upload::kPoints;
}

// These three decide whether points have a size at all.
void SetPointSize(D3DContext& ctx, float fValue) {
    SetPointParameter(ctx, &SwTnLState::fPointSize, fValue);
    ctx.ve.dwDeriveDirty |= derive::kPrimitive;
}

void SetPointSprites(D3DContext& ctx, bool bOn) {
    ctx.ve.bPointSprite = ctx.sw.state.bPointSprite = bOn;
    ctx.ve.dwDeriveDirty |= derive::kPrimitive;
}

void SetPointScaling(D3DContext& ctx, bool bOn) {
    ctx.ve.keyA.bPointScale = ctx.sw.state.bPointScale = bOn;
    ctx.ve.dwDeriveDirty |= derive::kPrimitive;
}

void ApplyPixelState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    switch (dwState) {
        case D3DRENDERSTATE_ANTIALIAS: return SetAntiAlias(ctx, dwValue);
        case D3DRENDERSTATE_ZENABLE: return SetDepthTest(ctx, dwValue);
        case D3DRENDERSTATE_ZFUNC: return SetDepthFunction(ctx);
        case D3DRENDERSTATE_ZWRITEENABLE: return SetDrawMode(ctx, mode_word::kZWrite, dwValue);
        case D3DRENDERSTATE_LASTPIXEL: return SetDrawMode(ctx, mode_word::kLastPixel, dwValue);
        case D3DRENDERSTATE_ROP2: return MapDrawControl(ctx);
        case D3DRENDERSTATE_PLANEMASK:
        case D3DRS_COLORWRITEENABLE: return MapPlaneMask(ctx);
        case D3DRENDERSTATE_ALPHATESTENABLE: return SetAlphaTest(ctx);
        case D3DRENDERSTATE_ALPHAREF: return MapAlphaRef(ctx);
        case D3DRENDERSTATE_ALPHAFUNC: return MapAlphaFunc(ctx);
        case D3DRENDERSTATE_ALPHABLENDENABLE: return SetBlending(ctx);
        case D3DRENDERSTATE_SRCBLEND:
        case D3DRENDERSTATE_DESTBLEND: return SetBlendFactor(ctx);
        case D3DRENDERSTATE_DITHERENABLE: return SetDither(ctx, dwValue);
        case D3DRENDERSTATE_COLORKEYENABLE: return SetColorKeying(ctx, dwValue);
        case D3DRENDERSTATE_FOGCOLOR: return SetFogColor(ctx, dwValue);
        case D3DRENDERSTATE_STENCILENABLE: return SetStencilTest(ctx, dwValue);
        // The case range is a GNU extension. It takes in the three actions, the function, the
        // reference and both masks, which have consecutive codes.
        case D3DRENDERSTATE_STENCILFAIL ... D3DRENDERSTATE_STENCILWRITEMASK:
            return SetStencilState(ctx, dwState);
        case D3DRENDERSTATE_SCENECAPTURE: return SetSceneCapture(ctx, dwValue);
    }
}

void ApplyGeometryState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    // Floating-point states travel as raw bits in a DWORD: 0x40000000 is 2.0f. The integer states
    // in this switch use dwValue and ignore this reading.
    const float fValue = FloatFromBits(dwValue);
    switch (dwState) {
        case D3DRENDERSTATE_TEXTUREPERSPECTIVE: ctx.sw.state.dwDirty |= sw_dirty::kPerspective; return;
        case D3DRENDERSTATE_CLIPPING: ctx.sw.state.dwDirty |= sw_dirty::kClipping; return;
        case D3DRENDERSTATE_CLIPPLANEENABLE: return EnableClipPlanes(ctx, dwValue);
        case D3DRENDERSTATE_FILLMODE: return SetFillMode(ctx, dwValue);
        case D3DRENDERSTATE_CULLMODE: return SetCullMode(ctx, dwValue);
        case D3DRENDERSTATE_WRAPU: return SetFirstWrap(ctx, D3DWRAP_U, dwValue);
        case D3DRENDERSTATE_WRAPV: return SetFirstWrap(ctx, D3DWRAP_V, dwValue);
        case D3DRENDERSTATE_WRAP0 ... D3DRENDERSTATE_WRAP7:
            // The eight wrap states are consecutive, so the distance from the first is the
            // coordinate set: D3DRENDERSTATE_WRAP3 gives set 3.
            return SetWrap(ctx, dwState - D3DRENDERSTATE_WRAP0, dwValue);
        case D3DRENDERSTATE_VERTEXBLEND: return SetVertexBlending(ctx, dwValue);
        case D3DRS_INDEXEDVERTEXBLENDENABLE: return SetIndexedBlending(ctx, dwValue);
        case D3DRS_POINTSIZE: return SetPointSize(ctx, fValue);
        case D3DRS_POINTSPRITEENABLE: return SetPointSprites(ctx, dwValue);
        case D3DRS_POINTSCALEENABLE: return SetPointScaling(ctx, dwValue);
        case D3DRS_POINTSIZE_MIN: return SetPointParameter(ctx, &SwTnLState::fPointSizeMin, fValue);
        case D3DRS_POINTSIZE_MAX: return SetPointParameter(ctx, &SwTnLState::fPointSizeMax, fValue);
        case D3DRS_POINTSCALE_A: return SetPointParameter(ctx, &SwTnLState::fPointScaleA, fValue);
        case D3DRS_POINTSCALE_B: return SetPointParameter(ctx, &SwTnLState::fPointScaleB, fValue);
        case D3DRS_POINTSCALE_C: return SetPointParameter(ctx, &SwTnLState::fPointScaleC, fValue);
    }
}

void ApplyShadingState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    const float fValue = FloatFromBits(dwValue);
    switch (dwState) {
        case D3DRENDERSTATE_SHADEMODE: return SetShadeMode(ctx, dwValue);
        case D3DRENDERSTATE_SPECULARENABLE: return SetSpecular(ctx, dwValue);
        case D3DRENDERSTATE_LIGHTING: return SetLighting(ctx, dwValue);
        case D3DRENDERSTATE_AMBIENT: return SetAmbient(ctx, dwValue);
        case D3DRENDERSTATE_LOCALVIEWER: return SetLocalViewer(ctx, dwValue);
        case D3DRENDERSTATE_NORMALIZENORMALS: return SetNormalizing(ctx, dwValue);
        case D3DRENDERSTATE_COLORVERTEX:
        case D3DRENDERSTATE_DIFFUSEMATERIALSOURCE ... D3DRENDERSTATE_EMISSIVEMATERIALSOURCE:
            return SetMaterialSources(ctx);
        case D3DRENDERSTATE_FOGENABLE:
        case D3DRENDERSTATE_FOGTABLEMODE: return SetFogMode(ctx);
        case D3DRENDERSTATE_RANGEFOGENABLE:
        case D3DRENDERSTATE_FOGVERTEXMODE: return MarkFogKindChanged(ctx);
        case D3DRENDERSTATE_FOGSTART: return SetFogParameter(ctx, &FogParameters::fStart, fValue);
        case D3DRENDERSTATE_FOGEND: return SetFogParameter(ctx, &FogParameters::fEnd, fValue);
        case D3DRENDERSTATE_FOGDENSITY: return SetFogParameter(ctx, &FogParameters::fDensity, fValue);
    }
}

// Each group ignores the states of the others.
void ApplyRenderState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    // This store must come first. Setters such as SetDepthFunction are not even given the value,
    // and would map the previous one. The index is unchecked here; SetRenderStates has already
    // bounded it.
    ctx.rs.afRenderState[dwState] = dwValue;
    ApplyPixelState(ctx, dwState, dwValue);
    ApplyGeometryState(ctx, dwState, dwValue);
    ApplyShadingState(ctx, dwState, dwValue);
    SetLegacyTextureState(ctx, dwState, dwValue);
}

// Dithering decides how three stages are drawn.
bool AffectsCombiners(DWORD dwState) {
    // A state belongs here if the texture combiners have to be rebuilt when it changes. The
    // texture factor has no case in the three switches above.
    return dwState == D3DRENDERSTATE_ALPHATESTENABLE || dwState == D3DRENDERSTATE_ALPHABLENDENABLE ||
           dwState == D3DRENDERSTATE_TEXTUREFACTOR || dwState == D3DRENDERSTATE_DITHERENABLE;
}

void SetOverride(RenderStates& rs, DWORD dwState, bool bIgnore) {
    // States count from 1 and bits from 0. State 33 becomes bit 32, which is bit 0 of word 1.
    // State 0 would wrap round to a huge index, so callers must keep it out.
    const ULONG iBit = dwState - 1;
    SetFlags(rs.adwOverrideMask[iBit / kBitsPerMaskWord], 1u << iBit % kBitsPerMaskWord, bIgnore);
}

bool IsOverridden(const RenderStates& rs, DWORD dwState) {
    const ULONG iBit = dwState - 1;
    // The texture handle can never be overridden, whatever its bit says. In the expression below,
    // the remainder is taken first, then the shift, then the mask.
    return dwState != D3DRENDERSTATE_TEXTUREHANDLE &&
           rs.adwOverrideMask[iBit / kBitsPerMaskWord] & 1u << iBit % kBitsPerMaskWord;
}

}  // namespace

void SetRenderStates(D3DContext& ctx, std::span<const D3DHAL_DP2RENDERSTATE> states) {
    bool bRebuildCombiners = false;
    for (const D3DHAL_DP2RENDERSTATE& state : states) {
        const auto [dwState, dwValue] = state;
        // Codes strictly between one and two times the bias are switches, not states. With a bias
        // of 256, code 263 with a nonzero value makes state 7 ignored from the next entry on, and
        // zero lets it through again. Such a code lies beyond the mirrored states, so the test
        // below then skips it.
        if (dwState > D3DSTATE_OVERRIDE_BIAS && dwState < 2 * D3DSTATE_OVERRIDE_BIAS) {
            SetOverride(ctx.rs, dwState - D3DSTATE_OVERRIDE_BIAS, dwValue);
        }
        // The range tests must stand before IsOverridden, which indexes the mask without checking.
        // Since this precedes recording, an overridden state does not enter a state block either.
        if (dwState == 0 || dwState >= kMirroredRenderStates || IsOverridden(ctx.rs, dwState)) continue;

        // While a block is being recorded, the mirror and the register images stay untouched, and
        // no combiner rebuild is asked for.
        if (ctx.stateBlocks.IsRecording()) {
            RecordRenderState(ctx.stateBlocks, state);
        } else {
            ApplyRenderState(ctx, dwState, dwValue);
            bRebuildCombiners |= AffectsCombiners(dwState);
        }
    }
    // Waiting until the batch is done lets the combiners see its final values and saves a rebuild
    // for each state that affects them.
    if (!bRebuildCombiners) return;
    BuildTextureCombiners(ctx);
    MapDrawControl(ctx);
}
