// A widget's image and icon: sources from files, styles and inline base64
// data, automatic sizing, animation restarts, the coordinates the image
// painter builds (stretched, tiled, cropped to the aspect ratio, nine-part,
// inside the atlas) and the icon's placement, driven from real Lua and read
// back from the foreground pool and, for a nine-part image, from the screen.
// The foreground pool has a frame buffer of its own, so every test here needs
// the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/crypto/crypt.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "graphics/animated_texture.h"
#include "graphics/apng_test_writer.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/image_test_support.h"
#include "graphics/texture_manager.h"
#include "ui/widget_lua_test.h"

namespace {

using drawpooltest::near;
using drawpooltest::patternPixel;
using pooltest::corners;
using testsupport::evalString;

std::string text(const Rect& r)
{
    return fmt::format("{},{},{},{}", r.left(), r.top(), r.right(), r.bottom());
}

// The rectangles of a geometry, six vertices each, from the corner (x1, y1)
// to (x2 + 1, y2 + 1), as inclusive rects.
std::vector<std::string> rectsOf(const VertexArray& vertices)
{
    std::vector<std::string> rects;
    const float* v = vertices.vertices();
    for (size_t first = 0; first + 12 <= vertices.getFloatCount(); first += 12) {
        float minX = v[first], minY = v[first + 1], maxX = minX, maxY = minY;
        for (size_t i = first; i < first + 12; i += 2) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
        rects.push_back(text(corners(int(minX), int(minY), int(maxX) - 1, int(maxY) - 1)));
    }
    return rects;
}

// What one build of the foreground pool queued: each rect as
// "<screen rect> <texture rect>", and the state of the first object.
struct Queued
{
    std::vector<std::string> pieces;
    DrawPool::PoolState state;
    int order = -1;
    size_t objects = 0;
};

// The style node of the keys, read as if from the file /styles/test.cvui.
CVMLNodePtr styleOf(const std::string& keys)
{
    std::string body = "style\n";
    for (const std::string& line : stdext::split(keys, "\n"))
        body += "  " + line + "\n";
    const auto document = CVMLDocument::parseText(body, "/styles/test.cvui");
    EXPECT_TRUE(document);
    return document ? document->children().front() : CVMLNode::create("style");
}

// Collects the errors logged while it lives.
class ErrorLog
{
public:
    ErrorLog()
    {
        g_dispatcher.poll();
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view message, int64_t) {
            if (level == Fw::LogError)
                m_errors += std::string(message) + "\n";
        });
    }
    ~ErrorLog() { g_logger.setOnLog(nullptr); }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    std::string take()
    {
        g_dispatcher.poll();
        return std::exchange(m_errors, {});
    }

private:
    std::string m_errors;
};

// Pixels of the 16 x 16 colour pattern, every pixel telling where it came from.
std::vector<uint8_t> patternPixels(int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto rgb = patternPixel(x, y);
            pixels.insert(pixels.end(), {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]), 255});
        }
    }
    return pixels;
}

