// The pieces of the glyph rasterizer that FreeType's own faces never reach:
// bitmaps stored bottom row first, 1-bit bitmaps narrower in bytes than in
// pixels, and the "over" blending of outlined glyphs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/freetype/glyph_rasterizer.h"

namespace {

using freetype::Coverage;

FT_Bitmap bitmapOf(std::vector<uint8_t>& bytes, int rows, int width, int pitch)
{
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(rows);
    bitmap.width = unsigned(width);
    bitmap.pitch = pitch;
    bitmap.buffer = bytes.data();
    return bitmap;
}

TEST(GlyphCoverageTest, RowsAreReadTopDownWhicheverWayTheyAreStored)
{
    // Three rows of two bytes: 1 2 / 3 4 / 5 6 in memory order.
    std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    const Coverage downwards(bitmapOf(bytes, 3, 2, 2));
    const Coverage upwards(bitmapOf(bytes, 3, 2, -2));
    EXPECT_EQ(downwards.at(0, 0), 1);
    EXPECT_EQ(downwards.at(1, 2), 6);
    EXPECT_EQ(upwards.at(0, 0), 5) << "the last stored row is the top one";
    EXPECT_EQ(upwards.at(1, 0), 6);
    EXPECT_EQ(upwards.at(0, 2), 1);
}

TEST(GlyphCoverageTest, ColumnsStopAtThePitchAndEmptyBitmapsAreEmpty)
{
    std::vector<uint8_t> bytes(16, 0xFF);
    const struct
    {
        int rows;
        int width;
        int pitch;
        bool useBuffer;
        bool empty;
        int columns;
    } cases[] = {
        {2, 12, 2, true, false, 2}, // 1 bit a pixel: 12 pixels in 2 bytes
        {2, 3, 4, true, false, 3},  // rows padded to 4 bytes
        {2, 3, -4, true, false, 3}, // the same, stored upwards
        {2, 3, 0, true, true, 0},   // no pitch
        {0, 3, 3, true, true, 3},   // no rows
        {2, 0, 3, true, true, 0},   // no width
        {2, 3, 3, false, true, 3},  // no buffer
    };
    for (const auto& c : cases) {
        FT_Bitmap bitmap = bitmapOf(bytes, c.rows, c.width, c.pitch);
        if (!c.useBuffer)
            bitmap.buffer = nullptr;
        const Coverage coverage(bitmap);
        EXPECT_EQ(coverage.isEmpty(), c.empty) << c.width << " " << c.pitch;
        EXPECT_EQ(coverage.columns(), c.columns) << c.width << " " << c.pitch;
    }
}

TEST(GlyphBlendTest, StraightAlphaOver)
{
    const struct
    {
        std::array<uint8_t, 4> destination;
        std::array<uint8_t, 4> source;
        std::array<uint8_t, 4> result;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 200}, {255, 255, 255, 200}}, // onto nothing: the source
        {{0, 0, 0, 0}, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},    // half black over white
        {{0, 0, 0, 100}, {255, 255, 255, 100}, {158, 158, 158, 160}},    // both translucent
        {{10, 20, 30, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}, // opaque covers
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 4> pixel = c.destination;
        freetype::blendOver(pixel.data(), c.source[0], c.source[1], c.source[2], c.source[3]);
        EXPECT_EQ(pixel, c.result) << int(c.source[3]) << " over " << int(c.destination[3]);
    }
}

} // namespace
