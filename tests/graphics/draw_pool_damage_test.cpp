// The foreground pool draws again only where a new frame changes its
// picture: a sequence of frames (sparks moving over a background with
// blending, objects coming and going, actions, a texture changed in place, a
// resize) gives exactly the pixels a full redraw of each frame gives, and a
// frame that moves one small rect draws only what reaches it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/gl_call_counter.h"

namespace {

using drawpooltest::Screen;

constexpr Size kSmall(64, 48);
constexpr Size kLarge(80, 56);

// One frame of the sequence. A spark step moves the sparks and changes
// their colours; the count makes them come and go at the end of the list.
struct FrameCase
{
    const char* what;
    Size size;
    int sparks;
    int sparkStep;
    bool cornerRect;
    int lineShift;
    // Not 0: an action without a key draws a rect this far across.
    int unkeyedShift;
    // The by-pointer texture gets these pixels in place (0: as they are).
    uint8_t texturePixels;
};

const FrameCase kFrames[] = {
    {"the first frame", kSmall, 8, 0, false, 0, 0, 0},
    {"the sparks move", kSmall, 8, 1, false, 0, 0, 0},
    {"a spark is born", kSmall, 9, 2, false, 0, 0, 0},
    {"an object appears", kSmall, 9, 3, true, 0, 0, 0},
    {"nothing changes", kSmall, 9, 3, true, 0, 0, 0},
    {"the object goes and two sparks die", kSmall, 7, 4, false, 0, 0, 0},
    {"the line moves", kSmall, 7, 5, false, 3, 0, 0},
    {"an action without a key", kSmall, 7, 6, false, 3, 4, 0},
    {"it draws elsewhere", kSmall, 7, 6, false, 3, 9, 0},
    {"it is gone", kSmall, 7, 7, false, 3, 0, 0},
    {"a texture gets new pixels in place", kSmall, 7, 7, false, 3, 0, 200},
    {"the frame buffer grows", kLarge, 7, 8, false, 3, 0, 0},
    {"the sparks move in the larger one", kLarge, 8, 9, false, 3, 0, 0},
};

class DrawPoolDamageDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_background = drawpooltest::patternTexture(16, 16);
        // Kept out of the atlases: drawn from its own pixels, which change.
        m_plain = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8)));
        m_plain->create();
        setPlainPixels(90);
    }

    void TearDown() override
    {
        m_background.reset();
        m_plain.reset();
        DrawPoolManagerFixture::TearDown();
    }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    void setPlainPixels(uint8_t value)
    {
        std::vector<uint8_t> pixels(8 * 8 * 4, value);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 160;
        m_plain->updatePixels(pixels.data());
    }

    // Builds the frame into the foreground pool, draws it and returns the
    // pool's picture.
    std::vector<uint8_t> drawFrame(const FrameCase& frame)
    {
        if (frame.texturePixels != 0)
            setPlainPixels(frame.texturePixels);
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { queue(frame); });
        Screen screen(frame.size);
        screen.draw();
        return gltest::readLevel(foreground().getFrameBuffer()->getTexture()->getId(), 0);
    }

    void queue(const FrameCase& frame) const
    {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        const int width = frame.size.width();
        const int height = frame.size.height();
        g_drawPool.addTexturedRepeatedRect(Rect(0, 0, width, height), m_background, Rect(0, 0, 16, 16));
        g_drawPool.addFilledRect(Rect(4, 4, 30, 20), Color(0, 0, 200, 120));
        // Away from the sparks: kept, not drawn again.
        g_drawPool.addFilledRect(Rect(2, 2, 12, 8), Color(200, 0, 0, 140));
        g_drawPool.addFilledRect(Rect(width - 12, height - 12, 10, 8), Color(0, 200, 0, 140));
        g_drawPool.addTexturedRect(Rect(36, 6, 16, 16), m_plain, Rect(0, 0, 8, 8));
        const int lineY = 30 + frame.lineShift;
        pool.addAction(
            [lineY] {
                const float vertices[] = {2.0f, float(lineY), 60.0f, float(lineY) + 5.0f};
                g_painter->setColor(Color(255, 255, 0, 200));
                g_painter->drawLine(vertices, 2, 2);
            },
            uint64_t(lineY));
        if (frame.unkeyedShift != 0) {
            pool.addAction([x = frame.unkeyedShift] {
                CoordsBuffer buffer;
                buffer.addRect(Rect(x, 40, 6, 4));
                g_painter->setColor(Color(0, 255, 0, 255));
                g_painter->drawCoords(buffer);
            });
        }
        queueSparks(frame);
        if (frame.cornerRect)
            g_drawPool.addFilledRect(Rect(width - 10, height - 10, 8, 8), Color(255, 0, 255, 200));
        // Over the sparks, so that the order counts.
        g_drawPool.addFilledRect(Rect(20, 14, 24, 12), Color(255, 255, 255, 60));
    }

    // Translucent 6 x 6 rects that move a little each step, some of them
    // added, in a translated and clipped group as a particle widget draws them.
    static void queueSparks(const FrameCase& frame)
    {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        const Rect oldClip = pool.getClipRect();
        pool.setClipRect(Rect(2, 2, frame.size.width() - 4, frame.size.height() - 4));
        pool.pushTransformMatrix();
        pool.translate(float(frame.size.width() / 2), float(frame.size.height() / 2));
        for (int i = 0; i < frame.sparks; ++i) {
            const int x = (i * 7 + frame.sparkStep * 3) % 20 - 10;
            const int y = (i * 5 + frame.sparkStep * 11) % 16 - 8;
            const auto alpha = uint8_t(100 + (i * 29 + frame.sparkStep * 17) % 150);
            if (i % 3 == 0)
                pool.setCompositionMode(CompositionMode::Addition, true);
            g_drawPool.addFilledRect(Rect(x, y, 6, 6), Color(255, uint8_t(40 + i * 20), 32, alpha));
        }
        pool.popTransformMatrix();
        pool.setClipRect(oldClip);
    }

    // The same frame into a new texture: the first frame of a frame buffer
    // is always drawn in full.
    std::vector<uint8_t> drawInFull(const FrameCase& frame)
    {
        foreground().setFramebuffer(Size(1, 1));
        foreground().setFramebuffer(frame.size);
        return drawFrame(frame);
    }

    TexturePtr m_background;
    TexturePtr m_plain;
};

