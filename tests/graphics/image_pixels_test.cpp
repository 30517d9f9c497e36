// The pixel operations of Image: masks, copies between images, mipmaps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/test_support.h"
#include "graphics/image.h"

using testsupport::errorOf;

namespace {

using Pixels = std::vector<uint8_t>;

const Pixels kRed{255, 0, 0, 255};
const Pixels kGreen{0, 255, 0, 255};
const Pixels kBlue{0, 0, 255, 255};
const Pixels kClear{0, 0, 0, 0};
// Colour components whose byte forms are truncated, not rounded.
const Color kOdd(0.5f, 0.25f, 0.999f, 0.7f);
// Scaled by 255 the components are 127.5, 63.75, 254.745 and about 178.5. Rounding would turn the
// first three into 128, 64 and 255, so these bytes tell the two conversions apart.
const Pixels kOddBytes{127, 63, 254, 178};

// Joins single pixels into one buffer in row order, so the tests can write images as lists of
// named colours.
Pixels pixels(std::initializer_list<Pixels> list)
{
    Pixels all;
    for (const auto& pixel : list)
        all.insert(all.end(), pixel.begin(), pixel.end());
    return all;
}

// The constructor gets a bare pointer and cannot check the length, so bytes must hold width *
// height * 4 values. The image keeps its own copy, which is why callers may pass a temporary.
ImagePtr rgba(int width, int height, const Pixels& bytes)
{
    return std::make_shared<Image>(Size(width, height), 4, bytes.data());
}

} // namespace

TEST(ImagePixelsTest, OverwriteMaskSplitsPixelsByTheMaskColour)
{
    // It differs from the mask colour by one step of alpha, which shows that a match needs all
    // four channels to be equal.
    const Pixels almostRed{255, 0, 0, 254};
    const auto image = rgba(4, 1, pixels({kRed, almostRed, kClear, kRed}));
    // Matching pixels take the second colour and all others the third, transparent ones included:
    // no pixel keeps its old value.
    image->overwriteMask(Color::red, kOdd, Color::blue);
    EXPECT_EQ(image->getPixels(), pixels({kOddBytes, kBlue, kBlue, kOddBytes}));
}

TEST(ImagePixelsTest, OverwriteKeepsTransparentBlackOnly)
{
    // Alpha 0 alone does not protect a pixel, and neither does black alone. A pixel is kept when
    // all four of its bytes are zero.
    const Pixels clearWhite{255, 255, 255, 0};
    const Pixels opaqueBlack{0, 0, 0, 255};
    const auto image = rgba(4, 1, pixels({kClear, clearWhite, opaqueBlack, kRed}));
    image->overwrite(kOdd);
    EXPECT_EQ(image->getPixels(), pixels({kClear, kOddBytes, kOddBytes, kOddBytes}));
}

TEST(ImagePixelsTest, SetOpacityAndFlipVertically)
{
    const auto image = rgba(2, 3, pixels({kRed, kGreen, kBlue, kClear, kGreen, kRed}));
    // Whole rows change places while the pixels within a row keep their order. With three rows the
    // middle one, blue and clear, stays where it is.
    image->flipVertically();
    EXPECT_EQ(image->getPixels(), pixels({kGreen, kRed, kBlue, kClear, kRed, kGreen}));
    // Alpha is set rather than scaled, so the fully transparent pixel becomes 0, 0, 0, 7 like the
    // rest.
    image->setOpacity(7);
    EXPECT_EQ(image->getPixels(),
              pixels({{0, 255, 0, 7}, {255, 0, 0, 7}, {0, 0, 255, 7}, {0, 0, 0, 7}, {255, 0, 0, 7}, {0, 255, 0, 7}}));

    // An even height has no middle row, so both inner rows have to be swapped as well.
    const auto even = rgba(1, 4, pixels({kRed, kGreen, kBlue, kClear}));
    even->flipVertically();
    EXPECT_EQ(even->getPixels(), pixels({kClear, kBlue, kGreen, kRed}));

    const auto line = rgba(2, 1, pixels({kRed, kGreen}));
    line->flipVertically();
    EXPECT_EQ(line->getPixels(), pixels({kRed, kGreen}));
}

