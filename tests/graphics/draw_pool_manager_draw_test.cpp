// The main thread's side of the draw-pool manager, read back from an
// off-screen target under Xvfb: the order of the pools, the pictures of the
// frame-buffer pools and when they are redrawn, the map picture's place, and
// temporary frame-buffer sections.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics/draw_pool_manager_test_support.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using drawpooltest::rgbOf;
using drawpooltest::Screen;

class DrawPoolDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    static DrawPool& pool(DrawPoolType type) { return *g_drawPool.get(type); }
};

TEST_F(DrawPoolDrawDisplayTest, EachPoolIsDrawnOverThePoolsBeforeIt)
{
    Screen screen(Size(48, 8));
    pool(DrawPoolType::Map).setFramebuffer(Size(48, 8));
    pool(DrawPoolType::Foreground).setFramebuffer(Size(48, 8));
    // In drawing order; each band starts 8 pixels right of the band before it
    // and runs to the right edge, so only its first 8 columns stay uncovered.
    const std::vector<std::pair<DrawPoolType, Color>> drawingOrder = {
        {DrawPoolType::Map, Color(255, 0, 0)},
        {DrawPoolType::Light, Color(0, 255, 0)},
        {DrawPoolType::CreatureInformation, Color(0, 0, 255)},
        {DrawPoolType::ForegroundMap, Color(255, 255, 0)},
        {DrawPoolType::Foreground, Color(0, 255, 255)},
    };
    // Built last to first: the building order decides nothing.
    for (size_t i = drawingOrder.size(); i-- > 0;) {
        const Rect band(int(i) * 8, 0, 48 - int(i) * 8, 8);
        const Color color = drawingOrder[i].second;
        g_drawPool.preDraw(drawingOrder[i].first, [&] { g_drawPool.addFilledRect(band, color); });
    }
    screen.draw();
    for (size_t i = 0; i < drawingOrder.size(); ++i)
        EXPECT_TRUE(near(screen.at(int(i) * 8 + 4, 4), rgbOf(drawingOrder[i].second))) << "pool " << i;
    EXPECT_TRUE(near(screen.at(44, 4), rgbOf(drawingOrder.back().second)));
}

// A pool with a frame buffer of its own redraws into it only when a new frame
// was handed over, and shows the picture every frame; the others draw their
// last frame's objects every frame.
TEST_F(DrawPoolDrawDisplayTest, OnlyPoolsWithoutAFrameBufferRedrawTheirLastFrameEveryFrame)
{
    Screen screen(Size(16, 16));
    pool(DrawPoolType::Map).setFramebuffer(Size(16, 16));
    pool(DrawPoolType::Foreground).setFramebuffer(Size(16, 16));
    const struct
    {
        DrawPoolType type;
        int runsInThreeFrames;
    } cases[] = {
        {DrawPoolType::Map, 1},           {DrawPoolType::CreatureInformation, 3}, {DrawPoolType::Light, 3},
        {DrawPoolType::ForegroundMap, 3}, {DrawPoolType::Foreground, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        int runs = 0;
        g_drawPool.preDraw(c.type, [&] {
            g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::red);
            g_drawPool.getCurrentPool()->addAction([&runs] { ++runs; });
        });
        for (int frame = 0; frame < 3; ++frame) {
            screen.draw();
            EXPECT_TRUE(near(screen.at(4, 4), Rgb{255, 0, 0})) << "frame " << frame;
        }
        EXPECT_EQ(runs, c.runsInThreeFrames);
        // The next case's pool alone draws.
        g_drawPool.preDraw(c.type, [] {});
        screen.draw();
    }
}

TEST_F(DrawPoolDrawDisplayTest, AnUnchangedForegroundFrameKeepsThePictureAndANewOneReplacesIt)
{
    gltest::ManualClock clock;
    Screen screen(Size(16, 16));
    DrawPool& foreground = pool(DrawPoolType::Foreground);
    foreground.setFramebuffer(Size(16, 16));
    std::vector<std::string> hooks;
    foreground.setOnBeforeDraw([&hooks] { hooks.emplace_back("before"); });
    foreground.setOnAfterDraw([&hooks] { hooks.emplace_back("after"); });
    int runs = 0;
    const auto build = [&](const Color& color) {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            g_drawPool.addFilledRect(Rect(0, 0, 8, 8), color);
            g_drawPool.getCurrentPool()->addAction([&runs] { ++runs; });
        });
    };

    build(Color::red);
    screen.draw();
    EXPECT_TRUE(near(screen.at(4, 4), Rgb{255, 0, 0}));
    build(Color::red);
    EXPECT_FALSE(foreground.isReady()) << "an unchanged frame within the refresh delay is not handed over";
    screen.draw();
    EXPECT_TRUE(near(screen.at(4, 4), Rgb{255, 0, 0})) << "the picture stays";
    EXPECT_EQ(runs, 1) << "nothing was redrawn into the frame buffer";

    clock.advance(10);
    build(Color::green);
    EXPECT_TRUE(foreground.isReady());
    screen.draw();
    EXPECT_TRUE(near(screen.at(4, 4), Rgb{0, 255, 0}));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(hooks, (std::vector<std::string>{"before", "after", "before", "after", "before", "after"}))
        << "the hooks frame every showing of the picture";
}

