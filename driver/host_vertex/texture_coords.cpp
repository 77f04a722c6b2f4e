/*
 * Decides for each of a vertex's three coordinate sets which texture stage it serves and where its
 * values come from, and then produces those values vertex by vertex. SwTnLSetTexCoordSources runs
 * during validation and leaves a description of each set in the parameters; SwTnLMakeTexCoords
 * follows these descriptions without looking at the stage states again. Wrapping is a separate,
 * later step on the three corners of a triangle, and considers only the sets that the pipe flags
 * say are sent.
 */
#include "host_vertex/texture_coords.h"

#include <algorithm>

#include "d3d/context.h"
#include "host_vertex/vectors.h"

namespace {

constexpr DWORD kGenerationMask = 0xFFFF0000;  // of D3DTSS_TEXCOORDINDEX
constexpr DWORD kCountMask = 0xFF;             // of D3DTSS_TEXTURETRANSFORMFLAGS
constexpr ULONG kPlaneComponents = 2;

TexSource PassThroughSource(const FvfLayout& format, ULONG iCoordSet) {
    // The set number comes from a stage state and may exceed what the vertex has, so it is tested
    // before it indexes the component counts.
    const bool bUsable = iCoordSet < format.cTexSets && format.acTexComponents[iCoordSet] >= kPlaneComponents;
    return bUsable ? TexSource::Input : TexSource::Zeros;
}

TexSource ChooseSource(const D3DContext& ctx, ULONG iStage) {
    const DWORD dwGeneration = ctx.stages.adwTSS[iStage][D3DTSS_TEXCOORDINDEX] & kGenerationMask;
    // Pre-transformed vertices have no eye-space position or normal to generate from, so a
    // generation mode is ignored for them.
    switch (ctx.sw.format.bTransformed ? D3DTSS_TCI_PASSTHRU : dwGeneration) {
        case D3DTSS_TCI_PASSTHRU: return PassThroughSource(ctx.sw.format, ctx.stages.CoordSet(iStage));
        case D3DTSS_TCI_CAMERASPACENORMAL: return TexSource::EyeNormal;
        case D3DTSS_TCI_CAMERASPACEPOSITION: return TexSource::EyePosition;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: return TexSource::Reflection;
        default: return TexSource::Zeros;
    }
}

SwTnLTexSet DescribeTexSet(const D3DContext& ctx, ULONG iStage, bool bUsed) {
    SwTnLTexSet set{};
    set.iCoordSet = ctx.stages.CoordSet(iStage);
    // The cleared description has the source Unused, which makes SwTnLMakeTexCoords leave the set
    // alone.
    if (!bUsed) return set;

    set.source = ChooseSource(ctx, iStage);
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[iStage];
    if (pTexture && pTexture->bNonPow2 && ctx.stages.dwTextureCount != 0) set.pPaddedTexture = pTexture;
    // Pre-transformed vertices skip the texture matrix and the projection, but still need the
    // scaling for a padded texture chosen above.
    if (ctx.sw.format.bTransformed) return set;

    const DWORD dwFlags = ctx.stages.adwTSS[iStage][D3DTSS_TEXTURETRANSFORMFLAGS];
    set.cProjected = dwFlags & kCountMask;
    set.bProjected = dwFlags & D3DTTFF_PROJECTED;
    if (set.cProjected != 0) set.pMatrix = &ctx.sw.state.amatTransform[D3DTRANSFORMSTATE_TEXTURE0 + iStage];
    return set;
}

// For the distant viewer, who looks along z, 2 (N . V) N - V reduces to what is left.
Vector4 ReflectionVector(const D3DContext& ctx) {
    const SwTnLVertexWork& work = ctx.sw.work;
    const auto [fX, fY, fZ, fW] = work.vEyeNormal;
    // Here V is (0, 0, -1), so N . V is -z. A normal that points straight at the viewer, (0, 0,
    // -1), reflects to (0, 0, -1).
    if (!ctx.rs[D3DRENDERSTATE_LOCALVIEWER]) return {-2 * fX * fZ, -2 * fY * fZ, 1 - 2 * fZ * fZ, 1};
    Vector4 reflected = Scale3(work.vEyeNormal, 2 * work.fNdotV);
    AddScaled3(reflected, work.vEyeDir, -1);
    return reflected;
}

Vector4 AsPoint(const Vector4& vector) {
    return {vector[kX], vector[kY], vector[kZ], 1};
}

Vector4 ReadCoords(const FvfLayout& format, ULONG iCoordSet, InputVertex in) {
    // Components that the vertex lacks keep these values.
    Vector4 coords = {0, 0, 0, 1};
    for (ULONG i = 0; i < format.acTexComponents[iCoordSet]; ++i) {
        coords[i] = in.At<float>(format.aiTexSet[iCoordSet] + i);
    }
    return coords;
}

Vector4 FetchCoords(const D3DContext& ctx, const SwTnLTexSet& set, InputVertex in) {
    switch (set.source) {
        case TexSource::Input: return ReadCoords(ctx.sw.format, set.iCoordSet, in);
        case TexSource::EyeNormal: return AsPoint(ctx.sw.work.vEyeNormal);
        case TexSource::EyePosition: return AsPoint(ctx.sw.work.vEyePos);
        case TexSource::Reflection: return AsPoint(ReflectionVector(ctx));
        default: return {};
    }
}

// A pair of coordinates finds its translation in the third row of the matrix, all others in the fourth.
Vector4 TransformCoords(const FvfLayout& format, const SwTnLTexSet& set, const Vector4& coords) {
    // The pair (0.25, 0.5) becomes (0.25, 0.5, 1, 0): the 1 adds the third row in full, and the 0
    // drops the fourth.
    const bool bPair =
        set.source == TexSource::Input && format.acTexComponents[set.iCoordSet] == kPlaneComponents;
    return SwTnLTransformVec4(bPair ? Vector4{coords[kS], coords[kT], 1, 0} : AsPoint(coords), *set.pMatrix);
}

float ProjectiveDivisor(const SwTnLTexSet& set, const Vector4& coords) {
    // A count of 3 picks coords[2]. A count of 0, or one beyond the four components, gives 1,
    // which divides nothing.
    return set.cProjected >= 1 && set.cProjected <= coords.size() ? coords[set.cProjected - 1] : 1;
}

// D3DWRAP_ bits.
DWORD WrapOf(const D3DContext& ctx, ULONG iSet) {
    const ULONG iCoordSet = ctx.sw.params.aTexSet[iSet].iCoordSet;
    // Only kTexCoordSets wrap states exist, so a higher set number must not reach the lookup.
    const bool bMayWrap = ctx.sw.pipe.SendsTexSet(iSet) && iCoordSet < kTexCoordSets;
    return bMayWrap ? ctx.rs[D3DRENDERSTATE_WRAP0 + iCoordSet] : 0;
}

void SwTnLWrapCoordinate(std::span<SwTnLVertex, 3> corners, ULONG iSet, Component component) {
    constexpr ULONG kCorners = 3;
    constexpr float kHalfway = 0.5f;
    const auto value = [&](ULONG iCorner) -> float& {
        return corners[iCorner % kCorners].afTex[iSet][component];
    };

    // Edge i runs from corner i to the next.
    std::array<bool, kCorners> abFar;
    std::array<bool, kCorners> abRises;
    // All edges are measured before any corner moves, because value() refers to the vertices
    // themselves.
    for (ULONG i = 0; i < kCorners; ++i) {
        const float fDrop = value(i) - value(i + 1);
        abFar[i] = IsNegative(kHalfway - x87::Abs(fDrop));
        abRises[i] = IsNegative(fDrop);
    }

    const ULONG cFar = std::ranges::count(abFar, true);
    if (cFar == kCorners) {
        const bool bMoveAll = std::ranges::count(abRises, true) == 1;
        for (ULONG i = 0; i < kCorners; ++i) value(i) += bMoveAll || abRises[i];
    } else if (cFar == kCorners - 1) {
        const ULONG iShortEdge = std::ranges::find(abFar, false) - abFar.begin();
        const ULONG iOdd = (iShortEdge + 2) % kCorners;
        for (ULONG i = 0; i < kCorners; ++i) value(i) += (i == iOdd) == abRises[iOdd];
    }
}

}  // namespace

