// Images leaving the client: PNG files in the write directory, checked by
// pngcheck and read back by ImageMagick, and QR codes read by zbarimg.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"

using imagetest::commandOutput;
using testsupport::errorOf;
using testsupport::LogWatch;

namespace {

constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPngcheck = "/usr/bin/pngcheck";
constexpr const char* kZbarimg = "/usr/bin/zbarimg";

using Pixels = std::vector<uint8_t>;

const Pixels kBlack{0, 0, 0, 255};
const Pixels kWhite{255, 255, 255, 255};

class ImageOutputTest : public imagetest::ResourceDirTest
{
protected:
    // The write directory is the same directory the fixture serves resources from, so a saved file
    // can be found on disk through path() and also loaded back with Image::loadPNG.
    void SetUp() override
    {
        ResourceDirTest::SetUp();
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // ImageMagick's reading of a file as 8-bit RGBA; empty when it fails.
    Pixels magickRgba(const std::string& name) const
    {
        // The rgba:- output has no header, just four bytes a pixel row by row, so its length and
        // content compare directly with an Image's pixel vector. Error text is discarded to keep
        // it out of those bytes.
        const auto raw = commandOutput(fmt::format("{} '{}' -depth 8 rgba:- 2>/dev/null", kConvert, path(name)));
        return raw ? Pixels(raw->begin(), raw->end()) : Pixels();
    }
};

Pixels pixelAt(const Image& image, int x, int y)
{
    // Pixels lie row by row without padding. In a 29-pixel-wide RGBA image the pixel at x 24, y 4
    // starts at byte (4 * 29 + 24) * 4 = 560. Nothing checks the range, so x and y must lie inside
    // the image.
    const auto begin = image.getPixels().begin() + (long(y) * image.getWidth() + x) * image.getBpp();
    return Pixels(begin, begin + image.getBpp());
}

} // namespace

TEST_F(ImageOutputTest, SavePngWritesAFileOthersRead)
{
    if (const auto missing = imagetest::missingTools({kConvert, kPngcheck}); !missing.empty())
        GTEST_SKIP() << missing << " missing; scripts/setup installs them";

    Pixels rgba;
    // The channels change at different rates, so swapped channels or shifted rows show up. Alpha
    // runs from 3 to 173, never 0 or 255, so a writer that dropped or multiplied in the alpha
    // would fail the comparison.
    for (int i = 0; i < 7 * 5; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13), uint8_t(i * 5 + 3)});
    Image(Size(7, 5), 4, rgba.data()).savePNG("/shot.png");

    const auto check = commandOutput(fmt::format("{} '{}' 2>&1", kPngcheck, path("shot.png")));
    ASSERT_TRUE(check.has_value()) << "pngcheck refused the file";
    EXPECT_THAT(*check, testing::StartsWith("OK:"));
    EXPECT_EQ(magickRgba("shot.png"), rgba);
    const auto reread = Image::loadPNG("/shot.png");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->getPixels(), rgba);

    // An RGB image is written with its own three channels, not read past.
    const Pixels rgb = {1, 2, 3, 4, 5, 6};
    // Two RGB pixels are six bytes, while reading them as RGBA would take eight. The reader fills
    // in alpha 255 because the file stores none. This name has no leading slash, unlike the one
    // above, and lands in the same directory.
    Image(Size(1, 2), 3, rgb.data()).savePNG("rgb.png");
    EXPECT_EQ(magickRgba("rgb.png"), (Pixels{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST_F(ImageOutputTest, SavePngFailuresNameTheirCause)
{
    writeFile("kept.png", "an older file");
    // The image is encoded before the file is opened, since opening for writing would already have
    // emptied the older file.
    EXPECT_EQ(errorOf([] { Image(Size(0, 0), 4).savePNG("kept.png"); }), "failed to save PNG: invalid image");
    EXPECT_EQ(testsupport::readFile(m_dir / "kept.png"), "an older file") << "a failed encode truncates nothing";

    const Image image(Size(1, 1), 4);
    // PhysicsFS accepts no ".." in a path, so a save cannot climb out of the write directory. Just
    // the start of the message is compared, as the rest is the cause.
    EXPECT_THAT(errorOf([&] { image.savePNG("../outside.png"); }),
                testing::StartsWith("failed to create file '../outside.png': "));
    // Saving does not create missing parent directories.
    EXPECT_THAT(errorOf([&] { image.savePNG("missing/dir.png"); }),
                testing::StartsWith("failed to create file 'missing/dir.png': "));

    // Without a write directory every save fails, so this step has to come after the other cases.
    ASSERT_NE(PHYSFS_setWriteDir(nullptr), 0);
    EXPECT_THAT(errorOf([&] { image.savePNG("nowhere.png"); }),
                testing::StartsWith("failed to create file 'nowhere.png': "));
}

TEST_F(ImageOutputTest, QrCodeOfAnEmptyTextIsTheSmallestSymbolInAWhiteFrame)
{
    // The smallest QR symbol has 21 modules a side. At one pixel a module and a border of 4 on
    // both sides, the image side is 21 + 2 * 4 = 29.
    const auto image = Image::fromQRCode("", 4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Size(29, 29));
    EXPECT_EQ(image->getBpp(), 4);
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 29; ++x) {
            // The symbol covers 4 to 24 in both directions, so 25 is the first pixel of the right
            // and bottom border.
            const bool frame = x < 4 || y < 4 || x >= 25 || y >= 25;
            const Pixels pixel = pixelAt(*image, x, y);
            if (frame)
                ASSERT_EQ(pixel, kWhite) << x << "," << y;
            else
                ASSERT_TRUE(pixel == kWhite || pixel == kBlack) << x << "," << y;
        }
    }
    // The finder pattern's corners are dark.
    EXPECT_EQ(pixelAt(*image, 4, 4), kBlack);
    // Three corners of a symbol carry finder patterns: 24 is the last module, 4 + 20. The bottom
    // right corner has none, so its colour is not checked.
    EXPECT_EQ(pixelAt(*image, 24, 4), kBlack);
    EXPECT_EQ(pixelAt(*image, 4, 24), kBlack);

    const auto bare = Image::fromQRCode("", 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getSize(), Size(21, 21));
    EXPECT_EQ(pixelAt(*bare, 0, 0), kBlack);
}

TEST_F(ImageOutputTest, QrCodesReadBackAsTheirText)
{
    if (const auto missing = imagetest::missingTools({kConvert, kZbarimg}); !missing.empty())
        GTEST_SKIP() << missing << " missing; scripts/setup installs them";

    const std::string texts[] = {"Corvanth", "0123456789", "HTTPS://EXAMPLE.ORG/A?B=C",
                                 "a longer text, in bytes: {\"server\": \"localhost\", \"port\": 7171}",
                                 // Whole, not cut at the NUL.
                                 std::string("before\0after", 12)};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto image = Image::fromQRCode(text, 4);
        ASSERT_NE(image, nullptr);
        // Each round saves over the previous code, so a save that left the old file in place would
        // make the next text fail.
        image->savePNG("qr.png");
        // One pixel a module is too small for the reader: scaled up first.
        const auto read =
            commandOutput(fmt::format("{} '{}' -scale 800% png:- | {} --raw -q -", kConvert, path("qr.png"), kZbarimg));
        ASSERT_TRUE(read.has_value()) << "zbarimg found no code";
        // With --raw the reader prints the text without naming the code type, and ends it with a
        // newline that is not part of the code.
        EXPECT_EQ(*read, text + "\n");
    }
}

