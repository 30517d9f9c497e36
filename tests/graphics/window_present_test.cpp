// What the pools leave on the window itself: every presented frame starts
// from a cleared back buffer, whatever an earlier frame left there, and a
// frame that only the interface changes, drawn where the buffer's age says
// it lacks the new picture, leaves exactly the pixels of a full present,
// whether it is swapped or only its changed part is copied to the window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/platform_window.h"
#include "graphics/video_test_support.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

// The interface as the welcome screen has it: translucent panels over
// nothing, a spark moving over one of them, a panel that comes and goes.
struct InterfaceFrame
{
    const char* what;
    Point spark;
    bool extraPanel;
    // How many presents ago the window's buffer showed its picture (0: not
    // known).
    int age;
};

class WindowPresentDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_size = g_window.getSize();
        g_graphics.resize(m_size);
        foreground().setFramebuffer(m_size);
    }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    static void build(const InterfaceFrame& frame)
    {
        foreground().repaint();
        g_drawPool.preDraw(DrawPoolType::Foreground, [&frame] {
            g_drawPool.addFilledRect(Rect(40, 30, 300, 200), Color(30, 60, 90, 140));
            g_drawPool.addFilledRect(Rect(60, 250, 120, 80), Color(200, 200, 200, 70));
            if (frame.extraPanel)
                g_drawPool.addFilledRect(Rect(400, 100, 90, 60), Color(250, 120, 0, 100));
            g_drawPool.addFilledRect(Rect(frame.spark, Size(6, 6)), Color(255, 240, 160, 180));
        });
    }

    // The back buffer as the swap would show it, read before the swap.
    std::vector<uint8_t> presentAndRead(int age) const
    {
        g_drawPool.draw(age);
        std::vector<uint8_t> pixels(size_t(m_size.area()) * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, m_size.width(), m_size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        g_window.swapBuffers();
        return pixels;
    }

    // Whatever an earlier frame or another program left in the buffer.
    static void fillBackBuffer(const Color& color)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(color.rF(), color.gF(), color.bF(), color.aF());
        glClear(GL_COLOR_BUFFER_BIT);
        g_painter->refreshState();
    }

    // Puts pixels read with presentAndRead back into the buffer.
    void loadBackBuffer(const std::vector<uint8_t>& pixels) const
    {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_size.width(), m_size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, m_size.width(), m_size.height(), 0, 0, m_size.width(), m_size.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        g_painter->refreshState();
    }

    Size m_size;
};

TEST_F(WindowPresentDisplayTest, EveryFrameStartsFromAClearedWindow)
{
    const InterfaceFrame frame{"still", Point(100, 100), true, 0};
    const Color leftovers[] = {Color::alpha, Color(255, 0, 255, 255), Color(255, 255, 255, 128)};
    std::optional<std::vector<uint8_t>> first;
    for (const Color& leftover : leftovers) {
        SCOPED_TRACE(leftover.rgba());
        // The same frame presented again and again, over what the buffer held.
        for (int pass = 0; pass < 3; ++pass) {
            fillBackBuffer(leftover);
            build(frame);
            const std::vector<uint8_t> pixels = presentAndRead(0);
            if (!first)
                first = pixels;
            EXPECT_TRUE(pixels == *first) << "pass " << pass;
        }
    }
}

// Ages as a window tells them; each frame's buffer is given the picture of
// that many presents ago, so that it holds what the age says on any driver.
// The first frames of new pools are drawn in full into the interface's frame
// buffer, so nothing is known of what they changed.
const struct
{
    InterfaceFrame frame;
    bool inPart;
} kFrames[] = {
    {{"the first frame", Point(100, 100), false, 0}, false},
    {{"the spark moves", Point(110, 104), false, 1}, false},
    {{"it moves again", Point(124, 110), false, 2}, false},
    {{"nothing changes", Point(124, 110), false, 1}, true},
    {{"a panel appears", Point(130, 112), true, 3}, true},
    {{"the spark leaves the panels", Point(360, 300), true, 2}, true},
    {{"the window cannot tell the age", Point(370, 310), true, 0}, false},
    {{"the spark moves after that", Point(380, 300), true, 2}, true},
    {{"the panel goes", Point(390, 290), false, 1}, true},
    {{"the oldest buffer the history serves", Point(200, 150), false, int(PresentHistory::kDepth) + 1}, true},
    {{"a buffer older than the history", Point(210, 160), false, int(PresentHistory::kDepth) + 2}, false},
    {{"and again", Point(214, 170), false, 2}, true},
};

