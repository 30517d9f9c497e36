/*
 * Checks PNG and APNG decoding through load_apng and Image::loadPNG, and encoding through
 * save_png. Animations start as an ApngPlan whose frames come from frame(), and become bytes
 * through writeApng; damaged files are made by taking the plan as a list of chunks, editing it and
 * joining it again. Decoded runs load_apng on the bytes and owns the resulting record, so tests
 * compare whole composited canvases, not the rectangles stored in the file. Expected failures go
 * through refusal, which also demands an emptied record. The last two tests compare results with
 * pngcheck, ImageMagick and ffmpeg, run as external programs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "graphics/apng_test_writer.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/png_codec.h"

using apngtest::ApngPlan;
using apngtest::FramePlan;
using apngtest::Pixels;
using apngtest::RawChunk;
using apngtest::scanlines;
using imagetest::commandOutput;
using testsupport::errorOf;

namespace {

// Four bytes in the order R, G, B, A, the layout of the decoded frames. kClear has zero colour as
// well as zero alpha, and comparisons cover all four bytes, so a cleared canvas pixel must have
// its colour wiped too.
const Pixels kRed{255, 0, 0, 255};
const Pixels kGreen{0, 255, 0, 255};
const Pixels kBlue{0, 0, 255, 255};
const Pixels kWhite{255, 255, 255, 255};
const Pixels kClear{0, 0, 0, 0};

// The pixels one after another.
Pixels pixels(std::initializer_list<Pixels> list)
{
    // The order is row by row from the top: for a 2 x 2 canvas the four entries are (0, 0), (1,
    // 0), (0, 1) and (1, 1).
    Pixels all;
    for (const auto& pixel : list)
        all.insert(all.end(), pixel.begin(), pixel.end());
    return all;
}

// An RGBA frame of the given pixels.
FramePlan frame(uint32_t width, uint32_t height, const Pixels& rgba, uint32_t x = 0, uint32_t y = 0,
                uint8_t dispose = 0, uint8_t blend = 0)
{
    FramePlan plan;
    plan.width = width;
    plan.height = height;
    plan.x = x;
    plan.y = y;
    plan.dispose = dispose;
    plan.blend = blend;
    // With no pixels the rows stay at their default. Callers pass {} when they set rows
    // themselves, for another pixel format, or when only the rectangle matters because the plan
    // goes into an fcTL chunk.
    if (!rgba.empty())
        plan.rows = scanlines(width, height, rgba);
    return plan;
}

// What load_apng made of the bytes; the record is freed with it.
class Decoded
{
public:
    // The bytes are needed only during this call; the tests pass temporaries and read the record
    // afterwards. A failed load does not throw here: it shows in result and error, which each test
    // has to check before it trusts the record.
    explicit Decoded(const std::string& bytes)
    {
        result = load_apng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &record, &error);
    }
    // Runs after a failed load as well, so free_apng has to cope with a record that load_apng left
    // zeroed.
    ~Decoded() { free_apng(&record); }
    // A copy would hold the same pixel and delay pointers, and both destructors would free them.
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    Pixels frame(uint32_t index) const
    {
        // Frames lie back to back, each the size of the full canvas whatever its rectangle in the
        // file was. On a 2 x 2 canvas a frame takes 16 bytes, so frame 1 is bytes 16 to 31. An
        // index at or past record.last gives an empty vector, which fails a comparison instead of
        // reading beyond the buffer.
        const size_t bytes = size_t(record.width) * record.height * 4;
        if (index >= record.last)
            return {};
        return Pixels(record.pixels + index * bytes, record.pixels + (index + 1) * bytes);
    }
    std::vector<uint16_t> delays() const
    {
        // A still picture has numFrames 1 but no delays array, so the pointer decides here, not
        // the count.
        if (!record.delays)
            return {};
        return std::vector<uint16_t>(record.delays, record.delays + record.numFrames);
    }
    bool zeroed() const
    {
        // Every field counts, so a caller that overlooks the -1 finds neither stale sizes nor
        // pointers to freed memory.
        return !record.pixels && !record.delays && record.width == 0 && record.height == 0 && record.first == 0 &&
               record.last == 0 && record.bpp == 0 && record.colorType == 0 && record.numFrames == 0 &&
               record.numPlays == 0;
    }

    // Starts as a failure value; the constructor overwrites it with what load_apng returns, 0 on
    // success.
    int result = -1;
    std::string error;
    apng_data record;
};

// The frames of an animated image the decoder fails on, with the reason.
std::string refusal(const std::string& bytes)
{
    // The two checks below are EXPECTs, so the reason is still returned and compared by the caller
    // even if one of them fails.
    const Decoded decoded(bytes);
    EXPECT_EQ(decoded.result, -1);
    EXPECT_TRUE(decoded.zeroed());
    return decoded.error;
}

// A 2 x 2 animation: red everywhere, then a green pixel at (1, 0) with the
// given dispose op, then a blue pixel at (0, 1).
ApngPlan disposeAnimation(uint8_t firstDispose, uint8_t secondDispose)
{
    // Written out, this plan gives nine chunks, and other tests edit them by position: chunks 2
    // and 3 hold the first frame, 4 and 5 the second, 6 and 7 the third. Adding a frame or
    // changing the order breaks those indices.
    ApngPlan plan;
    plan.width = 2;
    plan.height = 2;
    plan.frames = {frame(2, 2, pixels({kRed, kRed, kRed, kRed}), 0, 0, firstDispose),
                   frame(1, 1, kGreen, 1, 0, secondDispose), frame(1, 1, kBlue, 0, 1)};
    return plan;
}

// The returned path is later put between single quotes in shell commands, so name must not contain
// a single quote.
std::filesystem::path writeTemp(const testsupport::TempDir& dir, const std::string& name, const std::string& bytes)
{
    const auto path = dir.path() / name;
    testsupport::writeFile(path, bytes);
    return path;
}

} // namespace

// The six pixels include one with a low, uneven alpha and one that is fully clear, so a decoder
// that premultiplied or dropped colour under alpha would fail the last comparison.
TEST(PngCodecTest, StillPngFillsTheRecord)
{
    const Pixels rgba = pixels({kRed, kGreen, kBlue, {1, 2, 3, 4}, kWhite, kClear});
    const Decoded decoded(imagetest::encodeRgba(3, 2, rgba));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    EXPECT_EQ(decoded.record.width, 3u);
    EXPECT_EQ(decoded.record.height, 2u);
    // first and last form a half-open range of animation frames: 0 and 1 mean that frame 0 is the
    // only one. A still picture fills the range the same way as a one-frame animation, but without
    // delays.
    EXPECT_EQ(decoded.record.first, 0u);
    EXPECT_EQ(decoded.record.last, 1u);
    EXPECT_EQ(decoded.record.bpp, 4);
    EXPECT_EQ(decoded.record.colorType, 6);
    EXPECT_EQ(decoded.record.numFrames, 1u);
    EXPECT_EQ(decoded.record.numPlays, 0u);
    EXPECT_EQ(decoded.record.delays, nullptr);
    EXPECT_EQ(decoded.frame(0), rgba);
}

TEST(PngCodecTest, StreamIsReadFromItsStart)
{
    const Pixels rgba = pixels({kRed, kBlue});
    std::stringstream stream(imagetest::encodeRgba(2, 1, rgba));
    // Leaves the read position at the end with eofbit set, as after someone has read the whole
    // stream. A loader that went on from the current position would find no bytes.
    stream.seekg(0, std::ios::end);
    stream.setstate(std::ios::eofbit);

    apng_data record;
    std::string error;
    ASSERT_EQ(load_apng(stream, &record, &error), 0) << error;
    // Two pixels of four bytes make the 8 bytes compared here.
    EXPECT_EQ(Pixels(record.pixels, record.pixels + 8), rgba);
    // This record is not held by a Decoded, so it has to be freed by hand before the calls below
    // reuse it. The next check shows that free_apng also resets the pointer.
    free_apng(&record);
    EXPECT_EQ(record.pixels, nullptr);

    // From here on each failing call writes to the same error string, so every message must
    // replace the one before it.
    std::stringstream empty;
    EXPECT_EQ(load_apng(empty, &record, &error), -1);
    EXPECT_EQ(error, "empty stream");
    EXPECT_EQ(load_apng(stream, nullptr), -1);

    // The length of 11 is passed because the data contains zero bytes; built from the literal
    // alone, the string would stop after its first four bytes.
    std::stringstream jpeg(std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11));
    EXPECT_EQ(load_apng(jpeg, &record, &error), -1);
    EXPECT_EQ(error, "not a PNG file");
    EXPECT_EQ(record.pixels, nullptr);
    EXPECT_EQ(record.width, 0u);
}

// This overload puts the pixels in the caller's vector and leaves record.pixels null, while the
// delays still belong to the record. On failure both the vector and the record must come back
// empty, so no half-decoded frame can be mistaken for a result.
TEST(PngCodecTest, DecodingIntoABufferGivesTheRecordsFramesAndEmptiesItOnFailure)
{
    const std::string animation = apngtest::writeApng(disposeAnimation(0, 1));
    const Decoded expected(animation);
    ASSERT_EQ(expected.result, 0) << expected.error;

    // A reused buffer, longer than the frames, ends up holding exactly them.
    std::vector<uint8_t> buffer(1000, 0xab);
    // The size has to shrink from 1000 to three 2 x 2 frames of 16 bytes, 48 in all. The fill
    // value 0xab would show up wherever the decoder left a byte unwritten.
    apng_data record;
    std::string error;
    ASSERT_EQ(load_apng(reinterpret_cast<const uint8_t*>(animation.data()), animation.size(), buffer, &record, &error),
              0)
        << error;
    EXPECT_EQ(record.pixels, nullptr);
    EXPECT_EQ(record.last, expected.record.last);
    EXPECT_EQ(std::vector<uint16_t>(record.delays, record.delays + record.numFrames), expected.delays());
    // Joins the frames of the other overload's result in order; comparing vectors checks their
    // length too, so leftover bytes at the end of buffer would fail.
    Pixels frames;
    for (uint32_t j = 0; j < expected.record.last; ++j) {
        const Pixels one = expected.frame(j);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    EXPECT_EQ(buffer, frames);
    // The pixels are in buffer, but the delays array is still the record's and must be freed
    // before the record is used again.
    free_apng(&record);

    // The last frame's data cut short: the failure comes after the frames' buffer was filled in part.
    auto chunks = apngtest::apngChunks(disposeAnimation(0, 1));
    // Chunk 7 is the third frame's fdAT. Eight bytes keep its 4-byte sequence number and the first
    // 4 bytes of compressed data, so the chunk passes the structure checks and fails only while
    // its pixels are being unpacked.
    chunks[7].data.resize(8);
    const std::string broken = apngtest::join(chunks);
    EXPECT_EQ(load_apng(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), buffer, &record, &error), -1);
    EXPECT_EQ(error, "frame 2: Not enough image data");
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(record.delays, nullptr);
    EXPECT_EQ(record.width, 0u);
}

TEST(PngCodecTest, EveryPngKindBecomesRgba)
{
    // Palette: opaque red, half-transparent green, fully transparent blue.
    const Pixels palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    // 16-bit samples are cut to their high byte: 0x8000 and 0x80ff both become 128. No conversion
    // from linear light to sRGB takes place, which would lift the middle values to about 188.
    const std::vector<uint16_t> grey16 = {0, 0x8000, 0x80ff, 65535};
    // Four samples of two bytes each, in the machine's own byte order, give the 8 bytes.
    const Pixels grey16Bytes(reinterpret_cast<const uint8_t*>(grey16.data()),
                             reinterpret_cast<const uint8_t*>(grey16.data()) + 8);
    struct Case
    {
        const char* what;
        std::string png;
        Pixels rgba;
    };
    const Case cases[] = {
        {"rgb gains opaque alpha",
         imagetest::encodePng(2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}),
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"palette keeps its transparency",
         imagetest::encodePng(3, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1, 2}, palette, 3),
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}},
        {"16-bit grey becomes 8-bit grey",
         imagetest::encodePng(4, 1, PNG_FORMAT_LINEAR_Y, grey16Bytes),
         {0, 0, 0, 255, 128, 128, 128, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
    };
    // In the palette case the clear blue entry must come back as 0, 0, 255, 0: the colour survives
    // even though its alpha is 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded(c.png);
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.frame(0), c.rgba);
    }
}

TEST(PngCodecTest, InterlacedPngsDecodeAsTheirTwins)
{
    // 11 x 9 gives all seven Adam7 passes at least one pixel, and since neither side is a multiple
    // of 8 the pattern is cut off at the right and bottom edges.
    constexpr uint32_t kWidth = 11;
    constexpr uint32_t kHeight = 9;
    Pixels rgba;
    // The value wraps at 256 and runs through the alpha bytes too, so neighbouring pixels differ
    // and a pixel put in the wrong place shows up.
    for (uint32_t i = 0; i < kWidth * kHeight * 4; ++i)
        rgba.push_back(uint8_t(i * 13 + 5));

    const Decoded plain(imagetest::encodeRgba(kWidth, kHeight, rgba));
    const Decoded interlaced(imagetest::encodeInterlacedRgba(kWidth, kHeight, rgba));
    ASSERT_EQ(plain.result, 0);
    ASSERT_EQ(interlaced.result, 0);
    EXPECT_EQ(plain.frame(0), rgba);
    EXPECT_EQ(interlaced.frame(0), rgba);

    // An animation whose frames are interlaced, one of them smaller than the canvas.
    Pixels small;
    // Runs from 255 down to 196 over the 60 bytes of a 5 x 3 frame. At that height the third Adam7
    // pass, which begins at row 4, has no rows, so the decoder has to skip an empty pass.
    for (uint32_t i = 0; i < 5 * 3 * 4; ++i)
        small.push_back(uint8_t(255 - i));
    // The same plan goes through both ways of storing rows and must give the same canvases, so the
    // plain run acts as a control for the interlaced one.
    for (const uint8_t interlace : {0, 1}) {
        SCOPED_TRACE(int(interlace));
        ApngPlan plan;
        plan.width = kWidth;
        plan.height = kHeight;
        plan.interlace = interlace;
        const auto rows = [interlace](uint32_t width, uint32_t height, const Pixels& data) {
            return interlace ? apngtest::adam7Scanlines(width, height, data) : scanlines(width, height, data);
        };
        // frame() stores plain rows, which would not match the interlace flag in the second run,
        // so the rows of both frames are replaced just below.
        plan.frames = {frame(kWidth, kHeight, rgba), frame(5, 3, small, 4, 5)};
        plan.frames[0].rows = rows(kWidth, kHeight, rgba);
        plan.frames[1].rows = rows(5, 3, small);
        const Decoded decoded(apngtest::writeApng(plan));
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.frame(0), rgba);
        Pixels expected = rgba;
        // The small frame sits at (4, 5) and replaces what it covers, alpha included, because its
        // blend op is 0. Its first row lands at byte (5 x 11 + 4) x 4 = 236 of the canvas.
        for (uint32_t row = 0; row < 3; ++row)
            std::copy_n(small.begin() + row * 5 * 4, 5 * 4, expected.begin() + ((5 + row) * kWidth + 4) * 4);
        EXPECT_EQ(decoded.frame(1), expected);
    }
}

// A dispose op takes effect after its own frame has been stored, so it shows only in the frame
// that follows. That is why frame 0 must be all red in every case, even when its own op clears the
// canvas.
TEST(PngCodecTest, DisposeOpsPrepareTheCanvasForTheNextFrame)
{
    // second and third are the whole canvases expected for frames 1 and 2. Take the case of ops 0
    // and 2: frame 1 shows green at (1, 0), the restore makes that pixel red again, and blue at
    // (0, 1) then gives red, red, blue, red.
    struct Case
    {
        const char* what;
        uint8_t firstDispose;
        uint8_t secondDispose;
        Pixels second;
        Pixels third;
    };
    // The second frame puts green at (1, 0), the third blue at (0, 1).
    const Case cases[] = {
        {"none keeps the frame", 0, 0, pixels({kRed, kGreen, kRed, kRed}), pixels({kRed, kGreen, kBlue, kRed})},
        {"background clears the frame's rectangle", 0, 1, pixels({kRed, kGreen, kRed, kRed}),
         pixels({kRed, kClear, kBlue, kRed})},
        {"previous restores the canvas before the frame", 0, 2, pixels({kRed, kGreen, kRed, kRed}),
         pixels({kRed, kRed, kBlue, kRed})},
        {"background of the first frame clears the whole canvas", 1, 0, pixels({kClear, kGreen, kClear, kClear}),
         pixels({kClear, kGreen, kBlue, kClear})},
        // The first frame's previous op acts as background.
        {"previous of the first frame clears it too", 2, 2, pixels({kClear, kGreen, kClear, kClear}),
         pixels({kClear, kClear, kBlue, kClear})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded(apngtest::writeApng(disposeAnimation(c.firstDispose, c.secondDispose)));
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.record.last, 3u);
        EXPECT_EQ(decoded.frame(0), pixels({kRed, kRed, kRed, kRed}));
        EXPECT_EQ(decoded.frame(1), c.second);
        EXPECT_EQ(decoded.frame(2), c.third);
    }
}

TEST(PngCodecTest, BlendOpsMixOrReplace)
{
    // A 3 x 1 canvas: red, green, clear. The second frame covers it all.
    const Pixels half{200, 100, 50, 128};
    // The three pixels meet three different situations under the over op: partial alpha on opaque
    // red, zero alpha on green, and partial alpha on a clear pixel.
    const Pixels second = pixels({half, kClear, half});
    struct Case
    {
        const char* what;
        uint8_t blend;
        Pixels expected;
    };
    // For the first pixel the red channel is (200 x 128 + 255 x 127) / 255 = 57985 / 255,
    // truncated to 227; green and blue come to 50 and 25. On the clear pixel red is 200 x 128 /
    // 255 = 100, and alpha stays 128.
    const Case cases[] = {
        {"source replaces, transparent pixels included", 0, second},
        // Over: (source x a + destination x (255 - a)) / 255 per colour,
        // alpha a + destination alpha x (255 - a) / 255, truncating; alpha 0
        // leaves the destination; onto a clear pixel the colour is scaled.
        {"over mixes by the source's alpha", 1,
         pixels({{uint8_t((200 * 128 + 255 * 127) / 255), uint8_t(100 * 128 / 255), uint8_t(50 * 128 / 255), 255},
                 kGreen,
                 {100, 50, 25, 128}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApngPlan plan;
        plan.width = 3;
        plan.height = 1;
        plan.frames = {frame(3, 1, pixels({kRed, kGreen, kClear})), frame(3, 1, second, 0, 0, 0, c.blend)};
        const Decoded decoded(apngtest::writeApng(plan));
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.frame(1), c.expected);
    }

    // Opaque pixels are copied whole.
    ApngPlan opaque;
    // The blue frame covers one pixel of the two. With alpha 255 it must replace the faint colour
    // under it without a trace, and the red pixel outside its rectangle must stay.
    opaque.width = 2;
    opaque.height = 1;
    opaque.frames = {frame(2, 1, pixels({{10, 20, 30, 40}, kRed})), frame(1, 1, kBlue, 0, 0, 0, 1)};
    const Decoded decoded(apngtest::writeApng(opaque));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    EXPECT_EQ(decoded.frame(1), pixels({kBlue, kRed}));
}

// Both frames ask for over with the same pixel, and only the second is mixed. Frame 0 therefore
// keeps 200, 100, 50, 128 exactly, where scaling would have made the colour 100, 50, 25.
TEST(PngCodecTest, TheFirstAnimationFrameIsAlwaysBlendedAsSource)
{
    // Blending over onto the clear canvas would scale the colour.
    const Pixels half{200, 100, 50, 128};
    ApngPlan plan;
    plan.frames = {frame(1, 1, half, 0, 0, 0, 1), frame(1, 1, half, 0, 0, 0, 1)};
    const Decoded decoded(apngtest::writeApng(plan));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    EXPECT_EQ(decoded.frame(0), half);
    // Mixing a colour with itself leaves it at 200, 100, 50, while alpha grows: 128 x 127 / 255 is
    // truncated to 63, giving 128 + 63 = 191.
    EXPECT_EQ(decoded.frame(1), (Pixels{uint8_t((200 * 128 + 200 * 127) / 255), uint8_t((100 * 128 + 100 * 127) / 255),
                                        uint8_t((50 * 128 + 50 * 127) / 255), uint8_t(128 + 128 * 127 / 255)}));
}

TEST(PngCodecTest, AHiddenDefaultImageIsDecodedButIsNoAnimationFrame)
{
    ApngPlan plan;
    plan.width = 2;
    plan.height = 2;
    plan.plays = 3;
    // Filling hiddenRows gives the file a default image that is not part of the animation. It
    // becomes frame 0 of the record, and the animation frames move up by one.
    plan.hiddenRows = scanlines(2, 2, pixels({kBlue, kBlue, kBlue, kBlue}));
    // The first animation frame covers one pixel and disposes as previous,
    // which for the first animation frame is background; the canvas keeps the
    // hidden image around it, as our compositor does.
    FramePlan first = frame(1, 1, kRed, 1, 1, 2);
    first.delayNum = 5;
    first.delayDen = 100;
    FramePlan second = frame(1, 1, kGreen, 0, 0);
    second.delayNum = 7;
    second.delayDen = 10;
    FramePlan third = frame(2, 1, pixels({kWhite, kWhite}), 0, 1);
    third.delayNum = 0;
    plan.frames = {first, second, third};

    const Decoded decoded(apngtest::writeApng(plan));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    // The range 1 to 4 leaves out the hidden image at index 0. numFrames and the delays count
    // animation frames alone, so delays()[0] belongs to frame(1).
    EXPECT_EQ(decoded.record.first, 1u);
    EXPECT_EQ(decoded.record.last, 4u);
    EXPECT_EQ(decoded.record.numFrames, 3u);
    EXPECT_EQ(decoded.record.numPlays, 3u);
    // 5/100 of a second is 50 ms and 7/10 is 700 ms. A numerator of 0 stays 0 and is not raised to
    // some minimum.
    EXPECT_EQ(decoded.delays(), (std::vector<uint16_t>{50, 700, 0}));
    EXPECT_EQ(decoded.frame(0), pixels({kBlue, kBlue, kBlue, kBlue}));
    // Trace of the canvas: red goes to (1, 1) over the blue image; its disposal clears only that
    // pixel, so the next frame shows green, blue, blue, clear; white then covers the lower row and
    // hides the cleared pixel.
    EXPECT_EQ(decoded.frame(1), pixels({kBlue, kBlue, kBlue, kRed}));
    EXPECT_EQ(decoded.frame(2), pixels({kGreen, kBlue, kBlue, kClear}));
    EXPECT_EQ(decoded.frame(3), pixels({kGreen, kBlue, kWhite, kWhite}));
}

TEST(PngCodecTest, DelaysAreMillisecondsCappedAt65535)
{
    struct Case
    {
        uint16_t numerator;
        uint16_t denominator;
        uint16_t milliseconds;
    };
    // The value is numerator x 1000 / denominator, truncated and then capped: 1/3 gives 333, and
    // 70/1 would be 70000 but is held at 65535. For 65535/65535 the product is far above 16 bits,
    // so it has to be computed in a wider type to reach 1000.
    const Case cases[] = {
        {1, 0, 10}, // a denominator of 0 means 100
        {0, 100, 0}, {70, 1, 65535}, {3, 50, 60}, {1, 1000, 1}, {1, 3, 333}, {65535, 65535, 1000}, {65535, 1, 65535},
    };
    // Each case is one frame of a single animation, so the test also shows that delays stay in
    // frame order.
    ApngPlan plan;
    for (const auto& c : cases) {
        FramePlan each = frame(1, 1, kRed);
        each.delayNum = c.numerator;
        each.delayDen = c.denominator;
        plan.frames.push_back(each);
    }
    const Decoded decoded(apngtest::writeApng(plan));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    std::vector<uint16_t> expected;
    for (const auto& c : cases)
        expected.push_back(c.milliseconds);
    EXPECT_EQ(decoded.delays(), expected);
}

TEST(PngCodecTest, FramesOfEveryPixelFormatAndSplitData)
{
    // Palette with transparency, in frames whose data spans many fdAT chunks.
    ApngPlan palette;
    palette.width = 3;
    palette.height = 2;
    palette.colorType = 3;
    palette.split = 3;
    // Index 0 is opaque red, 1 green at alpha 128 and 2 blue at alpha 0. The lengths are spelled
    // out because both strings contain zero bytes.
    palette.extra = {{"PLTE", std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9)},
                     {"tRNS", std::string("\xff\x80\x00", 3)}};
    const auto indices = [](std::initializer_list<uint8_t> list) { return Pixels(list); };
    // The second frame covers the last two pixels of the lower row. Source blending puts its clear
    // blue there as it is, so the expected canvas ends in red, clear blue.
    palette.frames = {frame(3, 2, {}), frame(2, 1, {}, 1, 1)};
    palette.frames[0].rows = scanlines(3, 2, indices({0, 1, 2, 2, 1, 0}), 1);
    palette.frames[1].rows = scanlines(2, 1, indices({0, 2}), 1);
    const Pixels halfGreen{0, 255, 0, 128};
    const Pixels clearBlue{0, 0, 255, 0};

    // 16-bit RGBA keeps the high bytes.
    ApngPlan deep;
    deep.width = 1;
    deep.height = 1;
    deep.bitDepth = 16;
    deep.frames = {frame(1, 1, {}), frame(1, 1, {})};
    // The last argument is the size of a pixel in bytes: 8 for four 16-bit samples, as it is 1 for
    // the palette indices above.
    deep.frames[0].rows = scanlines(1, 1, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff}, 8);
    // The third sample, 0x00ff, must become 0: taking the high byte truncates, where rounding to
    // the nearest 8-bit value would give 1.
    deep.frames[1].rows = scanlines(1, 1, {0xff, 0x00, 0x80, 0x01, 0x00, 0xff, 0x40, 0x00}, 8);

    // 2-bit grey with a transparent grey level (tRNS).
    ApngPlan grey;
    grey.width = 4;
    grey.height = 1;
    grey.bitDepth = 2;
    grey.colorType = 0;
    // Grey level 1, as a 16-bit big-endian number, is the transparent one. Two-bit levels spread
    // over 0 to 255 in steps of 85, so level 1 comes out as grey 85 with alpha 0, keeping its
    // colour.
    grey.extra = {{"tRNS", std::string("\x00\x01", 2)}};
    grey.frames = {frame(4, 1, {}), frame(4, 1, {})};
    // The first byte is the row's filter type, 0 for none, and the second packs four pixels from
    // the high bits down: 0x1b is 00 01 10 11.
    grey.frames[0].rows = std::string("\x00\x1b", 2); // levels 0 1 2 3
    grey.frames[1].rows = std::string("\x00\xe4", 2); // levels 3 2 1 0

    struct Case
    {
        const char* what;
        ApngPlan plan;
        std::vector<Pixels> frames;
    };
    const Case cases[] = {
        {"palette",
         palette,
         {pixels({kRed, halfGreen, clearBlue, clearBlue, halfGreen, kRed}),
          pixels({kRed, halfGreen, clearBlue, clearBlue, kRed, clearBlue})}},
        {"16-bit", deep, {{0x12, 0x56, 0x9a, 0xff}, {0xff, 0x80, 0x00, 0x40}}},
        {"2-bit grey",
         grey,
         {pixels({{0, 0, 0, 255}, {85, 85, 85, 0}, {170, 170, 170, 255}, kWhite}),
          pixels({kWhite, {170, 170, 170, 255}, {85, 85, 85, 0}, {0, 0, 0, 255}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded(apngtest::writeApng(c.plan));
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        // Stops the case if the number of canvases is wrong, before the loop compares them one by
        // one.
        ASSERT_EQ(decoded.record.last, c.frames.size());
        for (uint32_t j = 0; j < c.frames.size(); ++j)
            EXPECT_EQ(decoded.frame(j), c.frames[j]) << "frame " << j;
    }
}

TEST(PngCodecTest, AcTLChunksTheExtensionSkipsLeaveAStillPicture)
{
    // Builds a file of one red pixel with extra chunks on either side of the image data. Position
    // matters: an acTL counts only when it comes before the first IDAT.
    const auto stillWith = [](std::vector<RawChunk> extra, bool afterData) {
        std::vector<RawChunk> chunks{apngtest::ihdr(1, 1)};
        if (!afterData)
            chunks.insert(chunks.end(), extra.begin(), extra.end());
        chunks.push_back({"IDAT", apngtest::deflate(scanlines(1, 1, kRed))});
        if (afterData)
            chunks.insert(chunks.end(), extra.begin(), extra.end());
        chunks.push_back({"IEND", ""});
        return apngtest::join(chunks);
    };
    // The stray chunks of the last case would each fail if they were checked: sequence numbers 7
    // and 9, a 5 x 5 frame on a 1 x 1 picture, and data that is no zlib stream. Without an acTL
    // they must be passed over unread.
    struct Case
    {
        const char* what;
        std::string png;
    };
    const Case cases[] = {
        {"zero frames", stillWith({apngtest::actl(0)}, false)},
        {"a length other than 8", stillWith({{"acTL", apngtest::bigEndian32(2)}}, false)},
        {"after the image data", stillWith({apngtest::actl(2)}, true)},
        {"stray frame chunks without acTL",
         stillWith({apngtest::fctl(7, frame(5, 5, {})), apngtest::fdat(9, "junk")}, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded(c.png);
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.record.numFrames, 1u);
        EXPECT_EQ(decoded.record.last, 1u);
        // The missing delays array is what tells a still picture from an animation of one frame,
        // since both report numFrames 1.
        EXPECT_EQ(decoded.record.delays, nullptr);
        EXPECT_EQ(decoded.frame(0), kRed);
    }
}

TEST(PngCodecTest, FramesPastTheDeclaredCountAreIgnored)
{
    auto chunks = apngtest::apngChunks(disposeAnimation(0, 0));
    // The file still holds three frames, but the acTL now declares two. Decoding must stop at the
    // declared number: fewer frames than declared is an error, more is not.
    chunks[apngtest::findChunk(chunks, "acTL")] = apngtest::actl(2);
    const Decoded decoded(apngtest::join(chunks));
    ASSERT_EQ(decoded.result, 0) << decoded.error;
    EXPECT_EQ(decoded.record.last, 2u);
    EXPECT_EQ(decoded.record.numFrames, 2u);
    EXPECT_EQ(decoded.frame(1), pixels({kRed, kGreen, kRed, kRed}));

    // A one-frame animation is animated all the same.
    ApngPlan single;
    single.frames = {frame(1, 1, kBlue)};
    const Decoded one(apngtest::writeApng(single));
    ASSERT_EQ(one.result, 0) << one.error;
    // Unlike a still picture, this one has a delays array; its single entry comes from the plan's
    // default delay.
    EXPECT_EQ(one.record.numFrames, 1u);
    EXPECT_EQ(one.delays(), std::vector<uint16_t>{100});
}

TEST(PngCodecTest, BrokenAnimationsAreRefusedWithTheirReason)
{
    const ApngPlan base = disposeAnimation(0, 0);
    // Each case starts from a new chunk list, so one edit cannot leak into the next. join writes
    // the edited list out again, so the tests meet the intended fault and not a file whose later
    // chunks are out of step.
    const auto changed = [&base](const std::function<void(std::vector<RawChunk>&)>& change) {
        auto chunks = apngtest::apngChunks(base);
        change(chunks);
        return apngtest::join(chunks);
    };
    // Chunks of the base: IHDR 0, acTL 1, fcTL 2 (seq 0), IDAT 3, fcTL 4 (1),
    // fdAT 5 (2), fcTL 6 (3), fdAT 7 (4), IEND 8.
    const auto baseChunks = apngtest::apngChunks(base);
    // Gives the byte offset of a chunk in the unchanged file. It also holds for an edited file as
    // long as the chunks before that index keep their total size, as they do in the messages below
    // that use it.
    const auto at = [&baseChunks](size_t index) { return apngtest::chunkOffset(baseChunks, index); };
    const std::string whole = apngtest::join(baseChunks);
    // The untouched base has to decode; otherwise the refusals below could come from the plan
    // instead of from the edit.
    ASSERT_EQ(Decoded(whole).result, 0);
    // Both fcTL and fdAT data begin with the 4-byte big-endian sequence number, so one helper
    // serves both.
    const auto setSequence = [](RawChunk& chunk, uint32_t number) {
        chunk.data.replace(0, 4, apngtest::bigEndian32(number));
    };
    // Makes a replacement fcTL. The sequence number has to be the one the replaced chunk had, 0, 1
    // or 3 in the base, or the decoder would complain about the order instead of the rectangle.
    const auto placed = [](uint32_t sequence, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
        FramePlan plan = frame(width, height, {});
        plan.x = x;
        plan.y = y;
        return apngtest::fctl(sequence, plan);
    };

    // error is the complete message, so the cases also fix which check speaks first when an edit
    // breaks several rules. Removing chunk 5, for instance, leaves a gap in the sequence numbers
    // too, yet the missing fdAT must be reported; removing chunk 4 must likewise report the
    // missing fcTL.
    struct Case
    {
        const char* what;
        std::string png;
        std::string error;
    };
    // The first case keeps 14 bytes of chunk 7: 8 are its length and type, and of the other 6 the
    // last 4 are set aside for the checksum, which leaves room for 2 data bytes. Further down, an
    // x offset of 0xffffffff plus a width of 1 is 0 in 32 bits, so the bounds check must not add
    // them in that size. Bytes 24 and 25 of an fcTL are its dispose and blend ops. The acTL starts
    // at byte 33, after 8 signature bytes and a 25-byte IHDR.
    const Case cases[] = {
        // Truncation.
        {"cut inside a frame's data", whole.substr(0, at(7) + 14),
         fmt::format("png chunk 'fdAT' at byte {} declares {} data bytes; the file has room for 2", at(7),
                     baseChunks[7].data.size())},
        {"the last frame missing", changed([](auto& chunks) { chunks.erase(chunks.begin() + 6, chunks.begin() + 8); }),
         "truncated animation: the file holds 2 of the 3 frames its acTL declares"},
        {"a frame's compressed data cut short", changed([](auto& chunks) { chunks[7].data.resize(8); }),
         "frame 2: Not enough image data"},
        {"a frame without data", changed([](auto& chunks) { chunks.erase(chunks.begin() + 5); }),
         "frame 1 has no fdAT chunk"},
        {"the last frame without data", changed([](auto& chunks) { chunks.erase(chunks.begin() + 7); }),
         "frame 2 has no fdAT chunk"},
        {"fdAT too short for its number", changed([](auto& chunks) { chunks[7].data = std::string(3, '\0'); }),
         fmt::format("fdAT chunk at byte {} is too short for its sequence number", at(7))},
        // Sequence numbers.
        {"a number repeated", changed([&](auto& chunks) { setSequence(chunks[7], 3); }),
         fmt::format("APNG sequence number 3 where 4 was expected (fdAT chunk at byte {})", at(7))},
        {"a number skipped", changed([&](auto& chunks) { setSequence(chunks[4], 2); }),
         fmt::format("APNG sequence number 2 where 1 was expected (fcTL chunk at byte {})", at(4))},
        {"not starting at 0", changed([&](auto& chunks) { setSequence(chunks[2], 1); }),
         fmt::format("APNG sequence number 1 where 0 was expected (fcTL chunk at byte {})", at(2))},
        {"frames swapped", changed([](auto& chunks) {
             // Swaps both chunks of the two later frames with their numbers unchanged, so the fcTL
             // now in position 4 carries 3 where 1 is due.
             std::swap(chunks[4], chunks[6]);
             std::swap(chunks[5], chunks[7]);
         }),
         fmt::format("APNG sequence number 3 where 1 was expected (fcTL chunk at byte {})", at(4))},
        // Frame rectangles.
        {"x offset past the canvas", changed([&](auto& chunks) { chunks[6] = placed(3, 1, 1, 2, 0); }),
         "invalid frame dimensions: frame 2 of 1x1 at (2, 0) leaves the 2x2 canvas"},
        {"wider than the canvas", changed([&](auto& chunks) { chunks[4] = placed(1, 2, 1, 1, 0); }),
         "invalid frame dimensions: frame 1 of 2x1 at (1, 0) leaves the 2x2 canvas"},
        {"y offset past the canvas", changed([&](auto& chunks) { chunks[6] = placed(3, 1, 2, 0, 1); }),
         "invalid frame dimensions: frame 2 of 1x2 at (0, 1) leaves the 2x2 canvas"},
        {"an offset that wraps 32 bits", changed([&](auto& chunks) { chunks[6] = placed(3, 1, 1, 0xffffffff, 0); }),
         "invalid frame dimensions: frame 2 of 1x1 at (4294967295, 0) leaves the 2x2 canvas"},
        {"no width", changed([&](auto& chunks) { chunks[4] = placed(1, 0, 1, 0, 0); }),
         "invalid frame dimensions: frame 1 is 0x1"},
        {"the default image's frame smaller than the image",
         changed([&](auto& chunks) { chunks[2] = placed(0, 1, 2, 0, 0); }),
         "invalid frame dimensions: the default image's fcTL gives 1x2 at (0, 0) for a 2x2 image"},
        {"the default image's frame moved", changed([&](auto& chunks) { chunks[2] = placed(0, 2, 2, 1, 0); }),
         "invalid frame dimensions: frame 0 of 2x2 at (1, 0) leaves the 2x2 canvas"},
        // Operations and chunk order.
        {"dispose op 3", changed([](auto& chunks) { chunks[4].data[24] = 3; }), "invalid dispose op 3 for frame 1"},
        {"blend op 2", changed([](auto& chunks) { chunks[6].data[25] = 2; }), "invalid blend op 2 for frame 2"},
        {"fcTL of 25 bytes", changed([](auto& chunks) { chunks[4].data.pop_back(); }),
         fmt::format("fcTL chunk at byte {} has 25 bytes instead of 26", at(4))},
        {"fdAT without fcTL", changed([](auto& chunks) { chunks.erase(chunks.begin() + 4); }),
         fmt::format("fdAT chunk at byte {} has no fcTL before it", at(4))},
        {"fdAT before the image data", changed([](auto& chunks) { std::swap(chunks[3], chunks[5]); }),
         fmt::format("fdAT chunk at byte {} comes before the image data", at(3))},
        {"two fcTL before the image data", changed([](auto& chunks) { std::swap(chunks[3], chunks[4]); }),
         fmt::format("second fcTL chunk before the image data at byte {}", at(3))},
        {"IDAT among the frames", changed([](auto& chunks) { chunks[5].type = "IDAT"; }),
         fmt::format("IDAT chunk at byte {} among the animation frames", at(5))},
        {"frame numbers above 2^31 - 1", changed([](auto& chunks) { chunks[1] = apngtest::actl(0x80000000u); }),
         "acTL chunk at byte 33 holds a number above 2^31 - 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.png), c.error);
    }
}

TEST(PngCodecTest, CapsRefuseLargePicturesBeforeAllocating)
{
    // Writes a 1-bit grey file whose header claims any size, at eight pixels per byte. The default
    // data, a filter byte and one pixel byte, is right for a 1 x 1 image only. No fcTL comes
    // before the IDAT, so with an acTL the image is hidden, and no animation frames follow it.
    const auto claiming = [](uint32_t width, uint32_t height, std::optional<uint32_t> frames,
                             const std::string& data = apngtest::deflate(std::string(2, '\0'))) {
        std::vector<RawChunk> chunks{apngtest::ihdr(width, height, 1, 0)};
        if (frames)
            chunks.push_back(apngtest::actl(*frames));
        chunks.push_back({"IDAT", data});
        chunks.push_back({"IEND", ""});
        return apngtest::join(chunks);
    };
    struct Case
    {
        const char* what;
        std::string png;
        std::string error;
    };
    // Several cases come in pairs around a limit. 4097 x 4096 is 16,781,312 pixels, just above the
    // cap, while 4096 x 4096 meets it exactly and gets as far as the data check. With 512 x 512
    // canvases, 63 frames and the hidden image reach the cap exactly and 64 exceed it. For 2^31 -
    // 1 frames the extra image makes 2147483648, which no longer fits a signed 32-bit count. A
    // 512-pixel row takes 1 + 512 / 8 = 65 bytes.
    const Case cases[] = {
        {"a frame over 16,777,216 pixels", claiming(4097, 4096, std::nullopt),
         "image too large: 4097x4096 is more than 16777216 pixels"},
        // At the cap the size passes; the two bytes of data cannot hold it.
        {"a frame of 16,777,216 pixels", claiming(4096, 4096, std::nullopt),
         "the file is too short for the pixels of a 4096x4096 image"},
        // Each file's default image is hidden: it counts as a frame decoded.
        {"1024 frames and a hidden image", claiming(1, 1, 1024),
         "too many frames: 1025 where at most 1024 are decoded"},
        {"1023 frames and a hidden image", claiming(1, 1, 1023),
         "truncated animation: the file holds 0 of the 1023 frames its acTL declares"},
        {"2^31 - 1 frames", claiming(1, 1, 0x7fffffff), "too many frames: 2147483648 where at most 1024 are decoded"},
        {"more than 16,777,216 pixels in all", claiming(512, 512, 64, apngtest::deflate(std::string(512 * 65, '\0'))),
         "animation too large: 65 frames of 512x512 are more than 16777216 pixels"},
        // At the cap the count passes; the file has only the hidden image.
        {"16,777,216 pixels in all", claiming(512, 512, 63, apngtest::deflate(std::string(512 * 65, '\0'))),
         "truncated animation: the file holds 0 of the 63 frames its acTL declares"},
        {"a frame claiming more pixels than its data can hold",
         [] {
             // The plan is written with tiny frames and then enlarged by replacing chunks. Two
             // canvases of 2000 x 2000 are 8,000,000 pixels, below the cap, so the refusal has to
             // come from the check on the amount of data.
             ApngPlan plan;
             plan.width = 2000;
             plan.height = 2000;
             plan.frames = {frame(1, 1, kRed), frame(1, 1, kRed)};
             auto chunks = apngtest::apngChunks(plan);
             // The default image gets data of the right size, 2000 rows of one filter byte and
             // 8000 pixel bytes, so that frame 0 passes and frame 1 is the one refused.
             chunks[apngtest::findChunk(chunks, "IDAT")].data =
                 apngtest::deflate(std::string(size_t(2000) * 8001, '\0'));
             chunks[apngtest::findChunk(chunks, "fcTL")] = apngtest::fctl(0, frame(2000, 2000, {}));
             // Only the rectangle of the second frame changes; its fdAT still holds the compressed
             // row of a single pixel, whose size appears in the expected message.
             chunks[apngtest::findChunk(chunks, "fcTL", 1)] = apngtest::fctl(1, frame(2000, 2000, {}));
             return apngtest::join(chunks);
         }(),
         fmt::format("frame 1: {} bytes of data are too few for 2000x2000 pixels",
                     apngtest::deflate(scanlines(1, 1, kRed)).size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.png), c.error);
    }

    // A still picture at the cap decodes.
    const Decoded largest(claiming(4096, 4096, std::nullopt, apngtest::deflate(std::string(4096 * 513, '\0'))));
    // The data has 513 bytes for each row, a filter byte and 512 bytes of eight pixels each, so
    // this time the claimed size is backed by real rows.
    ASSERT_EQ(largest.result, 0) << largest.error;
    EXPECT_EQ(largest.record.width, 4096u);
    // Reads the last of the 67,108,864 bytes, the alpha of the bottom right pixel. It must be 255
    // because the grey file has no transparency, which also shows that decoding went through to
    // the end of the buffer.
    EXPECT_EQ(largest.record.pixels[4 * 4096 * 4096 - 1], 255);
}

// The first two frames are valid and could be shown, but one bad rectangle must discard them as
// well: refusal checks that the record comes back zeroed.
TEST(PngCodecTest, AFrameOutsideTheCanvasFailsTheWholeDecode)
{
    ApngPlan plan;
    plan.width = 2;
    plan.height = 1;
    plan.frames = {frame(2, 1, pixels({kRed, kRed})), frame(1, 1, kBlue, 1, 0), frame(1, 1, kGreen, 0, 0)};
    auto chunks = apngtest::apngChunks(plan);
    // Shows that the plan decodes before the edit, so the refusal below is due to the new
    // rectangle alone.
    ASSERT_EQ(Decoded(apngtest::join(chunks)).result, 0);
    FramePlan outside = frame(1, 1, {});
    outside.x = 2;
    // Index 2 picks the third fcTL, counting from 0. It keeps sequence number 3, because the two
    // fcTL chunks and one fdAT before it used 0 to 2.
    chunks[apngtest::findChunk(chunks, "fcTL", 2)] = apngtest::fctl(3, outside);
    EXPECT_EQ(refusal(apngtest::join(chunks)),
              "invalid frame dimensions: frame 2 of 1x1 at (2, 0) leaves the 2x1 canvas");
}

TEST(PngCodecTest, ImageTakesTheAnimationFramesAndDurations)
{
    // Visible default image: the image shows frame 0, frames hold all three.
    ApngPlan visible = disposeAnimation(0, 0);
    // 25/1000 of a second gives 25 ms for the second frame only; the other two keep the plan's
    // default of 100 ms.
    visible.frames[1].delayNum = 25;
    visible.frames[1].delayDen = 1000;
    const std::string bytes = apngtest::writeApng(visible);
    const auto image = Image::loadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Size(2, 2));
    EXPECT_EQ(image->getPixels(), pixels({kRed, kRed, kRed, kRed}));
    EXPECT_EQ(image->getLoopCount(), 0);
    ASSERT_EQ(image->getFrames().size(), 3u);
    // The frame images are full composited canvases of 2 x 2, although the second and third frames
    // cover a single pixel in the file.
    const std::vector<Pixels> expected = {pixels({kRed, kRed, kRed, kRed}), pixels({kRed, kGreen, kRed, kRed}),
                                          pixels({kRed, kGreen, kBlue, kRed})};
    const int durations[] = {100, 25, 100};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(image->getFrames()[j].image->getPixels(), expected[j]);
        EXPECT_EQ(image->getFrames()[j].image->getSize(), Size(2, 2));
        EXPECT_EQ(image->getFrames()[j].duration, durations[j]);
    }

    // Hidden default image: the image shows the first animation frame.
    ApngPlan hidden;
    hidden.width = 2;
    hidden.height = 1;
    hidden.hiddenRows = scanlines(2, 1, pixels({kWhite, kWhite}));
    hidden.frames = {frame(2, 1, pixels({kClear, kBlue})), frame(1, 1, kGreen, 1, 0)};
    const std::string hiddenBytes = apngtest::writeApng(hidden);
    const auto animated = Image::loadPNG(reinterpret_cast<const uint8_t*>(hiddenBytes.data()), hiddenBytes.size());
    ASSERT_NE(animated, nullptr);
    // Pixel (0, 0) must be clear and not white: the first animation frame replaces what it covers,
    // so nothing of the hidden image shows through, and that image is missing from getFrames() as
    // well.
    EXPECT_EQ(animated->getPixels(), pixels({kClear, kBlue}));
    EXPECT_TRUE(animated->hasTransparentPixel());
    ASSERT_EQ(animated->getFrames().size(), 2u);
    EXPECT_EQ(animated->getFrames()[0].image->getPixels(), pixels({kClear, kBlue}));
    EXPECT_EQ(animated->getFrames()[1].image->getPixels(), pixels({kClear, kGreen}));

    // One animation frame is a still image.
    ApngPlan single;
    single.frames = {frame(1, 1, kRed)};
    const std::string singleBytes = apngtest::writeApng(single);
    const auto still = Image::loadPNG(reinterpret_cast<const uint8_t*>(singleBytes.data()), singleBytes.size());
    ASSERT_NE(still, nullptr);
    // load_apng treats such a file as an animation with a delay, but Image keeps no frames for it,
    // so callers can tell an animated image by a non-empty frame list.
    EXPECT_TRUE(still->getFrames().empty());
    EXPECT_EQ(still->getPixels(), kRed);

    // A broken animation gives no image.
    auto chunks = apngtest::apngChunks(visible);
    // Removes the third frame's fcTL and fdAT while the acTL still declares three. The two
    // remaining frames must not be offered as a shorter animation.
    chunks.erase(chunks.begin() + 6, chunks.begin() + 8);
    const std::string broken = apngtest::join(chunks);
    EXPECT_EQ(Image::loadPNG(reinterpret_cast<const uint8_t*>(broken.data()), broken.size()), nullptr);
}

TEST(PngCodecTest, SavePngWritesEveryChannelCount)
{
    // Grey, grey + alpha, RGB and RGBA of the same 3 x 2 picture.
    const std::vector<uint8_t> source = {0, 50, 100, 150, 200, 250, 1,  2,  3,  4,  5,  6,
                                         7, 8,  9,   10,  11,  12,  13, 14, 15, 16, 17, 18};
    // Indexed by channels - 1. The PNG colour types are 0 for grey, 4 for grey with alpha, 2 for
    // RGB and 6 for RGBA, so they do not rise with the channel count.
    const uint8_t colorTypes[] = {0, 4, 2, 6};
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        std::stringstream stream;
        // Text already in the stream must stay in front of the picture, so save_png may not rewind
        // or clear what it is given.
        stream << "head";
        save_png(stream, 3, 2, channels, source.data());
        const std::string written = stream.str();
        ASSERT_EQ(written.substr(0, 4), "head") << "appended to the stream";
        const std::string png = written.substr(4);
        EXPECT_EQ(png.substr(0, 8), apngtest::kSignature);
        // Byte 24 follows the 8-byte signature, the 8 bytes of IHDR length and type, and 4 bytes
        // each for width and height; the colour type comes right after the bit depth.
        EXPECT_EQ(uint8_t(png[24]), 8) << "bit depth";
        EXPECT_EQ(uint8_t(png[25]), colorTypes[channels - 1]);

        Pixels expected;
        // Expands the six source pixels to RGBA as the decoder should: grey is repeated in all
        // three colours, and a missing alpha becomes 255. With fewer than four channels only the
        // first 6, 12 or 18 bytes of source are used.
        for (int i = 0; i < 6; ++i) {
            const uint8_t* pixel = source.data() + i * channels;
            switch (channels) {
                case 1:
                    expected.insert(expected.end(), {pixel[0], pixel[0], pixel[0], 255});
                    break;
                case 2:
                    expected.insert(expected.end(), {pixel[0], pixel[0], pixel[0], pixel[1]});
                    break;
                case 3:
                    expected.insert(expected.end(), {pixel[0], pixel[1], pixel[2], 255});
                    break;
                default:
                    expected.insert(expected.end(), pixel, pixel + 4);
            }
        }
        const Decoded decoded(png);
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        EXPECT_EQ(decoded.record.width, 3u);
        EXPECT_EQ(decoded.record.height, 2u);
        EXPECT_EQ(decoded.frame(0), expected);
    }
}

TEST(PngCodecTest, SavePngReportsEveryFailure)
{
    // Five bytes cover one pixel even for the unsupported count of 5. They do not cover the
    // 2,000,000 pixel row asked for at the end, so that call depends on the header being refused
    // before any pixel is read.
    const std::vector<uint8_t> pixel = {1, 2, 3, 4, 5};
    std::stringstream stream;
    EXPECT_EQ(errorOf([&] { save_png(stream, 1, 1, 5, pixel.data()); }),
              "failed to save PNG: unsupported channel count");
    EXPECT_EQ(errorOf([&] { save_png(stream, 1, 1, 0, pixel.data()); }),
              "failed to save PNG: unsupported channel count");
    EXPECT_EQ(errorOf([&] { save_png(stream, 0, 1, 4, pixel.data()); }), "failed to save PNG: invalid image");
    EXPECT_EQ(errorOf([&] { save_png(stream, 1, 0, 4, pixel.data()); }), "failed to save PNG: invalid image");
    EXPECT_EQ(errorOf([&] { save_png(stream, 1, 1, 4, nullptr); }), "failed to save PNG: invalid image");
    // All the calls so far were refused before anything reached the stream, so a caller is not
    // left with half a file after bad arguments.
    EXPECT_TRUE(stream.str().empty());

    std::stringstream broken;
    // With badbit set every write to the stream fails, which stands for a full disk or a closed
    // target. The failure has to surface as an error and not as a silently missing picture.
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(errorOf([&] { save_png(broken, 1, 1, 4, pixel.data()); }), "failed to save PNG: png writer failure");
    // libpng's own checks come through with its message (a width above its limit here).
    EXPECT_EQ(errorOf([&] { save_png(stream, 2'000'000, 1, 1, pixel.data()); }),
              "failed to save PNG: Invalid IHDR data");
}

TEST(PngCodecTest, SavedPngsPassPngcheckAndImageMagick)
{
    // A missing tool fails the test instead of skipping it, so a machine without these programs
    // cannot pass unnoticed.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pngcheck")) << "scripts/setup installs pngcheck";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/convert")) << "scripts/setup installs imagemagick";
    const testsupport::TempDir dir("corvanth-png-codec");
    constexpr uint32_t kWidth = 37;
    constexpr uint32_t kHeight = 23;
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> source;
        // The exclusive or with i >> 3 changes the pattern every eight bytes, so it does not
        // simply repeat after 256 and shifted rows or swapped channels do not look alike.
        for (uint32_t i = 0; i < kWidth * kHeight * uint32_t(channels); ++i)
            source.push_back(uint8_t((i * 31) ^ (i >> 3)));
        std::stringstream stream;
        save_png(stream, kWidth, kHeight, channels, source.data());
        const auto path = writeTemp(dir, fmt::format("saved{}.png", channels), stream.str());

        // Error output is joined to the normal output here, so both end up in the text searched
        // below. The ImageMagick call discards it instead, because stray text would be counted as
        // samples.
        const auto check = commandOutput(fmt::format("/usr/bin/pngcheck -v '{}' 2>&1", path.string()));
        ASSERT_TRUE(check.has_value()) << "pngcheck refused the file";
        EXPECT_THAT(*check, testing::HasSubstr("No errors detected"));

        // ImageMagick reads the same samples, expanded to RGBA as libpng does.
        const auto magick =
            commandOutput(fmt::format("/usr/bin/convert '{}' -depth 8 rgba:- 2>/dev/null", path.string()));
        ASSERT_TRUE(magick.has_value()) << "convert refused the file";
        const Decoded decoded(stream.str());
        ASSERT_EQ(decoded.result, 0);
        // Our own decoder reads the same file, so an error that save_png and load_apng shared
        // would still show up against ImageMagick's samples. On a mismatch the plain comparison
        // reports just false, without pixel values.
        EXPECT_TRUE(Pixels(magick->begin(), magick->end()) == decoded.frame(0));
    }
}

TEST(PngCodecTest, FramesAgreeWithFfmpeg)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/ffmpeg")) << "scripts/setup installs ffmpeg";
    const testsupport::TempDir dir("corvanth-apng-ffmpeg");

    // Pixels of alpha 0 or 255 only: ffmpeg blends partial alpha with
    // rounding and weighs the destination's alpha, our compositor does neither.
    const Pixels& clear = kClear;
    std::vector<std::pair<std::string, ApngPlan>> animations;
    // Three dispose ops with two blend ops give six animations. The middle frames overlap each
    // other and the background, so what each op leaves behind can be seen in the frames after it.
    for (uint8_t dispose = 0; dispose <= 2; ++dispose) {
        for (uint8_t blend = 0; blend <= 1; ++blend) {
            ApngPlan plan;
            plan.width = 4;
            plan.height = 3;
            Pixels background;
            // The largest value is 11 x 20 = 220 and the smallest green 35, so nothing wraps, and
            // each of the twelve pixels has its own colour.
            for (int i = 0; i < 12; ++i)
                background.insert(background.end(), {uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i * 7), 255});
            plan.frames = {frame(4, 3, background, 0, 0, 0),
                           frame(2, 2, pixels({kRed, clear, kGreen, kBlue}), 1, 1, dispose, blend),
                           frame(3, 1, pixels({kWhite, clear, kRed}), 0, 1, dispose, blend),
                           frame(1, 3, pixels({clear, kBlue, kGreen}), 3, 0, 0, blend)};
            // Gives the frames the delays 1 to 4 in order, all different and none of them zero.
            for (size_t j = 0; j < plan.frames.size(); ++j)
                plan.frames[j].delayNum = uint16_t(j + 1);
            animations.emplace_back(fmt::format("dispose{}_blend{}", dispose, blend), plan);
        }
    }
    // A hidden default image whose first animation frame covers the canvas.
    ApngPlan hidden;
    hidden.width = 2;
    hidden.height = 2;
    hidden.hiddenRows = scanlines(2, 2, pixels({kWhite, kWhite, kWhite, kWhite}));
    // The first frame replaces all four pixels, so no white from the hidden image is left on the
    // canvas to affect the comparison. Its clear pixel still has to come out clear.
    hidden.frames = {frame(2, 2, pixels({kRed, clear, kBlue, kGreen}), 0, 0, 1), frame(1, 1, kBlue, 1, 0, 2, 1),
                     frame(1, 2, pixels({kGreen, clear}), 0, 0, 0, 1)};
    animations.emplace_back("hidden", hidden);

    for (const auto& [name, plan] : animations) {
        SCOPED_TRACE(name);
        const std::string bytes = apngtest::writeApng(plan);
        const auto path = writeTemp(dir, name + ".png", bytes);
        // Passthrough makes ffmpeg hand out each frame once, without repeating or dropping any to
        // reach a steady rate. Error output is discarded so that only pixels arrive.
        const auto raw = commandOutput(fmt::format(
            "/usr/bin/ffmpeg -v error -f apng -i '{}' -fps_mode passthrough -f rawvideo -pix_fmt rgba - 2>/dev/null",
            path.string()));
        ASSERT_TRUE(raw.has_value()) << "ffmpeg refused the file";
        const Decoded decoded(bytes);
        ASSERT_EQ(decoded.result, 0) << decoded.error;
        const size_t frameBytes = size_t(plan.width) * plan.height * 4;
        // Guards the slices below against running past the output. A 4 x 3 animation of four
        // frames must give 4 x 48 = 192 bytes. For the hidden case it also shows that ffmpeg
        // leaves out the default image, as numFrames does.
        ASSERT_EQ(raw->size(), frameBytes * decoded.record.numFrames);
        for (uint32_t j = 0; j < decoded.record.numFrames; ++j) {
            const Pixels theirs(raw->begin() + j * frameBytes, raw->begin() + (j + 1) * frameBytes);
            // Adding record.first skips a hidden default image: there, ffmpeg's frame 0 is
            // compared with our frame 1.
            EXPECT_EQ(decoded.frame(decoded.record.first + j), theirs) << "animation frame " << j;
        }
    }
}
