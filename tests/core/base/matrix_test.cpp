/*
 * Checks the 3x3 float matrix by its values and its hash together: after construction, an in-place
 * change, transposition or multiplication, the hash has to equal that of a matrix freshly built
 * from the resulting values. Expected results are plain row-major arrays, so they do not lean on
 * the matrix's own arithmetic. A table of named samples feeds the transpose and identity tests,
 * and two small builders supply the transforms that pin down the order of a product.
 */
#include "core/base/matrix.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Values = std::array<float, 9>;

const Values kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Assorted finite matrices: integers, fractions, negatives, zeros of both
// signs, very large and very small values.
std::vector<std::pair<std::string, Values>> sampleMatrices()
{
    return {
        {"identity", kIdentity},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"counting", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"fractions", {0.5f, -0.25f, 0.125f, 3.75f, -1.5f, 0.1f, 1e-3f, 2.5f, -7.0f}},
        {"negative zeros", {-0.0f, 1, -0.0f, 2, -0.0f, 3, -0.0f, 4, 5}},
        {"projection 800x600", {2.0f / 800, 0, 0, 0, -2.0f / 600, 0, -1, 1, 1}},
        {"wide range", {1e30f, -1e-30f, 3e20f, -4e-20f, 1e10f, 6, -7e15f, 8e-8f, 9e3f}},
    };
}

// The offsets sit in the last row, indices 6 and 7, because points are row vectors here: the new x
// is x * m[0] + y * m[3] + m[6].
Matrix3 translation(float x, float y)
{
    return Matrix3({1, 0, 0, 0, 1, 0, x, y, 1});
}

Matrix3 scale(float x, float y)
{
    return Matrix3({x, 0, 0, 0, y, 0, 0, 0, 1});
}

} // namespace

