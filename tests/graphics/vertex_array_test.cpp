/*
 * Checks the floats a vertex array holds after shapes are added and the pixels those shapes cover
 * when rasterised. A parameterised suite puts each rect through the upright and the upside-down
 * form, comparing first the exact vertex order and then the coverage, both as separate triangles
 * and as a strip. The remaining tests deal with invalid and extreme rects, quads, triangles,
 * appending and the reuse of storage after a clear. Exact order and coverage are checked apart
 * because a wrong order can still cover the right pixels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/coverage_raster.h"
#include "graphics/vertex_array.h"

using rastertest::Coverage;
using rastertest::pixelsOf;
using rastertest::stripCoverage;
using rastertest::trianglesCoverage;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

std::vector<float> floatsOf(const VertexArray& array)
{
    // The two pointers select the vector's range constructor, so this is a copy that stays valid
    // when the array grows. An empty array gives an empty vector.
    return {array.vertices(), array.vertices() + array.getFloatCount()};
}

// The expected floats are x, y pairs for six vertices: top left, top right, bottom left, then
// bottom left, top right, bottom right. A Rect includes its bottom right pixel, so the far edges
// lie one past it: the single pixel (2, 3) spans 2 to 3 and 3 to 4.
struct RectOrderCase
{
    // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    std::string name;
    Rect rect;
    std::vector<float> rectFloats;
    std::vector<float> upsideDownFloats;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RectOrderCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

using VertexArrayRectOrderTest = testing::TestWithParam<RectOrderCase>;

TEST_P(VertexArrayRectOrderTest, RectFormGivesTheSixVerticesInOrder)
{
    VertexArray array;
    array.addRect(GetParam().rect);
    EXPECT_EQ(array.getVertexCount(), 6u);
    EXPECT_THAT(floatsOf(array), ElementsAreArray(GetParam().rectFloats));
}

TEST_P(VertexArrayRectOrderTest, UpsideDownFormSwapsTopAndBottom)
{
    VertexArray array;
    // Only the y values trade places: for the single pixel (2, 3) the first vertex is (2, 4)
    // instead of (2, 3), while the x values keep their order.
    array.addUpsideDownRect(GetParam().rect);
    EXPECT_EQ(array.getVertexCount(), 6u);
    EXPECT_THAT(floatsOf(array), ElementsAreArray(GetParam().upsideDownFloats));
}

// Both forms, as triangles and as a strip, cover exactly the rect's pixels,
// each once.
TEST_P(VertexArrayRectOrderTest, BothFormsCoverExactlyThePixelsOfTheRect)
{
    const Rect rect = GetParam().rect;
    VertexArray upright, upsideDown;
    upright.addRect(rect);
    upsideDown.addUpsideDownRect(rect);
    EXPECT_EQ(trianglesCoverage(upright), pixelsOf(rect));
    // Read as a strip, six vertices make four triangles. The repeated bottom left vertex leaves
    // the middle two without area, so just the two halves of the rect are drawn.
    EXPECT_EQ(stripCoverage(upright), pixelsOf(rect));
    EXPECT_EQ(trianglesCoverage(upsideDown), pixelsOf(rect));
    EXPECT_EQ(stripCoverage(upsideDown), pixelsOf(rect));
}

// The corner from (-5, -3) to (7, 4) shows that one past also holds across zero: the edges are -5
// and 8, -3 and 5. The flat rect is 32 pixels wide and a single row high.
INSTANTIATE_TEST_SUITE_P(Rects, VertexArrayRectOrderTest,
                         testing::Values(RectOrderCase{"TenByTen",
                                                       Rect(Point(0, 0), Point(9, 9)),
                                                       {0, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10, 10},
                                                       {0, 10, 10, 10, 0, 0, 0, 0, 10, 10, 10, 0}},
                                         RectOrderCase{"SinglePixel",
                                                       Rect(Point(2, 3), Point(2, 3)),
                                                       {2, 3, 3, 3, 2, 4, 2, 4, 3, 3, 3, 4},
                                                       {2, 4, 3, 4, 2, 3, 2, 3, 3, 4, 3, 3}},
                                         RectOrderCase{"NegativeCorner",
                                                       Rect(Point(-5, -3), Point(7, 4)),
                                                       {-5, -3, 8, -3, -5, 5, -5, 5, 8, -3, 8, 5},
                                                       {-5, 5, 8, 5, -5, -3, -5, -3, 8, 5, 8, -3}},
                                         RectOrderCase{"WideAndFlat",
                                                       Rect(Point(10, 20), Point(41, 20)),
                                                       {10, 20, 42, 20, 10, 21, 10, 21, 42, 20, 42, 21},
                                                       {10, 21, 42, 21, 10, 20, 10, 20, 42, 21, 42, 20}}),
                         [](const auto& testCase) { return testCase.param.name; });

// A flipped rect would make triangles that cover the mirrored pixels.
TEST(VertexArrayTest, InvalidRectsAddNothing)
{
    // After the default rect come one of width 4 - 5 + 1 = 0, one of height 0, and one with both
    // corners exchanged.
    for (const Rect& rect :
         {Rect(), Rect(Point(5, 0), Point(4, 9)), Rect(Point(0, 5), Point(9, 4)), Rect(Point(10, 10), Point(2, 2))}) {
        VertexArray array;
        array.addRect(rect);
        array.addUpsideDownRect(rect);
        EXPECT_TRUE(array.isEmpty()) << rect;
    }
}

TEST(VertexArrayTest, RectAtTheEndOfTheIntRangeHasItsFarEdgeOnePast)
{
    VertexArray array;
    array.addRect(Rect(Point(INT_MAX - 1, INT_MAX - 1), Point(INT_MAX, INT_MAX)));
    // INT_MAX + 1 is 2 to the power of 31, which a float holds exactly. Adding the one in int
    // would overflow, so the edge has to be worked out in a wider type or in floating point.
    const float past = 2147483648.0f;
    // Index 2 is the x of the top right vertex and index 11 the y of the bottom right one, so both
    // far edges are checked.
    EXPECT_EQ(floatsOf(array)[2], past);
    EXPECT_EQ(floatsOf(array)[11], past);
}

TEST(VertexArrayTest, QuadTakesItsEdgesInRectOrder)
{
    VertexArray array;
    // The arguments are left, top, right and bottom. They are edges already, so nothing is added
    // to them: the right edge stays 4.
    array.addQuad(1.5f, 2, 4, 8.25f);
    EXPECT_THAT(floatsOf(array),
                ElementsAreArray({1.5f, 2.f, 4.f, 2.f, 1.5f, 8.25f, 1.5f, 8.25f, 4.f, 2.f, 4.f, 8.25f}));
}

TEST(VertexArrayTest, TrianglesAppendTheirPointsInOrder)
{
    VertexArray array;
    array.addTriangle({0, 0}, {4, 0}, {0, 4});
    array.addTriangle({-1, 7}, {3, -2}, {5, 5});
    EXPECT_EQ(array.getVertexCount(), 6u);
    EXPECT_THAT(floatsOf(array), ElementsAreArray({0.f, 0.f, 4.f, 0.f, 0.f, 4.f, -1.f, 7.f, 3.f, -2.f, 5.f, 5.f}));
}

TEST(VertexArrayTest, TrianglesSharingAnEdgeCoverItsPixelsOnce)
{
    VertexArray array;
    // The shared edge from (6, 0) to (0, 6) runs through the centres of six pixels, such as (0, 5)
    // and (5, 0). Each of them must be counted for one triangle only.
    array.addTriangle({0, 0}, {6, 0}, {0, 6});
    array.addTriangle({6, 0}, {0, 6}, {6, 6});
    EXPECT_EQ(trianglesCoverage(array), pixelsOf(Rect(Point(0, 0), Point(5, 5))));
}

TEST(VertexArrayTest, AppendAddsTheOtherFloatsAfterItsOwn)
{
    VertexArray target, other;
    target.addTriangle({1, 2}, {3, 4}, {5, 6});
    other.addRect(Rect(Point(0, 0), Point(9, 9)));
    target.append(other);
    EXPECT_THAT(floatsOf(target), ElementsAreArray({1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 0.f,
                                                    10.f, 10.f, 0.f, 10.f, 10.f}));
    EXPECT_EQ(other.getVertexCount(), 6u);
}

TEST(VertexArrayTest, AppendOfAnEmptyArrayLeavesTheTargetUntouched)
{
    VertexArray target;
    target.addTriangle({1, 2}, {3, 4}, {5, 6});
    // Comparing the pointer as well as the floats shows that the storage was not reallocated.
    const float* before = target.vertices();
    target.append(VertexArray());
    EXPECT_EQ(target.vertices(), before);
    EXPECT_THAT(floatsOf(target), ElementsAreArray({1.f, 2.f, 3.f, 4.f, 5.f, 6.f}));
}

TEST(VertexArrayTest, AppendToItselfRepeatsItsFloats)
{
    VertexArray array;
    array.addRect(Rect(Point(0, 0), Point(9, 9)));
    // Source and target are the same storage here, which may move as it grows while it is being
    // read. Each call doubles the contents: 12 floats, then 24, then 48, hence the four copies
    // expected below.
    array.append(array);
    array.append(array);
    const std::vector<float> rect = {0, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10, 10};
    std::vector<float> expected;
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), rect.begin(), rect.end());
    EXPECT_THAT(floatsOf(array), ElementsAreArray(expected));
}

// A reused array refilled to its earlier size keeps the same storage.
TEST(VertexArrayTest, ClearEmptiesAndKeepsTheStorage)
{
    VertexArray array;
    for (int i = 0; i < 100; ++i)
        array.addRect(Rect(Point(i, 0), Point(i, 9)));
    // Taken after the last rect, when the storage has stopped growing; an earlier pointer could be
    // out of date.
    const float* storage = array.vertices();
    array.clear();
    EXPECT_TRUE(array.isEmpty());
    EXPECT_EQ(array.getVertexCount(), 0u);
    EXPECT_THAT(trianglesCoverage(array), IsEmpty());
    // The same 100 columns again, each one pixel wide and ten high, need 1,200 floats as before
    // and so fit in the kept storage.
    for (int i = 0; i < 100; ++i)
        array.addRect(Rect(Point(i, 0), Point(i, 9)));
    EXPECT_EQ(array.vertices(), storage);
    EXPECT_EQ(trianglesCoverage(array), pixelsOf(Rect(Point(0, 0), Point(99, 9))));
}

} // namespace