TEST(ImagePixelsTest, BlitCopiesVisiblePixelsAndClipsToTheImage)
{
    // With alpha 1 this pixel is still copied byte for byte: blit does not blend, it just skips
    // pixels of alpha 0.
    const Pixels halfClear{9, 9, 9, 1};
    const auto source = rgba(2, 2, pixels({kRed, kClear, halfClear, kBlue}));
    struct Case
    {
        const char* what;
        Point position;
        Pixels expected; // of a 3 x 2 green destination
    };
    // At (1, 0) red lands on column 1 of the top row, the clear pixel leaves column 2 green, and
    // the lower source row fills columns 1 and 2 below. At (-1, -1) only the source's last pixel,
    // blue, falls inside, at (0, 0). In the last case adding source row 1 to a y of 2147483647
    // would overflow an int, so clipping has to avoid that sum.
    const Case cases[] = {
        {"inside", Point(1, 0), pixels({kGreen, kRed, kGreen, kGreen, halfClear, kBlue})},
        {"past the right and bottom", Point(2, 1), pixels({kGreen, kGreen, kGreen, kGreen, kGreen, kRed})},
        {"before the left and top", Point(-1, -1), pixels({kBlue, kGreen, kGreen, kGreen, kGreen, kGreen})},
        {"wholly outside", Point(3, 0), pixels({kGreen, kGreen, kGreen, kGreen, kGreen, kGreen})},
        {"far outside", Point(-2147483647, 2147483647), pixels({kGreen, kGreen, kGreen, kGreen, kGreen, kGreen})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto destination = rgba(3, 2, pixels({kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}));
        destination->blit(c.position, source);
        EXPECT_EQ(destination->getPixels(), c.expected);
    }
}

TEST(ImagePixelsTest, PasteCopiesEveryPixelAndClipsToTheImage)
{
    const auto destination = rgba(3, 1, pixels({kGreen, kGreen, kGreen}));
    // Unlike blit, paste has no position, starting at the top left, and copies clear pixels too:
    // the first green pixel is replaced by transparent black.
    destination->paste(rgba(2, 1, pixels({kClear, kRed})));
    EXPECT_EQ(destination->getPixels(), pixels({kClear, kRed, kGreen}));

    const auto small = rgba(1, 1, kGreen);
    small->paste(rgba(2, 2, pixels({kBlue, kRed, kRed, kRed})));
    EXPECT_EQ(small->getPixels(), kBlue);
}

TEST(ImagePixelsTest, OperationsRefuseImagesOtherThanRgba)
{
    // Despite its name this image has three bytes a pixel. Its 2 x 2 pixels are 12 zero bytes,
    // which the last check counts on.
    const auto grey = std::make_shared<Image>(Size(2, 2), 3);
    const auto good = rgba(2, 2, Pixels(16, 1));
    // The byte count in the message is that of the unsuitable image, whichever side it is on: the
    // source here, the destination in the paste below.
    EXPECT_EQ(errorOf([&] { good->blit(Point(0, 0), grey); }),
              "Image::blit works on RGBA images; this one has 3 bytes per pixel");
    EXPECT_EQ(errorOf([&] { grey->paste(good); }), "Image::paste works on RGBA images; this one has 3 bytes per pixel");
    EXPECT_EQ(errorOf([&] { good->blit(Point(0, 0), nullptr); }), "Image::blit needs an image to copy");
    EXPECT_EQ(errorOf([&] { good->paste(nullptr); }), "Image::paste needs an image to copy");
    // Here the refusal is a false return instead of an exception, so a caller can loop until no
    // further level is made.
    EXPECT_FALSE(grey->nextMipmap()) << "other layouts have no smaller levels";
    EXPECT_EQ(grey->getSize(), Size(2, 2));
    EXPECT_EQ(errorOf([&] { grey->flipVertically(); }),
              "Image::flipVertically works on RGBA images; this one has 3 bytes per pixel");
    EXPECT_EQ(errorOf([&] { grey->setOpacity(1); }),
              "Image::setOpacity works on RGBA images; this one has 3 bytes per pixel");
    EXPECT_EQ(errorOf([&] { grey->overwrite(Color::red); }),
              "Image::overwrite works on RGBA images; this one has 3 bytes per pixel");
    EXPECT_EQ(errorOf([&] { grey->overwriteMask(Color::red, Color::red, Color::red); }),
              "Image::overwriteMask works on RGBA images; this one has 3 bytes per pixel");
    // The checks come before any writing, so after all the refused calls both images hold the
    // bytes they started with.
    EXPECT_EQ(good->getPixels(), Pixels(16, 1));
    EXPECT_EQ(grey->getPixels(), Pixels(12, 0));
}

TEST(ImagePixelsTest, NextMipmapHalvesTheSize)
{
    struct Case
    {
        Size size;
        Size next;
    };
    // Each side is halved rounding down but never below one: 5 x 3 gives 2 x 1, and 1 x 8 gives 1
    // x 4.
    const Case cases[] = {{Size(5, 3), Size(2, 1)},
                          {Size(1, 8), Size(1, 4)},
                          {Size(8, 1), Size(4, 1)},
                          {Size(2, 2), Size(1, 1)},
                          {Size(7, 7), Size(3, 3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.size.width()) + "x" + testing::PrintToString(c.size.height()));
        const auto image = std::make_shared<Image>(c.size, 4);
        EXPECT_TRUE(image->nextMipmap());
        EXPECT_EQ(image->getSize(), c.next);
        EXPECT_EQ(image->getPixels().size(), size_t(c.next.width() * c.next.height() * 4));
    }

    // A line keeps the fill of the new level: opaque white.
    const auto line = rgba(1, 8, Pixels(32, 0));
    // The source is all zeros, so the 255s cannot be averages of it. The four pixels of the 1 x 4
    // level make 16 bytes.
    ASSERT_TRUE(line->nextMipmap());
    EXPECT_EQ(line->getPixels(), Pixels(16, 255));

    // 1 x 1 is the end of the chain. An empty image is refused even when its other side could
    // still be halved, as with 0 x 4.
    for (const Size size : {Size(1, 1), Size(0, 0), Size(0, 4)}) {
        const auto image = std::make_shared<Image>(size, 4);
        EXPECT_FALSE(image->nextMipmap());
        EXPECT_EQ(image->getSize(), size);
    }
}

TEST(ImagePixelsTest, NextMipmapAveragesPixelsThatAreNotNearlyClear)
{
    struct Case
    {
        const char* what;
        Pixels block; // top left, top right, bottom left, bottom right
        Pixels expected;
    };
    // Pixels of alpha 16 and more take part. Colours are divided by the number taking part, alpha
    // always by four. In the second case red is 255 / 2 = 127 and alpha (255 + 16) / 4 = 67. In
    // the third the red sum 31 / 3 gives 10 and alpha 765 / 4 gives 191. In the first, the skipped
    // alphas of 15 are not added either: 255 / 4 is 63, where 300 / 4 would be 75.
    const Case cases[] = {
        {"one red pixel among nearly clear ones",
         pixels({kRed, {0, 0, 255, 15}, {0, 255, 0, 15}, {255, 255, 255, 15}}),
         {255, 0, 0, 63}},
        {"alpha 16 takes part", pixels({kRed, {0, 0, 255, 16}, kClear, kClear}), {127, 0, 127, 67}},
        {"colour sums truncate",
         pixels({{10, 20, 31, 255}, {11, 21, 30, 255}, {10, 20, 30, 255}, kClear}),
         {10, 20, 30, 191}},
        {"none takes part", pixels({kClear, {200, 200, 200, 15}, kClear, kClear}), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels& b = c.block;
        // A 3 x 3 image: the odd last column and row are dropped.
        const Pixels source = pixels({Pixels(b.begin(), b.begin() + 4), Pixels(b.begin() + 4, b.begin() + 8), kBlue,
                                      Pixels(b.begin() + 8, b.begin() + 12), Pixels(b.begin() + 12, b.end()), kBlue,
                                      kBlue, kBlue, kBlue});
        // The dropped column and row are opaque blue, so reading them by mistake, or stepping by
        // the wrong row length, would tint the result.
        const auto image = rgba(3, 3, source);
        ASSERT_TRUE(image->nextMipmap());
        EXPECT_EQ(image->getSize(), Size(1, 1));
        EXPECT_EQ(image->getPixels(), c.expected);
    }

    // Each block lands in its own pixel.
    const auto image = rgba(4, 2, pixels({kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue}));
    // The left and right 2 x 2 blocks have one colour each. Taking four consecutive pixels as a
    // block would mix red and blue.
    ASSERT_TRUE(image->nextMipmap());
    EXPECT_EQ(image->getPixels(), pixels({kRed, kBlue}));
}
