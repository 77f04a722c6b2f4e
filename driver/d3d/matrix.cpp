#include "d3d/matrix.h"

// TODO: the matrix arithmetic.

void MatrixIdentity(D3DMATRIX&) {}

void MatrixMultiply(D3DMATRIX&, const D3DMATRIX&, const D3DMATRIX&) {}

void MatrixTranspose(D3DMATRIX&, const D3DMATRIX&) {}

bool MatrixInverse(D3DMATRIX&, const D3DMATRIX&) {
    return {};
}

bool MatrixInverseTranspose(D3DMATRIX&, const D3DMATRIX&) {
    return {};
}

Vector4 TransformPoint(const D3DVECTOR&, const D3DMATRIX&) {
    return {};
}

void Normalize3(Vector4&) {}