class WidgetImageTest : public drawpooltest::DrawPoolManagerFixture, protected testsupport::LuaCode
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_textures.init();
        m_engine.start();
        api::bindUIWidget();
        g_lua.bindGlobalFunction("poll", [] { g_dispatcher.poll(); });
        run(testsupport::kWidgetLua);
        writePng("img/start.png", 4, 4);
        writePng("img/wide.png", 200, 100);
        writePng("img/tall.png", 100, 200);
        writePng("img/ten.png", 10, 10);
        writePng("img/icon.png", 16, 16);
        writePng("img/32x16.png", 32, 16);
        writePng("styles/a.png", 6, 5);
        writePng("styles/icon.png", 7, 3);
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        m_engine.stop();
        g_dispatcher.poll();
        g_mainDispatcher.poll();
        g_textures.terminate();
        DrawPoolManagerFixture::TearDown();
    }

    void writePng(const std::string& name, int width, int height)
    {
        testsupport::writeFileMakingParents(m_dir.path() / name,
                                            imagetest::encodeRgba(width, height, patternPixels(width, height)));
    }

    static std::string pngBase64(int width, int height)
    {
        return g_crypt.base64Encode(imagetest::encodeRgba(width, height, patternPixels(width, height)));
    }

    static UIWidgetPtr widget(const std::string& global) { return eval<UIWidgetPtr>(global); }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    // Builds the foreground pool from the widget's own drawing; the frame is shown over screenRect.
    Queued build(const UIWidgetPtr& widget, const Rect& screenRect = corners(0, 0, 199, 199))
    {
        Queued queued;
        const auto walk = [&] { widget->draw(widget->getRect(), DrawPoolType::Foreground); };
        const auto read = [&] {
            for (int order = 0; order < 5; ++order) {
                for (const auto& object : foreground().getObjects(DrawOrder(order))) {
                    if (!object.coords)
                        continue;
                    if (queued.objects++ == 0) {
                        queued.state = object.state;
                        queued.order = order;
                    }
                    const auto screen = rectsOf(object.coords->getVertexArray());
                    const auto source = rectsOf(object.coords->getTextureCoordArray());
                    for (size_t i = 0; i < screen.size(); ++i)
                        queued.pieces.push_back(screen[i] + " " + (i < source.size() ? source[i] : "-"));
                }
            }
        };
        g_drawPool.preDraw(DrawPoolType::Foreground, walk, read, screenRect, Rect(), Color::alpha);
        return queued;
    }

    testsupport::LuaEngineSession m_engine;
};

TEST_F(WidgetImageTest, PlacementAccessorsWorkOnTheImageRectsCorners)
{
    run(R"lua(
        w = make('w')
        w:setImageRect({x = 1, y = 2, width = 30, height = 40})
        w:setImageOffset({x = 5, y = 6})
        moved = rectText(w:getImageRect())
        w:setImageOffsetX(7)
        w:setImageOffsetY(8)
        edges = rectText(w:getImageRect()) .. ' ' .. w:getImageOffsetX() .. ' ' .. w:getImageOffsetY() .. ' ' ..
                w:getImageOffset().x .. ' ' .. w:getImageOffset().y
        w:setImageWidth(10)
        w:setImageHeight(20)
        sized = w:getImageWidth() .. ' ' .. w:getImageHeight()
        w:setImageSize({width = 3, height = 4})
        sized = sized .. ' | ' .. w:getImageSize().width .. ' ' .. w:getImageSize().height
        w:setImageClip({x = 1, y = 1, width = 2, height = 2})
        clip = rectText(w:getImageClip())
        w:setImageColor('#ff000080')
        color = w:getImageColor().r .. ' ' .. w:getImageColor().a
    )lua");
    EXPECT_EQ(evalString("moved"), "5 6 30 40");
    // The left and top edges move alone: the far edges stay.
    EXPECT_EQ(evalString("edges"), "7 8 28 38 7 8 7 8");
    EXPECT_EQ(evalString("sized"), "10 20 | 3 4");
    EXPECT_EQ(evalString("clip"), "1 1 2 2");
    EXPECT_EQ(evalString("color"), "255 128");
}

TEST_F(WidgetImageTest, FlagSettersAndSlicesTurnTheirDrawingOn)
{
    run(R"lua(
        w = make('w')
        flags = tostring(w:isImageFixedRatio()) .. tostring(w:isImageSmooth()) .. tostring(w:isImageAutoResize())
        w:setImageFixedRatio(true)
        w:setImageRepeated(true)
        w:setImageSmooth(true)
        w:setImageAutoResize(true)
        flags = flags .. ' ' .. tostring(w:isImageFixedRatio()) .. tostring(w:isImageSmooth()) ..
                tostring(w:isImageAutoResize())
        w:setImageBorderTop(1)
        w:setImageBorderRight(2)
        w:setImageBorderBottom(3)
        w:setImageBorderLeft(4)
        slices = w:getImageBorderTop() .. w:getImageBorderRight() .. w:getImageBorderBottom() .. w:getImageBorderLeft()
        other = make('other')
        other:setImageBorder(6)
        slices = slices .. ' ' .. other:getImageBorderTop() .. other:getImageBorderRight() ..
                 other:getImageBorderBottom() .. other:getImageBorderLeft()
    )lua");
    EXPECT_EQ(evalString("flags"), "falsefalsefalse truetruetrue");
    EXPECT_EQ(evalString("slices"), "1234 6666");
    EXPECT_TRUE(widget("w")->hasProp(PropImageRepeated));
    EXPECT_TRUE(widget("w")->hasProp(PropImageBordered));
    EXPECT_TRUE(widget("other")->hasProp(PropImageBordered));
}

