/*
 * Checks the geometry that CoordsBuffer collects: vertex rects, optional texture rects paired with
 * them, outlines and tiled fills. Each rect becomes two triangles, six vertices or twelve floats,
 * and the tests look at the result in two ways: as the exact float sequence, and as the pixels the
 * triangles cover with a count for each. The first fixes the order of the rects, the second shows
 * gaps and overlaps. Further tests cover the state carried between calls: a buffer holds either
 * textured or untextured geometry until clear, and a refused add leaves it unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "graphics/coords_buffer.h"
#include "graphics/coverage_raster.h"

using rastertest::pixelsOf;
using rastertest::trianglesCoverage;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testsupport::errorOf;

namespace {

// Copies the floats out, x and y in turn, so there are two for every vertex.
std::vector<float> floatsOf(const VertexArray& array)
{
    return {array.vertices(), array.vertices() + array.getFloatCount()};
}

// The floats of rects in the order the vertex array lays them out.
std::vector<float> rectFloats(const std::vector<Rect>& rects)
{
    // Uses the vertex array's own addRect, so comparisons built on this check which rects were
    // added and in what order. The corner order within a rect is checked against literal numbers
    // in the tests of single rects.
    VertexArray array;
    for (const Rect& rect : rects)
        array.addRect(rect);
    return floatsOf(array);
}

TEST(CoordsBufferTest, StartsEmptyAndUntexturedWithRoomForFiveQuads)
{
    CoordsBuffer buffer;
    EXPECT_EQ(buffer.getVertexCount(), 0u);
    EXPECT_EQ(buffer.getTextureCoordCount(), 0u);
    EXPECT_FALSE(buffer.isTextured());
    // Taken before the first add: if the same addresses come back after five rects, neither array
    // had to move its storage to grow. Five rects at six vertices make the 30 counted below.
    const float* vertices = buffer.getVertexArray().vertices();
    const float* texels = buffer.getTextureCoordArray().vertices();
    for (int i = 0; i < 5; ++i)
        buffer.addRect(Rect(i * 10, 0, 10, 10), Rect(0, 0, 10, 10));
    EXPECT_EQ(buffer.getVertexArray().vertices(), vertices);
    EXPECT_EQ(buffer.getTextureCoordArray().vertices(), texels);
    EXPECT_EQ(buffer.getVertexCount(), 30u);
    EXPECT_EQ(buffer.getTextureCoordCount(), 30u);
}

TEST(CoordsBufferTest, RectWithoutSourceAddsVerticesOnly)
{
    CoordsBuffer buffer;
    // The second point is the last pixel inside, so (0,0) to (9,9) is 10 wide and its far edges
    // lie at 10. The corners run top-left, top-right, bottom-left, then bottom-left, top-right,
    // bottom-right.
    buffer.addRect(Rect(Point(0, 0), Point(9, 9)));
    EXPECT_THAT(floatsOf(buffer.getVertexArray()),
                ElementsAreArray({0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 0.f, 10.f, 10.f, 0.f, 10.f, 10.f}));
    EXPECT_EQ(buffer.getTextureCoordCount(), 0u);
    EXPECT_FALSE(buffer.isTextured());
}

// Selects which of the two textured add methods a case calls.
enum class TexturedForm { Rect, UpsideDownRect };

// One textured add and the floats it must leave in the two arrays. Empty lists mean that the call
// must add nothing, as happens when either rect is invalid.
struct TexturedCase
{
    std::string name;
    TexturedForm form;
    Rect dest;
    Rect src;
    std::vector<float> vertices;
    std::vector<float> texels;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const TexturedCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

using CoordsBufferTexturedTest = testing::TestWithParam<TexturedCase>;

TEST_P(CoordsBufferTexturedTest, AddsTheVertexAndTextureRects)
{
    const TexturedCase& c = GetParam();
    CoordsBuffer buffer;
    if (c.form == TexturedForm::Rect)
        buffer.addRect(c.dest, c.src);
    else
        buffer.addUpsideDownRect(c.dest, c.src);
    EXPECT_THAT(floatsOf(buffer.getVertexArray()), ElementsAreArray(c.vertices));
    EXPECT_THAT(floatsOf(buffer.getTextureCoordArray()), ElementsAreArray(c.texels));
    // Also holds for the refused rects, where both counts are 0: an invalid source must not leave
    // vertices without texture coordinates, nor an invalid destination the reverse.
    EXPECT_EQ(buffer.getVertexCount(), buffer.getTextureCoordCount());
}

// The destination (10,20) to (41,51) is 32x32, so its edges are 10, 42, 20 and 52. Upside down, 52
// and 20 change places in the vertices while the texels keep their order. The lambda turns the
// case name into the test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, CoordsBufferTexturedTest,
    testing::Values(
        TexturedCase{"Rect",
                     TexturedForm::Rect,
                     Rect(Point(10, 20), Point(41, 51)),
                     Rect(Point(64, 0), Point(95, 31)),
                     {10, 20, 42, 20, 10, 52, 10, 52, 42, 20, 42, 52},
                     {64, 0, 96, 0, 64, 32, 64, 32, 96, 0, 96, 32}},
        // Only the vertices turn over: the picture is drawn flipped.
        TexturedCase{"UpsideDownRect",
                     TexturedForm::UpsideDownRect,
                     Rect(Point(10, 20), Point(41, 51)),
                     Rect(Point(64, 0), Point(95, 31)),
                     {10, 52, 42, 52, 10, 20, 10, 20, 42, 52, 42, 20},
                     {64, 0, 96, 0, 64, 32, 64, 32, 96, 0, 96, 32}},
        TexturedCase{"RectOfInvalidSource", TexturedForm::Rect, Rect(0, 0, 10, 10), Rect(), {}, {}},
        TexturedCase{"RectOfInvalidDest", TexturedForm::Rect, Rect(Point(5, 5), Point(4, 9)), Rect(0, 0, 8, 8), {}, {}},
        TexturedCase{"UpsideDownOfInvalidSource",
                     TexturedForm::UpsideDownRect,
                     Rect(0, 0, 10, 10),
                     Rect(Point(0, 9), Point(9, 0)),
                     {},
                     {}},
        TexturedCase{"UpsideDownOfInvalidDest", TexturedForm::UpsideDownRect, Rect(), Rect(0, 0, 8, 8), {}, {}}),
    [](const auto& testCase) { return testCase.param.name; });

// An outline and the bars expected for it, in the order top, right, bottom, left. Each bar stops
// short of the corner that its neighbour fills, so no corner is drawn twice.
struct OutlineCase
{
    std::string name;
    Rect rect;
    int width;
    std::vector<Rect> bars;
};

void PrintTo(const OutlineCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

using CoordsBufferOutlineTest = testing::TestWithParam<OutlineCase>;

TEST_P(CoordsBufferOutlineTest, AddsTheBarsInOrder)
{
    CoordsBuffer buffer;
    buffer.addBoudingRect(GetParam().rect, GetParam().width);
    EXPECT_THAT(floatsOf(buffer.getVertexArray()), ElementsAreArray(rectFloats(GetParam().bars)));
    EXPECT_FALSE(buffer.isTextured());
}

// The border inside the rect, width pixels wide, each pixel exactly once.
TEST_P(CoordsBufferOutlineTest, CoversTheBorderPixelsEachOnce)
{
    const OutlineCase& c = GetParam();
    CoordsBuffer buffer;
    buffer.addBoudingRect(c.rect, c.width);
    // A width below 1 or an invalid rect must add nothing. The test returns here because the hole
    // computed below has no meaning for such input.
    if (c.width < 1 || !c.rect.isValid()) {
        EXPECT_EQ(buffer.getVertexCount(), 0u);
        return;
    }
    // The inside left free, inset by the width on all sides. With a 9x9 rect and width 5 it would
    // run from 5 to 3, an invalid rect, and the whole area is then expected to be covered.
    const Rect hole(Point(c.rect.left() + c.width, c.rect.top() + c.width),
                    Point(c.rect.right() - c.width, c.rect.bottom() - c.width));
    // The comparison includes the count per pixel, so a pixel drawn twice fails just as a missing
    // one does.
    EXPECT_EQ(trianglesCoverage(buffer.getVertexArray()), pixelsOf(c.rect, hole));
}

// For 20x10 at width 3, the top bar is 20 - 3 = 17 wide and the right bar 10 - 3 = 7 high. Four
// bars are used as long as twice the width does not exceed the shorter side: 2 * 3 = 6 still fits
// a height of 6, but 2 * 5 = 10 exceeds 9 and 2 * 4 = 8 exceeds 6, so those cases expect the rect
// itself as one piece.
INSTANTIATE_TEST_SUITE_P(
    Outlines, CoordsBufferOutlineTest,
    testing::Values(
        OutlineCase{"OnePixelAroundTenByTen",
                    Rect(Point(0, 0), Point(9, 9)),
                    1,
                    {Rect(Point(0, 0), Point(8, 0)), Rect(Point(9, 0), Point(9, 8)), Rect(Point(1, 9), Point(9, 9)),
                     Rect(Point(0, 1), Point(0, 9))}},
        OutlineCase{"ThreePixelsAroundAnOffsetRect",
                    Rect(Point(5, 10), Point(24, 19)),
                    3,
                    {Rect(Point(5, 10), Point(21, 12)), Rect(Point(22, 10), Point(24, 16)),
                     Rect(Point(8, 17), Point(24, 19)), Rect(Point(5, 13), Point(7, 19))}},
        // The lines meet in the middle: the four bars still tile the rect.
        OutlineCase{"HalfTheHeight",
                    Rect(Point(0, 0), Point(9, 5)),
                    3,
                    {Rect(Point(0, 0), Point(6, 2)), Rect(Point(7, 0), Point(9, 2)), Rect(Point(3, 3), Point(9, 5)),
                     Rect(Point(0, 3), Point(2, 5))}},
        // Four bars would leave a hole in the middle or overlap.
        OutlineCase{"ThickerThanHalfAnOddRect", Rect(Point(0, 0), Point(8, 8)), 5, {Rect(Point(0, 0), Point(8, 8))}},
        OutlineCase{"ThickerThanHalfAFlatRect", Rect(Point(0, 0), Point(19, 5)), 4, {Rect(Point(0, 0), Point(19, 5))}},
        OutlineCase{"WiderThanTheRect", Rect(Point(3, 3), Point(6, 6)), 10, {Rect(Point(3, 3), Point(6, 6))}},
        OutlineCase{"ZeroWidth", Rect(Point(0, 0), Point(9, 9)), 0, {}},
        OutlineCase{"NegativeWidth", Rect(Point(0, 0), Point(9, 9)), -2, {}},
        OutlineCase{"InvalidRect", Rect(Point(9, 0), Point(0, 9)), 1, {}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(CoordsBufferTest, OneWideOutlineOfTenByTenIsItsThirtySixBorderPixels)
{
    CoordsBuffer buffer;
    buffer.addBoudingRect(Rect(Point(0, 0), Point(9, 9)), 1);
    const rastertest::Coverage coverage = trianglesCoverage(buffer.getVertexArray());
    // 10 * 10 pixels less the inner 8 * 8 leaves 36. The numbers are written out here, so this
    // check does not depend on the hole computed in the parameterised test.
    EXPECT_EQ(coverage.size(), 36u);
    for (const auto& [pixel, count] : coverage) {
        const auto [x, y] = pixel;
        EXPECT_TRUE(x == 0 || x == 9 || y == 0 || y == 9) << x << ',' << y;
        EXPECT_EQ(count, 1) << x << ',' << y;
    }
}

// One tile: where it lands and which part of the source it shows.
struct Tile
{
    Rect dest;
    Rect src;
};

// A tiling and its expected tiles, row by row from the top and left to right within a row. An
// empty list means that the input is invalid and nothing may be added.
struct TilingCase
{
    std::string name;
    Rect dest;
    Rect src;
    std::vector<Tile> tiles;
};

void PrintTo(const TilingCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

using CoordsBufferTilingTest = testing::TestWithParam<TilingCase>;

TEST_P(CoordsBufferTilingTest, AddsOneVertexAndOneTextureRectPerTile)
{
    const TilingCase& c = GetParam();
    // The tiles are split into two lists because the buffer keeps destinations and sources in
    // separate arrays; the same index in both belongs to the same tile.
    std::vector<Rect> dests, srcs;
    for (const Tile& tile : c.tiles) {
        dests.push_back(tile.dest);
        srcs.push_back(tile.src);
    }
    CoordsBuffer buffer;
    buffer.addRepeatedRects(c.dest, c.src);
    EXPECT_EQ(buffer.getVertexCount(), 6 * c.tiles.size());
    EXPECT_THAT(floatsOf(buffer.getVertexArray()), ElementsAreArray(rectFloats(dests)));
    EXPECT_THAT(floatsOf(buffer.getTextureCoordArray()), ElementsAreArray(rectFloats(srcs)));
}

TEST_P(CoordsBufferTilingTest, CoversTheDestinationEachPixelOnce)
{
    const TilingCase& c = GetParam();
    CoordsBuffer buffer;
    buffer.addRepeatedRects(c.dest, c.src);
    // With an invalid source the destination can still be a valid 70x40 rect, so the empty tile
    // list, not the destination, decides that no pixels are expected.
    const rastertest::Coverage expected = c.tiles.empty() ? rastertest::Coverage() : pixelsOf(c.dest);
    EXPECT_EQ(trianglesCoverage(buffer.getVertexArray()), expected);
}

// A 70x40 destination over a 32x32 source needs 3 columns (32, 32 and 6 wide) and 2 rows (32 and 8
// high). The last column and row cut the source to the same size as the destination, so the
// picture is cropped and not squeezed.
INSTANTIATE_TEST_SUITE_P(
    Tilings, CoordsBufferTilingTest,
    testing::Values(TilingCase{"ThirtyTwoOverSeventyByForty",
                               Rect(0, 0, 70, 40),
                               Rect(0, 0, 32, 32),
                               {{Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)},
                                {Rect(32, 0, 32, 32), Rect(0, 0, 32, 32)},
                                {Rect(64, 0, 6, 32), Rect(0, 0, 6, 32)},
                                {Rect(0, 32, 32, 8), Rect(0, 0, 32, 8)},
                                {Rect(32, 32, 32, 8), Rect(0, 0, 32, 8)},
                                {Rect(64, 32, 6, 8), Rect(0, 0, 6, 8)}}},
                    TilingCase{"ExactFit",
                               Rect(0, 0, 64, 64),
                               Rect(0, 0, 32, 32),
                               {{Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)},
                                {Rect(32, 0, 32, 32), Rect(0, 0, 32, 32)},
                                {Rect(0, 32, 32, 32), Rect(0, 0, 32, 32)},
                                {Rect(32, 32, 32, 32), Rect(0, 0, 32, 32)}}},
                    // Cut tiles come from the top-left part of the source, wherever it lies.
                    TilingCase{"OffsetRects",
                               Rect(100, 50, 20, 10),
                               Rect(64, 96, 8, 8),
                               {{Rect(100, 50, 8, 8), Rect(64, 96, 8, 8)},
                                {Rect(108, 50, 8, 8), Rect(64, 96, 8, 8)},
                                {Rect(116, 50, 4, 8), Rect(64, 96, 4, 8)},
                                {Rect(100, 58, 8, 2), Rect(64, 96, 8, 2)},
                                {Rect(108, 58, 8, 2), Rect(64, 96, 8, 2)},
                                {Rect(116, 58, 4, 2), Rect(64, 96, 4, 2)}}},
                    TilingCase{"SourceLargerThanDestination",
                               Rect(-4, -6, 10, 5),
                               Rect(16, 16, 32, 32),
                               {{Rect(-4, -6, 10, 5), Rect(16, 16, 10, 5)}}},
                    TilingCase{"InvalidSource", Rect(0, 0, 70, 40), Rect(), {}},
                    TilingCase{"InvalidDestination", Rect(Point(0, 0), Point(-1, 9)), Rect(0, 0, 32, 32), {}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(CoordsBufferTest, TilingStopsAtTheTileLimit)
{
    const int side = 512; // 512 x 512 one-pixel tiles: exactly the limit
    // Ties the side to the limit at compile time: if kMaxRepeatedTiles changes, this stops the
    // build until the test is adapted. The product is formed in 64 bits, as the limit may outgrow
    // an int.
    static_assert(int64_t(side) * side == CoordsBuffer::kMaxRepeatedTiles);
    CoordsBuffer buffer;
    buffer.addRepeatedRects(Rect(0, 0, side, side), Rect(0, 0, 1, 1));
    EXPECT_EQ(buffer.getVertexCount(), size_t(6 * CoordsBuffer::kMaxRepeatedTiles));
}

// A tiny source over a huge destination is refused before anything is added.
TEST(CoordsBufferTest, TooManyTilesThrowAndKeepWhatWasThere)
{
    // The text is matched as a part of the message, so a case may give just the piece it is about.
    struct Case
    {
        Rect dest;
        Rect src;
        std::string text;
    };
    // 513 * 512 = 262656 is one column over the limit of 262144. From INT_MIN to INT_MAX inclusive
    // is 2^32 pixels, which needs a size wider than 32 bits. The last case counts tiles and not
    // pixels: 4 / 2 = 2 columns by 1000000 / 2 = 500000 rows.
    const std::vector<Case> cases = {
        {Rect(0, 0, 513, 512), Rect(0, 0, 1, 1),
         "too many tiles to repeat a 1x1 source over a 513x512 destination: 513 columns by 512 rows, at most 262144 "
         "tiles"},
        {Rect(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX)), Rect(0, 0, 1, 1),
         "a 1x1 source over a 4294967296x4294967296 destination"},
        {Rect(0, 0, 4, 1'000'000), Rect(0, 0, 2, 2), "2 columns by 500000 rows"},
    };
    for (const Case& c : cases) {
        CoordsBuffer buffer;
        // One textured quad is put in first, so the counts of 6 afterwards show that the throw
        // came before any tile was added and that earlier content survived.
        buffer.addRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10));
        EXPECT_THAT(errorOf([&] { buffer.addRepeatedRects(c.dest, c.src); }), HasSubstr(c.text));
        EXPECT_EQ(buffer.getVertexCount(), 6u);
        EXPECT_EQ(buffer.getTextureCoordCount(), 6u);
    }
}

// The painter reads as many texture coordinates as there are vertices: adds
// that would break the pairing are refused and change nothing.
TEST(CoordsBufferTest, UntexturedAddsToATexturedBufferAreRefused)
{
    const std::vector<std::function<void(CoordsBuffer&)>> adds = {
        [](CoordsBuffer& b) { b.addRect(Rect(0, 0, 4, 4)); },
        [](CoordsBuffer& b) { b.addBoudingRect(Rect(0, 0, 4, 4), 1); },
    };
    for (const auto& add : adds) {
        // A fresh buffer for every add, so one refusal cannot influence the next. The 6 in the
        // message is the vertex count of the single quad already there.
        CoordsBuffer buffer;
        buffer.addRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10));
        EXPECT_EQ(errorOf([&] { add(buffer); }), "untextured vertices cannot join a buffer of 6 textured vertices");
        EXPECT_EQ(buffer.getVertexCount(), 6u);
        EXPECT_EQ(buffer.getTextureCoordCount(), 6u);
    }
}

TEST(CoordsBufferTest, TexturedAddsToAnUntexturedBufferAreRefused)
{
    const std::vector<std::function<void(CoordsBuffer&)>> adds = {
        [](CoordsBuffer& b) { b.addRect(Rect(0, 0, 4, 4), Rect(0, 0, 4, 4)); },
        [](CoordsBuffer& b) { b.addUpsideDownRect(Rect(0, 0, 4, 4), Rect(0, 0, 4, 4)); },
        [](CoordsBuffer& b) { b.addRepeatedRects(Rect(0, 0, 4, 4), Rect(0, 0, 2, 2)); },
    };
    for (const auto& add : adds) {
        CoordsBuffer buffer;
        // The outline is four bars of six vertices, hence the 24 in the message, and it brings no
        // texture coordinates.
        buffer.addBoudingRect(Rect(0, 0, 10, 10), 1);
        EXPECT_EQ(errorOf([&] { add(buffer); }),
                  "textured rects cannot join a buffer of 24 vertices with 0 texture coordinates");
        EXPECT_EQ(buffer.getVertexCount(), 24u);
        EXPECT_EQ(buffer.getTextureCoordCount(), 0u);
    }
}

// Draw pools clear spent buffers and reuse them: the storage stays, and the
// buffer takes either kind of geometry again.
TEST(CoordsBufferTest, ClearEmptiesBothArraysAndKeepsTheirStorage)
{
    CoordsBuffer buffer;
    // 10 x 10 tiles of six vertices make 600 in each array. The addresses are read after this
    // fill, when the arrays have already grown as far as this test needs.
    buffer.addRepeatedRects(Rect(0, 0, 100, 100), Rect(0, 0, 10, 10));
    const float* vertices = buffer.getVertexArray().vertices();
    const float* texels = buffer.getTextureCoordArray().vertices();
    buffer.clear();
    EXPECT_EQ(buffer.getVertexCount(), 0u);
    EXPECT_EQ(buffer.getTextureCoordCount(), 0u);
    EXPECT_FALSE(buffer.isTextured());

    // An outline is refused while textured vertices are present, so its success shows that clear
    // removed them. The second clear then has to make room for textured rects again.
    buffer.addBoudingRect(Rect(0, 0, 10, 10), 2);
    buffer.clear();
    buffer.addRepeatedRects(Rect(0, 0, 100, 100), Rect(0, 0, 10, 10));
    // The same 600 vertices are back at the same addresses, so neither clear released the storage
    // and the refill did not allocate anew.
    EXPECT_EQ(buffer.getVertexArray().vertices(), vertices);
    EXPECT_EQ(buffer.getTextureCoordArray().vertices(), texels);
    EXPECT_EQ(buffer.getVertexCount(), 600u);
}

} // namespace
