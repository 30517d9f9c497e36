/*
 * Draws into FrameBuffer objects on a real OpenGL context and reads pixels, bindings and saved
 * files back. A buffer gets its texture from resize, takes over the painter's target between bind
 * and release, and is shown on another target by prepare followed by draw. Screenshots go through
 * two queues: the main dispatcher reads the pixels, then the async dispatcher finishes the file.
 * The tests share the global painter, dispatchers and resource manager, so the fixtures put these
 * back after each test.
 */
#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "core/app/application.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "graphics/frame_buffer.h"
#include "graphics/gl_call_counter.h"
#include "graphics/painter_test_support.h"
#include "graphics/texture.h"

namespace {

using gltest::near;
using gltest::readPixel;
using gltest::Rgba;
using testsupport::commandOutput;

const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};
const Rgba kWhite = {255, 255, 255, 255};

// Leaves its colour set on the painter, so the tests that draw a buffer's texture afterwards set
// white first to get its own colours.
void fillRect(const Rect& rect, const Color& color)
{
    CoordsBuffer buffer;
    buffer.addRect(rect);
    g_painter->setColor(color);
    g_painter->drawCoords(buffer);
}

// Asks OpenGL itself, so the result does not depend on what FrameBuffer::getBoundFramebuffer has
// recorded.
GLint boundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}

class FrameBufferDisplayTest : public gltest::GraphicsFixture
{
protected:
    // Work still queued for the main thread runs first, so that it cannot spill into the next test
    // or disturb the painter after its reset.
    void TearDown() override
    {
        g_mainDispatcher.poll();
        g_painter->resetState();
        GraphicsFixture::TearDown();
    }

    // An 8 x 8 frame buffer whose quarters are red, green (top), blue and white (bottom).
    static FrameBufferPtr quarteredBuffer()
    {
        auto buffer = std::make_shared<FrameBuffer>();
        buffer->resize(Size(8, 8));
        buffer->bind();
        fillRect(Rect(0, 0, 4, 4), Color::red);
        fillRect(Rect(4, 0, 4, 4), Color::green);
        fillRect(Rect(0, 4, 4, 4), Color::blue);
        fillRect(Rect(4, 4, 4, 4), Color::white);
        buffer->release();
        return buffer;
    }
};

TEST_F(FrameBufferDisplayTest, ResizeToTheSameSizeKeepsTheTexture)
{
    FrameBuffer buffer;
    EXPECT_EQ(buffer.getTexture(), nullptr);
    EXPECT_FALSE(buffer.canDraw());
    EXPECT_TRUE(buffer.resize(Size(32, 16)));
    // Holding this pointer keeps the old texture alive, so the later check for a different texture
    // cannot be fooled by a new object at the same address.
    const TexturePtr first = buffer.getTexture();
    ASSERT_NE(first, nullptr);
    // OpenGL stores the bottom row first, so a texture that was drawn into has to be marked as
    // upside down.
    EXPECT_TRUE(first->isUpsideDown());
    EXPECT_TRUE(first->isSmooth());
    EXPECT_FALSE(buffer.resize(Size(32, 16)));
    EXPECT_EQ(buffer.getTexture(), first);
    EXPECT_TRUE(buffer.resize(Size(16, 16)));
    EXPECT_NE(buffer.getTexture(), first);
    EXPECT_EQ(buffer.getSize(), Size(16, 16));
    EXPECT_EQ(FrameBuffer::getBoundFramebuffer(), 0u);
}