// Each case starts from a widget showing /img/start.png (4 x 4).
struct SourceCase
{
    std::string value;
    std::string source;
    int width;
    int height;
};

TEST_F(WidgetImageTest, TheImageSourceKeyNamesAFileInlineDataOrNoImage)
{
    writePng("styles/b.png", 9, 2);
    const std::vector<SourceCase> cases = {
        {"/img/ten.png", "/img/ten.png", 10, 10},
        // relative to the style file's directory
        {"a.png", "/styles/a.png", 6, 5},
        {"none", "", 0, 0},
        {"\"\"", "", 0, 0},
        // the second piece is the file; the first only says whether it is inline
        {"file:b.png", "/styles/b.png", 9, 2},
        {"base64:" + pngBase64(3, 2), "/img/start.png", 3, 2},
    };
    run("w = make('w')");
    const auto w = widget("w");
    for (const auto& c : cases) {
        run("w:setImageSource('/img/start.png')");
        w->applyStyle(styleOf("image-source: " + c.value));
        EXPECT_EQ(evalString("w:getImageSource()"), c.source) << c.value;
        EXPECT_EQ(evalString("w:getImageTextureWidth() .. 'x' .. w:getImageTextureHeight()"),
                  fmt::format("{}x{}", c.width, c.height))
            << c.value;
    }
}

TEST_F(WidgetImageTest, SmoothingAppliesToASourceOfTheSameStyleWhateverTheOrder)
{
    run("w = make('w')");
    const auto w = widget("w");
    w->setRect(corners(0, 0, 9, 9));
    w->applyStyle(styleOf("image-source: /img/ten.png\nimage-smooth: true"));
    EXPECT_TRUE(w->isImageSmooth());
    ASSERT_TRUE(build(w).state.texture);
    EXPECT_TRUE(build(w).state.texture->isSmooth());
    w->applyStyle(styleOf("image-smooth: false\nimage-source: /img/start.png"));
    ASSERT_TRUE(build(w).state.texture);
    EXPECT_FALSE(build(w).state.texture->isSmooth());
}

TEST_F(WidgetImageTest, AConditionalImageColourGoesBackWhenItsStateEnds)
{
    run("w = make('w') w:setImageColor('#0000ff')");
    const auto w = widget("w");
    w->setStyleFromNode(styleOf("$hover:\n  image-color: #ff0000"));
    w->setState(Fw::StateHover, true);
    w->updateStyle();
    EXPECT_EQ(w->getImageColor().rgba(), Color::red.rgba());
    w->setState(Fw::StateHover, false);
    w->updateStyle();
    EXPECT_EQ(w->getImageColor().rgba(), Color::blue.rgba());
}

// RFC 4648's vectors decode, but to no picture; malformed base64 is refused.
struct InlineCase
{
    std::string data;
    std::string error;
};

TEST_F(WidgetImageTest, InlineDataThatIsNoPictureIsLoggedAndLeavesNoImage)
{
    const std::vector<InlineCase> cases = {
        {"Zg==", "no image decoder"},     {"Zm8=", "no image decoder"},     {"Zm9v", "no image decoder"},
        {"Zm9vYg==", "no image decoder"}, {"Zm9vYmE=", "no image decoder"}, {"Zm9vYmFy", "no image decoder"},
        {"Zm9v!mFy", "not valid base64"}, {"Zm9vY", "not valid base64"},    {"Zm=v", "not valid base64"},
    };
    run("w = make('w')");
    ErrorLog log;
    for (const auto& c : cases) {
        run("w:setImageSource('/img/start.png') w:setImageSource('" + c.data + "', true)");
        EXPECT_EQ(evalString("w:getImageTextureWidth()"), "0") << c.data;
        EXPECT_NE(log.take().find(c.error), std::string::npos) << c.data;
        EXPECT_EQ(evalString("w:getImageSource()"), "/img/start.png") << c.data;
    }
    // Empty data is no image at all, and no error.
    run("w:setImageSource('/img/start.png') w:setImageSource('', true)");
    EXPECT_EQ(evalString("w:getImageTextureWidth() .. w:getImageSource()"), "0");
    EXPECT_EQ(log.take(), "");
}

