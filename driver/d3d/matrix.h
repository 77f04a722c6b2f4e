// Four-by-four matrices for row vectors. No result may be one of the operands.
#pragma once

#include <array>
#include <bit>

#include "platform/d3d_types.h"

using Vector4 = std::array<float, 4>;

constexpr Vector4 VectorOf(const D3DCOLORVALUE& color) {
    return std::bit_cast<Vector4>(color);
}

void MatrixIdentity(D3DMATRIX& out);
void MatrixMultiply(D3DMATRIX& out, const D3DMATRIX& a, const D3DMATRIX& b);
void MatrixTranspose(D3DMATRIX& out, const D3DMATRIX& in);
double MatrixDeterminant(const D3DMATRIX& matrix);

// False, and `out` is left alone, when the determinant is exactly 0.
bool MatrixInverse(D3DMATRIX& out, const D3DMATRIX& in);
bool MatrixInverseTranspose(D3DMATRIX& out, const D3DMATRIX& in);

// The point's w is 1.
Vector4 TransformPoint(const D3DVECTOR& point, const D3DMATRIX& matrix);

// The fourth component is scaled with the others.
void Normalize3(Vector4& vector);
