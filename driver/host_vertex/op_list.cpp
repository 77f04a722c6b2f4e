// The operations of the lighting op list, and how they are strung together.
#include "d3d/context.h"
#include "host_vertex/blending.h"
#include "host_vertex/lighting.h"
#include "host_vertex/vectors.h"

namespace {

// Less than a step of a colour byte.
constexpr float kFaintestLight = 1.0f / 256;

enum class Viewer { Distant, Local };

// Of LightSetupOps.
constexpr ULONG kPlainBlendGroup = 4;
// A group has four entries, so that the two values below can be combined with it: indexed blending
// with a positional light and a highlight gives 8 + 2 + 1 = 11, the last entry of LightSetupOps.
constexpr ULONG kIndexedBlendGroup = 8;
constexpr ULONG kWithPositionalLight = 2;
constexpr ULONG kWithSpecular = 1;

// The eye-space values that every later operation, and the texture coordinates, take from the vertex.
template <auto NormalOf, auto PositionOf>
const SwTnLOp* SwTnLOpSetupWith(D3DContext& ctx, const SwTnLOp& op) {
    const SoftwarePipeline& sw = ctx.sw;
    const SwTnLMatrices& matrices = sw.matrices;
    SwTnLVertexWork& work = ctx.sw.work;
    // The light operations only add to these sums, so what the previous vertex left must go first.
    work.vAmbientSum = work.vDiffuseSum = work.vSpecularSum = {};
    work.fNdotL = 0;

    const D3DVECTOR normal = sw.format.bNormal ? work.in.At<D3DVECTOR>(sw.format.iNormal) : D3DVECTOR{};
    work.vEyeNormal = NormalOf(sw, work.in, normal, matrices);
    if (ctx.rs[D3DRENDERSTATE_NORMALIZENORMALS]) work.vEyeNormal = SwTnLNormalize3(work.vEyeNormal);
    work.fAtten = 1;
    work.vEyePos = PositionOf(sw, work.in, work.in.Position(), matrices);
    // In eye space the eye is at the origin, so the way to it is the position negated. This line
    // needs vEyePos, and fNdotV needs both vEyeDir and the finished normal.
    work.vEyeDir = SwTnLNormalize3(Scale3(work.vEyePos, -1));
    work.fNdotV = SwTnLDot3(work.vEyeNormal, work.vEyeDir);
    return &op + 1;
}

// The inverse transpose keeps a normal perpendicular to its surface when the matrix scales
// unevenly. The unnamed parameters are there for the blended kinds, which SwTnLOpSetupWith calls
// in the same way.
Vector4 EyeNormal(const SoftwarePipeline&, InputVertex, const D3DVECTOR& normal,
                  const SwTnLMatrices& matrices) {
    return SwTnLTransformVec3(normal, matrices.matWorldViewInvT);
}

Vector4 EyePosition(const SoftwarePipeline&, InputVertex, const D3DVECTOR& position,
                    const SwTnLMatrices& matrices) {
    return TransformPoint(position, matrices.matWorldView);
}

// Hands the whole array of matrices to Blend, which is fixed at compile time, so that the plain
// and the indexed kind share this wrapper.
template <auto Blend>
Vector4 BlendedEyeNormal(const SoftwarePipeline& sw, InputVertex in, const D3DVECTOR& normal,
                         const SwTnLMatrices& matrices) {
    return Blend(sw, in, normal, matrices.amatBlendWorldViewInvT);
}

template <auto Blend>
Vector4 BlendedEyePosition(const SoftwarePipeline& sw, InputVertex in, const D3DVECTOR& position,
                           const SwTnLMatrices& matrices) {
    return Blend(sw, in, position, matrices.amatBlendWorldView);
}

constexpr SwTnLOperation SwTnLOpSetup = SwTnLOpSetupWith<EyeNormal, EyePosition>;
constexpr SwTnLOperation SwTnLOpSetupBlend =
    SwTnLOpSetupWith<BlendedEyeNormal<SwTnLBlendNormal>, BlendedEyePosition<SwTnLBlendPosition>>;
constexpr SwTnLOperation SwTnLOpSetupIndexed =
    SwTnLOpSetupWith<BlendedEyeNormal<SwTnLBlendNormalIndexed>,
                     BlendedEyePosition<SwTnLBlendPositionIndexed>>;

// Reads the vertex without asking whether it has the colour: the operation is in the list only
// when SwTnLSetColorSources has found the colour in the format.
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

// A light with a position: its first operation finds the way to it and how much of it arrives.
enum class Falloff { Constant, Linear, Quadratic };

template <Falloff kFalloff>
const SwTnLOp* SwTnLOpAtten(D3DContext& ctx, const SwTnLOp& op) {
    const SwTnLLightWork& light = *op.pLight;
    SwTnLVertexWork& work = ctx.sw.work;
    Vector4 toLight = light.vPosition;
    AddScaled3(toLight, work.vEyePos, -1);
    const float fDistanceSq = SwTnLDot3(toLight, toLight);
    // Going on at pNext passes over all that the light has left to do. A vertex exactly at the
    // light has no direction to it and would divide by 0 below; one exactly at the range is still
    // lit.
    if (fDistanceSq > light.fRangeSq || fDistanceSq == 0) return op.pNext;

    const float fDistance = x87::Sqrt(fDistanceSq);
    const float fInvDistance = 1 / fDistance;
    work.vToLight = Scale3(toLight, fInvDistance);
    if constexpr (kFalloff == Falloff::Constant) work.fAtten = light.fInvAtten0;
    if constexpr (kFalloff == Falloff::Linear) work.fAtten = 1 / (light.fAtten0 + light.fAtten1 * fDistance);
    if constexpr (kFalloff == Falloff::Quadratic) {
        // This is 1 / (a0 + a1 * d + a2 * d * d) with both sides divided by d. For d = 2 and the
        // terms 1, 0 and 0.25 it is 0.5 / (0.5 + 0 + 0.5) = 0.5.
        work.fAtten =
            fInvDistance / (fInvDistance * light.fAtten0 + light.fAtten1 + light.fAtten2 * fDistance);
    }
    // With a quadratic term of 1 and no other, a vertex at distance 16 gets 1/256 and goes on,
    // while one at 17 gets 1/289 and leaves the light.
    return work.fAtten < kFaintestLight ? op.pNext : &op + 1;
}

constexpr SwTnLOperation SwTnLOpAttenConst = SwTnLOpAtten<Falloff::Constant>;
constexpr SwTnLOperation SwTnLOpAttenLinear = SwTnLOpAtten<Falloff::Linear>;
constexpr SwTnLOperation SwTnLOpAttenQuadratic = SwTnLOpAtten<Falloff::Quadratic>;

// A falloff of 0 leaves the penumbra linear.
const SwTnLOp* SwTnLOpSpot(D3DContext& ctx, const SwTnLOp& op) {
    const SwTnLLightWork& light = *op.pLight;
    SwTnLVertexWork& work = ctx.sw.work;
    // Since vDirection points back towards the light, this is the cosine of the angle between the
    // vertex and the axis of the cone: 1 on the axis, and less further out.
    const float fCosAngle = SwTnLDot3(work.vToLight, light.vDirection);
    if (fCosAngle <= light.fCosPhi) return op.pNext;
    if (fCosAngle <= light.fCosTheta) {
        // Runs from 0 at the outer edge to 1 at the inner one. With fCosPhi 0.5 and fCosTheta
        // 0.75, fInvConeDelta is 4, and a cosine of 0.6 gives 0.4, or 0.16 with a falloff of 2.
        float fInward = (fCosAngle - light.fCosPhi) * light.fInvConeDelta;
        if (light.dwFlags & light_flag::kFalloff) fInward = x87::Pow(fInward, light.fFalloff);
        // Multiplies what SwTnLOpAtten has set for this same light, so the spot operation must
        // come after it.
        work.fAtten *= fInward;
    }
    return &op + 1;
}

// A directional light arrives in full, from its direction; a positional one as its attenuation found.
enum class Reach { Directional, Positional };

template <Reach kReach>
const Vector4& ToLight(const SwTnLVertexWork& work, const SwTnLLightWork& light) {
    return kReach == Reach::Directional ? light.vDirection : work.vToLight;
}

template <Reach kReach>
float ArrivingPart(const SwTnLVertexWork& work) {
    // A directional light must not use fAtten, which may still hold the value of an earlier
    // positional light.
    return kReach == Reach::Directional ? 1 : work.fAtten;
}

template <Reach kReach>
const SwTnLOp* SwTnLOpAmbient(D3DContext& ctx, const SwTnLOp& op) {
    AddScaled3(ctx.sw.work.vAmbientSum, op.pLight->vAmbient, ArrivingPart<kReach>(ctx.sw.work));
    return &op + 1;
}

template <Reach kReach>
const SwTnLOp* SwTnLOpDiffuse(D3DContext& ctx, const SwTnLOp& op) {
    SwTnLVertexWork& work = ctx.sw.work;
    work.fNdotL = SwTnLDot3(work.vEyeNormal, ToLight<kReach>(work, *op.pLight));
    // The light is behind the surface, and leaving by pNext drops the highlight as well. At
    // exactly 0 the highlight is still worked out.
    if (work.fNdotL < 0) {
        work.fNdotL = 0;
        return op.pNext;
    }
    AddScaled3(work.vDiffuseSum, op.pLight->vDiffuse, work.fNdotL * ArrivingPart<kReach>(work));
    return &op + 1;
}

// N . H for H = normalise(L + V): for unit vectors the length of L + V follows from their product, so the
// half vector is never formed. The distant viewer looks along z.
template <Reach kReach, Viewer kViewer>
const SwTnLOp* SwTnLOpSpecular(D3DContext& ctx, const SwTnLOp& op) {
    SwTnLVertexWork& work = ctx.sw.work;
    const Vector4& toLight = ToLight<kReach>(work, *op.pLight);
    const float fNdotV = kViewer == Viewer::Local ? work.fNdotV : -work.vEyeNormal[kZ];
    const float fLdotV = kViewer == Viewer::Local ? SwTnLDot3(toLight, work.vEyeDir) : -toLight[kZ];
    // The square of the length of L + V is 2 + 2 * L . V. With the normal midway between them and
    // both products 0.8, L . V is 0.28, and 1.6 / 1.6 = 1 is the peak of the highlight. The fNdotL
    // is the one that this light's diffuse operation has just left.
    const float fNdotH = (work.fNdotL + fNdotV) / x87::Sqrt(2 * (1 + fLdotV));
    // A negative product adds nothing, and neither does one that is no number, since the
    // comparison fails for it.
    if (fNdotH >= 0) {
        AddScaled3(work.vSpecularSum, op.pLight->vSpecular,
                   x87::Pow(fNdotH, ctx.sw.lighting.fMatPower) * ArrivingPart<kReach>(work));
    }
    return &op + 1;
}

constexpr SwTnLOperation SwTnLOpDirAmbient = SwTnLOpAmbient<Reach::Directional>;
constexpr SwTnLOperation SwTnLOpDirDiffuse = SwTnLOpDiffuse<Reach::Directional>;
constexpr SwTnLOperation SwTnLOpDirSpecularLocal = SwTnLOpSpecular<Reach::Directional, Viewer::Local>;
constexpr SwTnLOperation SwTnLOpDirSpecular = SwTnLOpSpecular<Reach::Directional, Viewer::Distant>;
constexpr SwTnLOperation SwTnLOpPointAmbient = SwTnLOpAmbient<Reach::Positional>;
constexpr SwTnLOperation SwTnLOpPointDiffuse = SwTnLOpDiffuse<Reach::Positional>;
constexpr SwTnLOperation SwTnLOpPointSpecularLocal = SwTnLOpSpecular<Reach::Positional, Viewer::Local>;
constexpr SwTnLOperation SwTnLOpPointSpecular = SwTnLOpSpecular<Reach::Positional, Viewer::Distant>;

// Clamps, then truncates: what is no number gives 0.
Vector4 Saturate(Vector4 color) {
    for (float& f : color) f = f >= 1 ? 1 : f > 0 ? f : 0;
    return color;
}

const SwTnLOp* SwTnLOpEndUnlit(D3DContext& ctx, const SwTnLOp&) {
    const SoftwarePipeline& sw = ctx.sw;
    SwTnLVertex& out = *sw.work.pOut;
    if (sw.fog.IsVertexFog()) {
        ReplaceField(out.dwSpecular, kColorAlphaMask, PackChannel(out.afSpecular[kAlpha], kAlpha));
    }
    return nullptr;
}

// Without vertex fog, the alpha of the specular source is the fog factor.
const SwTnLOp* SwTnLOpEndLit(D3DContext& ctx, const SwTnLOp&) {
    const SwTnLLighting& lighting = ctx.sw.lighting;
    const SwTnLVertexWork& work = ctx.sw.work;
    SwTnLVertex& out = *work.pOut;
    // Copies, because a source may be a material term that the next vertex needs unchanged. The
    // loop leaves their alpha alone, so the diffuse alpha is that of its source.
    Vector4 diffuse = *lighting.pDiffuseSrc;
    Vector4 specular = *lighting.pSpecularSrc;
    for (const ULONG i : {kRed, kGreen, kBlue}) {
        // A scene ambient of 0.2 and a light's 0.1 on a term of 0.5, a diffuse sum of 0.6 on a
        // term of 0.5, and an emissive 0.05 give 0.15 + 0.3 + 0.05 = 0.5.
        diffuse[i] = (lighting.vSceneAmbient[i] + work.vAmbientSum[i]) * (*lighting.pAmbientSrc)[i] +
                     work.vDiffuseSum[i] * diffuse[i] + (*lighting.pEmissiveSrc)[i];
        specular[i] *= work.vSpecularSum[i];
    }
    // The fog operation has left its factor in the record, and it must be fetched before
    // afSpecular is overwritten below.
    if (ctx.sw.fog.IsVertexFog()) specular[kAlpha] = out.afSpecular[kAlpha];
    out.afDiffuse = Saturate(diffuse);
    out.afSpecular = Saturate(specular);
    out.dwDiffuse = PackColor(out.afDiffuse);
    out.dwSpecular = PackColor(out.afSpecular);
    return nullptr;
}

// The four entries of a group are the same, as no set-up operation here depends on the lights or
// the highlights.
constexpr SwTnLOperation LightSetupOps[] = {
    SwTnLOpSetup,        SwTnLOpSetup,        SwTnLOpSetup,        SwTnLOpSetup,
    SwTnLOpSetupBlend,   SwTnLOpSetupBlend,   SwTnLOpSetupBlend,   SwTnLOpSetupBlend,
    SwTnLOpSetupIndexed, SwTnLOpSetupIndexed, SwTnLOpSetupIndexed, SwTnLOpSetupIndexed,
};

namespace light_op {
// Indices into LightOps, whose order must match. AppendReflection also counts on the distant
// viewer's highlight coming right after the local one.
enum : ULONG {
    kDirAmbient,
    kDirDiffuse,
    kDirSpecularLocal,
    kDirSpecular,
    kPointAmbient,
    kPointDiffuse,
    kPointSpecularLocal,
    kPointSpecular,
    kAttenConst,
    kAttenLinear,
    kAttenQuadratic,
    kSpot,
    kVertexDiffuse,
    kVertexSpecular,
};
}  // namespace light_op

constexpr SwTnLOperation LightOps[] = {
    SwTnLOpDirAmbient,    SwTnLOpDirDiffuse,     SwTnLOpDirSpecularLocal,   SwTnLOpDirSpecular,
    SwTnLOpPointAmbient,  SwTnLOpPointDiffuse,   SwTnLOpPointSpecularLocal, SwTnLOpPointSpecular,
    SwTnLOpAttenConst,    SwTnLOpAttenLinear,    SwTnLOpAttenQuadratic,     SwTnLOpSpot,
    SwTnLOpVertexDiffuse, SwTnLOpVertexSpecular,
};

constexpr SwTnLOperation LightEndOps[] = {SwTnLOpEndUnlit, SwTnLOpEndLit};

// The operations of each light, in slot order. Once one light has a highlight, every later one that reaches
// its diffuse operation has one too.
class OpListBuilder {
public:
    // Entry 0 is left free, because the set-up operation that belongs there is known only after
    // the lights have been appended.
    explicit OpListBuilder(D3DContext& ctx)
        : ctx_{ctx}, lighting_{ctx.sw.lighting}, pEnd_{lighting_.aOpList + 1} {}

