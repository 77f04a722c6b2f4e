// Vertex blending: a position or a normal as the weighted sum of its images under several matrices.
#pragma once

#include "host_vertex/sw_pipeline.h"
#include "host_vertex/vectors.h"

constexpr ULONG kMaxBlendWeights = 4;

using BlendMatrices = D3DMATRIX[kBlendMatrices];

// It may be kBlendMatrices or more, and then names none. A fifth plain weight goes with the first matrix.
inline ULONG BlendMatrixIndex(const SoftwarePipeline& sw, InputVertex in, ULONG iWeight) {
    if (sw.state.dwBlendKind == BlendKind::Plain) return iWeight % kMaxMatricesPerVertex;
    const ULONG iLastBeta = InputVertex::kFirstBeta + sw.format.cBetas - 1;
    return in.At<std::array<BYTE, kMaxMatricesPerVertex>>(iLastBeta)[iWeight];
}

// The last weight is what the others leave of 1.
template <auto Transform>
Vector4 SwTnLBlend(const SoftwarePipeline& sw, InputVertex in, const D3DVECTOR& vector,
                   const BlendMatrices& matrices) {
    const ULONG cStored = sw.params.dwBlendWeights;
    Vector4 sum{};
    float fRest = 1;
    for (ULONG iWeight = 0; iWeight <= cStored; ++iWeight) {
        const float fWeight = iWeight < cStored ? in.At<float>(InputVertex::kFirstBeta + iWeight) : fRest;
        fRest -= fWeight;
        const ULONG iMatrix = BlendMatrixIndex(sw, in, iWeight);
        if (fWeight == 0 || iMatrix >= kBlendMatrices) continue;

        const Vector4 image = Transform(vector, matrices[iMatrix]);
        for (const ULONG i : {kX, kY, kZ, kW}) sum[i] += fWeight * image[i];
    }
    return sum;
}

// By `matrix` unless the batch is blended.
template <auto Transform>
Vector4 TransformOrBlend(const SoftwarePipeline& sw, InputVertex in, const D3DVECTOR& vector,
                         const D3DMATRIX& matrix, const BlendMatrices& matrices) {
    if (sw.params.dwBlendWeights == 0) return Transform(vector, matrix);
    return SwTnLBlend<Transform>(sw, in, vector, matrices);
}