TEST_F(WidgetImageTest, MalformedInlineDataInAStyleStopsNoOtherKey)
{
    run("w = make('w') w:setImageSource('/img/start.png')");
    const auto w = widget("w");
    ErrorLog log;
    w->applyStyle(styleOf("image-source: base64:Zm9v*mFy\nimage-color: #00ff00\nimage-width: 12"));
    EXPECT_EQ(w->getImageTextureWidth(), 0);
    EXPECT_EQ(w->getImageColor().rgba(), Color(0, 255, 0).rgba());
    EXPECT_EQ(w->getImageWidth(), 12);
    const std::string errors = log.take();
    EXPECT_NE(errors.find("not valid base64"), std::string::npos);
    EXPECT_EQ(errors.find("failed to apply style"), std::string::npos) << errors;
}

TEST_F(WidgetImageTest, AFileThatCannotBeLoadedKeepsTheSourceTextAndTheSize)
{
    run("w = make('w') w:setImageSource('/img/start.png') w:setImageSource('/img/missing.png')");
    EXPECT_EQ(evalString("w:getImageSource() .. ' ' .. w:getImageTextureWidth() .. ' ' .. rectText(w:getRect())"),
              "/img/missing.png 0 0 0 4 4");
}

// A widget takes the texture's size in each direction it has none, and in
// both when it auto-resizes.
struct AutoSizeCase
{
    Rect rect;
    bool autoResize;
    std::string expected;
};

TEST_F(WidgetImageTest, AWidgetWithoutASizeOrThatAutoResizesTakesTheTexturesSize)
{
    const std::vector<AutoSizeCase> cases = {
        {Rect(), false, "0,0,31,15"},
        {corners(10, 20, 109, 69), false, "10,20,109,69"},
        {corners(10, 20, 109, 69), true, "10,20,41,35"},
        {corners(10, 20, 109, 10), false, "10,20,109,35"},
        {corners(10, 20, 0, 69), false, "10,20,41,69"},
    };
    for (const auto& c : cases) {
        const auto w = std::make_shared<UIWidget>();
        w->setRect(c.rect);
        w->setImageAutoResize(c.autoResize);
        w->setImageSource("/img/32x16.png");
        EXPECT_EQ(text(w->getRect()), c.expected) << text(c.rect) << " " << c.autoResize;
    }
}

class AnimatedImageTest : public WidgetImageTest
{
protected:
    void SetUp() override
    {
        WidgetImageTest::SetUp();
        apngtest::ApngPlan plan;
        plan.width = 2;
        plan.height = 2;
        plan.plays = 1;
        for (uint8_t shade : {uint8_t(50), uint8_t(150), uint8_t(250)}) {
            apngtest::FramePlan frame;
            frame.width = 2;
            frame.height = 2;
            frame.rows = apngtest::scanlines(2, 2, imagetest::filled(2, 2, {shade, 0, 0, 255}));
            plan.frames.push_back(frame);
        }
        testsupport::writeFile(m_dir.path() / "anim.png", apngtest::writeApng(plan));
    }

    gltest::ManualClock m_clock;
};

