/*
 * Brings the host's lighting data up to date with the state that has changed, and has the op list
 * rebuilt when its choice of operations may differ. SwTnLValidateLighting unpacks the scene's
 * ambient, copies the material, points the colour sources at material terms or vertex colours, and
 * moves the lights into eye space. The steps share sw.lighting and the dirty bits of sw.state, and
 * leave marks there for IsOpListStale, so that test has to come last.
 */
#include "host_vertex/lighting.h"

#include "d3d/context.h"
#include "host_vertex/vectors.h"

namespace {

// Covers the same two bits as light_flag::kTypeMask does after its shift. A type of 4 is masked to
// 0, and AppendLight skips type 0.
constexpr DWORD kLightTypeMask = 0x3;

Vector4 AsVector(const D3DCOLORVALUE& color) {
    return {color.r, color.g, color.b, color.a};
}

bool HasColor(const D3DCOLORVALUE& color) {
    return color.r != 0 || color.g != 0 || color.b != 0;
}

bool HasAnyComponent(const D3DCOLORVALUE& color) {
    return HasColor(color) || color.a != 0;
}

void SwTnLSetAmbient(SoftwarePipeline& sw) {
    if (sw.state.dwLightingDirty & sw_lighting::kAmbient) {
        sw.lighting.vSceneAmbient = UnpackColor(sw.state.dwAmbient);
    }
}

// A term that is not in the mask is all zeros, so that every term can be copied as it is. A highlight
// needs the diffuse operation, which turns back the vertices that face away.
void SwTnLSetMaterialTerms(SoftwarePipeline& sw) {
    using namespace material_term;
    if (!(sw.state.dwLightingDirty & sw_lighting::kMaterial)) return;

    const D3DMATERIAL7& material = sw.state.Material;
    SwTnLLighting& lighting = sw.lighting;
    lighting.vMatAmbient = AsVector(material.ambient);
    lighting.vMatEmissive = AsVector(material.emissive);
    lighting.vMatSpecular = AsVector(material.specular);
    lighting.vMatDiffuse = AsVector(material.diffuse);
    lighting.fMatPower = material.power;

    DWORD dwMask = 0;
    SetFlags(dwMask, kAmbient, HasAnyComponent(material.ambient));
    SetFlags(dwMask, kEmissive, HasAnyComponent(material.emissive));
    SetFlags(dwMask, kSpecular, HasAnyComponent(material.specular));
    SetFlags(dwMask, kDiffuse, HasAnyComponent(material.diffuse) || (dwMask & kSpecular));
    // Which terms are in the mask decides the operations, not their values: a diffuse term that
    // goes from red to blue is read through its source pointer and needs no new list. The flag
    // stays set until SwTnLBuildOpList clears it.
    lighting.bMaterialChanged |= dwMask != lighting.dwMaterialMask;
    lighting.dwMaterialMask = dwMask;
}

// Without COLORVERTEX, or without the colour in the format, a source is the material's term.
void SwTnLSetColorSources(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    if (!(sw.state.dwLightingDirty & sw_lighting::kColorSources) &&
        !(sw.state.dwDirty & sw_dirty::kVertexFormat)) {
        return;
    }

    const bool bColorVertex = ctx.rs[D3DRENDERSTATE_COLORVERTEX] == TRUE;
    bool bVertexDiffuse = false;
    bool bVertexSpecular = false;
    // Gives back a pointer, not a colour, since a vertex colour differs from vertex to vertex and
    // is not loaded until the list runs. The two flags gather over the four calls below whether a
    // vertex colour is in use.
    const auto choose = [&](DWORD dwState, const Vector4& materialTerm) -> const Vector4* {
        const DWORD dwSource = bColorVertex ? ctx.rs[dwState] : D3DMCS_MATERIAL;
        if (dwSource == D3DMCS_COLOR1 && sw.format.bDiffuse) {
            bVertexDiffuse = true;
            return &sw.work.vVertexDiffuse;
        }
        if (dwSource == D3DMCS_COLOR2 && sw.format.bSpecular) {
            bVertexSpecular = true;
            return &sw.work.vVertexSpecular;
        }
        return &materialTerm;
    };
    SwTnLLighting& lighting = sw.lighting;
    lighting.pAmbientSrc = choose(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, lighting.vMatAmbient);
    lighting.pEmissiveSrc = choose(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, lighting.vMatEmissive);
    lighting.pDiffuseSrc = choose(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, lighting.vMatDiffuse);
    lighting.pSpecularSrc = choose(D3DRENDERSTATE_SPECULARMATERIALSOURCE, lighting.vMatSpecular);

    // The list must load exactly the vertex colours that the sources use.
    if (bVertexDiffuse != lighting.bVertexDiffuse || bVertexSpecular != lighting.bVertexSpecular) {
        lighting.bVertexDiffuse = bVertexDiffuse;
        lighting.bVertexSpecular = bVertexSpecular;
        sw.state.dwLightingDirty |= sw_lighting::kColorSources;
    }
}

// Every field is written, so that nothing of the slot's previous light is used: a black colour is stored as
// black, no attenuation attenuates to nothing, and a cone of no width lets nothing through.
DWORD PrepareReach(SwTnLLightWork& work, const D3DLIGHT7& light) {
    using namespace light_flag;
    DWORD dwFlags = 0;
    // Squared, so that SwTnLOpAtten can turn away a distant vertex before it takes a root: a range
    // of 10 is compared as 100.
    work.fRangeSq = light.dvRange * light.dvRange;
    if (light.dvRange != 0) dwFlags |= kRange;

    work.fAtten0 = light.dvAttenuation0;
    work.fAtten1 = light.dvAttenuation1;
    work.fAtten2 = light.dvAttenuation2;
    // The highest term that is not 0 picks the formula, which includes the lower terms too: 1, 0
    // and 0.5 give kQuadraticAtten, and fAtten0 still counts.
    if (light.dvAttenuation2 != 0) {
        dwFlags |= kQuadraticAtten;
    } else if (light.dvAttenuation1 != 0) {
        dwFlags |= kLinearAtten;
    } else if (light.dvAttenuation0 != 0) {
        dwFlags |= kConstantAtten;
    }
    // Read by SwTnLOpAttenConst, which AppendLight also picks when all three terms are 0. The 0
    // stored then is below kFaintestLight, so the light is skipped.
    work.fInvAtten0 =
        dwFlags & (kQuadraticAtten | kLinearAtten | kConstantAtten) ? 1 / light.dvAttenuation0 : 0;
    return dwFlags;
}

DWORD PrepareCone(SwTnLLightWork& work, const D3DLIGHT7& light) {
    using namespace light_flag;
    DWORD dwFlags = 0;
    work.fFalloff = light.dvFalloff;
    if (light.dvFalloff != 0) dwFlags |= kFalloff;
    if (light.dvTheta == 0 && light.dvPhi == 0) {
        work.fCosTheta = work.fCosPhi = 1;
        work.fInvConeDelta = 0;
        return dwFlags;
    }
    work.fCosTheta = x87::Cos(light.dvTheta * 0.5f);
    work.fCosPhi = x87::Cos(light.dvPhi * 0.5f);
    // Scales a cosine between the outer and the inner edge to a share from 0 to 1. When the angles
    // are equal, SwTnLOpSpot finds no penumbra and does not use it.
    work.fInvConeDelta = 1 / (work.fCosTheta - work.fCosPhi);
    return dwFlags | kCone;
}

DWORD PrepareLight(const SoftwarePipeline& sw, SwTnLLightWork& work, const D3DLIGHT7& light) {
    using namespace light_flag;
    const DWORD dwType = light.dltType & kLightTypeMask;
    // With the type among the flags, a change of type counts as a change of the light. A spot
    // light, type 2, starts as 0x1 | 2 << 1 = 0x5.
    DWORD dwFlags = kInUse | dwType << kTypeShift;
    work.vPosition = TransformPoint(light.dvPosition, sw.state.View());
    work.vDirection =
        Scale3(SwTnLNormalize3(SwTnLTransformVec3(light.dvDirection, sw.matrices.matViewInvT)), -1);

    work.vAmbient = AsVector(light.dcvAmbient);
    work.vSpecular = AsVector(light.dcvSpecular);
    work.vDiffuse = AsVector(light.dcvDiffuse);
    if (HasColor(light.dcvAmbient)) dwFlags |= kAmbient;
    if (HasColor(light.dcvSpecular)) dwFlags |= kSpecular;
    if (HasColor(light.dcvDiffuse) || (dwFlags & kSpecular)) dwFlags |= kDiffuse;

    // Fields that a type has no use for keep their old values: the operations of a directional
    // light read neither reach nor cone, and those of a point light no cone.
    if (dwType == D3DLIGHT_POINT || dwType == D3DLIGHT_SPOT) dwFlags |= PrepareReach(work, light);
    if (dwType == D3DLIGHT_SPOT) dwFlags |= PrepareCone(work, light);
    return dwFlags;
}

// Every enabled slot, since VIEW may have changed; the flags decide whether the list must be rebuilt.
void SwTnLSetupLights(SoftwarePipeline& sw) {
    const SwTnLState& state = sw.state;
    // Every validation recomputes the inverse view, so every enabled light is prepared again.
    const bool bViewMoved = (state.dwTransformDirty & TransformBit(D3DTRANSFORMSTATE_VIEW)) ||
                            (sw.matrices.dwMatrixFlags & matrix_flag::kViewInvT);
    // The prepared lights are in eye space, so a new view outdates each enabled one. A disabled
    // slot is visited only if it is dirty, to have its flags set to 0.
    const DWORD dwSlots = state.dwLightDirty | (bViewMoved ? state.dwLightEnable : 0);
    for (ULONG iSlot = 0; iSlot < kMaxDrawnLights; ++iSlot) {
        if (!(dwSlots & SlotBit(iSlot))) continue;

        SwTnLLightWork& work = sw.lighting.aLightWork[iSlot];
        const bool bEnabled = state.dwLightEnable & SlotBit(iSlot);
        const DWORD dwFlags =
            bEnabled ? PrepareLight(sw, work, state.pLights[state.adwActiveLight[iSlot]]) : 0;
        // Compared before the new flags are stored. The operations read the light through pLight,
        // so a new position or colour that leaves the flags alone keeps the list.
        sw.lighting.bLightsChanged |= dwFlags != work.dwFlags;
        work.dwFlags = dwFlags;
    }
}

bool IsOpListStale(const SoftwarePipeline& sw) {
    constexpr DWORD kListStates = sw_dirty::kVertexBlend | sw_dirty::kFog | sw_dirty::kVertexFormat;
    constexpr DWORD kListLighting =
        sw_lighting::kEnable | sw_lighting::kAmbient | sw_lighting::kColorSources | sw_lighting::kLocalViewer;
    return (sw.state.dwDirty & kListStates) || (sw.state.dwLightingDirty & kListLighting) ||
           sw.lighting.bMaterialChanged || sw.lighting.bLightsChanged;
}

}  // namespace

bool SwTnLIsLit(const D3DContext& ctx) {
    return ctx.rs[D3DRENDERSTATE_LIGHTING] && !ctx.sw.format.bTransformed;
}

void SwTnLValidateLighting(D3DContext& ctx) {
    SwTnLSetAmbient(ctx.sw);
    SwTnLSetMaterialTerms(ctx.sw);
    SwTnLSetColorSources(ctx);
    SwTnLSetupLights(ctx.sw);
    if (IsOpListStale(ctx.sw)) SwTnLBuildOpList(ctx);
}