    // A light appends five entries at most, the number that kMaxLightingOps reckons with; a
    // further operation for each light must raise it.
    void Append(SwTnLOperation pfn, const SwTnLLightWork* pLight = nullptr) {
        *pEnd_++ = {pfn, pLight, nullptr};
    }

    void AppendLighting() {
        if (lighting_.bVertexDiffuse) Append(lighting_.pLightOps[light_op::kVertexDiffuse]);
        if (lighting_.bVertexSpecular) Append(lighting_.pLightOps[light_op::kVertexSpecular]);
        for (const SwTnLLightWork& light : lighting_.aLightWork) {
            SwTnLOp* const pFirst = pEnd_;
            AppendLight(light);
            // Filled in once the light is complete, as its end is not known before. A spot light
            // in entries 1 to 4 gets entry 5 in each, where the next light, the fog or the end
            // operation will stand.
            for (SwTnLOp& op : std::span{pFirst, pEnd_}) op.pNext = pEnd_;
        }
    }

    // The group of the blending, and whether positional lights and highlights are present.
    ULONG SetupIndex() const {
        const SwTnLParams& params = ctx_.sw.params;
        ULONG index = 0;
        if (params.dwBlendWeights > 0) {
            index = ctx_.sw.state.dwBlendKind == BlendKind::Plain ? kPlainBlendGroup : kIndexedBlendGroup;
        }
        if (bPositional_) index |= kWithPositionalLight;
        if (bSpecular_) index |= kWithSpecular;
        return index;
    }