TEST_F(AnimatedImageTest, SettingTheSourceAgainRestartsTheSharedAnimation)
{
    run("w = make('w') w:setImageSource('/anim.png')");
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim.png", false));
    ASSERT_TRUE(animation);
    animation->create();
    animation->update();
    // Three frames of 100 ms, played once.
    for (int i = 0; i < 3; ++i) {
        m_clock.advance(100);
        animation->update();
    }
    ASSERT_TRUE(animation->isFinished());
    ASSERT_EQ(animation->getCurrentLoop(), 1u);

    run("w:setImageSource('/anim.png')");
    g_mainDispatcher.poll();
    EXPECT_FALSE(animation->isFinished());
    EXPECT_EQ(animation->getCurrentFrameIndex(), 0u);
    EXPECT_EQ(animation->getCurrentLoop(), 0u);
    m_clock.advance(100);
    animation->update();
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1u);
}

TEST_F(AnimatedImageTest, AnAnimationOnTheWidgetsOwnClockRestartsAtItsFirstFrame)
{
    run("w = make('w') w:setImageSource('/anim.png')");
    const auto w = widget("w");
    w->applyStyle(styleOf("image-individual-animation: true"));
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim.png", false));
    ASSERT_TRUE(animation);
    const auto frame = [&animation](uint32_t index) {
        Timer fresh;
        return animation->get(index, fresh);
    };
    w->setImageSource("/anim.png");
    m_clock.advance(150);
    EXPECT_EQ(build(w).state.texture, frame(1));
    w->setImageSource("/anim.png");
    EXPECT_EQ(build(w).state.texture, frame(0));
}

// ---- the image painter ---------------------------------------------------------------

TEST_F(WidgetImageTest, TheImageRectOffsetsAndSizesTheDrawnImage)
{
    run("w = make('w') w:setRect({x = 100, y = 100, width = 100, height = 50}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"100,100,199,149 0,0,9,9"});
    run("w:setImageOffsetX(5)");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"105,100,204,149 0,0,9,9"});
    run("w:setImageRect({x = 2, y = 3, width = 10, height = 10}) w:setImageClip({x = 1, y = 2, width = 3, height = "
        "4})");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"102,103,111,112 1,2,3,5"});
    run("w:setImageColor('#ff0000') w:setImageDrawOrder(3)");
    const Queued queued = build(w);
    EXPECT_EQ(queued.state.color.rgba(), Color::red.rgba());
    EXPECT_EQ(queued.order, 3);
    EXPECT_EQ(foreground().getDrawOrder(), DrawOrder::First);
}

TEST_F(WidgetImageTest, CoordinatesFollowTheWidgetWhenItMoves)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    run("w:setPosition({x = 30, y = 40})");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"30,40,39,49 0,0,9,9"});
    run("w:setImageSource('')");
    EXPECT_EQ(build(w).objects, 0u);
}

TEST_F(WidgetImageTest, ARepeatedImageTilesAndCutsTheLastTile)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 25, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageRepeated(true)");
    EXPECT_EQ(build(widget("w")).pieces,
              (std::vector<std::string>{"0,0,9,9 0,0,9,9", "10,0,19,9 0,0,9,9", "20,0,24,9 0,0,4,9"}));
}

struct CropCase
{
    std::string file;
    Rect rect;
    std::string pieces;
};

TEST_F(WidgetImageTest, AFixedRatioImageIsCroppedEquallyOnBothSides)
{
    const std::vector<CropCase> cases = {
        {"/img/wide.png", corners(0, 0, 99, 99), "0,0,99,99 50,0,149,99"},
        {"/img/tall.png", corners(0, 0, 99, 99), "0,0,99,99 0,50,99,149"},
        {"/img/ten.png", corners(0, 0, 49, 49), "0,0,49,49 0,0,9,9"},
        {"/img/wide.png", corners(0, 0, 99, 9), "0,0,99,9 0,40,199,59"},
        // Too narrow for a single texture column: nothing is drawn.
        {"/img/ten.png", corners(0, 0, 0, 199), ""},
    };
    for (const auto& c : cases) {
        const auto w = std::make_shared<UIWidget>();
        w->setRect(c.rect);
        w->setImageSource(c.file);
        w->setImageClip(corners(1, 1, 2, 2));
        w->setImageFixedRatio(true);
        const Queued queued = build(w);
        EXPECT_EQ(stdext::join(queued.pieces, " | "), c.pieces) << c.file << " " << text(c.rect);
    }
}