TEST_F(WindowPresentDisplayTest, PresentingOnlyWhatChangedLeavesTheFullPicture)
{
    std::vector<std::vector<uint8_t>> full;
    for (const auto& c : kFrames) {
        build(c.frame);
        full.push_back(presentAndRead(0));
    }
    // A new set of pools, whose first frame knows nothing of the above.
    g_drawPool.terminate();
    g_drawPool.init();
    foreground().setFramebuffer(m_size);
    for (size_t i = 0; i < std::size(kFrames); ++i) {
        const InterfaceFrame& frame = kFrames[i].frame;
        SCOPED_TRACE(frame.what);
        if (frame.age >= 1)
            loadBackBuffer(full[i - size_t(frame.age)]);
        else
            fillBackBuffer(Color(255, 0, 255, 255));
        build(frame);
        EXPECT_TRUE(presentAndRead(frame.age) == full[i]);
        const std::optional<Rect>& area = g_drawPool.getLastPresentArea();
        EXPECT_EQ(bool(area), kFrames[i].inPart);
        if (area && area->isValid()) {
            EXPECT_LT(area->size().area(), m_size.area() / 2);
        }
    }
}

// The pixels the window shows, as the server has them.
std::vector<uint32_t> shownPixels(const Size& size)
{
    glFinish();
    Display* display = glXGetCurrentDisplay();
    XImage* image = XGetImage(display, glXGetCurrentDrawable(), 0, 0, unsigned(size.width()), unsigned(size.height()),
                              AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image)
        return pixels;
    pixels.reserve(size_t(size.area()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}

// Frames as the render loop presents them: a screenshot waiting (full) or
// drawn where the window's buffer lacks the picture.
const struct
{
    const char* what;
    InterfaceFrame frame;
    bool full;
} kShownFrames[] = {
    {"the first frame", {"", Point(100, 100), false, 0}, false},
    {"the spark moves", {"", Point(110, 104), false, 0}, false},
    {"it moves on the left", {"", Point(20, 20), false, 0}, false},
    {"low on the window", {"", Point(300, 420), false, 0}, false},
    {"a panel appears", {"", Point(310, 430), true, 0}, false},
    {"a screenshot waits", {"", Point(320, 440), true, 0}, true},
    {"the spark moves after that", {"", Point(330, 12), true, 0}, false},
    {"the panel goes", {"", Point(340, 20), false, 0}, false},
};

class WindowShownPixelsTest : public WindowPresentDisplayTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The server has pixels of a window only while it is mapped; redirected,
    // it keeps them whole even under the windows of other tests.
    void SetUp() override
    {
        WindowPresentDisplayTest::SetUp();
        XCompositeRedirectWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable(), CompositeRedirectAutomatic);
        videotest::setWindowVisible(true);
    }

    void TearDown() override
    {
        g_window.setVerticalSync(false);
        videotest::setWindowVisible(false);
        XCompositeUnredirectWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable(), CompositeRedirectAutomatic);
        WindowPresentDisplayTest::TearDown();
    }

    static void present(bool full)
    {
        g_drawPool.draw(full ? 0 : g_window.getBackBufferAge());
        g_window.present(g_drawPool.getLastPresentArea());
    }
};

TEST_P(WindowShownPixelsTest, ShownPixelsAreThoseOfAFullPresent)
{
    const bool verticalSync = GetParam();
    std::vector<std::vector<uint32_t>> full;
    for (const auto& c : kShownFrames) {
        build(c.frame);
        g_drawPool.draw(0);
        g_window.swapBuffers();
        full.push_back(shownPixels(m_size));
        ASSERT_EQ(full.back().size(), size_t(m_size.area()));
    }
    g_drawPool.terminate();
    g_drawPool.init();
    foreground().setFramebuffer(m_size);
    g_window.setVerticalSync(verticalSync);
    size_t partial = 0;
    for (size_t i = 0; i < std::size(kShownFrames); ++i) {
        SCOPED_TRACE(kShownFrames[i].what);
        build(kShownFrames[i].frame);
        present(kShownFrames[i].full);
        const std::optional<Rect>& area = g_drawPool.getLastPresentArea();
        partial += area && area->isValid() ? 1 : 0;
        EXPECT_TRUE(shownPixels(m_size) == full[i]);
        // A swap leaves a back buffer of unknown age (the query's); a copy
        // keeps the picture just shown.
        if (verticalSync)
            EXPECT_EQ(g_window.getBackBufferAge(), 0);
        else
            EXPECT_EQ(g_window.getBackBufferAge(), 1);
    }
    // Copies of a part ran without vertical sync; a swap shows it all.
    EXPECT_EQ(partial > 0, !verticalSync);
}

INSTANTIATE_TEST_SUITE_P(VerticalSync, WindowShownPixelsTest, ::testing::Values(false, true));

} // namespace
