// Videos through the texture manager, over a real file system directory, clips
// made by ffmpeg and real OpenGL (Mesa under Xvfb): which names play as
// videos, the alpha variant, refusals, switching videos on and off and their
// advance by the manager's poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <physfs.h>

#include "core/test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/image_test_support.h"
#include "graphics/platform_window.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "graphics/video_test_support.h"
#include "graphics/video_texture.h"

namespace {

using testsupport::LogWatch;

class TextureManagerVideoTest : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        gltest::mountForTest(m_clips.dir());
    }

    void TearDown() override
    {
        g_textures.clearCache();
        g_resources.terminate();
        GraphicsFixture::TearDown();
    }

    // A 64 x 48 clip of three frames at 25 frames a second.
    void makeClip(const std::string& name) { m_clips.mpeg1(name, "testsrc=size=64x48:rate=25", 3); }

    videotest::ClipMaker m_clips;
};

TEST_F(TextureManagerVideoTest, MpgNamesPlayAsPausedVideosAndAreCached)
{
    makeClip("intro.mpg");
    const TexturePtr texture = g_textures.getTexture("/intro.mpg", false);
    const auto video = std::dynamic_pointer_cast<VideoTexture>(texture);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getSize(), Size(64, 48));
    EXPECT_FALSE(video->isEnabled()) << "a video waits until it is switched on";
    EXPECT_EQ(g_textures.getTexture("/intro.mpg", false), texture);
    EXPECT_EQ(g_textures.getVideoDecodedFrames("/intro.mpg"), 1u) << "the first frame is decoded at load";
}

TEST_F(TextureManagerVideoTest, AlphaVideosShowTheUpperHalf)
{
    m_clips.mpeg1("intro.alpha.mpg", "testsrc=size=64x96:rate=25", 2);
    const auto video = std::dynamic_pointer_cast<VideoTexture>(g_textures.getTexture("/intro.alpha.mpg", false));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getSize(), Size(64, 48));
}

TEST_F(TextureManagerVideoTest, OtherCasesOfTheExtensionArePictureNames)
{
    makeClip("intro.MPG");
    LogWatch log;
    EXPECT_EQ(g_textures.getTexture("/intro.MPG", false), nullptr);
    EXPECT_EQ(log.count("Unable to load texture '/intro.MPG'"), 1);
}

TEST_F(TextureManagerVideoTest, VideosItCannotPlayAreLoggedAndNotCached)
{
    // 1922 pixels are wider than any video it plays; a PNG is no video at all.
    m_clips.mpeg1("wide.mpg", "testsrc=size=1922x16:rate=25", 1);
    testsupport::writeFileMakingParents(m_clips.dir() / "picture.mpg", imagetest::encodeRgba(1, 1, {1, 2, 3, 255}));
    for (const char* name : {"/wide.mpg", "/picture.mpg"}) {
        LogWatch log;
        EXPECT_EQ(g_textures.getTexture(name, false), nullptr) << name;
        EXPECT_EQ(log.count(std::string("Invalid packaged video: ") + name), 1) << name;
        EXPECT_FALSE(g_textures.setVideoEnabled(name, true)) << name;
    }
}

TEST_F(TextureManagerVideoTest, SwitchingOnlyReachesCachedVideos)
{
    makeClip("intro.mpg");
    testsupport::writeFileMakingParents(m_clips.dir() / "still.png", imagetest::encodeRgba(1, 1, {1, 2, 3, 255}));
    ASSERT_NE(g_textures.getTexture("/still", false), nullptr);
    EXPECT_FALSE(g_textures.setVideoEnabled("/still", true)) << "a picture is no video";
    EXPECT_FALSE(g_textures.setVideoEnabled("/intro.mpg", true)) << "nothing is cached under that name yet";
    EXPECT_EQ(g_textures.getVideoDecodedFrames("/intro.mpg"), 0u);

    const auto video = std::dynamic_pointer_cast<VideoTexture>(g_textures.getTexture("/intro.mpg", false));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(g_textures.setVideoEnabled("intro.mpg", true)) << "names resolve as for loading";
    EXPECT_TRUE(video->isEnabled());
    EXPECT_TRUE(g_textures.setVideoEnabled("/intro.mpg", false));
    EXPECT_FALSE(video->isEnabled());
}

TEST_F(TextureManagerVideoTest, ThePollAdvancesEnabledVideosUntilTheCacheIsCleared)
{
    videotest::setWindowVisible(true);
    gltest::ManualClock clock;
    makeClip("intro.mpg");
    const auto video = std::dynamic_pointer_cast<VideoTexture>(g_textures.getTexture("/intro.mpg", false));
    ASSERT_NE(video, nullptr);
    video->create();
    ASSERT_TRUE(g_textures.setVideoEnabled("/intro.mpg", true));

    // The first poll schedules the next frame one interval on; the next
    // poll past that time decodes it.
    clock.advance(100);
    g_textures.poll();
    clock.advance(41);
    g_textures.poll();
    EXPECT_EQ(g_textures.getVideoDecodedFrames("/intro.mpg"), 2u);

    g_textures.clearCache();
    clock.advance(100);
    g_textures.poll();
    EXPECT_EQ(video->getDecodedFrames(), 2u) << "a cleared video is no longer advanced";
}

} // namespace
