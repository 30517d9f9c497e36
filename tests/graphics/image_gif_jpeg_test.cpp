// The JPEG and GIF loaders against files made by ImageMagick, gifsicle and
// cjpeg, and against ImageMagick's own decoding of the same files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"

using imagetest::commandOutput;
using testsupport::LogWatch;

namespace {

// Checks the GIF, JPEG and PNG entry points of Image on files that command line tools write while
// the test runs. A test usually turns raw pixels into a file in its own directory, reads the bytes
// back and passes them to a loader. The result is compared with a second decoding of the same
// file, or with values worked out from the input pixels. GIF pixels must match exactly wherever
// they are visible, JPEG pixels only within a tolerance. The files must exist before they are read
// or joined, so the order of the commands in a test matters.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kGifsicle = "/usr/bin/gifsicle";
constexpr const char* kCjpeg = "/usr/bin/cjpeg";

using Pixels = std::vector<uint8_t>;
using Loader = ImagePtr (*)(const uint8_t*, size_t);

// Calls the loader with the string's own buffer, so the loader sees exactly bytes.size() bytes,
// including any zero bytes inside. The string outlives the call.
ImagePtr decode(Loader loader, const std::string& bytes)
{
    return loader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Four colours a GIF palette holds exactly, laid out so that rows and
// columns differ; a transparent pixel at (1, 0) when asked for.
Pixels pattern(int width, int height, int shift, bool transparent = false)
{
    static const Pixels kColors[] = {{200, 30, 40, 255}, {20, 180, 60, 255}, {10, 20, 230, 255}, {250, 250, 5, 255}};
    Pixels rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Going down one row shifts the colours by two, so rows 0 and 1 of a five wide picture
            // with shift 0 read 0 1 2 3 0 and 2 3 0 1 2. Rows two apart are equal. Another shift
            // changes every pixel, which makes frames of different shifts easy to tell apart.
            const Pixels& color = kColors[(x + 2 * y + shift) % 4];
            rgba.insert(rgba.end(), color.begin(), color.end());
        }
    }
    // Bytes 4 to 7 are the second pixel of the first row, so the picture must be at least two
    // pixels wide. Colour and alpha are both cleared.
    if (transparent)
        std::fill_n(rgba.begin() + 4, 4, 0);
    return rgba;
}

// Equal pixels, where a pixel of alpha 0 has no colour: the decoders differ in
// what they leave in the colour bytes of a transparent GIF pixel.
bool sameVisible(const Pixels& ours, const Pixels& theirs)
{
    // The loop below reads both buffers at the same offsets, so they must be equally long, and
    // that length must be a multiple of four.
    if (ours.size() != theirs.size())
        return false;
    for (size_t i = 0; i < ours.size(); i += 4) {
        // Only a pixel clear on both sides is excused. When just one side is clear, the comparison
        // of all four bytes fails on the alpha byte.
        const bool bothClear = ours[i + 3] == 0 && theirs[i + 3] == 0;
        if (!bothClear && !std::equal(ours.begin() + long(i), ours.begin() + long(i) + 4, theirs.begin() + long(i)))
            return false;
    }
    return true;
}

// The largest difference of any byte.
int largestDifference(const Pixels& ours, const Pixels& theirs)
{
    int largest = 0;
    // Stops at the end of the shorter buffer and would report 0 for an empty one, so a caller has
    // to compare the sizes first.
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    return largest;
}

