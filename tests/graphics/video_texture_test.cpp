// Video textures with real clips (made by ffmpeg), real textures (Mesa under
// Xvfb) and a clock the test moves: the limits, playback compared with
// ffmpeg's own decoding read back from OpenGL, looping, pacing, the alpha
// mask, and pausing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/video_test_support.h"
#include "graphics/video_texture.h"

namespace {

using gltest::ManualClock;
using videotest::ClipMaker;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 6;
// A whole number of milliseconds, so the casts to int64_t for the clock lose nothing.
constexpr double kInterval = 40.0; // 25 frames a second

std::vector<uint8_t> bytesOf(const std::string& frame)
{
    // Where char is signed, bytes above 127 are negative; the conversion to uint8_t brings back
    // the original value, so they compare equal to the pixels read from OpenGL.
    return {frame.begin(), frame.end()};
}

class VideoTextureDisplayTest : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        // Videos do not advance while the window is hidden, so every test starts with it shown.
        videotest::setWindowVisible(true);
    }

    // A 64x48 clip of moving pictures at 25 frames a second, and ffmpeg's frames of it.
    std::string movingClip()
    {
        // The options ask for up to two B-frames in a row and a key frame at least every four
        // frames. B-frames are stored out of display order, so the decoder must reorder them to
        // match the reference.
        const std::string bytes =
            m_clips.mpeg1("moving.mpg", "testsrc=size=64x48:rate=25", kFrames, {"-bf", "2", "-g", "4"});
        // Filled as a side effect: a test has to call movingClip before it reads m_reference.
        m_reference = videotest::referenceFrames(m_clips.dir() / "moving.mpg", kWidth, kHeight);
        EXPECT_EQ(m_reference.size(), size_t(kFrames));
        return bytes;
    }

    // A video ready to play: created on the GL side and switched on.
    std::shared_ptr<VideoTexture> playing(std::string bytes, bool alpha = false)
    {
        auto video = std::make_shared<VideoTexture>(std::move(bytes), alpha);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(video->valid());
        video->create();
        video->setEnabled(true);
        return video;
    }

    static std::vector<uint8_t> shown(const VideoTexture& video) { return gltest::readLevel(video.getId(), 0); }

    ClipMaker m_clips;
    std::vector<std::string> m_reference;
    ManualClock m_clock;
};

} // namespace

// Needs no fixture: withinLimits is static and works from plain numbers, without a clip, window or
// GL context.
TEST(VideoTextureLimitsTest, SizesAndRatesTheTextureAccepts)
{
    struct Case
    {
        int width;
        int height;
        double rate;
        bool alpha;
        bool accepted;
    };
    // Plain videos need even, non-zero sides up to 1920 x 1080 and a rate from 1 to 60. With alpha
    // the picture is half the height, and that half must be even too: 722 / 2 = 361 fails, 720 / 2
    // = 360 passes. An alpha video may be taller than 1080, but 960 x 2160 has as many pixels as
    // 1920 x 1080, and the larger 962 x 2160 is refused.
    const std::vector<Case> cases = {
        {1920, 1080, 30, false, true},
        {1922, 1080, 30, false, false},
        {1920, 1082, 30, false, false},
        {1920, 1080, 61, false, false},
        {1920, 1080, 60, false, true},
        {1920, 1080, 60.01, false, false},
        {64, 48, 30000.0 / 1001, false, true},
        {64, 48, 60000.0 / 1001, false, true},
        {64, 48, 1, false, true},
        {64, 48, 0.99, false, false},
        {64, 48, 0, false, false},
        {63, 48, 25, false, false},
        {64, 47, 25, false, false},
        {0, 48, 25, false, false},
        {64, 0, 25, false, false},
        {2, 2, 25, false, true},
        {1920, 1080, 30, true, true},
        {960, 2160, 30, true, true},
        {1920, 2160, 30, true, false},
        {640, 722, 30, true, false},
        {640, 720, 30, true, true},
        {962, 2160, 30, true, false},
        {960, 2164, 30, true, false},
        {2, 4, 25, true, true},
        {2, 2, 25, true, false},
        {640, 720, 61, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoTexture::withinLimits(c.width, c.height, c.rate, c.alpha), c.accepted)
            << c.width << "x" << c.height << " at " << c.rate << (c.alpha ? " alpha" : " plain");
    }
}