TEST_F(WidgetImageTest, ANinePartImageKeepsItsCornersAndTilesItsEdgesAndCentre)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 40}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(4) w:setImageRepeated(true) w:setImageFixedRatio(true)");
    const auto pieces = build(widget("w")).pieces;
    // Centre 46 x 16 tiles, top and bottom 46 each, left and right 16 each, four corners.
    ASSERT_EQ(pieces.size(), 736u + 92u + 32u + 4u);
    EXPECT_EQ(pieces[0], "4,4,5,5 4,4,5,5");
    EXPECT_EQ(pieces[735], "94,34,95,35 4,4,5,5");
    EXPECT_EQ(pieces[736], "0,0,3,3 0,0,3,3");
    EXPECT_EQ(pieces[737], "4,0,5,3 4,0,5,3");
    EXPECT_EQ(pieces[782], "94,0,95,3 4,0,5,3");
    EXPECT_EQ(pieces[783], "96,0,99,3 6,0,9,3");
    EXPECT_EQ(pieces[784], "0,4,3,5 0,4,3,5");
    EXPECT_EQ(pieces.back(), "96,36,99,39 6,6,9,9");
}

TEST_F(WidgetImageTest, NinePartSlicesLargerThanTheWidgetDrawOnlyTheCorners)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(6)");
    EXPECT_EQ(build(widget("w")).pieces,
              (std::vector<std::string>{"0,0,5,5 0,0,5,5", "4,0,9,5 4,0,9,5", "0,4,5,9 0,4,5,9", "4,4,9,9 4,4,9,9"}));
}

TEST_F(WidgetImageTest, NinePartSlicesBeyondTheCoordinateRangeAddNoPiecesThatWrapAround)
{
    run("w = make('w') w:setRect({x = 1000, y = 1000, width = 10, height = 10}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(2147483647)");
    // Only the bottom-right corner has all its corners in range.
    const auto pieces = build(widget("w")).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    // (The vertex floats round its far corners.)
    EXPECT_NE(pieces[0].find(",1009,1009 "), std::string::npos) << pieces[0];
    EXPECT_TRUE(pieces[0].ends_with(",9,9")) << pieces[0];
}

TEST_F(WidgetImageTest, ANinePartImageIsDrawnOnTheScreenWithItsCornersAndTiledEdges)
{
    const Size size(128, 64);
    drawpooltest::Screen screen(size);
    foreground().setFramebuffer(size);
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 40}) w:setImageSource('/img/ten.png')"
        " w:setImageBorder(4)");
    build(widget("w"), Rect(Point(0, 0), size));
    screen.draw();
    struct Probe
    {
        Point screen, texture;
    };
    const std::vector<Probe> probes = {
        {{0, 0}, {0, 0}},  {{99, 0}, {9, 0}},  {{0, 39}, {0, 9}},  {{99, 39}, {9, 9}}, {{3, 3}, {3, 3}},
        {{4, 0}, {4, 0}},  {{5, 1}, {5, 1}},   {{6, 2}, {4, 2}},   {{95, 3}, {5, 3}},  {{97, 20}, {7, 4}},
        {{1, 21}, {1, 5}}, {{50, 20}, {4, 4}}, {{51, 21}, {5, 5}}, {{50, 38}, {4, 8}}, {{96, 36}, {6, 6}},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(near(screen.at(p.screen.x, p.screen.y), patternPixel(p.texture.x, p.texture.y)))
            << p.screen.x << "," << p.screen.y;
    EXPECT_TRUE(near(screen.at(110, 20), {0, 0, 0}));
}