TEST_F(FrameBufferDisplayTest, ResizeLeavesThePaintersTextureBound)
{
    auto texture = std::make_shared<Texture>(Size(4, 4));
    g_painter->setTexture(texture);
    FrameBuffer buffer;
    buffer.resize(Size(8, 8));
    // Both views are checked, OpenGL's binding and the painter's record of it. If they drifted
    // apart, the painter could draw with the wrong texture.
    EXPECT_EQ(gltest::boundTexture(), GLint(texture->getId()));
    EXPECT_EQ(g_painter->getTextureId(), texture->getId());

    // The painter forgets a texture that a resize replaces.
    g_painter->setTexture(buffer.getTexture());
    buffer.resize(Size(16, 16));
    // OpenGL may hand out a deleted texture's id again. A painter that still remembered the old id
    // could take the new texture for one already bound.
    EXPECT_EQ(g_painter->getTextureId(), 0u);
    g_painter->setTexture(buffer.getTexture());
    EXPECT_EQ(gltest::boundTexture(), GLint(buffer.getTexture()->getId()));

    // And a copy made by extractTexture leaves the painter's binding too.
    const TexturePtr copy = buffer.extractTexture();
    EXPECT_EQ(gltest::boundTexture(), GLint(buffer.getTexture()->getId()));
}

TEST_F(FrameBufferDisplayTest, NestedBindsRestoreTheTargetAndTheViewport)
{
    const Size windowResolution = g_painter->getResolution();
    FrameBuffer outer;
    FrameBuffer inner;
    // The two sizes differ from each other, so restoring the wrong target's resolution would show.
    outer.resize(Size(32, 16));
    inner.resize(Size(8, 8));

    outer.bind();
    EXPECT_EQ(g_painter->getResolution(), Size(32, 16));
    inner.bind();
    EXPECT_EQ(boundFramebuffer(), GLint(inner.getFramebufferId()));
    EXPECT_EQ(g_painter->getResolution(), Size(8, 8));
    // Buffers are released in the reverse order of binding, and each release goes back one level:
    // inner to outer, then outer to the window.
    inner.release();
    EXPECT_EQ(boundFramebuffer(), GLint(outer.getFramebufferId()));
    EXPECT_EQ(g_painter->getResolution(), Size(32, 16));
    outer.release();
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(FrameBuffer::getBoundFramebuffer(), 0u);
    EXPECT_EQ(g_painter->getResolution(), windowResolution);
    GLint viewport[4] = {};
    // The query fills x, y, width and height, so indices 2 and 3 hold the size.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], windowResolution.width());
    EXPECT_EQ(viewport[3], windowResolution.height());
    EXPECT_EQ(g_painter->getProjectionMatrix().hash(), Painter::getTransformMatrix(windowResolution).hash());
}

TEST_F(FrameBufferDisplayTest, BindClearsTransparentlyOrFillsWithTheClearColour)
{
    FrameBuffer buffer;
    buffer.resize(Size(8, 8));
    buffer.bind();
    fillRect(Rect(0, 0, 8, 8), Color::red);
    buffer.release();
    buffer.bind();
    // The red from the previous bind must be gone. Pixels are read before release because
    // readPixel reads the current target.
    EXPECT_TRUE(near(readPixel(3, 3), {0, 0, 0, 0}));
    buffer.release();

    buffer.setColorClear(Color::green);
    buffer.bind();
    EXPECT_TRUE(near(readPixel(3, 3), kGreen));
    buffer.release();

    // A translucent colour is drawn over what the buffer held.
    buffer.setColorClear(Color(0, 0, 255, 128));
    buffer.bind();
    // Blue at alpha 128 over the green of the step before: green falls to 255 * 127 / 255 = 127
    // and blue rises to 128. The steps of this test build on each other and cannot be reordered.
    EXPECT_TRUE(near(readPixel(3, 3), {0, 127, 128, 255}));
    buffer.release();

    // Without the automatic clear the contents stay.
    buffer.setAutoClear(false);
    buffer.bind();
    // A second translucent fill would have brought green down to about 63, so unchanged values
    // show that bind drew nothing.
    EXPECT_TRUE(near(readPixel(3, 3), {0, 127, 128, 255}));
    buffer.release();
}