TEST_F(VideoTextureDisplayTest, EdgeSizedClipsAreValidOrInvalid)
{
    struct Case
    {
        std::string name;
        std::string size;
        std::string rate;
        bool alpha;
        Size shownSize; // invalid when empty
    };
    const std::vector<Case> cases = {
        {"full.mpg", "1920x1080", "30", false, Size(1920, 1080)},
        {"wide.mpg", "1922x1080", "30", false, Size()},
        {"tall.mpg", "1920x1082", "30", false, Size()},
        {"full.alpha.mpg", "1920x1080", "30", true, Size(1920, 540)},
        {"narrow.alpha.mpg", "960x2160", "30", true, Size(960, 1080)},
        {"big.alpha.mpg", "1920x2160", "30", true, Size()},
        {"odd.alpha.mpg", "640x722", "30", true, Size()},
        {"fast.mpg", "64x48", "60", false, Size(64, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One frame is enough, as the constructor already checks the limits and decodes the first
        // frame; create is not called here.
        VideoTexture video(m_clips.mpeg1(c.name, "color=c=gray:size=" + c.size + ":rate=" + c.rate, 1), c.alpha);
        EXPECT_EQ(video.valid(), c.shownSize.width() > 0);
        if (video.valid()) {
            EXPECT_EQ(video.getSize(), c.shownSize);
            // The interval is kept as a fraction, not rounded to milliseconds: 60 frames a second
            // give 16.67 ms.
            EXPECT_DOUBLE_EQ(video.getFrameInterval(), 1000.0 / std::stod(c.rate));
            EXPECT_EQ(video.getDecodedFrames(), 1u);
        }
    }
}

TEST_F(VideoTextureDisplayTest, FileSizesOutsideOneByteTo32MiBAreInvalid)
{
    const std::string clip = m_clips.mpeg1("small.mpg", "testsrc=size=64x48:rate=25", 2);
    std::string largest = clip;
    // Zero bytes are added behind the clip, so its first frame still decodes and only the length
    // decides. The limit itself is accepted, and one byte more is refused.
    largest.resize(VideoTexture::kMaxFileBytes, '\0');
    std::string tooLarge = clip;
    tooLarge.resize(VideoTexture::kMaxFileBytes + 1, '\0');
    EXPECT_TRUE(VideoTexture(clip, false).valid());
    EXPECT_TRUE(VideoTexture(std::move(largest), false).valid());
    EXPECT_FALSE(VideoTexture(std::move(tooLarge), false).valid());
    // Input with no usable video gives an invalid object rather than an exception.
    EXPECT_FALSE(VideoTexture("", false).valid());
    EXPECT_FALSE(VideoTexture("not a video", false).valid());
}

TEST_F(VideoTextureDisplayTest, PlaysEachFrameAtItsTimeAndLoops)
{
    auto video = playing(movingClip());
    ASSERT_EQ(video->getSize(), Size(kWidth, kHeight));
    EXPECT_EQ(shown(*video), bytesOf(m_reference[0]));
    EXPECT_EQ(video->getDecodedFrames(), 1u);

    // The first poll schedules the next frame one interval on.
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 1u);
    m_clock.advance(39);
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 1u) << "a frame before its time";

    // The 40th millisecond: a frame is due as soon as its time is reached, not only after it has
    // passed.
    m_clock.advance(1);
    // Twelve steps go through the clip twice. At step 6 the picture is frame 0 again (6 % 6),
    // while the count of decoded frames runs on to 7 instead of starting over.
    for (int i = 1; i <= 2 * kFrames; ++i) {
        SCOPED_TRACE(i);
        video->update();
        EXPECT_EQ(video->getDecodedFrames(), uint32_t(i + 1));
        EXPECT_EQ(shown(*video), bytesOf(m_reference[size_t(i % kFrames)]));
        m_clock.advance(int64_t(kInterval));
    }
}

TEST_F(VideoTextureDisplayTest, APollFarBehindDecodesTwoFramesAndResynchronises)
{
    auto video = playing(movingClip());
    video->update();
    const double due = video->getNextFrameTime();
    EXPECT_DOUBLE_EQ(due, double(g_clock.millis()) + kInterval);

    // The poll comes 130 ms after the schedule was set, when the frames for 40, 80 and 120 ms are
    // all due. Only two are decoded, and the next time is counted from now, at 170 ms, so the
    // backlog is dropped.
    m_clock.advance(int64_t(kInterval) + 90);
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 3u);
    EXPECT_EQ(shown(*video), bytesOf(m_reference[2])) << "the upload shows the later frame";
    EXPECT_DOUBLE_EQ(video->getNextFrameTime(), double(g_clock.millis()) + kInterval);

    // Back in step: one frame an interval.
    m_clock.advance(int64_t(kInterval));
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 4u);
}

TEST_F(VideoTextureDisplayTest, PausedHiddenOrUncreatedVideosDecodeNothingAndDoNotBurstAfterwards)
{
    auto video = std::make_shared<VideoTexture>(movingClip(), false);
    // Enabled before create on purpose: being switched on is not enough to start the schedule
    // without a GL texture.
    video->setEnabled(true);
    video->update();
    EXPECT_EQ(video->getNextFrameTime(), 0.0) << "no GL texture yet";
    video->create();

    video->setEnabled(false);
    m_clock.advance(1000);
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 1u);
    // A next frame time of 0 means that nothing is scheduled. Had the old time been kept, the
    // 1,000 ms of pause would leave 25 frames overdue.
    EXPECT_EQ(video->getNextFrameTime(), 0.0);

    video->setEnabled(true);
    // This poll only sets a new schedule from the current time; the frame is decoded by the poll
    // one interval later.
    video->update();
    m_clock.advance(int64_t(kInterval));
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 2u) << "one frame after a pause";

    videotest::setWindowVisible(false);
    m_clock.advance(1000);
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 2u);
    EXPECT_EQ(video->getNextFrameTime(), 0.0);

    videotest::setWindowVisible(true);
    video->update();
    m_clock.advance(int64_t(kInterval));
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 3u) << "one frame after the window came back";
    // Playback goes on where it stopped: the third decoded frame is the third of the clip, with
    // none skipped for the time spent paused or hidden.
    EXPECT_EQ(shown(*video), bytesOf(m_reference[2]));
}