void SwTnLSetTexCoordSources(D3DContext& ctx) {
    const DWORD dwMode = ctx.hw.dwModeWord;
    const bool bTwoPass = dwMode & mode_word::kTwoPass;
    const bool abUsed[kTextureStages] = {ctx.stages.dwTextureCount != 0,
                                         (dwMode & mode_word::kTwoTextures) != 0, bTwoPass};

    // Bump mapping draws stages 1 and 2 first, and leaves stage 0 to the second pass.
    const ULONG iFirstStage = bTwoPass && (dwMode & mode_word::kBumpPassOrder) ? 1 : 0;
    SwTnLParams& params = ctx.sw.params;
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) {
        // In bump order, sets 0, 1 and 2 serve stages 1, 2 and 0.
        params.aTexSet[iSet] = DescribeTexSet(ctx, (iFirstStage + iSet) % kTextureStages, abUsed[iSet]);
    }
    // SwTnLSetVertexOps reads this to decide whether eye-space values must be computed.
    params.bTexGen = std::ranges::any_of(params.aTexSet, &SwTnLTexSet::IsGenerated);
}

void SwTnLMakeTexCoords(const D3DContext& ctx, InputVertex in, SwTnLVertex& out) {
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) {
        const SwTnLTexSet& set = ctx.sw.params.aTexSet[iSet];
        if (set.source == TexSource::Unused) continue;

        Vector4 coords = FetchCoords(ctx, set, in);
        if (set.pMatrix) coords = TransformCoords(ctx.sw.format, set, coords);
        if (set.bProjected) {
            const float fDivisor = ProjectiveDivisor(set, coords);
            // The divisor is taken after the transform. If it is 4, sets 0 and 1 carry 4 in q,
            // while the second pass's set carries 0.25.
            coords[kQ] = iSet == kSecondPassTexSet ? 1 / fDivisor : fDivisor;
        }
        // This comes after the divisor has been read, so a divisor taken from s or t is not
        // scaled.
        if (set.pPaddedTexture) {
            coords[kS] *= set.pPaddedTexture->fScaleU;
            coords[kT] *= set.pPaddedTexture->fScaleV;
        }
        out.afTex[iSet] = coords;
    }
}

bool SwTnLWrapsAnyTexSet(const D3DContext& ctx) {
    DWORD dwWraps = 0;
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) dwWraps |= WrapOf(ctx, iSet);
    return dwWraps != 0;
}

void SwTnLWrapTexCoords(const D3DContext& ctx, std::span<SwTnLVertex, 3> corners) {
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) {
        const DWORD dwWrap = WrapOf(ctx, iSet);
        if (dwWrap & D3DWRAP_U) SwTnLWrapCoordinate(corners, iSet, kS);
        if (dwWrap & D3DWRAP_V) SwTnLWrapCoordinate(corners, iSet, kT);
    }
}