// What the window shows stays current until a pool could draw something else.
TEST_F(DrawPoolDrawDisplayTest, ThePictureIsNewAfterAFrameAViewportChangeOrWhilePoolsMayMoveIt)
{
    Screen screen(Size(16, 16));
    DrawPool& map = pool(DrawPoolType::Map);
    map.setFramebuffer(Size(16, 16));
    pool(DrawPoolType::Foreground).setFramebuffer(Size(16, 16));
    const auto build = [](DrawPoolType type, bool withRect) {
        g_drawPool.preDraw(type, [withRect] {
            if (withRect)
                g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::red);
        });
    };
    build(DrawPoolType::Map, true);
    EXPECT_TRUE(g_drawPool.hasNewPicture());
    screen.draw();
    EXPECT_FALSE(g_drawPool.hasNewPicture()) << "nothing changed since the draw";

    build(DrawPoolType::Map, true);
    EXPECT_FALSE(g_drawPool.hasNewPicture()) << "an unchanged map frame is not handed over";
    build(DrawPoolType::Map, false);
    EXPECT_TRUE(g_drawPool.hasNewPicture());
    screen.draw();

    build(DrawPoolType::Light, true);
    screen.draw();
    EXPECT_TRUE(g_drawPool.hasNewPicture()) << "a pool without a frame buffer draws its objects anew every frame";
    build(DrawPoolType::Light, false);
    screen.draw();
    EXPECT_FALSE(g_drawPool.hasNewPicture());

    map.setOnBeforeDraw([] {});
    EXPECT_TRUE(g_drawPool.hasNewPicture()) << "a map shader may move the picture";
    map.setOnBeforeDraw(nullptr);
    g_graphics.resize(Size(8, 8));
    EXPECT_TRUE(g_drawPool.hasNewPicture()) << "a new viewport";
}

// The clear colour of a build is the frame buffer's from its next bind on:
// the frame buffer is cleared before the frame's objects (which place the
// picture) run.
TEST_F(DrawPoolDrawDisplayTest, TheMapPictureIsPlacedByItsRectsOverItsClearColour)
{
    Screen screen(Size(64, 64));
    pool(DrawPoolType::Map).setFramebuffer(Size(32, 32));
    // The top-left quarter of the picture, doubled, at (16, 16).
    const auto build = [](const Color& color) {
        g_drawPool.preDraw(
            DrawPoolType::Map, [&color] { g_drawPool.addFilledRect(Rect(0, 0, 8, 8), color); }, nullptr,
            Rect(16, 16, 32, 32), Rect(0, 0, 16, 16), Color::blue);
    };
    build(Color::red);
    screen.draw();
    // Away from the edges the picture's smooth filtering blends.
    EXPECT_TRUE(near(screen.at(18, 18), Rgb{255, 0, 0}));
    EXPECT_TRUE(near(screen.at(28, 28), Rgb{255, 0, 0}));
    EXPECT_TRUE(near(screen.at(36, 36), Rgb{0, 0, 0})) << "cleared before the first colour was given";
    EXPECT_TRUE(near(screen.at(15, 15), Rgb{0, 0, 0})) << "outside the destination";
    EXPECT_TRUE(near(screen.at(48, 48), Rgb{0, 0, 0}));

    build(Color::green);
    screen.draw();
    EXPECT_TRUE(near(screen.at(18, 18), Rgb{0, 255, 0}));
    EXPECT_TRUE(near(screen.at(36, 36), Rgb{0, 0, 255})) << "the clear colour";
    EXPECT_TRUE(near(screen.at(44, 44), Rgb{0, 0, 255}));
    EXPECT_TRUE(near(screen.at(48, 48), Rgb{0, 0, 0}));
}

TEST_F(DrawPoolDrawDisplayTest, ATemporarySectionIsDrawnTintedWhereItIsReleased)
{
    Screen screen(Size(64, 64));
    pool(DrawPoolType::Foreground).setFramebuffer(Size(64, 64));
    g_drawPool.preDraw(DrawPoolType::Foreground, [] {
        DrawPool& section = *g_drawPool.getCurrentPool();
        section.bindFrameBuffer(Size(16, 16), Color::red);
        g_drawPool.addFilledRect(Rect(0, 0, 8, 16), Color::white);
        g_drawPool.addFilledRect(Rect(8, 0, 8, 16), Color(128, 128, 128));
        section.releaseFrameBuffer(Rect(32, 32, 16, 16));
    });
    screen.draw();
    EXPECT_TRUE(near(screen.at(34, 40), Rgb{255, 0, 0})) << "white, tinted red";
    EXPECT_TRUE(near(screen.at(45, 40), Rgb{128, 0, 0}, 3)) << "grey, tinted red";
    EXPECT_TRUE(near(screen.at(20, 20), Rgb{0, 0, 0})) << "nothing outside the section";
    EXPECT_TRUE(near(screen.at(50, 40), Rgb{0, 0, 0}));
}

} // namespace