TEST_F(DrawPoolDamageDisplayTest, EachFrameGivesThePixelsOfAFullRedraw)
{
    std::vector<std::vector<uint8_t>> changed;
    foreground().setFramebuffer(kFrames[0].size);
    for (const FrameCase& frame : kFrames) {
        foreground().setFramebuffer(frame.size);
        // Unchanged frames are handed over too.
        foreground().repaint();
        changed.push_back(drawFrame(frame));
    }
    setPlainPixels(90);
    for (size_t i = 0; i < std::size(kFrames); ++i) {
        SCOPED_TRACE(kFrames[i].what);
        const std::vector<uint8_t> full = drawInFull(kFrames[i]);
        ASSERT_EQ(changed[i].size(), full.size());
        size_t differing = 0;
        for (size_t p = 0; p < full.size(); ++p)
            differing += changed[i][p] != full[p] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// Each rect of its own colour is an object of its own; one of them moves.
TEST_F(DrawPoolDamageDisplayTest, AFrameThatMovesOneRectDrawsOnlyWhatReachesIt)
{
    constexpr int kStill = 12;
    foreground().setFramebuffer(kSmall);
    const auto build = [](const Point& moving) {
        g_drawPool.preDraw(DrawPoolType::Foreground, [moving] {
            for (int i = 0; i < kStill; ++i)
                g_drawPool.addFilledRect(Rect((i % 6) * 10, (i / 6) * 20, 8, 8), Color(uint8_t(20 * i), 128, 64));
            g_drawPool.addFilledRect(Rect(moving, Size(4, 4)), Color::red);
        });
    };
    Screen screen(kSmall);
    const struct
    {
        const char* what;
        Point moving;
        // Into the frame buffer; the picture's quad on the screen comes on top.
        int draws;
    } cases[] = {
        {"the first frame is drawn in full", Point(2, 40), kStill + 1},
        {"the moved rect is drawn where it was and where it is", Point(12, 40), 1},
        {"an unchanged frame draws nothing", Point(12, 40), 0},
        // From (12, 40) to (51, 22): the area between reaches five of the
        // still rects of the second row.
        {"the still rects the area reaches are drawn too", Point(51, 22), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Unchanged frames are handed over too.
        foreground().repaint();
        build(c.moving);
        gltest::GlCallCounter counter;
        screen.draw();
        EXPECT_EQ(counter.count("glDrawArrays"), c.draws + 1);
    }
}

} // namespace