TEST(MatrixBasics, StartsAsIdentity)
{
    const Matrix3 fresh;
    EXPECT_EQ(fresh.values(), kIdentity);
    EXPECT_EQ(fresh.hash(), Matrix3(kIdentity).hash());
    EXPECT_EQ(DEFAULT_MATRIX3, fresh);
    EXPECT_EQ(DEFAULT_MATRIX3.hash(), fresh.hash());

    Matrix3 changed({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Resetting has to refresh the hash as well; a stale one would still belong to the values 1 to
    // 9.
    changed.setIdentity();
    EXPECT_EQ(changed.values(), kIdentity);
    EXPECT_EQ(changed.hash(), fresh.hash());
}

TEST(MatrixBasics, ElementsAreRowMajor)
{
    const Matrix3 m({1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(m(i, j), float(i * 3 + j + 1)) << "element " << i << ", " << j;
    EXPECT_EQ(m.data()[5], 6.0f);
}

TEST(MatrixHash, FollowsTheValues)
{
    const Values base = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Matrix3 reference(base);

    // Changing any one element changes the hash, and the hash of a matrix changed
    // in place is that of a matrix built with the new values.
    for (size_t index = 0; index < 9; ++index) {
        // None of these four values occurs in base, so each set is a real change.
        for (const float value : {0.0f, -1.0f, 0.5f, 1e20f}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " value " << value);
            Matrix3 changed(base);
            changed.set(index, value);
            Values expected = base;
            expected[index] = value;
            EXPECT_EQ(changed.hash(), Matrix3(expected).hash());
            EXPECT_NE(changed.hash(), reference.hash());
            // Putting the old value back must bring the old hash back, so the hash may depend on
            // the present values but not on the history of changes.
            changed.set(index, base[index]);
            EXPECT_EQ(changed.hash(), reference.hash());
        }
    }

    // The order of the values counts.
    EXPECT_NE(Matrix3({1, 2, 0, 0, 0, 0, 0, 0, 0}).hash(), Matrix3({2, 1, 0, 0, 0, 0, 0, 0, 0}).hash());
}

TEST(MatrixHash, SignOfZeroDoesNotCount)
{
    for (size_t index = 0; index < 9; ++index) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        // -0.0f and 0.0f compare equal although their bits differ, so a hash over the raw bits
        // would tell equal matrices apart. At indices 0, 4 and 8 the zero replaces a one in both
        // arrays, so the pair still differs in sign alone.
        Values negative = kIdentity;
        negative[index] = -0.0f;
        Values positive = kIdentity;
        positive[index] = 0.0f;
        EXPECT_EQ(Matrix3(negative).hash(), Matrix3(positive).hash());
    }
    Values allNegative;
    allNegative.fill(-0.0f);
    Values allPositive{};
    EXPECT_EQ(Matrix3(allNegative).hash(), Matrix3(allPositive).hash());
}

TEST(MatrixTranspose, SwapsRowsAndColumns)
{
    for (const auto& [name, values] : sampleMatrices()) {
        SCOPED_TRACE(name);
        const Matrix3 m(values);
        const Matrix3 t = m.transposed();
        EXPECT_EQ(m.values(), values) << "the matrix itself stays";
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                EXPECT_EQ(t(i, j), m(j, i));
        EXPECT_EQ(t.hash(), Matrix3(t.values()).hash());

        // Moving elements involves no rounding, so even the widest sample has to come back
        // exactly.
        const Matrix3 back = t.transposed();
        EXPECT_EQ(back, m);
        EXPECT_EQ(back.hash(), m.hash());
    }
}

TEST(MatrixProduct, IdentityLeavesMatricesAlone)
{
    const Matrix3 identity;
    for (const auto& [name, values] : sampleMatrices()) {
        SCOPED_TRACE(name);
        const Matrix3 m(values);
        // Exact comparison works because each element is one value times 1 plus two finite values
        // times 0; an infinity among the samples would turn into NaN.
        for (const Matrix3& product : {identity * m, m * identity}) {
            EXPECT_EQ(product, m);
            EXPECT_EQ(product.hash(), m.hash());
        }
    }
}

TEST(MatrixProduct, MultipliesRowsByColumns)
{
    const Matrix3 a({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Matrix3 b({9, -8, 7, 6, 5, -4, 3, 2, 1});
    // Worked out by hand: r(i, j) = sum over k of a(i, k) * b(k, j).
    const Values ab = {30, 8, 2, 84, 5, 14, 138, 2, 26};
    // The first element is 9 * 1 - 8 * 4 + 7 * 7 = 26, against 1 * 9 + 2 * 6 + 3 * 3 = 30 for ab,
    // so swapped operands cannot pass.
    const Values ba = {26, 34, 42, -2, 5, 12, 18, 24, 30};
    EXPECT_EQ((a * b).values(), ab);
    EXPECT_EQ((b * a).values(), ba);
    EXPECT_EQ((a * b).hash(), Matrix3(ab).hash());
    EXPECT_EQ(a.values(), (Values{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "operands stay";
}

TEST(MatrixProduct, TranslateThenScale)
{
    const Matrix3 t = translation(10, 20);
    const Matrix3 s = scale(2, 3);

    // Seen column by column, t * s translates first and scales the result.
    const Matrix3 ts = t * s;
    // The offsets go through the scale: 10 * 2 = 20 and 20 * 3 = 60.
    EXPECT_EQ(ts[6], 20.0f);
    EXPECT_EQ(ts[7], 60.0f);
    EXPECT_EQ(ts[8], 1.0f);
    EXPECT_EQ(ts[0], 2.0f);
    EXPECT_EQ(ts[4], 3.0f);

    // With the scale first, the offsets are added afterwards and stay 10 and 20.
    const Matrix3 st = s * t;
    EXPECT_EQ(st[6], 10.0f);
    EXPECT_EQ(st[7], 20.0f);
    EXPECT_EQ(st[8], 1.0f);
    EXPECT_NE(ts.hash(), st.hash());

    // Applied to the point (1, 1): (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63.
    const float x = 1, y = 1;
    // The point is the row (x, y, 1), so the new x takes column 0, which is indices 0, 3 and 6.
    EXPECT_EQ(ts[0] * x + ts[3] * y + ts[6], 22.0f);
    EXPECT_EQ(ts[1] * x + ts[4] * y + ts[7], 63.0f);
}
