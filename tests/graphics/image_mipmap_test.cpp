// The mipmap levels an image halves itself into, in place.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/image.h"

namespace {

TEST(ImageMipmapTest, LevelSizesAndTheLastLevel)
{
    const struct
    {
        Size from;
        Size to;
    } cases[] = {{{5, 3}, {2, 1}}, {{4, 2}, {2, 1}}, {{1, 8}, {1, 4}}, {{8, 1}, {4, 1}}, {{2, 2}, {1, 1}}};
    for (const auto& c : cases) {
        Image image(c.from);
        ASSERT_TRUE(image.nextMipmap());
        EXPECT_EQ(image.getSize(), c.to);
        EXPECT_EQ(image.getPixels().size(), size_t(c.to.area()) * 4);
    }
    Image last(Size(1, 1));
    EXPECT_FALSE(last.nextMipmap());
    EXPECT_EQ(last.getSize(), Size(1, 1));
    // Levels are made of RGBA pixels only.
    Image grey(Size(4, 4), 1);
    EXPECT_FALSE(grey.nextMipmap());
    EXPECT_EQ(grey.getSize(), Size(4, 4));
}

TEST(ImageMipmapTest, BlocksAverageTheVisiblePixels)
{
    // One opaque red pixel and three of alpha 15 (below the floor): red with alpha 255 / 4.
    const std::vector<uint8_t> block = {255, 0, 0, 255, 0, 200, 0, 15, 0, 0, 200, 15, 90, 90, 90, 15};
    Image image(Size(2, 2), 4, block.data());
    ASSERT_TRUE(image.nextMipmap());
    EXPECT_EQ(image.getPixels(), (std::vector<uint8_t>{255, 0, 0, 63}));

    // Nothing visible: black, transparent.
    Image hidden(Size(2, 2));
    ASSERT_TRUE(hidden.nextMipmap());
    EXPECT_EQ(hidden.getPixels(), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A side of one: opaque white whatever the pixels.
    Image column(Size(1, 2));
    ASSERT_TRUE(column.nextMipmap());
    EXPECT_EQ(column.getPixels(), (std::vector<uint8_t>{255, 255, 255, 255}));
}

} // namespace