class GifJpegTest : public imagetest::ResourceDirTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because GoogleTest still runs TearDown after a skip in SetUp,
        // while the test body is left out.
        ResourceDirTest::SetUp();
        if (const auto missing = imagetest::missingTools({kConvert, kGifsicle, kCjpeg}); !missing.empty())
            GTEST_SKIP() << missing << " missing; scripts/setup installs them";
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    std::string bytes(const std::string& name) const { return testsupport::readFile(m_dir / name); }

    // Runs a shell command in the test's directory; its output.
    std::string run(const std::string& command)
    {
        // The command runs inside the test's directory, so the tests can use bare file names. A
        // failed command is recorded without stopping the test: the caller goes on with an empty
        // string and meets its own checks next.
        const auto output = commandOutput(fmt::format("cd '{}' && {}", m_dir.path().string(), command));
        EXPECT_TRUE(output.has_value()) << "failed: " << command;
        return output.value_or("");
    }

    // A GIF of the RGBA pixels, written by ImageMagick.
    void makeGif(const std::string& name, int width, int height, const Pixels& rgba)
    {
        writeFile(name + ".rgba", std::string(rgba.begin(), rgba.end()));
        // Raw RGBA data has no header, so size and depth have to be given. The gif: prefix sets
        // the format whatever the name ends in, which lets a test store a GIF under a name ending
        // in .png.
        run(fmt::format("{} -size {}x{} -depth 8 rgba:{}.rgba gif:{}", kConvert, width, height, name, name));
    }

    // A JPEG of the RGB pixels, written by cjpeg with the given options.
    void makeJpeg(const std::string& name, int width, int height, const Pixels& rgb, const std::string& options)
    {
        writeFile(name + ".rgb", std::string(rgb.begin(), rgb.end()));
        // ImageMagick only wraps the pixels as PPM here, and cjpeg does the encoding, so its
        // options decide sampling, progressive order and greyscale. The output name is free, as it
        // is just a redirection.
        run(fmt::format("{} -size {}x{} -depth 8 rgb:{}.rgb ppm:- | {} {} > {}", kConvert, width, height, name, kCjpeg,
                        options, name));
    }

    // A canvas of one colour, as GIF or through cjpeg as JPEG.
    void makeSolid(const std::string& name, int width, int height)
    {
        if (name.ends_with(".gif"))
            run(fmt::format("{} -size {}x{} xc:blue {}", kConvert, width, height, name));
        else
            run(fmt::format("{} -size {}x{} xc:blue ppm:- | {} > {}", kConvert, width, height, kCjpeg, name));
    }

    // ImageMagick's decoding: every frame composed on the canvas, RGBA.
    Pixels magickRgba(const std::string& name)
    {
        // With -coalesce each frame comes out at full canvas size, one after the other. Frame j of
        // a W x H animation therefore starts at byte j * W * H * 4.
        const std::string raw = run(fmt::format("{} {} -coalesce -depth 8 rgba:-", kConvert, name));
        return Pixels(raw.begin(), raw.end());
    }

    // An animation of the GIFs, with gifsicle's options before them.
    void joinGifs(const std::string& name, const std::string& options, const std::vector<std::string>& frames)
    {
        // The entries are joined unquoted, so one may carry options of its own before the file
        // name, such as "--delay 2 a.gif".
        std::string list;
        for (const auto& frame : frames)
            list += " " + frame;
        run(fmt::format("{} {} {} > {}", kGifsicle, options, list, name));
    }
};

