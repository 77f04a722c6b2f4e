// Vertex blending: a position or a normal as the weighted sum of its images under several matrices.
#pragma once

#include "host_vertex/sw_pipeline.h"
#include "host_vertex/vectors.h"

constexpr ULONG kMaxBlendWeights = 4;

using BlendMatrices = D3DMATRIX[kBlendMatrices];

// It may be kBlendMatrices or more, and then names none. A fifth plain weight goes with the first matrix;
// indexed weights find their matrices in the bytes of the format's last beta.
template <BlendKind kKind>
ULONG BlendMatrixIndex(const SoftwarePipeline& sw, InputVertex in, ULONG iWeight) {
    if constexpr (kKind == BlendKind::Plain) {
        return iWeight % kMaxMatricesPerVertex;
    } else {
        const ULONG iLastBeta = InputVertex::kFirstBeta + sw.format.cBetas - 1;
        return in.At<std::array<BYTE, kMaxMatricesPerVertex>>(iLastBeta)[iWeight];
    }
}

// The last weight is what the others leave of 1. A weight of exactly 0 costs nothing.
template <auto Transform, BlendKind kKind>
Vector4 SwTnLBlend(const SoftwarePipeline& sw, InputVertex in, const D3DVECTOR& vector,
                   const BlendMatrices& matrices) {
    const ULONG cStored = sw.params.dwBlendWeights;
    Vector4 sum{};
    float fRest = 1;
    for (ULONG iWeight = 0; iWeight <= cStored; ++iWeight) {
        const float fWeight = iWeight < cStored ? in.At<float>(InputVertex::kFirstBeta + iWeight) : fRest;
        fRest -= fWeight;
        const ULONG iMatrix = BlendMatrixIndex<kKind>(sw, in, iWeight);
        if (fWeight == 0 || iMatrix >= kBlendMatrices) continue;

        const Vector4 image = Transform(vector, matrices[iMatrix]);
        for (const ULONG i : {kX, kY, kZ, kW}) sum[i] += fWeight * image[i];
    }
    return sum;
}

constexpr auto SwTnLBlendPosition = SwTnLBlend<TransformPoint, BlendKind::Plain>;
constexpr auto SwTnLBlendPositionIndexed = SwTnLBlend<TransformPoint, BlendKind::Indexed>;
constexpr auto SwTnLBlendNormal = SwTnLBlend<SwTnLTransformVec3, BlendKind::Plain>;
constexpr auto SwTnLBlendNormalIndexed = SwTnLBlend<SwTnLTransformVec3, BlendKind::Indexed>;
