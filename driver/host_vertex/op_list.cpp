// The operations of the lighting op list, and how they are strung together.
#include "d3d/context.h"
#include "host_vertex/blending.h"
#include "host_vertex/lighting.h"
#include "host_vertex/vectors.h"

namespace {

// Less than a step of a colour byte.
constexpr float kFaintestLight = 1.0f / 256;

enum class Viewer { Distant, Local };

const SwTnLOp* SwTnLOpSetup(D3DContext& ctx, const SwTnLOp& op) {
    const SoftwarePipeline& sw = ctx.sw;
    const SwTnLMatrices& matrices = sw.matrices;
    SwTnLVertexWork& work = ctx.sw.work;
    work.vAmbientSum = work.vDiffuseSum = work.vSpecularSum = {};

    const D3DVECTOR normal = sw.format.bNormal ? work.in.At<D3DVECTOR>(sw.format.iNormal) : D3DVECTOR{};
    work.vEyeNormal = TransformOrBlend<SwTnLTransformVec3>(sw, work.in, normal, matrices.matWorldViewInvT,
                                                           matrices.amatBlendWorldViewInvT);
    if (ctx.rs[D3DRENDERSTATE_NORMALIZENORMALS]) work.vEyeNormal = SwTnLNormalize3(work.vEyeNormal);

    work.vEyePos = TransformOrBlend<TransformPoint>(sw, work.in, work.in.Position(), matrices.matWorldView,
                                                    matrices.amatBlendWorldView);
    work.vEyeDir = Scale3(work.vEyePos, -1 / Length3(work.vEyePos));
    return &op + 1;
}

template <Vector4 SwTnLVertexWork::*pColor, ULONG FvfLayout::*piOffset>
const SwTnLOp* SwTnLOpVertexColor(D3DContext& ctx, const SwTnLOp& op) {
    SwTnLVertexWork& work = ctx.sw.work;
    work.*pColor = UnpackColor(work.in.At<D3DCOLOR>(ctx.sw.format.*piOffset));
    return &op + 1;
}

constexpr SwTnLOperation SwTnLOpVertexDiffuse =
    SwTnLOpVertexColor<&SwTnLVertexWork::vVertexDiffuse, &FvfLayout::iDiffuse>;
constexpr SwTnLOperation SwTnLOpVertexSpecular =
    SwTnLOpVertexColor<&SwTnLVertexWork::vVertexSpecular, &FvfLayout::iSpecular>;

// A light's first operation finds the way to it and how much of it arrives; the others then serve all types.
const SwTnLOp* SwTnLOpDirectional(D3DContext& ctx, const SwTnLOp& op) {
    ctx.sw.work.vToLight = op.pLight->vDirection;
    ctx.sw.work.fAtten = 1;
    return &op + 1;
}

const SwTnLOp* SwTnLOpAtten(D3DContext& ctx, const SwTnLOp& op) {
    const SwTnLLightWork& light = *op.pLight;
    SwTnLVertexWork& work = ctx.sw.work;
    Vector4 toLight = light.vPosition;
    AddScaled3(toLight, work.vEyePos, -1);
    const float fDistanceSq = SwTnLDot3(toLight, toLight);
    if (fDistanceSq > light.fRangeSq || fDistanceSq == 0) return op.pNext;

    const float fDistance = x87::Sqrt(fDistanceSq);
    work.vToLight = Scale3(toLight, 1 / fDistance);
    work.fAtten = 1 / (light.fAtten0 + light.fAtten1 * fDistance + light.fAtten2 * fDistanceSq);
    return work.fAtten < kFaintestLight ? op.pNext : &op + 1;
}

const SwTnLOp* SwTnLOpSpot(D3DContext& ctx, const SwTnLOp& op) {
    const SwTnLLightWork& light = *op.pLight;
    SwTnLVertexWork& work = ctx.sw.work;
    const float fCosAngle = SwTnLDot3(work.vToLight, light.vDirection);
    if (fCosAngle <= light.fCosPhi) return op.pNext;
    if (fCosAngle <= light.fCosTheta) {
        const float fInward = (fCosAngle - light.fCosPhi) * light.fInvConeDelta;
        work.fAtten *= light.fFalloff != 0 ? x87::Pow(fInward, light.fFalloff) : fInward;
    }
    return &op + 1;
}

const SwTnLOp* SwTnLOpAmbient(D3DContext& ctx, const SwTnLOp& op) {
    AddScaled3(ctx.sw.work.vAmbientSum, op.pLight->vAmbient, ctx.sw.work.fAtten);
    return &op + 1;
}

const SwTnLOp* SwTnLOpDiffuse(D3DContext& ctx, const SwTnLOp& op) {
    SwTnLVertexWork& work = ctx.sw.work;
    work.fNdotL = SwTnLDot3(work.vEyeNormal, work.vToLight);
    if (work.fNdotL < 0) return op.pNext;
    AddScaled3(work.vDiffuseSum, op.pLight->vDiffuse, work.fNdotL * work.fAtten);
    return &op + 1;
}

// The half vector is never formed: for unit vectors, the length of L + V follows from their product.
template <Viewer kViewer>
const SwTnLOp* SwTnLOpSpecular(D3DContext& ctx, const SwTnLOp& op) {
    SwTnLVertexWork& work = ctx.sw.work;
    const auto alongView = [&](const Vector4& vector) {
        return kViewer == Viewer::Local ? SwTnLDot3(vector, work.vEyeDir) : -vector[kZ];
    };
    const float fNdotH =
        (work.fNdotL + alongView(work.vEyeNormal)) / x87::Sqrt(2 * (1 + alongView(work.vToLight)));
    if (fNdotH >= 0) {
        AddScaled3(work.vSpecularSum, op.pLight->vSpecular,
                   x87::Pow(fNdotH, ctx.sw.lighting.fMatPower) * work.fAtten);
    }
    return &op + 1;
}

const SwTnLOp* SwTnLOpEndUnlit(D3DContext& ctx, const SwTnLOp&) {
    const SoftwarePipeline& sw = ctx.sw;
    if (sw.fog.IsVertexFog()) SwTnLApplyVertexFog(sw.fog, sw.work.vEyePos, *sw.work.pOut);
    return nullptr;
}

// Without vertex fog, the alpha of the specular source is the fog factor.
const SwTnLOp* SwTnLOpEndLit(D3DContext& ctx, const SwTnLOp& op) {
    const SwTnLLighting& lighting = ctx.sw.lighting;
    const SwTnLVertexWork& work = ctx.sw.work;
    Vector4 diffuse = *lighting.pDiffuseSrc;
    Vector4 specular = *lighting.pSpecularSrc;
    for (const ULONG i : {kRed, kGreen, kBlue}) {
        diffuse[i] = (lighting.vSceneAmbient[i] + work.vAmbientSum[i]) * (*lighting.pAmbientSrc)[i] +
                     work.vDiffuseSum[i] * diffuse[i] + (*lighting.pEmissiveSrc)[i];
        specular[i] *= work.vSpecularSum[i];
    }
    work.pOut->dwDiffuse = PackColor(diffuse);
    work.pOut->dwSpecular = PackColor(specular);
    return SwTnLOpEndUnlit(ctx, op);
}

class OpListBuilder {
public:
    explicit OpListBuilder(D3DContext& ctx)
        : ctx_{ctx}, lighting_{ctx.sw.lighting}, pEnd_{lighting_.aOpList} {}