TEST_F(GifJpegTest, GifFramesMatchImageMagicksDecoding)
{
    makeGif("still.gif", 5, 3, pattern(5, 3, 0));
    makeGif("clear.gif", 5, 3, pattern(5, 3, 1, true));
    makeGif("a.gif", 4, 4, pattern(4, 4, 0));
    makeGif("b.gif", 4, 4, pattern(4, 4, 1, true));
    makeGif("small.gif", 2, 2, pattern(2, 2, 2));
    // A frame smaller than the canvas and one with a transparent pixel,
    // drawn over what the frames before left.
    run(fmt::format("{} --loopcount=0 a.gif b.gif --position 1,2 small.gif > animated.gif", kGifsicle));

    for (const std::string name : {"still.gif", "clear.gif"}) {
        SCOPED_TRACE(name);
        const auto image = decode(Image::loadGIF, bytes(name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(5, 3));
        EXPECT_EQ(image->getBpp(), 4);
        // A GIF of one picture has its pixels in the image itself and an empty frame list; the
        // list is filled only for animations.
        EXPECT_TRUE(image->getFrames().empty());
        EXPECT_EQ(image->getLoopCount(), 0);
        EXPECT_TRUE(sameVisible(image->getPixels(), magickRgba(name)));
    }

    const auto image = decode(Image::loadGIF, bytes("animated.gif"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Size(4, 4));
    const Pixels theirs = magickRgba("animated.gif");
    const size_t frameBytes = 4 * 4 * 4;
    // Three frames of 64 bytes make 192. These two checks end the test on a mismatch because the
    // loop below slices and indexes without bounds checks.
    ASSERT_EQ(theirs.size(), 3 * frameBytes);
    ASSERT_EQ(image->getFrames().size(), 3u);
    EXPECT_EQ(image->getFrames()[0].image->getPixels(), image->getPixels());
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const auto& frame = image->getFrames()[j].image;
        EXPECT_EQ(frame->getSize(), Size(4, 4));
        EXPECT_TRUE(sameVisible(frame->getPixels(), Pixels(theirs.begin() + long(j * frameBytes),
                                                           theirs.begin() + long((j + 1) * frameBytes))));
    }
}

TEST_F(GifJpegTest, RestoreToPreviousFramesPutBackTheCanvasBeforeThem)
{
    // Small frames drawn at different places, each to be undone after it is
    // shown; the canvas keeps only the first, full frame.
    makeGif("base.gif", 4, 4, pattern(4, 4, 0));
    makeGif("one.gif", 2, 2, pattern(2, 2, 1));
    makeGif("two.gif", 2, 2, pattern(2, 2, 2));
    makeGif("three.gif", 2, 2, pattern(2, 2, 3));
    // The disposal option applies to the frames named after it, so base.gif stays on the canvas.
    // Canvas pixel (3, 2) shows the restoring: base.gif has colour 3 there and two.gif draws
    // colour 1. The next frame, three.gif, covers only columns 1 and 2, so the pixel must be back
    // at colour 3.
    run(fmt::format("{} --loopcount=0 base.gif --disposal previous --position 0,0 one.gif --position 2,1 two.gif "
                    "--position 1,2 three.gif --position 2,2 one.gif > previous.gif",
                    kGifsicle));

    const auto image = decode(Image::loadGIF, bytes("previous.gif"));
    ASSERT_NE(image, nullptr);
    const Pixels theirs = magickRgba("previous.gif");
    const size_t frameBytes = 4 * 4 * 4;
    ASSERT_EQ(image->getFrames().size(), 5u);
    ASSERT_EQ(theirs.size(), 5 * frameBytes);
    for (size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(
            sameVisible(image->getFrames()[j].image->getPixels(),
                        Pixels(theirs.begin() + long(j * frameBytes), theirs.begin() + long((j + 1) * frameBytes))));
    }
}

TEST_F(GifJpegTest, GifLoopCountComesFromTheLoopingExtension)
{
    makeGif("a.gif", 2, 2, pattern(2, 2, 0));
    makeGif("b.gif", 2, 2, pattern(2, 2, 1));
    struct Case
    {
        const char* options;
        // The expected number of plays, which is one more than the repeats stored in the file,
        // with 0 kept for endless play. For 65535 repeats the sum would wrap to 0 in 16 bits and
        // mean forever, so the expected value stays at 65535.
        uint16_t loopCount;
    };
    const Case cases[] = {
        {"--loopcount=0", 0}, // forever
        {"--loopcount=2", 3}, // repeated twice after the first play
        {"", 1},              // no looping extension: once
        {"--loopcount=65535", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        joinGifs("loop.gif", c.options, {"a.gif", "b.gif"});
        const auto image = decode(Image::loadGIF, bytes("loop.gif"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getFrames().size(), 2u);
        EXPECT_EQ(image->getLoopCount(), c.loopCount);
    }

    // An animation-less file has no loop count, even with the extension.
    joinGifs("one.gif", "--loopcount=2", {"a.gif"});
    const auto still = decode(Image::loadGIF, bytes("one.gif"));
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->getFrames().empty());
    // For a still picture 0 does not mean endless play, so the count has a meaning only when there
    // are frames.
    EXPECT_EQ(still->getLoopCount(), 0);
}

TEST_F(GifJpegTest, GifDelaysOfTenMillisecondsOrLessBecomeATenthOfASecond)
{
    makeGif("a.gif", 2, 2, pattern(2, 2, 0));
    makeGif("b.gif", 2, 2, pattern(2, 2, 1));
    // gifsicle counts delays in hundredths of a second.
    joinGifs("delays.gif", "", {"--delay 0 a.gif", "--delay 1 b.gif", "--delay 2 a.gif", "--delay 150 b.gif"});
    const auto image = decode(Image::loadGIF, bytes("delays.gif"));
    ASSERT_NE(image, nullptr);
    std::vector<int> durations;
    for (const auto& frame : image->getFrames())
        durations.push_back(frame.duration);
    // Durations are in milliseconds. Delays of 0 and 1 hundredths give 0 and 10 ms and are raised
    // to 100, while 2 gives 20 ms, just over the limit, and is kept. 150 becomes 1500.
    EXPECT_EQ(durations, (std::vector<int>{100, 100, 20, 1500}));
}

TEST_F(GifJpegTest, AnimationsOverTheCapsShowTheirFirstFrame)
{
    makeGif("dot.gif", 1, 1, {9, 8, 7, 255});
    makeGif("dot2.gif", 1, 1, {1, 2, 3, 255});
    run(fmt::format("{} -size 512x512 xc:red big.gif", kConvert));

    // Builds a list of count entries in which only the first may differ. With dot.gif in front of
    // dot2.gif, the first pixel proves that the fallback shows the first frame and not a later
    // one.
    const auto repeated = [](const std::string& first, const std::string& rest, int count) {
        std::vector<std::string> frames = {first};
        frames.insert(frames.end(), size_t(count - 1), rest);
        return frames;
    };
    joinGifs("frames1024.gif", "--loopcount=0", repeated("dot.gif", "dot2.gif", 1024));
    joinGifs("frames1025.gif", "--loopcount=0", repeated("dot.gif", "dot2.gif", 1025));
    // 100 frames are far below the frame limit, so this file meets a limit on total pixels
    // instead: 512 * 512 * 100 is 26,214,400.
    joinGifs("pixels.gif", "--loopcount=0", repeated("big.gif", "big.gif", 100));

    const auto atTheCap = decode(Image::loadGIF, bytes("frames1024.gif"));
    ASSERT_NE(atTheCap, nullptr);
    EXPECT_EQ(atTheCap->getFrames().size(), 1024u);

    struct Case
    {
        const char* name;
        Size size;
        int frames;
        Pixels firstPixel;
    };
    const Case cases[] = {{"frames1025.gif", Size(1, 1), 1025, {9, 8, 7, 255}},
                          {"pixels.gif", Size(512, 512), 100, {255, 0, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before decoding, so the exact match below allows one message
        // per file and no other.
        LogWatch log;
        const auto image = decode(Image::loadGIF, bytes(c.name));
        EXPECT_THAT(log.messages(), testing::ElementsAre(fmt::format(
                                        "GIF animation too large ({}x{}, {} frames); only the first frame is shown.",
                                        c.size.width(), c.size.height(), c.frames)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), c.size);
        EXPECT_TRUE(image->getFrames().empty());
        EXPECT_EQ(image->getLoopCount(), 0);
        EXPECT_EQ(Pixels(image->getPixels().begin(), image->getPixels().begin() + 4), c.firstPixel);
    }
}

TEST_F(GifJpegTest, PicturesOverSixteenMegapixelsAreRefused)
{
    struct Case
    {
        const char* name;
        Loader loader;
        Size size;
        bool loads;
    };
    // The limit itself is allowed: 4096 * 4096 is 16,777,216 pixels and loads. One more column
    // gives 16,781,312 and is refused.
    const Case cases[] = {
        {"at.gif", Image::loadGIF, Size(4096, 4096), true},
        {"over.gif", Image::loadGIF, Size(4097, 4096), false},
        {"at.jpg", Image::loadJPEG, Size(4096, 4096), true},
        {"over.jpg", Image::loadJPEG, Size(4097, 4096), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeSolid(c.name, c.size.width(), c.size.height());
        const std::string file = bytes(c.name);
        const auto image = decode(c.loader, file);
        EXPECT_EQ(image != nullptr, c.loads);
        if (image) {
            EXPECT_EQ(image->getSize(), c.size);
        }
        if (!c.loads) {
            EXPECT_EQ(decode(Image::loadPNG, file), nullptr) << "no other decoder takes it either";
        }
    }
}

TEST_F(GifJpegTest, MalformedGifAndJpegBytesAreRefused)
{
    // Random noise hardly compresses, so the image data is long enough for a cut of 20 bytes to
    // fall inside it.
    run(fmt::format("{} -size 16x16 xc: +noise Random -colors 200 noise.gif", kConvert));
    makeJpeg("plain.jpg", 4, 2, Pixels(24, 100), "");
    const std::string gif = bytes("noise.gif");
    const std::string jpeg = bytes("plain.jpg");
    // The undamaged files must load first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_NE(decode(Image::loadGIF, gif), nullptr);
    ASSERT_NE(decode(Image::loadJPEG, jpeg), nullptr);

    std::string otherVersion = gif;
    // Byte 4 is the second version digit, so the signature becomes GIF88a, which is neither GIF87a
    // nor GIF89a.
    otherVersion[4] = '8';
    std::string notJpeg = jpeg;
    // A JPEG begins with FF D8 FF. Only the third byte changes, so a check of the first two alone
    // would let this through.
    notJpeg[2] = char(0xFE);
    struct Case
    {
        const char* what;
        Loader loader;
        std::string bytes;
    };
    // The cuts follow the GIF layout: 6 bytes of signature, then 7 of screen descriptor, which
    // makes 13. The unknown block replaces the last byte, the trailer, so everything before it is
    // still well formed.
    const Case cases[] = {
        // The image data's last sub-block runs past the end.
        {"gif cut inside its image data", Image::loadGIF, gif.substr(0, gif.size() - 20)},
        {"gif cut after its screen descriptor", Image::loadGIF, gif.substr(0, 13)},
        {"gif header only", Image::loadGIF, gif.substr(0, 6)},
        {"gif of another version", Image::loadGIF, otherVersion},
        {"gif of an unknown block", Image::loadGIF, gif.substr(0, gif.size() - 1) + "X"},
        {"jpeg without its start marker", Image::loadJPEG, notJpeg},
        {"jpeg cut in its header", Image::loadJPEG, jpeg.substr(0, 40)},
        {"jpeg marker only", Image::loadJPEG, jpeg.substr(0, 3)},
        {"jpeg loader on a gif", Image::loadJPEG, gif},
        {"gif loader on a jpeg", Image::loadGIF, jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.loader, c.bytes), nullptr);
        // The length is nonzero in each case, so a null pointer has to be refused for itself and
        // not as empty input.
        EXPECT_EQ(c.loader(nullptr, c.bytes.size()), nullptr);
    }
    EXPECT_EQ(decode(Image::loadPNG, gif.substr(0, gif.size() - 20)), nullptr);
}

// A corrupt JPEG on which the decoder leaves parts of its buffers unwritten
// gives the same pixels whatever the allocator left in fresh memory: run
// under two fill patterns of AddressSanitizer's allocator (without it, the
// patterns are not applied and the check is trivially met).
TEST(ImageJpegTest, CorruptJpegPixelsDoNotDependOnLeftoverMemory)
{
    const std::string file = std::string(JPEG_CORPUS_DIR) + "/corrupt_partly_unwritten.jpg";
    const auto dump = [&file](int fillByte) {
        // A separate process is needed because AddressSanitizer reads its options at startup. The
        // new settings come after the inherited ones, and the later value wins. The maximum fill
        // size of 256 MiB makes the pattern cover large pixel buffers too, not only their first
        // bytes.
        return commandOutput(
            fmt::format("ASAN_OPTIONS=\"$ASAN_OPTIONS:malloc_fill_byte={}:max_malloc_fill_size=268435456\" "
                        "'{}' '{}'",
                        fillByte, IMAGE_PIXEL_DUMP, file));
    };
    const auto zeros = dump(0);
    const auto pattern = dump(0xA5);
    ASSERT_TRUE(zeros.has_value());
    ASSERT_TRUE(pattern.has_value());
    // Without this check two equally empty outputs would count as a match.
    ASSERT_EQ(zeros->size(), 16u * 16u * 4u) << "the file decodes to a 16 x 16 picture";
    EXPECT_TRUE(*zeros == *pattern);
}

TEST_F(GifJpegTest, JpegPixelsAreCloseToImageMagicksDecoding)
{
    // 17 rows are no multiple of 8 and 24 columns none of 16, so the encoder has to pad blocks at
    // the edges and the loader has to crop them. The gradients below stay within a byte: at most
    // 230 and 224, and from 80 to 197.
    constexpr int kWidth = 24;
    constexpr int kHeight = 17;
    Pixels rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 10), uint8_t(y * 14), uint8_t(128 + (x - y) * 3)});
    }
    // The decoders differ in their inverse DCT and in how they upsample
    // chroma, so a byte may differ by a few units; a wrong colour order, row
    // order or a shifted block would differ by far more.
    constexpr int kTolerance = 3;
    // The cases cover full chroma resolution, cjpeg's default reduced chroma, progressive scans
    // and a single grey component. The last must also come out as four bytes per pixel.
    for (const std::string options :
         {"-quality 95 -sample 1x1", "-quality 90", "-quality 90 -progressive", "-grayscale"}) {
        SCOPED_TRACE(options);
        makeJpeg("smooth.jpg", kWidth, kHeight, rgb, options);
        const auto image = decode(Image::loadJPEG, bytes("smooth.jpg"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(kWidth, kHeight));
        EXPECT_EQ(image->getBpp(), 4);
        const Pixels theirs = magickRgba("smooth.jpg");
        // Needed before the comparison, which looks only at the length both buffers share.
        ASSERT_EQ(theirs.size(), image->getPixels().size());
        EXPECT_LE(largestDifference(image->getPixels(), theirs), kTolerance);
    }
}

TEST_F(GifJpegTest, LoadPngFallsThroughToJpegAndGifAndScansForZeros)
{
    // Two black pixels: six zero bytes. One black pixel: three.
    makeGif("two_black.gif", 2, 1, {0, 0, 0, 255, 0, 0, 0, 255});
    makeGif("one_black.gif", 2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    makeGif("clear.gif", 5, 3, pattern(5, 3, 1, true));
    makeJpeg("black.jpg", 8, 8, Pixels(8 * 8 * 3, 0), "");
    makeJpeg("white.jpg", 8, 8, Pixels(8 * 8 * 3, 255), "");
    struct Case
    {
        const char* name;
        Loader direct;
        bool transparent;
    };
    const Case cases[] = {{"two_black.gif", Image::loadGIF, true},
                          {"one_black.gif", Image::loadGIF, false},
                          {"clear.gif", Image::loadGIF, true},
                          {"black.jpg", Image::loadJPEG, true},
                          {"white.jpg", Image::loadJPEG, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(Image::loadPNG, bytes(c.name));
        ASSERT_NE(image, nullptr);
        // The flag follows the number of zero bytes, not alpha alone: an opaque black JPEG sets
        // it, while one black pixel with three zeros does not.
        EXPECT_EQ(image->hasTransparentPixel(), c.transparent);
        const auto direct = decode(c.direct, bytes(c.name));
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(direct->getPixels(), image->getPixels());
        EXPECT_FALSE(direct->hasTransparentPixel()) << "the single decoders do not scan";
    }
}

TEST_F(GifJpegTest, LoadReadsTheNameWithPngAppendedWhateverTheContent)
{
    // The two files differ in size and colour, so the pixels tell which was read: "/x.gif" must
    // give the 2 x 1 picture from x.gif.png.
    makeGif("x.gif.png", 2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    makeGif("x.gif", 1, 1, {9, 9, 9, 255});
    makeJpeg("photo.png", 8, 8, Pixels(8 * 8 * 3, 255), "");

    const auto gif = Image::load("/x.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->getPixels(), (Pixels{1, 2, 3, 255, 4, 5, 6, 255}));

    const auto jpeg = Image::load("/photo");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->getSize(), Size(8, 8));
    // Plain white survives JPEG coding without loss, so all 256 bytes, alpha included, can be
    // compared exactly.
    EXPECT_EQ(jpeg->getPixels(), Pixels(8 * 8 * 4, 255));
}

} // namespace
