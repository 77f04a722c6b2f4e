#include "host_vertex/lighting.h"

#include <utility>

#include "d3d/context.h"
#include "host_vertex/vectors.h"

namespace {

constexpr DWORD kLightTypeMask = 0x3;

Vector4 AsVector(const D3DCOLORVALUE& color) {
    return {color.r, color.g, color.b, color.a};
}

bool HasColor(const D3DCOLORVALUE& color) {
    return color.r != 0 || color.g != 0 || color.b != 0;
}

void SwTnLSetAmbient(SoftwarePipeline& sw) {
    if (sw.state.dwLightingDirty & sw_lighting::kAmbient) {
        sw.lighting.vSceneAmbient = UnpackColor(sw.state.dwAmbient);
    }
}

// True when the material has other terms than before.
bool SwTnLSetMaterialTerms(SoftwarePipeline& sw) {
    if (!(sw.state.dwLightingDirty & sw_lighting::kMaterial)) return false;

    const D3DMATERIAL7& material = sw.state.Material;
    SwTnLLighting& lighting = sw.lighting;
    lighting.vMatAmbient = AsVector(material.ambient);
    lighting.vMatEmissive = AsVector(material.emissive);
    lighting.vMatDiffuse = AsVector(material.diffuse);
    lighting.vMatSpecular = AsVector(material.specular);
    lighting.fMatPower = material.power;

    const LightTerms terms = {HasColor(material.ambient), HasColor(material.diffuse),
                              HasColor(material.specular)};
    return std::exchange(lighting.materialTerms, terms) != terms;
}

void SwTnLSetColorSources(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    const auto choose = [&](DWORD dwState, const Vector4& materialTerm) -> const Vector4* {
        const DWORD dwSource = ctx.rs[D3DRENDERSTATE_COLORVERTEX] == TRUE ? ctx.rs[dwState] : D3DMCS_MATERIAL;
        if (dwSource == D3DMCS_COLOR1 && sw.format.bDiffuse) return &sw.work.vVertexDiffuse;
        if (dwSource == D3DMCS_COLOR2 && sw.format.bSpecular) return &sw.work.vVertexSpecular;
        return &materialTerm;
    };
    SwTnLLighting& lighting = sw.lighting;
    lighting.pAmbientSrc = choose(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, lighting.vMatAmbient);
    lighting.pEmissiveSrc = choose(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, lighting.vMatEmissive);
    lighting.pDiffuseSrc = choose(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, lighting.vMatDiffuse);
    lighting.pSpecularSrc = choose(D3DRENDERSTATE_SPECULARMATERIALSOURCE, lighting.vMatSpecular);
}

void PrepareReach(SwTnLLightWork& work, const D3DLIGHT7& light, const D3DMATRIX& view) {
    const bool bAttenuated =
        light.dvAttenuation0 != 0 || light.dvAttenuation1 != 0 || light.dvAttenuation2 != 0;
    if (light.dvRange == 0 || !bAttenuated) work.features.dwType = 0;
    work.vPosition = TransformPoint(light.dvPosition, view);
    work.fRangeSq = light.dvRange * light.dvRange;
    work.fAtten0 = light.dvAttenuation0;
    work.fAtten1 = light.dvAttenuation1;
    work.fAtten2 = light.dvAttenuation2;
}

void PrepareCone(SwTnLLightWork& work, const D3DLIGHT7& light) {
    work.fFalloff = light.dvFalloff;
    work.fCosTheta = x87::Cos(light.dvTheta / 2);
    work.fCosPhi = x87::Cos(light.dvPhi / 2);
    work.fInvConeDelta = 1 / (work.fCosTheta - work.fCosPhi);
}

SwTnLLightWork PrepareLight(const SoftwarePipeline& sw, const D3DLIGHT7& light) {
    const DWORD dwType = light.dltType & kLightTypeMask;
    SwTnLLightWork work{};
    work.features.dwType = dwType;
    work.features.terms = {HasColor(light.dcvAmbient), HasColor(light.dcvDiffuse),
                           HasColor(light.dcvSpecular)};
    work.vAmbient = AsVector(light.dcvAmbient);
    work.vDiffuse = AsVector(light.dcvDiffuse);
    work.vSpecular = AsVector(light.dcvSpecular);
    work.vDirection =
        Scale3(SwTnLNormalize3(SwTnLTransformVec3(light.dvDirection, sw.matrices.matViewInvT)), -1);
    if (dwType != D3DLIGHT_DIRECTIONAL) PrepareReach(work, light, sw.state.View());
    if (dwType == D3DLIGHT_SPOT) PrepareCone(work, light);
    return work;
}

// True when a slot's features have changed.
bool SwTnLSetupLights(SoftwarePipeline& sw) {
    const SwTnLState& state = sw.state;
    bool bChanged = false;
    for (ULONG iSlot = 0; iSlot < kMaxDrawnLights; ++iSlot) {
        if (!((state.dwLightDirty | state.dwLightEnable) & SlotBit(iSlot))) continue;

        SwTnLLightWork& work = sw.lighting.aLightWork[iSlot];
        const LightFeatures before = work.features;
        const bool bEnabled = state.dwLightEnable & SlotBit(iSlot);
        work = bEnabled ? PrepareLight(sw, state.pLights[state.adwActiveLight[iSlot]]) : SwTnLLightWork{};
        bChanged |= work.features != before;
    }
    return bChanged;
}

bool HaveLightingSwitchesChanged(const SwTnLState& state) {
    return (state.dwDirty & sw_dirty::kVertexFormat) ||
           (state.dwLightingDirty &
            (sw_lighting::kEnable | sw_lighting::kColorSources | sw_lighting::kLocalViewer));
}

}  // namespace

bool SwTnLIsLit(const D3DContext& ctx) {
    return ctx.rs[D3DRENDERSTATE_LIGHTING] && !ctx.sw.format.bTransformed;
}

void SwTnLValidateLighting(D3DContext& ctx) {
    SwTnLSetAmbient(ctx.sw);
    const bool bMaterialChanged = SwTnLSetMaterialTerms(ctx.sw);
    const bool bLightsChanged = SwTnLSetupLights(ctx.sw);
    const bool bSwitchesChanged = HaveLightingSwitchesChanged(ctx.sw.state);
    if (bSwitchesChanged) SwTnLSetColorSources(ctx);
    if (bSwitchesChanged || bMaterialChanged || bLightsChanged) SwTnLBuildOpList(ctx);
}