    void Append(SwTnLOperation pfn) { *pEnd_++ = {pfn, nullptr, nullptr}; }

    ULONG Count() const { return pEnd_ - lighting_.aOpList; }

    void AppendLighting() {
        if (IsSource(ctx_.sw.work.vVertexDiffuse)) Append(SwTnLOpVertexDiffuse);
        if (IsSource(ctx_.sw.work.vVertexSpecular)) Append(SwTnLOpVertexSpecular);
        for (const SwTnLLightWork& light : lighting_.aLightWork) {
            SwTnLOp* const pFirst = pEnd_;
            AppendLight(light.features);
            for (SwTnLOp& op : std::span{pFirst, pEnd_}) op = {op.pfn, &light, pEnd_};
        }
    }

private:
    bool IsSource(const Vector4& color) const {
        return lighting_.pAmbientSrc == &color || lighting_.pEmissiveSrc == &color ||
               lighting_.pDiffuseSrc == &color || lighting_.pSpecularSrc == &color;
    }

    // A term that comes from the vertex may be anything, whatever the material says.
    LightTerms ReflectedTerms(const LightTerms& light) const {
        const LightTerms& material = lighting_.materialTerms;
        const bool bNormal = ctx_.sw.format.bNormal;
        return {light.bAmbient && (material.bAmbient || lighting_.pAmbientSrc != &lighting_.vMatAmbient),
                light.bDiffuse && bNormal &&
                    (material.bDiffuse || lighting_.pDiffuseSrc != &lighting_.vMatDiffuse),
                light.bSpecular && bNormal &&
                    (material.bSpecular || lighting_.pSpecularSrc != &lighting_.vMatSpecular)};
    }

    void AppendLight(const LightFeatures& light) {
        const LightTerms terms = ReflectedTerms(light.terms);
        if (light.dwType == 0 || terms == LightTerms{}) return;
        bSpecular_ |= terms.bSpecular;

        Append(light.dwType == D3DLIGHT_DIRECTIONAL ? SwTnLOpDirectional : SwTnLOpAtten);
        if (light.dwType == D3DLIGHT_SPOT) Append(SwTnLOpSpot);
        if (terms.bAmbient) Append(SwTnLOpAmbient);

        // From the first light that gives a highlight on, all get that operation. It needs the diffuse one,
        // which turns back the vertices that face away.
        if (terms.bDiffuse || bSpecular_) Append(SwTnLOpDiffuse);
        if (bSpecular_) {
            const bool bLocal = ctx_.rs[D3DRENDERSTATE_LOCALVIEWER] == TRUE;
            Append(bLocal ? SwTnLOpSpecular<Viewer::Local> : SwTnLOpSpecular<Viewer::Distant>);
        }
    }

    const D3DContext& ctx_;
    SwTnLLighting& lighting_;
    SwTnLOp* pEnd_;
    bool bSpecular_ = false;
};

}  // namespace

void SwTnLBuildOpList(D3DContext& ctx) {
    OpListBuilder list{ctx};
    list.Append(SwTnLOpSetup);
    if (SwTnLIsLit(ctx)) list.AppendLighting();
    list.Append(SwTnLIsLit(ctx) ? SwTnLOpEndLit : SwTnLOpEndUnlit);
    ctx.sw.lighting.cOps = list.Count();
}

void SwTnLRunOpList(D3DContext& ctx) {
    for (const SwTnLOp* pOp = ctx.sw.lighting.aOpList; pOp;) pOp = pOp->pfn(ctx, *pOp);
}