    ULONG Count() const { return pEnd_ - lighting_.aOpList; }

private:
    // A term that comes from a vertex colour may be anything, whatever the material's own term is.
    bool MaterialHas(DWORD dwTerm, const Vector4* pSource, const Vector4& materialTerm) const {
        // Compares addresses, not colours: a source that is not the material's own term points at
        // a vertex colour.
        return (lighting_.dwMaterialMask & dwTerm) || pSource != &materialTerm;
    }

    bool Has(const SwTnLLightWork& light, DWORD dwLightFlag, DWORD dwTerm) const {
        using namespace material_term;
        const auto [pSource, pTerm] =
            dwTerm == kAmbient   ? std::pair{lighting_.pAmbientSrc, &lighting_.vMatAmbient}
            : dwTerm == kDiffuse ? std::pair{lighting_.pDiffuseSrc, &lighting_.vMatDiffuse}
                                 : std::pair{lighting_.pSpecularSrc, &lighting_.vMatSpecular};
        return (light.dwFlags & dwLightFlag) && MaterialHas(dwTerm, pSource, *pTerm);
    }

    // The diffuse operation and perhaps the highlight: they need a normal.
    void AppendReflection(const SwTnLLightWork& light, ULONG iDiffuse, ULONG iSpecularLocal) {
        if (!ctx_.sw.format.bNormal) return;
        if (Has(light, light_flag::kSpecular, material_term::kSpecular)) {
            bSpecular_ = true;
        } else if (!bSpecular_ && !Has(light, light_flag::kDiffuse, material_term::kDiffuse)) {
            return;
        }
        // Goes before the highlight, which uses the fNdotL found here and is passed over when the
        // vertex faces away.
        Append(lighting_.pLightOps[iDiffuse], &light);
        if (!bSpecular_) return;
        const bool bLocal = ctx_.rs[D3DRENDERSTATE_LOCALVIEWER] == TRUE;
        Append(lighting_.pLightOps[bLocal ? iSpecularLocal : iSpecularLocal + 1], &light);
    }

