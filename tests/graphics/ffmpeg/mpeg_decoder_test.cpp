/*
 * Runs MpegDecoder over small clips that ClipMaker encodes from ffmpeg test sources, and checks
 * its output against known values or against ffmpeg's decoding of the same clip. The bytes of a
 * clip go into the constructor, which throws stdext::exception for input it refuses. Size and rate
 * can then be read, and decodeFrame fills a buffer of the caller's until it returns false. After
 * that, or in mid-stream, rewind starts the frames over. Most tests gather the frames through
 * decodeAll and compare whole byte strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "graphics/ffmpeg/mpeg_decoder.h"
#include "graphics/video_test_support.h"

namespace {

using videotest::ClipMaker;

// Every frame the decoder gives, as RGBA rows without padding.
std::vector<std::string> decodeAll(MpegDecoder& decoder, size_t limit = 1000)
{
    // The buffer is packed, with a stride of width * 4, so a 64x48 clip takes 12288 bytes a frame.
    const size_t bytes = size_t(decoder.getWidth()) * size_t(decoder.getHeight()) * 4;
    std::vector<std::string> frames;
    std::string frame(bytes, '\0');
    // The limit is tested before decoding, so a call that stops there takes no further frame from
    // the decoder. It also ends the loop for a decoder that never reports its end. The buffer is
    // reused, and push_back stores a copy of it.
    while (frames.size() < limit &&
           decoder.decodeFrame(reinterpret_cast<uint8_t*>(frame.data()), bytes, size_t(decoder.getWidth()) * 4))
        frames.push_back(frame);
    return frames;
}

std::string readClip(const std::filesystem::path& path)
{
    return testsupport::readFile(path);
}

} // namespace

TEST(MpegDecoderTest, ReportsTheSequenceHeader)
{
    struct Case
    {
        std::string name;
        std::string source;
        int width;
        int height;
        double rate;
    };
    // Program streams (.mpg) and video elementary streams (.m1v), at each
    // frame rate MPEG-1 defines.
    const std::vector<Case> cases = {
        {"a.mpg", "testsrc=size=64x48:rate=25", 64, 48, 25.0},
        {"b.m1v", "testsrc=size=64x48:rate=25", 64, 48, 25.0},
        {"c.mpg", "testsrc=size=66x50:rate=24000/1001", 66, 50, 24000.0 / 1001},
        {"d.m1v", "testsrc=size=32x16:rate=24", 32, 16, 24.0},
        {"e.mpg", "testsrc=size=32x16:rate=30000/1001", 32, 16, 30000.0 / 1001},
        {"f.m1v", "testsrc=size=32x16:rate=30", 32, 16, 30.0},
        {"g.mpg", "testsrc=size=32x16:rate=50", 32, 16, 50.0},
        {"h.m1v", "testsrc=size=32x16:rate=60000/1001", 32, 16, 60000.0 / 1001},
        {"i.mpg", "testsrc=size=32x16:rate=60", 32, 16, 60.0},
    };
    ClipMaker clips;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A single frame has no distance to a next one, so a rate that is right for both counts
        // cannot have been measured between pictures.
        for (int frames : {1, 3}) {
            MpegDecoder decoder(clips.mpeg1(c.name, c.source, frames));
            EXPECT_EQ(decoder.getWidth(), c.width);
            EXPECT_EQ(decoder.getHeight(), c.height);
            EXPECT_DOUBLE_EQ(decoder.getFrameRate(), c.rate) << frames << " frames";
        }
    }
}

TEST(MpegDecoderTest, FramesEqualFfmpegsOwnDecoding)
{
    // Moving pictures with a frame counter; B-frames reorder the stream; a
    // width that is no multiple of 16 leaves the converter a short row end.
    struct Case
    {
        std::string name;
        std::string source;
        std::vector<std::string> options;
    };
    // "-bf 2" allows two B-frames in a row and "-g 6" a key frame at least every 6 frames, so 13
    // frames span several groups. 66 is 4 * 16 + 2, which leaves two pixels at the row end, and
    // 2x2 is smaller than a single 16x16 macroblock.
    const std::vector<Case> cases = {
        {"plain.mpg", "testsrc=size=64x48:rate=25", {}},
        {"bframes.mpg", "testsrc=size=64x48:rate=25", {"-bf", "2", "-g", "6"}},
        {"odd.m1v", "testsrc=size=66x46:rate=25", {"-bf", "1"}},
        {"narrow.mpg", "testsrc=size=2x2:rate=25", {}},
    };
    ClipMaker clips;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MpegDecoder decoder(clips.mpeg1(c.name, c.source, 13, c.options));
        // Reads the file that mpeg1 left in the clip directory under the same name, so the clip
        // must be made first.
        const auto reference =
            videotest::referenceFrames(clips.dir() / c.name, decoder.getWidth(), decoder.getHeight());
        // Fixing the count here keeps two equally short results from passing as equal. The next
        // size check also keeps reference[i] within bounds in the loop.
        ASSERT_EQ(reference.size(), 13u);
        const auto frames = decodeAll(decoder);
        ASSERT_EQ(frames.size(), reference.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(frames[i] == reference[i]) << "frame " << i;
        // Guards the comparison itself: with a still picture, frames handed out in the wrong order
        // would pass too.
        EXPECT_NE(frames.front(), frames.back()) << "the clip's frames should differ";
    }
}

TEST(MpegDecoderTest, SolidColoursComeOutAsRgb)
{
    struct Case
    {
        std::string colour;
        int red, green, blue;
    };
    // Pure green is called "lime" here because ffmpeg's "green" is the darker 0, 128, 0. Red and
    // blue together would expose swapped channels.
    const std::vector<Case> cases = {
        {"red", 255, 0, 0}, {"lime", 0, 255, 0}, {"blue", 0, 0, 255}, {"white", 255, 255, 255}, {"black", 0, 0, 0}};
    constexpr int kTolerance = 6; // studio-range YUV 4:2:0 does not hold these exactly
    ClipMaker clips;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        MpegDecoder decoder(clips.mpeg1(c.colour + ".mpg", "color=c=" + c.colour + ":size=32x32:rate=25", 2));
        // Alpha bytes may keep what was there or become opaque; nothing else.
        std::vector<uint8_t> rgba(32 * 32 * 4, 7);
        ASSERT_TRUE(decoder.decodeFrame(rgba.data(), rgba.size(), 32 * 4));
        for (size_t i = 0; i < rgba.size(); i += 4) {
            ASSERT_NEAR(rgba[i], c.red, kTolerance) << "pixel " << i / 4;
            ASSERT_NEAR(rgba[i + 1], c.green, kTolerance) << "pixel " << i / 4;
            ASSERT_NEAR(rgba[i + 2], c.blue, kTolerance) << "pixel " << i / 4;
            // The buffer was filled with 7, which is neither 0 nor 255, so an alpha byte written
            // as 0 is told apart from one left alone.
            ASSERT_TRUE(rgba[i + 3] == 7 || rgba[i + 3] == 255) << "pixel " << i / 4;
        }
    }
}

TEST(MpegDecoderTest, RewindStartsTheSameFramesAgain)
{
    ClipMaker clips;
    for (const std::string name : {"loop.mpg", "loop.m1v"}) {
        SCOPED_TRACE(name);
        // Nine frames in groups of at most 4 with B-frames make the decoder hold pictures back.
        // One left over from an earlier pass would turn up at the front of the next.
        MpegDecoder decoder(clips.mpeg1(name, "testsrc=size=48x32:rate=25", 9, {"-bf", "2", "-g", "4"}));
        const auto first = decodeAll(decoder);
        ASSERT_EQ(first.size(), 9u);
        std::vector<uint8_t> spare(48 * 32 * 4);
        EXPECT_FALSE(decoder.decodeFrame(spare.data(), spare.size(), 48 * 4)) << "the end stays the end";
        ASSERT_TRUE(decoder.rewind());
        EXPECT_EQ(decodeAll(decoder), first);
        // Rewinding in the middle of the stream as well.
        ASSERT_TRUE(decoder.rewind());
        // Stopping after 3 of 9 frames leaves the decoder inside the stream, so the rewind after
        // this cannot depend on the end having been reached. The parentheses matter: with braces
        // the vector would be deduced as one of two iterators.
        EXPECT_EQ(decodeAll(decoder, 3), std::vector(first.begin(), first.begin() + 3));
        ASSERT_TRUE(decoder.rewind());
        EXPECT_EQ(decodeAll(decoder), first);
    }
}

TEST(MpegDecoderTest, AudioBesideTheVideoIsSkipped)
{
    ClipMaker clips;
    // Five frames at 25 a second last 0.2 s, the same as the limit given with "-t", so sound and
    // picture cover the same time.
    const auto path = clips.make("av.mpg", {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-f", "lavfi", "-i",
                                            "sine=frequency=440:sample_rate=44100", "-frames:v", "5", "-t", "0.2",
                                            "-c:v", "mpeg1video", "-c:a", "mp2"});
    MpegDecoder decoder(readClip(path));
    EXPECT_EQ(decoder.getWidth(), 32);
    const auto reference = videotest::referenceFrames(path, 32, 32);
    EXPECT_EQ(decodeAll(decoder), reference);
}

TEST(MpegDecoderTest, RefusesWhatIsNoMpeg1Video)
{
    ClipMaker clips;
    const std::string good = clips.mpeg1("good.mpg", "testsrc=size=32x32:rate=25", 3);
    struct Case
    {
        std::string name;
        std::string bytes;
        std::string error;
    };
    std::string garbage(4096, '\0');
    // A fixed seed gives the same garbage on each run with the same C library, so a failure can be
    // repeated.
    std::srand(7);
    for (auto& byte : garbage)
        byte = char(std::rand());
    // The error is a part of the expected message. Where it is empty, the constructor may throw
    // anything of the caught type or succeed, as long as no frame follows. The start codes need
    // their explicit length of 4, since a plain C string would end at the first zero byte.
    const std::vector<Case> cases = {
        {"empty", "", "not an MPEG program stream"},
        {"garbage", garbage, "not an MPEG program stream"},
        {"pack header then garbage", std::string("\x00\x00\x01\xba", 4) + garbage, "MPEG stream"},
        {"sequence header then garbage", std::string("\x00\x00\x01\xb3", 4) + garbage, ""},
        {"MP4 with H.264",
         testsupport::readFile(clips.make("h264.mp4", {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v",
                                                       "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"})),
         "not an MPEG program stream"},
        {"MPEG-2 video", clips.mpeg1("mpeg2.mpg", "testsrc=size=32x32:rate=25", 3, {"-c:v", "mpeg2video"}),
         "not MPEG-1"},
        {"audio only",
         testsupport::readFile(
             clips.make("audio.mpg", {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "0.2", "-c:a", "mp2"})),
         "no video"},
        {"first bytes of a clip", good.substr(0, 40), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MpegDecoder decoder(c.bytes);
            // Headers alone may pass; then no frame comes out.
            ASSERT_TRUE(c.error.empty()) << "accepted";
            std::vector<uint8_t> rgba(size_t(decoder.getWidth()) * size_t(decoder.getHeight()) * 4);
            EXPECT_FALSE(decoder.decodeFrame(rgba.data(), rgba.size(), size_t(decoder.getWidth()) * 4));
        } catch (const stdext::exception& e) {
            // An empty substring is found in every message, so those cases only require the
            // exception type.
            EXPECT_THAT(e.what(), testing::HasSubstr(c.error));
        }
    }
}

TEST(MpegDecoderTest, TruncatedClipsGiveTheFramesTheyHold)
{
    ClipMaker clips;
    const std::string whole = clips.mpeg1("whole.m1v", "testsrc=size=32x32:rate=25", 10);
    MpegDecoder complete(whole);
    const auto frames = decodeAll(complete);
    ASSERT_EQ(frames.size(), 10u);
    // Cuts at a quarter, at a half and ten bytes before the end. Only the first two must lose
    // frames.
    for (size_t cut : {whole.size() / 4, whole.size() / 2, whole.size() - 10}) {
        SCOPED_TRACE(cut);
        MpegDecoder decoder(whole.substr(0, cut));
        const auto partial = decodeAll(decoder);
        // The last bytes may hold no more than the end code.
        if (cut <= whole.size() / 2) {
            EXPECT_LT(partial.size(), frames.size());
        }
        ASSERT_FALSE(partial.empty());
        // The frames before the cut are whole.
        for (size_t i = 0; i + 1 < partial.size(); ++i)
            EXPECT_TRUE(partial[i] == frames[i]) << "frame " << i;
        // The comparison below includes the last frame, which the loop above leaves out because
        // the cut may have damaged it. Even that one has to decode alike on both passes.
        ASSERT_TRUE(decoder.rewind());
        EXPECT_EQ(decodeAll(decoder), partial);
    }
}

TEST(MpegDecoderTest, AFrameOfAnotherSizeEndsTheStream)
{
    // Two elementary streams back to back: the second's sequence header
    // changes the picture size, which the caller's buffer was not made for.
    ClipMaker clips;
    // Elementary streams have no container around them, so joining their bytes gives one longer
    // stream.
    const std::string joined = clips.mpeg1("big.m1v", "testsrc=size=64x48:rate=25", 4) +
                               clips.mpeg1("small.m1v", "testsrc=size=16x16:rate=25", 4);
    MpegDecoder alone(clips.mpeg1("big.m1v", "testsrc=size=64x48:rate=25", 4));
    const auto bigFrames = decodeAll(alone);
    MpegDecoder decoder(joined);
    ASSERT_EQ(decoder.getWidth(), 64);
    // The new sequence header may also cost the frame the decoder held back.
    const auto frames = decodeAll(decoder);
    ASSERT_GE(frames.size(), 3u);
    ASSERT_LE(frames.size(), 4u);
    // Whether 3 or 4 frames came out, they must be the first ones of the big clip, with no 16x16
    // picture among them.
    EXPECT_EQ(frames, std::vector(bigFrames.begin(), bigFrames.begin() + long(frames.size())));
    EXPECT_EQ(decoder.getWidth(), 64);
    EXPECT_EQ(decoder.getHeight(), 48);
}

TEST(MpegDecoderTest, RefusesABufferTooSmallForTheFrame)
{
    ClipMaker clips;
    MpegDecoder decoder(clips.mpeg1("small.mpg", "testsrc=size=32x16:rate=25", 2));
    std::vector<uint8_t> rgba(32 * 16 * 4);
    // The frame needs 32 * 16 * 4 = 2048 bytes and the call offers 2047.
    EXPECT_THAT(testsupport::errorOf([&] { decoder.decodeFrame(rgba.data(), rgba.size() - 1, 32 * 4); }),
                testing::HasSubstr("cannot hold a 32x16 frame"));
    // Here the total is large enough, but a stride of 124 bytes is shorter than a row of 128.
    EXPECT_THAT(testsupport::errorOf([&] { decoder.decodeFrame(rgba.data(), rgba.size(), 31 * 4); }),
                testing::HasSubstr("cannot hold"));
    // A wider stride puts each row at its place.
    std::vector<uint8_t> packed(32 * 16 * 4);
    std::vector<uint8_t> padded(40 * 16 * 4);
    // If the refused calls above had used up frames, this two-frame clip would be spent or one
    // frame ahead, and would not match the first frame read after the rewind.
    ASSERT_TRUE(decoder.decodeFrame(packed.data(), packed.size(), 32 * 4));
    ASSERT_TRUE(decoder.rewind());
    ASSERT_TRUE(decoder.decodeFrame(padded.data(), padded.size(), 40 * 4));
    // Rows start 128 bytes apart in packed and 160 apart in padded, so row 3 compares packed bytes
    // 384 to 511 with padded bytes from 480 on. The 32 bytes after each padded row are not looked
    // at.
    for (size_t row = 0; row < 16; ++row)
        EXPECT_TRUE(std::equal(packed.begin() + long(row * 128), packed.begin() + long(row * 128 + 128),
                               padded.begin() + long(row * 160)))
            << "row " << row;
}