TEST_F(WidgetImageTest, AnImagePlacedIntoTheAtlasGetsNewTextureCoordinates)
{
    const Size size(64, 64);
    drawpooltest::Screen screen(size);
    foreground().setFramebuffer(size);
    run("w = make('w') w:setRect({x = 0, y = 0, width = 10, height = 10}) w:setImageSource('/img/ten.png')");
    const auto w = widget("w");
    const TexturePtr texture = g_textures.getTexture("/img/ten.png", false);
    EXPECT_EQ(build(w, Rect(Point(0, 0), size)).pieces, std::vector<std::string>{"0,0,9,9 0,0,9,9"});
    // Drawing the frame places the texture into the foreground atlas.
    screen.draw();
    const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->enabled);

    const Queued queued = build(w, Rect(Point(0, 0), size));
    EXPECT_EQ(queued.pieces,
              std::vector<std::string>{"0,0,9,9 " + text(corners(region->x, region->y, region->x + 9, region->y + 9))});
    EXPECT_EQ(queued.state.textureId, region->atlasTexture->getId());
    screen.draw();
    EXPECT_TRUE(near(screen.at(7, 2), patternPixel(7, 2)));
}

// ---- the icon -------------------------------------------------------------------------

TEST_F(WidgetImageTest, TheIconLoadsOnTheNextPassAndTakesTheWholeTextureAsClip)
{
    run("w = make('w') w:setIcon('/img/icon.png')");
    EXPECT_EQ(evalString("rectText(w:getIconClip())"), "0 0 0 0");
    run("poll()");
    EXPECT_EQ(evalString("rectText(w:getIconClip())"), "0 0 16 16");
    // A clip given before is kept.
    run("v = make('v') v:setIconClip({x = 1, y = 2, width = 3, height = 4}) v:setIcon('/img/icon.png') poll()");
    EXPECT_EQ(evalString("rectText(v:getIconClip())"), "1 2 3 4");
    // A widget destroyed before the pass gets no icon.
    run("d = make('d') d:setIcon('/img/icon.png') d:destroy() poll()");
    EXPECT_EQ(evalString("rectText(d:getIconClip())"), "0 0 0 0");
}

TEST_F(WidgetImageTest, TheIconKeyLoadsRelativeToTheStyleFile)
{
    run("w = make('w')");
    const auto w = widget("w");
    w->applyStyle(styleOf("icon: icon.png"));
    run("poll()");
    EXPECT_EQ(text(w->getIconClip()), "0,0,6,2");
}

struct AlignCase
{
    int align;
    std::string dest;
};

TEST_F(WidgetImageTest, TheIconIsPlacedByItsAlignmentEachDirectionByItsOwnBits)
{
    const std::vector<AlignCase> cases = {
        {0, "42,17,57,32"},
        {48, "42,17,57,32"},
        {5, "0,0,15,15"},
        {6, "84,0,99,15"},
        {9, "0,34,15,49"},
        {10, "84,34,99,49"},
        {20, "42,0,57,15"},
        {24, "42,34,57,49"},
        {33, "0,17,15,32"},
        {34, "84,17,99,32"},
        // Values outside the table: left alone is left, vertically centred.
        {1, "0,17,15,32"},
        {8, "42,34,57,49"},
        {64, "42,17,57,32"},
        {3, "0,17,15,32"},
    };
    run("w = make('w') w:setRect({x = 0, y = 0, width = 100, height = 50}) w:setIcon('/img/icon.png') poll()");
    const auto w = widget("w");
    for (const auto& c : cases) {
        run(fmt::format("w:setIconAlign({})", c.align));
        EXPECT_EQ(build(w).pieces, std::vector<std::string>{c.dest + " 0,0,15,15"}) << c.align;
    }
    // The offset comes after the placement; a valid icon rect replaces it.
    run("w:setIconAlign(5) w:setIconOffset({x = 3, y = 4})");
    EXPECT_EQ(build(w).pieces, std::vector<std::string>{"3,4,18,19 0,0,15,15"});
    run("w:setIconRect({x = 2, y = 3, width = 10, height = 10}) w:setIconColor('#00ff00') w:setIconDrawOrder(2)");
    const Queued queued = build(w);
    EXPECT_EQ(queued.pieces, std::vector<std::string>{"5,7,14,16 0,0,15,15"});
    EXPECT_EQ(queued.state.color.rgba(), Color(0, 255, 0).rgba());
    EXPECT_EQ(queued.order, 2);
    run("w:setIcon('') poll()");
    EXPECT_EQ(build(w).objects, 0u);
}

} // namespace