TEST_F(FrameBufferDisplayTest, DrawShowsTheTextureFlippedAsAsked)
{
    struct Case
    {
        uint8_t flip;
        Rgba topLeft;
        Rgba topRight;
        Rgba bottomLeft;
    };
    // The value 3 has to draw like kNoFlip. Mirrored both ways, the white quarter would come out
    // at the top left.
    const std::vector<Case> cases = {
        {FrameBuffer::kNoFlip, kRed, kGreen, kBlue},
        {FrameBuffer::kMirrorLeftRight, kGreen, kRed, kWhite},
        {FrameBuffer::kUpsideDown, kBlue, kWhite, kRed},
        {3, kRed, kGreen, kBlue},
    };
    const FrameBufferPtr source = quarteredBuffer();
    FrameBuffer target;
    target.resize(Size(16, 16));
    g_painter->setColor(Color::white);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(int(testCase.flip));
        // Empty rects stand for the whole texture at its own size in the top-left corner, so the
        // 8x8 picture leaves pixel (12, 12) of the target clear.
        source->prepare(Rect(), Rect(), Color::alpha, testCase.flip);
        ASSERT_TRUE(source->canDraw());
        // Each bind clears the target, so nothing of the previous case is left to be read.
        target.bind();
        source->draw();
        EXPECT_TRUE(near(readPixel(1, 1), testCase.topLeft));
        EXPECT_TRUE(near(readPixel(6, 1), testCase.topRight));
        EXPECT_TRUE(near(readPixel(1, 6), testCase.bottomLeft));
        EXPECT_TRUE(near(readPixel(12, 12), {0, 0, 0, 0}));
        target.release();
    }

    // A source rect of the top-right quarter onto a destination rect; the
    // texture is smooth, so the pixels next to the white quarter blend with it.
    source->prepare(Rect(8, 8, 8, 8), Rect(4, 0, 4, 4));
    target.bind();
    source->draw();
    EXPECT_TRUE(near(readPixel(9, 9), kGreen));
    // The quarter is drawn at twice its size, so target pixel (14, 13) samples the source at
    // (7.25, 2.75), among green pixels only. Target row 15 would sample at 3.75 and take in white
    // from row 4.
    EXPECT_TRUE(near(readPixel(14, 13), kGreen));
    EXPECT_TRUE(near(readPixel(7, 7), {0, 0, 0, 0}));
    target.release();
}

// A smooth picture drawn at its own size shows its pixels exactly; drawn
// larger it still blends between them.
TEST_F(FrameBufferDisplayTest, ASmoothPictureAtItsOwnSizeShowsItsPixelsAndLargerBlendsThem)
{
    // Reads the current target row by row from the top, with right() and bottom() counted as the
    // last pixels inside the rect.
    const auto block = [](const Rect& rect) {
        std::vector<Rgba> pixels;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                pixels.push_back(readPixel(x, y));
        return pixels;
    };
    auto source = std::make_shared<FrameBuffer>();
    source->resize(Size(8, 8));
    source->bind();
    // The factors 97, 57 and 31 are odd, so no channel repeats a value within the 64 pixels and a
    // shift by even one pixel shows. The first two pixels are (0, 80, 160) and (97, 137, 191).
    for (int i = 0; i < 64; ++i)
        fillRect(Rect(i % 8, i / 8, 1, 1),
                 Color(uint8_t(i * 97 % 256), uint8_t((i * 57 + 80) % 256), uint8_t((i * 31 + 160) % 256)));
    const std::vector<Rgba> picture = block(Rect(0, 0, 8, 8));
    source->release();

    FrameBuffer target;
    target.resize(Size(24, 24));
    g_painter->setColor(Color::white);
    source->prepare(Rect(3, 5, 8, 8), Rect());
    target.bind();
    source->draw();
    // The comparison is exact, without the tolerance of near, because a smooth texture sampled
    // slightly off its pixel centres would already blend neighbours.
    EXPECT_EQ(block(Rect(3, 5, 8, 8)), picture);
    target.release();

    // Twice as large, a pixel between the first two of the top row is
    // neither of them.
    source->prepare(Rect(0, 0, 16, 16), Rect());
    target.bind();
    source->draw();
    // The centre of target pixel 2 is at 2.5, which is 1.25 in the source. That lies between the
    // centres 0.5 and 1.5, so across the row it mixes a quarter of the first pixel with three
    // quarters of the second.
    const Rgba between = readPixel(2, 0);
    EXPECT_FALSE(near(between, picture[0]));
    EXPECT_FALSE(near(between, picture[1]));
    target.release();
}