TEST_F(ImageOutputTest, QrCodeFailuresAreLoggedAndGiveNull)
{
    // In byte mode the text needs 4 bits of mode, 16 bits of length and 3000 * 8 bits of data,
    // 24020 in all, more than the largest symbol holds.
    const std::string tooLong(3000, 'x');
    LogWatch log;
    EXPECT_EQ(Image::fromQRCode(tooLong, 4), nullptr);
    EXPECT_THAT(log.messages(),
                testing::ElementsAre(
                    "Failed to encode qr-code of 3000 bytes: Data length = 24020 bits, Max capacity = 18672 bits"));

    LogWatch border;
    // One character fits the 21-module symbol, so the side is 21 + 2 * -20 = -19. The next border
    // gives 21 + 2 * 2147483647 = 4294967315, which must be computed in more than 32 bits for the
    // message to come out right.
    EXPECT_EQ(Image::fromQRCode("x", -20), nullptr);
    EXPECT_EQ(Image::fromQRCode("x", 2147483647), nullptr);
    EXPECT_THAT(
        border.messages(),
        testing::ElementsAre("Failed to encode qr-code of 1 bytes: a border of -20 modules gives an image side of -19",
                             "Failed to encode qr-code of 1 bytes: a border of 2147483647 modules gives an image "
                             "side of 4294967315"));

    // A negative border crops the symbol.
    const auto cropped = Image::fromQRCode("", -1);
    // The side is 21 - 2 = 19: one module is lost at each edge, and the result still counts as
    // valid because the side stays positive.
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->getSize(), Size(19, 19));
}
