/*
 * Checks how images are built, changed and decoded from PNG data, first from memory and then
 * through the resource directory. Most PNG inputs come from the encoders in the test support,
 * while damaged ones are assembled here chunk by chunk with correct checksums, so that a refusal
 * can be traced to the one field that is wrong. Memory decoding answers bad content with null;
 * checkPngChunkLengths throws a message naming the chunk, so hostile inputs go through both. The
 * file tests then separate a missing file, which is an error, from content that is no picture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "core/test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"

using imagetest::encodePng;
using imagetest::encodeRgba;
using imagetest::filled;
using testsupport::errorOf;
using testsupport::LogWatch;

namespace {

// Returns a copy, so it can be used on a temporary Image without leaving a reference to freed
// pixels.
std::vector<uint8_t> bytesOf(const Image& image)
{
    return image.getPixels();
}

// The length is passed along with the pointer because PNG data contains zero bytes and cannot be
// treated as a C string.
ImagePtr decode(const std::string& bytes)
{
    return Image::loadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A PNG of a 1 x 1 picture whose header claims another size, with a valid
// header checksum, so that only the size is wrong.
std::string withClaimedSize(std::string png, uint32_t width, uint32_t height)
{
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    const auto putBigEndian = [&png](size_t at, uint32_t value) {
        // PNG stores integers with the highest byte first: i = 0 shifts by 24 and i = 3 by 0.
        for (int i = 0; i < 4; ++i)
            png[at + size_t(i)] = char(value >> (24 - 8 * i));
    };
    putBigEndian(16, width);
    putBigEndian(20, height);
    // The checksum covers the chunk type and the 13 header bytes, 17 in all from offset 12, and is
    // stored right behind them at 12 + 17 = 29. It must be computed after both sizes are written,
    // or the file would be refused for its checksum instead of its size.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    putBigEndian(29, crc);
    return png;
}

std::string bigEndian(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A chunk's length and type, as a file may declare them whatever follows.
std::string chunkHeader(std::string_view type, uint32_t declaredLength)
{
    return bigEndian(declaredLength) + std::string(type);
}

// A whole chunk: its header, the data and the checksum of type and data.
std::string chunk(std::string_view type, std::string_view data)
{
    // The stored length counts the data alone, while the checksum covers type and data. A chunk is
    // therefore 12 bytes longer than its data, and an empty IEND is exactly 12 bytes.
    const std::string body = std::string(type) + std::string(data);
    const auto crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return bigEndian(uint32_t(data.size())) + body + bigEndian(crc);
}

// The signature and the header of a 1 x 1 RGBA picture: 33 bytes.
std::string pngHead()
{
    // Two sizes of four bytes and five format bytes make the 13 header bytes. The explicit length
    // 5 is needed because the literal contains zero bytes. With the 8-byte signature and 12 bytes
    // around the data the head is 8 + 12 + 13 = 33 bytes, the offset the error messages below
    // name.
    const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
}

// The pixel data and the end of that picture, its one pixel being 1, 2, 3, 4.
std::string pngPixelsAndEnd()
{
    // Each PNG row begins with a filter byte; 0 means the pixel bytes follow unchanged.
    const std::string row("\x00\x01\x02\x03\x04", 5);
    // compressBound gives the largest size the result can need. compress then sets packedSize to
    // the length really used, and the buffer is cut to it so that no padding ends up in the chunk.
    std::string packed(compressBound(uLong(row.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
                 uLong(row.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    packed.resize(packedSize);
    return chunk("IDAT", packed) + chunk("IEND", "");
}

} // namespace

TEST(ImageTest, ConstructionZeroFillsOrCopiesAndRefusesImpossibleShapes)
{
    // Without a source the pixels are zeroed: 3 * 2 pixels of 3 bytes are 18 bytes. The
    // transparency mark stays false even though all of them are zero, as construction does not
    // look for it.
    const Image blank(Size(3, 2), 3);
    EXPECT_EQ(blank.getSize(), Size(3, 2));
    EXPECT_EQ(blank.getWidth(), 3);
    EXPECT_EQ(blank.getHeight(), 2);
    EXPECT_EQ(blank.getBpp(), 3);
    EXPECT_EQ(bytesOf(blank), std::vector<uint8_t>(18, 0));
    EXPECT_FALSE(blank.hasTransparentPixel());
    EXPECT_TRUE(blank.getFrames().empty());
    EXPECT_EQ(blank.getLoopCount(), 0);

    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(bytesOf(Image(Size(2, 1), 4, source.data())), source);
    // A side of zero is a valid, empty image; only a negative side is refused.
    EXPECT_TRUE(Image(Size(0, 5), 4).getPixels().empty());

    EXPECT_EQ(errorOf([] { Image(Size(-1, 4), 4); }), "invalid image size -1x4");
    EXPECT_EQ(errorOf([] { Image(Size(2, 2), 5); }), "invalid image bytes per pixel 5");
    EXPECT_EQ(errorOf([] { Image(Size(2, 2), 0); }), "invalid image bytes per pixel 0");
    // 65536 * 65536 is 2 to the power of 32, which would wrap to 0 in 32-bit arithmetic and pass
    // for an empty image.
    EXPECT_EQ(errorOf([] { Image(Size(65536, 65536), 4); }), "image too large: 65536x65536");
}

TEST(ImageTest, ConstructionTakesAMovedBufferOfTheShapesLength)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    // Taken before the move, as the vector gives its block away. Moving a vector keeps the block's
    // address, so finding the same address in the image proves that nothing was copied.
    const uint8_t* const block = pixels.data();
    const Image taken(Size(1, 2), 3, std::move(pixels));
    EXPECT_EQ(taken.getPixelData(), block) << "the pixels are not copied";
    EXPECT_EQ(bytesOf(taken), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));

    // The shape needs 2 * 2 * 4 = 16 bytes, and a buffer one byte short is refused rather than
    // filled up.
    EXPECT_EQ(errorOf([] { Image(Size(2, 2), 4, std::vector<uint8_t>(15)); }),
              "15 pixel bytes for a 2x2 image of 4 bytes per pixel");
    // The shape is checked before the buffer's length, so the message names the size.
    EXPECT_EQ(errorOf([] { Image(Size(-1, 4), 4, std::vector<uint8_t>()); }), "invalid image size -1x4");
}

TEST(ImageTest, ReverseChannelsSwapsRedAndBlueOfEveryPixel)
{
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    Image four(Size(2, 1), 4, rgba.data());
    // The first and third byte of each pixel change places, and alpha stays: 1, 2, 3, 4 becomes 3,
    // 2, 1, 4. The step from pixel to pixel is the image's own byte count, hence the separate RGB
    // case.
    four.reverseChannels();
    EXPECT_EQ(bytesOf(four), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    Image three(Size(2, 1), 3, rgb.data());
    three.reverseChannels();
    EXPECT_EQ(bytesOf(three), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    // Grey pixels have no red and blue: stepping over them would mix pixels.
    const std::vector<uint8_t> greyAlpha = {1, 2, 3, 4};
    Image two(Size(2, 1), 2, greyAlpha.data());
    two.reverseChannels();
    EXPECT_EQ(bytesOf(two), greyAlpha);
}

TEST(ImageTest, AnimationFramesKeepTheirOrderAndDurations)
{
    Image image(Size(1, 1), 4);
    const auto first = std::make_shared<Image>(Size(1, 1), 4);
    const auto second = std::make_shared<Image>(Size(1, 1), 4);
    image.addAnimationFrame(first, 100);
    image.addAnimationFrame(second, 40);
    ASSERT_EQ(image.getFrames().size(), 2u);
    // Pointers are compared, not pixels: a frame shares the image it was given.
    EXPECT_EQ(image.getFrames()[0].image, first);
    EXPECT_EQ(image.getFrames()[0].duration, 100);
    EXPECT_EQ(image.getFrames()[1].image, second);
    EXPECT_EQ(image.getFrames()[1].duration, 40);

    // The null image is refused before the list changes, so the count stays at two.
    EXPECT_EQ(errorOf([&image] { image.addAnimationFrame(nullptr, 10); }), "animation frame without an image");
    EXPECT_EQ(image.getFrames().size(), 2u);
}

TEST(ImageTest, DecodesEveryPngKindToRgba)
{
    struct Case
    {
        const char* what;
        std::string png;
        std::vector<uint8_t> rgba;
    };
    // Palette: opaque red, half-transparent green, fully transparent blue.
    const std::vector<uint8_t> palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    // Kept as 16-bit numbers and reinterpreted as bytes, because libpng's linear formats take
    // samples in the machine's own byte order. 0x8000 and 0x80ff share the high byte 0x80, so both
    // must decode to 128.
    const std::vector<uint16_t> grey16 = {0, 0x8000, 0x80ff, 65535};
    const std::vector<uint8_t> grey16Bytes(reinterpret_cast<const uint8_t*>(grey16.data()),
                                           reinterpret_cast<const uint8_t*>(grey16.data()) + 8);
    const Case cases[] = {
        {"rgba", encodeRgba(2, 1, {10, 20, 30, 40, 50, 60, 70, 80}), {10, 20, 30, 40, 50, 60, 70, 80}},
        {"rgb gains opaque alpha", encodePng(2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"grey", encodePng(2, 1, PNG_FORMAT_GRAY, {7, 200}), {7, 7, 7, 255, 200, 200, 200, 255}},
        // Sixteen bits become their high byte, with no gamma conversion.
        {"16-bit grey",
         encodePng(4, 1, PNG_FORMAT_LINEAR_Y, grey16Bytes),
         {0, 0, 0, 255, 128, 128, 128, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"palette with transparency",
         encodePng(3, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1, 2}, palette, 3),
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = decode(c.png);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getBpp(), 4);
        // Each picture is a single row, so the width follows from the expected bytes, four to a
        // pixel.
        EXPECT_EQ(image->getWidth(), int(c.rgba.size() / 4));
        EXPECT_EQ(image->getHeight(), 1);
        EXPECT_EQ(bytesOf(*image), c.rgba);
    }
}

TEST(ImageTest, KeepsRowsInOrderWithOrWithoutInterlacing)
{
    // Wider than the 8 x 8 block of PNG's interlacing and less high, so the passes have to deal
    // with incomplete blocks. The 9 * 7 * 4 = 252 bytes written below all differ, as steps of 7 do
    // not repeat within 256, so any misplaced byte is noticed.
    constexpr int kWidth = 9;
    constexpr int kHeight = 7;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kWidth * kHeight * 4; ++i)
        rgba.push_back(uint8_t(i * 7 + 1));

    for (const auto& png :
         {encodeRgba(kWidth, kHeight, rgba), imagetest::encodeInterlacedRgba(kWidth, kHeight, rgba)}) {
        const auto image = decode(png);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(kWidth, kHeight));
        EXPECT_EQ(bytesOf(*image), rgba);
    }
}

TEST(ImageTest, MarksImagesWithFourZeroBytesAsTransparent)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> rgba;
        bool transparent;
    };
    // The mark depends on the number of zero bytes in the whole picture, in any channel, with four
    // as the threshold. The second case reaches four across three pixels. The third has a pixel of
    // alpha 0 but three zeros in all, and stays unmarked.
    const Case cases[] = {
        {"one transparent black pixel", {0, 0, 0, 0, 9, 9, 9, 9}, true},
        {"zeros spread over pixels", {0, 9, 9, 9, 0, 9, 9, 0, 9, 0, 9, 9}, true},
        {"three zeros", {0, 9, 9, 9, 0, 9, 9, 0, 9, 9, 9, 9}, false},
        {"no zeros", {9, 9, 9, 9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = decode(encodeRgba(int(c.rgba.size() / 4), 1, c.rgba));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->hasTransparentPixel(), c.transparent);
    }
}

TEST(ImageTest, RefusesWhatIsNoPngOrTooLarge)
{
    const std::string png = encodeRgba(1, 1, {1, 2, 3, 4});
    // A null pointer with length 0 is accepted as empty input and gives null, like the empty
    // string on the next line.
    EXPECT_EQ(Image::loadPNG(nullptr, 0), nullptr);
    EXPECT_EQ(decode(""), nullptr);
    EXPECT_EQ(decode("GIF89a not a png at all"), nullptr);
    EXPECT_EQ(decode(png.substr(0, png.size() / 2)), nullptr) << "truncated";

    // A header claiming a huge picture is refused before its pixels are
    // allocated; at the limit the header passes and the missing data fails.
    EXPECT_EQ(decode(withClaimedSize(png, 16385, 16384)), nullptr);
    // The size is harmless, but the data holds one pixel where the header now claims two.
    EXPECT_EQ(decode(withClaimedSize(png, 2, 1)), nullptr);
    // Writing the true size back must leave a readable file. Without this check, a mistake in
    // withClaimedSize could make the refusals above pass for the wrong reason.
    EXPECT_NE(decode(withClaimedSize(png, 1, 1)), nullptr) << "the rewritten header itself is valid";
}

TEST(ImageTest, RefusesChunksDeclaringMoreThanTheFileHolds)
{
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    constexpr uint32_t kClaimed = 1'200'000'000;
    // Text, compressed text, a colour profile, a private chunk and the pixel
    // data: each declaring 1.2 GB with five bytes behind it, of which a
    // checksum would take four.
    for (const std::string_view type : {"tEXt", "zTXt", "iCCP", "prVt", "IDAT"}) {
        SCOPED_TRACE(type);
        // Behind the 33 bytes of the head and the 8 of the chunk header stand the five bytes of
        // "Title". Four are reserved for the checksum, which leaves room for 5 - 4 = 1 data byte.
        const std::string hostile = pngHead() + chunkHeader(type, kClaimed) + "Title";
        EXPECT_EQ(decode(hostile), nullptr);
        EXPECT_EQ(
            errorOf([&] { checkPngChunkLengths(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size()); }),
            fmt::format("png chunk '{}' at byte 33 declares 1200000000 data bytes; the file has room for 1", type));

        // Told truly, the same chunk passes and the picture decodes; libpng
        // drops an ancillary chunk whose content it cannot use.
        const std::string honest = pngHead() + (type == "IDAT" ? "" : chunk(type, "Title")) + pngPixelsAndEnd();
        // The walk compares lengths and does not judge content, so "Title" passes in all of these
        // chunk types. For IDAT the ordinary pixel data serves as the honest chunk.
        EXPECT_NO_THROW(checkPngChunkLengths(reinterpret_cast<const uint8_t*>(honest.data()), honest.size()));
        const auto image = decode(honest);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(bytesOf(*image), pixel);
    }

    struct Case
    {
        const char* what;
        std::string png;
        std::string error;
    };
    const std::string pixelsAndEnd = pngPixelsAndEnd();
    // The first chunk is 17 bytes cut to 15: 8 of header leave 7, and less 4 for the checksum that
    // is 3. The second keeps 20 bytes, so 20 - 8 - 4 = 8; its declared length is the whole tail
    // less 12 bytes around the pixel data and 12 for the end chunk. In the third nothing follows
    // the header, and the room is given as 0, not as a negative number. Bytes that are not letters
    // appear as question marks.
    const Case cases[] = {
        {"the data fits, its checksum is cut short", pngHead() + chunk("tEXt", "Title").substr(0, 15),
         "png chunk 'tEXt' at byte 33 declares 5 data bytes; the file has room for 3"},
        {"a picture cut inside its pixel data", pngHead() + pixelsAndEnd.substr(0, 20),
         fmt::format("png chunk 'IDAT' at byte 33 declares {} data bytes; the file has room for 8",
                     pixelsAndEnd.size() - 24)},
        {"a type of no letters is named safely", pngHead() + chunkHeader(std::string("\x00\x7f\nZ", 4), kClaimed),
         "png chunk '???Z' at byte 33 declares 1200000000 data bytes; the file has room for 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.png), nullptr);
        EXPECT_EQ(errorOf([&] { checkPngChunkLengths(reinterpret_cast<const uint8_t*>(c.png.data()), c.png.size()); }),
                  c.error);
    }

    // libpng reads nothing after the end chunk, so neither does the walk.
    const std::string trailing = pngHead() + pixelsAndEnd + chunkHeader("tEXt", kClaimed);
    EXPECT_NO_THROW(checkPngChunkLengths(reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size()));
    const auto image = decode(trailing);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(bytesOf(*image), pixel);
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name, and
// the tests above need no directory.
class ImageFileTest : public imagetest::ResourceDirTest
{
};

TEST_F(ImageFileTest, LoadAppendsThePngExtensionAndDecidesByContent)
{
    writeFile("cursors/plain.png", encodeRgba(1, 1, {1, 2, 3, 4}));
    writeFile("cursors/odd.gif.png", encodeRgba(1, 1, {5, 6, 7, 8}));
    // A decoy: the name asked for below exists exactly as written, but load must still prefer the
    // file with .png appended.
    writeFile("cursors/odd.gif", "GIF89a");

    struct Case
    {
        const char* name;
        std::vector<uint8_t> rgba;
    };
    // The extension is added unless the name already ends in it, so the second name does not
    // become plain.png.png. Another extension such as .gif does not count, which the pixels 5, 6,
    // 7, 8 confirm.
    const Case cases[] = {
        {"/cursors/plain", {1, 2, 3, 4}},
        {"/cursors/plain.png", {1, 2, 3, 4}},
        {"/cursors/odd.gif", {5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::load(c.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(bytesOf(*image), c.rgba);
    }
}

TEST_F(ImageFileTest, LoadLogsAMissingFileAndGivesNull)
{
    writeFile("broken.png", "not a picture");

    LogWatch log;
    // load turns the file system's exception into a log line and null. The message names the path
    // with the extension added, the one that was really tried.
    EXPECT_EQ(Image::load("/missing"), nullptr);
    EXPECT_THAT(log.messages(),
                testing::ElementsAre(testing::StartsWith("Unable to load image '/missing.png': unable to open file")));

    // Content no decoder takes is no error of the file system: nothing logged.
    LogWatch quiet;
    // The file opens but does not decode. A separate watch is used so that the message logged
    // above does not count here.
    EXPECT_EQ(Image::load("/broken"), nullptr);
    EXPECT_TRUE(quiet.messages().empty());

    // loadPNG lets the file system's error through.
    EXPECT_THAT(errorOf([] { Image::loadPNG("/missing.png"); }), testing::StartsWith("unable to open file"));
}
