// Four-by-four matrices in double precision, as the reference for the driver's single-precision sums.
#pragma once

#include <array>

#include "platform/d3d_types.h"

using ExactMatrix = std::array<std::array<double, 4>, 4>;
using ExactVector = std::array<double, 4>;

inline ExactMatrix ExactOf(const D3DMATRIX& matrix) {
    ExactMatrix exact;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) exact[r][c] = matrix.m[r][c];
    }
    return exact;
}

inline ExactMatrix Product(const ExactMatrix& a, const ExactMatrix& b) {
    ExactMatrix product{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) product[r][c] += a[r][k] * b[k][c];
        }
    }
    return product;
}

// A row vector times the matrix.
inline ExactVector Apply(const ExactVector& row, const ExactMatrix& matrix) {
    ExactVector result{};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) result[c] += row[k] * matrix[k][c];
    }
    return result;
}