    void AppendLight(const SwTnLLightWork& light) {
        using namespace light_flag;
        if (!(light.dwFlags & kInUse) || light.Type() == 0) return;

        const bool bAmbient = Has(light, kAmbient, material_term::kAmbient);
        if (light.Type() == D3DLIGHT_DIRECTIONAL) {
            if (bAmbient) Append(lighting_.pLightOps[light_op::kDirAmbient], &light);
            return AppendReflection(light, light_op::kDirDiffuse, light_op::kDirSpecularLocal);
        }

        // A light without a range reaches nothing.
        if (!(light.dwFlags & kRange)) return;
        bPositional_ = true;
        const ULONG iAtten = light.dwFlags & kQuadraticAtten ? light_op::kAttenQuadratic
                             : light.dwFlags & kLinearAtten  ? light_op::kAttenLinear
                                                             : light_op::kAttenConst;
        // First of the light's entries, because the others use its vToLight and fAtten. The spot
        // factor follows at once, so that the cone limits the ambient part too.
        Append(lighting_.pLightOps[iAtten], &light);
        if (light.Type() == D3DLIGHT_SPOT) Append(lighting_.pLightOps[light_op::kSpot], &light);
        // Must precede the diffuse operation, whose jump to pNext would lose the ambient part of a
        // vertex that faces away.
        if (bAmbient) Append(lighting_.pLightOps[light_op::kPointAmbient], &light);
        AppendReflection(light, light_op::kPointDiffuse, light_op::kPointSpecularLocal);
    }