TEST_F(VideoTextureDisplayTest, AlphaVideosTakeAlphaFromTheLowerHalf)
{
    // Top: moving pictures. Bottom: the mask, white with a black left half.
    const auto path =
        m_clips.make("masked.alpha.mpg", {"-filter_complex",
                                          "testsrc=size=64x32:rate=25[top];color=c=white:size=64x32:rate=25,"
                                          "drawbox=x=0:y=0:w=32:h=32:color=black:t=fill[mask];[top][mask]vstack",
                                          "-frames:v", "3", "-c:v", "mpeg1video"});
    // The reference keeps the full 64 x 64 picture with the mask below, while the texture shows
    // only the upper 64 x 32.
    const auto reference = videotest::referenceFrames(path, 64, 64);
    ASSERT_EQ(reference.size(), 3u);
    auto video = playing(testsupport::readFile(path), true);
    ASSERT_EQ(video->getSize(), Size(64, 32));

    const std::vector<uint8_t> pixels = shown(*video);
    // The distance in bytes from a pixel to its mask pixel: 64 x 32 x 4 = 8,192, so the pixel at
    // byte 4 takes its alpha from byte 8,196.
    const size_t half = 64 * 32 * 4;
    int masked = 0;
    int opaque = 0;
    for (size_t at = 0; at < half; at += 4) {
        // The mask is grey, so its red byte alone gives the alpha.
        const auto alpha = uint8_t(reference[0][half + at]);
        // Where the alpha is 0 the colour is expected to be cleared as well, not just hidden.
        const bool cleared = alpha == 0;
        const std::vector<uint8_t> expected = {cleared ? uint8_t(0) : uint8_t(reference[0][at]),
                                               cleared ? uint8_t(0) : uint8_t(reference[0][at + 1]),
                                               cleared ? uint8_t(0) : uint8_t(reference[0][at + 2]), alpha};
        // ASSERT stops at the first wrong pixel instead of reporting up to 2,048 of them.
        ASSERT_EQ(std::vector(pixels.begin() + long(at), pixels.begin() + long(at) + 4), expected)
            << "pixel " << at / 4;
        masked += cleared ? 1 : 0;
        opaque += alpha == 255 ? 1 : 0;
    }
    // Each half of the mask has 1,024 pixels. Asking for more than 682 leaves room for compression
    // to blur the border between black and white.
    EXPECT_GT(masked, 64 * 32 / 3) << "the black half masks";
    EXPECT_GT(opaque, 64 * 32 / 3) << "the white half shows";
}

namespace {

// A video whose decoding fails once it has given a number of frames. A real
// file cannot do this: going back to the start reads the same bytes afresh,
// so a file whose first frame decodes always decodes it again.
class FailingVideoTexture : public VideoTexture
{
public:
    // While the base constructor runs, calls to decodeNextFrame do not reach this override, so the
    // first frame, decoded at construction, is not taken from framesLeft.
    FailingVideoTexture(std::string bytes, int framesLeft) : VideoTexture(std::move(bytes), false), m_left(framesLeft)
    {
    }

protected:
    bool decodeNextFrame(std::vector<uint8_t>& rgba) override
    {
        // The count is tested before it is lowered: with 1 left, the first call decodes and the
        // second fails without reaching the real decoder.
        return m_left-- > 0 && VideoTexture::decodeNextFrame(rgba);
    }

private:
    int m_left;
};

} // namespace

TEST_F(VideoTextureDisplayTest, ADecodingFailureStopsPlaybackOnTheLastUploadedFrame)
{
    // One more frame decodes, then the catch-up poll's second decode fails.
    auto video = std::make_shared<FailingVideoTexture>(movingClip(), 1);
    video->create();
    video->setEnabled(true);
    video->update();
    // Three intervals on, the poll is far enough behind to try two frames. The first decodes and
    // the second fails.
    m_clock.advance(int64_t(kInterval) * 3);
    video->update();
    EXPECT_FALSE(video->isEnabled());
    // The frame from construction and the one that decoded in the poll; the failed attempt is not
    // counted.
    EXPECT_EQ(video->getDecodedFrames(), 2u);
    EXPECT_EQ(shown(*video), bytesOf(m_reference[0])) << "nothing uploaded after the failure";

    // The failure switched the video off, so later polls neither decode nor schedule anything,
    // however much time passes.
    m_clock.advance(1000);
    video->update();
    EXPECT_EQ(video->getDecodedFrames(), 2u);
    EXPECT_EQ(video->getNextFrameTime(), 0.0);
}
