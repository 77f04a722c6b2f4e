#include "host_vertex/vectors.h"

#include "host_vertex/sw_pipeline.h"

Vector4 SwTnLTransformVec3(const D3DVECTOR& vector, const D3DMATRIX& matrix) {
    const auto column = [&](ULONG i) {
        return vector.x * matrix.m[kX][i] + vector.y * matrix.m[kY][i] + vector.z * matrix.m[kZ][i];
    };
    return {column(kX), column(kY), column(kZ), 0};
}

Vector4 SwTnLTransformVec4(const Vector4& vector, const D3DMATRIX& matrix) {
    const auto column = [&](ULONG i) {
        return SwTnLDot4(vector, {matrix.m[kX][i], matrix.m[kY][i], matrix.m[kZ][i], matrix.m[kW][i]});
    };
    return {column(kX), column(kY), column(kZ), column(kW)};
}
