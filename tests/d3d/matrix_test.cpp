// The four-by-four matrix routines against the same sums in double precision.
#include "d3d/matrix.h"

#include <cmath>
#include <numbers>

#include "d3d/bits.h"
#include "tests/support/exact_matrix.h"
#include "tests/support/random.h"

namespace {

using Exact = ExactMatrix;

// By Gauss-Jordan elimination with partial pivoting, so that it shares no step with the cofactors.
Exact Inverse(Exact a) {
    // Each row operation on `a` is repeated here, so once `a` has been reduced to the identity
    // this holds the inverse.
    Exact inverse{};
    for (int i = 0; i < 4; ++i) inverse[i][i] = 1;
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r) {
            // Taking the largest entry left in the column keeps rounding errors small and steps
            // past a zero on the diagonal.
            if (std::abs(a[r][column]) > std::abs(a[pivot][column])) pivot = r;
        }
        std::swap(a[pivot], a[column]);
        std::swap(inverse[pivot], inverse[column]);
        // Taken before the loop, which turns a[column][column] itself into 1. The matrix must be
        // invertible, or this divides by zero.
        const double scale = 1 / a[column][column];
        for (int c = 0; c < 4; ++c) {
            a[column][c] *= scale;
            inverse[column][c] *= scale;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == column) continue;
            // Copied first, because the loop clears a[r][column] on its way while later columns
            // still need the old value.
            const double factor = a[r][column];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= factor * a[column][c];
                inverse[r][c] -= factor * inverse[column][c];
            }
        }
    }
    return inverse;
}

// Reduces its own copy to upper triangular form, where the determinant is the product of the
// pivots. Adding a multiple of one row to another leaves it unchanged, while each swap of two rows
// flips its sign.
double Determinant(Exact a) {
    double determinant = 1;
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r) {
            if (std::abs(a[r][column]) > std::abs(a[pivot][column])) pivot = r;
        }
        if (pivot != column) {
            std::swap(a[pivot], a[column]);
            determinant = -determinant;
        }
        determinant *= a[column][column];
        for (int r = column + 1; r < 4; ++r) {
            const double factor = a[r][column] / a[column][column];
            // Columns to the left are already zero in both rows, so the work can start at the
            // pivot's column.
            for (int c = column; c < 4; ++c) a[r][c] -= factor * a[column][c];
        }
    }
    return determinant;
}

// Entries between -4 and 4, kept well away from singular by a strong diagonal.
D3DMATRIX RandomMatrix(Random& random) {
    D3DMATRIX matrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix.m[r][c] = random.Between(-4000, 4000) / 1000.0f + (r == c ? 10 : 0);
    }
    return matrix;
}

// The tolerance is relative for entries above 1 in size and absolute below: at 1e-6, an expected
// 50 may be off by 5e-5, but 0.01 by 1e-6. A tolerance of 0 asks for equality.
void ExpectNear(const D3DMATRIX& actual, const Exact& expected, double tolerance, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance * std::max(1.0, std::abs(expected[r][c])))
                << what << " [" << r << "][" << c << "]";
        }
    }
}

TEST(Matrix, MultipliesTransposesAndInvertsAsInDoublePrecision) {
    Random random{115};
    for (int round = 0; round < 20; ++round) {
        const D3DMATRIX a = RandomMatrix(random);
        const D3DMATRIX b = RandomMatrix(random);
        D3DMATRIX product, transposed, inverse, inverseTransposed;
        MatrixMultiply(product, a, b);
        MatrixTranspose(transposed, a);
        // The results are declared without values, so a refusal has to end the test before they
        // are compared.
        ASSERT_TRUE(MatrixInverse(inverse, a));
        ASSERT_TRUE(MatrixInverseTranspose(inverseTransposed, a));

        // The products are rounded once, from extended precision.
        ExpectNear(product, Product(ExactOf(a), ExactOf(b)), 1e-7, "product");
        const Exact exactInverse = Inverse(ExactOf(a));
        ExpectNear(inverse, exactInverse, 1e-6, "inverse");
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Transposing does no arithmetic, so equality is asked for. The inverse transpose
                // must likewise give the very floats of the inverse, with row and column
                // exchanged.
                EXPECT_EQ(transposed.m[r][c], a.m[c][r]);
                EXPECT_EQ(inverseTransposed.m[r][c], inverse.m[c][r]);
            }
        }
        const double determinant = Determinant(ExactOf(a));
        // Far tighter than the roughly 6e-8 of a float, so a determinant rounded to single
        // precision would not pass.
        EXPECT_NEAR(MatrixDeterminant(a), determinant, 1e-12 * std::abs(determinant));
    }
}

TEST(Matrix, RefusesASingularMatrixAndKeepsTheOldResult) {
    D3DMATRIX identity, inverse;
    MatrixIdentity(identity);
    ASSERT_TRUE(MatrixInverse(inverse, identity));
    ExpectNear(inverse, ExactOf(identity), 0, "identity");

    D3DMATRIX singular = identity;
    singular.m[2][0] = 3;
    singular.m[2][2] = 0;  // a row of 3, 0, 0, 0 beside the row of 1, 0, 0, 0
    D3DMATRIX kept;
    kept.m[0][0] = 42;
    kept.m[3][3] = -7;
    // Taken before both refusals, so that the one comparison at the end shows whether either call
    // wrote to its destination.
    const D3DMATRIX before = kept;
    // The entries are only 0, 1 and 3, so products and sums are exact and zero can be compared
    // directly.
    EXPECT_EQ(MatrixDeterminant(singular), 0);
    EXPECT_FALSE(MatrixInverse(kept, singular));
    EXPECT_FALSE(MatrixInverseTranspose(kept, singular));
    EXPECT_TRUE(HaveSameBits(kept, before));
}

// The inverse of a rotation is its transpose, so transposing that inverse must give the rotation
// back.
TEST(Matrix, KeepsARotationUnderInverseTranspose) {
    const float angle = std::numbers::pi_v<float> / 5;
    D3DMATRIX rotation;
    MatrixIdentity(rotation);
    rotation.m[0][0] = rotation.m[1][1] = std::cos(angle);
    rotation.m[0][1] = std::sin(angle);
    rotation.m[1][0] = -std::sin(angle);
    D3DMATRIX normals;
    ASSERT_TRUE(MatrixInverseTranspose(normals, rotation));
    ExpectNear(normals, ExactOf(rotation), 1e-7, "rotation");
}

TEST(Matrix, TransformsPointsAsRowVectorsAndScalesAllFourComponentsToUnitLength) {
    Random random{116};
    const D3DMATRIX matrix = RandomMatrix(random);
    // A point has an implied fourth component of 1, so the origin picks out the translation row
    // without rounding.
    const Vector4 origin = TransformPoint({0, 0, 0}, matrix);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(origin[c], matrix.m[3][c]);

    const D3DVECTOR point{1.5f, -2.25f, 3};
    const Vector4 moved = TransformPoint(point, matrix);
    for (int c = 0; c < 4; ++c) {
        const double exact = point.x * double{matrix.m[0][c]} + point.y * double{matrix.m[1][c]} +
                             point.z * double{matrix.m[2][c]} + matrix.m[3][c];
        EXPECT_NEAR(moved[c], exact, 1e-6 * std::abs(exact));
    }

    // The length comes from the first three components only: 3, 0, 4 gives 5. The fourth is
    // divided by it too, 2 / 5 = 0.4, without counting towards it.
    Vector4 vector{3, 0, 4, 2};
    Normalize3(vector);
    const Vector4 expected{0.6f, 0, 0.8f, 0.4f};
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(vector[c], expected[c]);
}

}  // namespace