TEST_F(FrameBufferDisplayTest, DrawRestoresTheNormalModeAndBlending)
{
    const FrameBufferPtr source = quarteredBuffer();
    source->setCompositionMode(CompositionMode::Replace);
    source->disableBlend();
    source->prepare(Rect(), Rect());
    FrameBuffer target;
    target.resize(Size(8, 8));
    target.setColorClear(Color::black);
    target.bind();
    // The fill with the clear colour left it as the painter's colour.
    g_painter->setColor(Color::white);
    // Counting starts after bind, so that the calls made for the clear are not included.
    gltest::GlCallCounter counter;
    source->draw();
    // 0xbe2 is GL_BLEND, and 0x1,0x0 in the next line are GL_ONE and GL_ZERO, by which the source
    // replaces the target.
    EXPECT_EQ(counter.count("glDisable(0xbe2)"), 1);
    EXPECT_EQ(counter.count("glBlendFunc(0x1,0x0)"), 1);
    EXPECT_EQ(counter.count("glBlendFuncSeparate"), 1);
    EXPECT_EQ(g_painter->getCompositionMode(), CompositionMode::Normal);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(near(readPixel(1, 1), kRed));
    target.release();
}

TEST_F(FrameBufferDisplayTest, ExtractTextureCopiesThePixels)
{
    const FrameBufferPtr source = quarteredBuffer();
    const TexturePtr copy = source->extractTexture();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getId(), 0u);
    EXPECT_TRUE(copy->isUpsideDown());
    // Both textures are read as stored, bottom row first, so they match without flipping either.
    EXPECT_EQ(gltest::readLevel(copy->getId(), 0), gltest::readLevel(source->getTexture()->getId(), 0));
    EXPECT_EQ(FrameBuffer().extractTexture(), nullptr);
}

class ScreenshotDisplayTest : public FrameBufferDisplayTest
{
protected:
    void SetUp() override
    {
        FrameBufferDisplayTest::SetUp();
        // PhysFS may already be running when the test starts, and it is initialised only if it is
        // not.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
    }

    void TearDown() override
    {
        g_resources.terminate();
        FrameBufferDisplayTest::TearDown();
    }

    // The order matters: poll runs the read-back on this thread, and wait then lets the background
    // work finish. The other way round, wait could return before there was a file to write.
    static void finishScreenshot()
    {
        g_mainDispatcher.poll();
        g_asyncDispatcher->wait();
    }