    const D3DContext& ctx_;
    SwTnLLighting& lighting_;
    SwTnLOp* pEnd_;
    bool bSpecular_ = false;
    bool bPositional_ = false;
};

}  // namespace

void SwTnLInitLighting(SwTnLLighting& lighting) {
    lighting.pSetupOps = LightSetupOps;
    lighting.pLightOps = LightOps;
    lighting.pEndOps = LightEndOps;
}

// The changes that it was built for are used up.
void SwTnLBuildOpList(D3DContext& ctx) {
    SwTnLLighting& lighting = ctx.sw.lighting;
    OpListBuilder list{ctx};
    const bool bLit = SwTnLIsLit(ctx);
    // Without lighting the list is the set-up, perhaps the fog, and the end. The set-up stays
    // because the fog reads vEyePos.
    if (bLit) list.AppendLighting();
    // After the lights, so that the pNext of the last one leads here and a vertex that leaves a
    // light early still gets its fog.
    if (ctx.sw.fog.pfnVertexFog) list.Append(ctx.sw.fog.pfnVertexFog);
    list.Append(lighting.pEndOps[bLit]);
    lighting.aOpList[0] = {lighting.pSetupOps[list.SetupIndex()], nullptr, nullptr};
    lighting.cOps = list.Count();
    lighting.bMaterialChanged = false;
    lighting.bLightsChanged = false;
}

void SwTnLRunOpList(D3DContext& ctx) {
    // The operations choose the way through the list themselves; the loop stops at the null that
    // either end operation returns.
    for (const SwTnLOp* pOp = ctx.sw.lighting.aOpList; pOp;) pOp = pOp->pfn(ctx, *pOp);
}
