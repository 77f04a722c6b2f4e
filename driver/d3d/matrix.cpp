/*
 * Works out products, determinants and inverses in extended precision and rounds to float when a
 * result is stored. Both inverses rest on cofactors: MatrixInverseTranspose does the work, and
 * MatrixInverse feeds it a transposed copy.
 */
#include "d3d/matrix.h"

#include "platform/x87.h"

using x87::Extended;

namespace {

constexpr ULONG kOrder = 4;

// The rows, or the columns, that are left when one is struck out.
constexpr ULONG kOthers[kOrder][kOrder - 1] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// The determinant of the three by three matrix left without this row and column, negated where row
// and column add up to an odd number: row 0, column 1 is negated, row 1, column 1 is not.
Extended Cofactor(const D3DMATRIX& matrix, ULONG iRow, ULONG iColumn) {
    const float* const pfTop = matrix.m[kOthers[iRow][0]];
    const float* const pfMiddle = matrix.m[kOthers[iRow][1]];
    const float* const pfBottom = matrix.m[kOthers[iRow][2]];
    const auto minor = [&](ULONG iLeft, ULONG iRight) {
        return Extended{pfMiddle[iLeft]} * pfBottom[iRight] - Extended{pfMiddle[iRight]} * pfBottom[iLeft];
    };
    const auto [i, j, k] = kOthers[iColumn];
    const Extended determinant = pfTop[i] * minor(j, k) - pfTop[j] * minor(i, k) + pfTop[k] * minor(i, j);
    return (iRow + iColumn) % 2 ? -determinant : determinant;
}

float DotColumn(const float* pfRow, const D3DMATRIX& matrix, ULONG iColumn) {
    Extended sum = 0;
    // Summed in extended precision and rounded once, so the four products do not each lose bits.
    for (ULONG i = 0; i < kOrder; ++i) sum += Extended{pfRow[i]} * matrix.m[i][iColumn];
    return static_cast<float>(sum);
}

}  // namespace

void MatrixIdentity(D3DMATRIX& out) {
    out = {};
    for (ULONG i = 0; i < kOrder; ++i) out.m[i][i] = 1;
}

void MatrixMultiply(D3DMATRIX& out, const D3DMATRIX& a, const D3DMATRIX& b) {
    for (ULONG iRow = 0; iRow < kOrder; ++iRow) {
        for (ULONG iColumn = 0; iColumn < kOrder; ++iColumn) {
            out.m[iRow][iColumn] = DotColumn(a.m[iRow], b, iColumn);
        }
    }
}

void MatrixTranspose(D3DMATRIX& out, const D3DMATRIX& in) {
    for (ULONG iRow = 0; iRow < kOrder; ++iRow) {
        for (ULONG iColumn = 0; iColumn < kOrder; ++iColumn) out.m[iRow][iColumn] = in.m[iColumn][iRow];
    }
}

double MatrixDeterminant(const D3DMATRIX& matrix) {
    Extended sum = 0;
    // Expands along column 0, which takes four cofactors.
    for (ULONG iRow = 0; iRow < kOrder; ++iRow) sum += matrix.m[iRow][0] * Cofactor(matrix, iRow, 0);
    return static_cast<double>(sum);
}

bool MatrixInverse(D3DMATRIX& out, const D3DMATRIX& in) {
    D3DMATRIX transposed;
    // The inverse transpose of a transpose is the plain inverse, so no second transposition is
    // needed.
    MatrixTranspose(transposed, in);
    return MatrixInverseTranspose(out, transposed);
}

bool MatrixInverseTranspose(D3DMATRIX& out, const D3DMATRIX& in) {
    const Extended determinant = MatrixDeterminant(in);
    if (determinant == 0) return false;

    const Extended scale = 1 / determinant;
    for (ULONG iRow = 0; iRow < kOrder; ++iRow) {
        for (ULONG iColumn = 0; iColumn < kOrder; ++iColumn) {
            // Cofactors over the determinant, with rows and columns not swapped, are already the
            // transpose of the inverse. Each one reads nine elements of `in`, so writing over it
            // would spoil those still to come.
            out.m[iRow][iColumn] = static_cast<float>(Cofactor(in, iRow, iColumn) * scale);
        }
    }
    return true;
}

Vector4 TransformPoint(const D3DVECTOR& point, const D3DMATRIX& matrix) {
    const Vector4 row{point.x, point.y, point.z, 1};
    Vector4 result;
    for (ULONG iColumn = 0; iColumn < kOrder; ++iColumn)
        result[iColumn] = DotColumn(row.data(), matrix, iColumn);
    return result;
}

void Normalize3(Vector4& vector) {
    const Extended x = vector[0], y = vector[1], z = vector[2];
    const Extended scale = 1 / x87::Sqrt(x * x + y * y + z * z);
    // One scale, taken from the first three components alone: 3, 0, 4, 10 has length 5 and becomes
    // 0.6, 0, 0.8, 2.
    for (float& f : vector) f = static_cast<float>(f * scale);
}