    // A 640 x 480 frame buffer whose every pixel says where it is, in
    // OpenGL's bottom-up rows, with alpha 77.
    static FrameBufferPtr patternBuffer()
    {
        auto buffer = std::make_shared<FrameBuffer>();
        buffer->resize(Size(640, 480));
        std::vector<uint8_t> pixels;
        // Red and green hold the low 8 bits of x and y, and blue holds the higher bits of both.
        // Pixel (300, 400) becomes red 44, green 144 and blue 1 + 16 = 17.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), uint8_t((x >> 8) | ((y >> 8) << 4)), 77});
        glBindTexture(GL_TEXTURE_2D, buffer->getTexture()->getId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The texture was bound above without the painter's knowledge, so the painter has to set
        // its state again.
        g_painter->refreshState();
        return buffer;
    }

    // GoogleTest builds a new fixture object for each test, so each starts with its own directory.
    // As a member it still exists while TearDown runs.
    testsupport::TempDir m_dir{"screenshot"};
};

TEST_F(ScreenshotDisplayTest, TheMapScreenshotIsTopRowFirstAndOpaque)
{
    const FrameBufferPtr buffer = patternBuffer();
    // Asked for from another thread: the read-back waits for the main thread.
    std::thread([&buffer] { buffer->doScreenshot("screenshot_map.png", 96, 96); }).join();
    // The thread was joined above, so its request is already queued when poll looks.
    finishScreenshot();

    const std::string file = (m_dir / "screenshot_map.png").string();
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto check = commandOutput("pngcheck -q '" + file + "' 2>&1");
    EXPECT_TRUE(check.has_value()) << "pngcheck refused the file";
    const auto decoded = commandOutput("/usr/bin/convert '" + file + "' -depth 8 rgba:- 2>/dev/null");
    ASSERT_TRUE(decoded.has_value());
    // The margins of 96 leave 640 - 96 = 544 columns and 480 - 96 = 384 rows, at 4 bytes a pixel.
    ASSERT_EQ(decoded->size(), size_t(544 * 384 * 4));

    // File row r, column c is OpenGL's pixel (32 + c, 64 + 383 - r).
    int mismatches = 0;
    // Mismatches are counted and reported once, since checking each pixel on its own could print
    // 208896 failures.
    for (int row = 0; row < 384; ++row)
        for (int column = 0; column < 544; ++column) {
            // The margins are not split evenly: 32 columns go on the left and 64 on the right, 32
            // rows at the top and 64 at the bottom. The file's first pixel is therefore (32, 447),
            // with red 32, green 191 and blue 16.
            const int x = 32 + column;
            const int y = 64 + 383 - row;
            const auto* pixel = reinterpret_cast<const uint8_t*>(decoded->data()) + (size_t(row) * 544 + column) * 4;
            const bool same = pixel[0] == uint8_t(x) && pixel[1] == uint8_t(y) &&
                              pixel[2] == uint8_t((x >> 8) | ((y >> 8) << 4)) && pixel[3] == 255;
            mismatches += same ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0);
    // No temporary of the atomic write is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(ScreenshotDisplayTest, EmptyNamesAndMarginsWithoutPixelsWriteNothing)
{
    const FrameBufferPtr buffer = patternBuffer();
    {
        gltest::GlCallCounter counter;
        buffer->doScreenshot("", 96, 96);
        finishScreenshot();
        // No framebuffer was even bound, so an empty name ends the request before any read-back.
        EXPECT_EQ(counter.count("glBindFramebuffer"), 0);
    }

    testsupport::LogWatch log;
    // A margin of 640 leaves exactly no columns, and the 600 in the next call is more than the
    // height. Both count as leaving no pixels.
    buffer->doScreenshot("wide.png", 640, 10);
    buffer->doScreenshot("tall.png", 10, 600);
    finishScreenshot();
    EXPECT_EQ(log.count("Can't do map screenshot: margins 640x10 leave no pixels of a 640x480 frame buffer"), 1);
    EXPECT_EQ(log.count("Can't do map screenshot: margins 10x600 leave no pixels of a 640x480 frame buffer"), 1);

    // Before its first resize a frame buffer has no picture to save.
    std::make_shared<FrameBuffer>()->doScreenshot("none.png", 0, 0);
    // The temporary buffer's only owner here is gone by now, so any work still queued for it has
    // to keep it alive.
    finishScreenshot();
    EXPECT_EQ(log.count("Can't do map screenshot: the frame buffer has no picture yet"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(ScreenshotDisplayTest, AFailedWriteIsLoggedAndLeavesNoFile)
{
    const FrameBufferPtr buffer = patternBuffer();
    testsupport::LogWatch log;
    // The first name climbs out of the write directory and the second needs directories that do
    // not exist. Both must fail with a message.
    buffer->doScreenshot("../outside.png", 96, 96);
    buffer->doScreenshot("missing/dir/shot.png", 96, 96);
    finishScreenshot();
    EXPECT_EQ(log.count("Can't do map screenshot: unable to write '../outside.png'"), 1);
    EXPECT_EQ(log.count("Can't do map screenshot: unable to write 'missing/dir/shot.png'"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
    // The directory above is checked too, because a file that escaped would not show up in the
    // test's own directory.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path().parent_path() / "outside.png"));
}

} // namespace
