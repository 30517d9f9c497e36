// A widget's image and icon sources: files, style keys and inline base64
// data, with their failures; the placement accessors and flags, automatic
// sizing and the restart of animations, driven from real Lua.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "graphics/animated_texture.h"
#include "graphics/apng_test_writer.h"
#include "ui/widget_image_test.h"

namespace {

using namespace imagewidgettest;

TEST_F(WidgetImageDisplayTest, PlacementAccessorsWorkOnTheImageRectsCorners)
{
    // Setting the offset as a pair moves the whole rect, which keeps its size of 30 by 40. The
    // single setters move one edge: left from 5 to 7 and top from 6 to 8, which shrinks the rect
    // to 28 by 38.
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
    // The colour text carries alpha as its last two hex digits, and 80 in hex is 128.
    EXPECT_EQ(evalString("color"), "255 128");
}

TEST_F(WidgetImageDisplayTest, FlagSettersAndSlicesTurnTheirDrawingOn)
{
    // The flags are read once before and once after being set, so the test covers the defaults as
    // well as the setters.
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
    // Four different values show that each side has its own storage and that no setter writes to a
    // neighbour. The common setter fills the four sides alike.
    EXPECT_EQ(evalString("slices"), "1234 6666");
    EXPECT_TRUE(widget("w")->hasProp(PropImageRepeated));
    // No call sets this property directly. Giving a slice a size is what switches the widget to
    // nine-part drawing.
    EXPECT_TRUE(widget("w")->hasProp(PropImageBordered));
    EXPECT_TRUE(widget("other")->hasProp(PropImageBordered));
}

// Each case starts from a widget showing /img/start.png (4 x 4).
struct SourceCase
{
    // The text of the style key, the source the widget reports afterwards and the size of its
    // texture, where 0 by 0 means no image.
    std::string value;
    std::string source;
    int width;
    int height;
};

TEST_F(WidgetImageDisplayTest, TheImageSourceKeyNamesAFileInlineDataOrNoImage)
{
    // A size used by no other case, so that the texture's dimensions identify the file that was
    // loaded.
    writePng("styles/b.png", 9, 2);
    // In the last row the source text and the texture part ways: inline data replaces the picture,
    // while the reported source stays at the file set before.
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
        // Puts the known picture back before each case. A key that did nothing would show its 4 by
        // 4 size and not pass for a result.
        run("w:setImageSource('/img/start.png')");
        w->applyStyle(styleOf("image-source: " + c.value));
        EXPECT_EQ(evalString("w:getImageSource()"), c.source) << c.value;
        EXPECT_EQ(evalString("w:getImageTextureWidth() .. 'x' .. w:getImageTextureHeight()"),
                  fmt::format("{}x{}", c.width, c.height))
            << c.value;
    }
}

TEST_F(WidgetImageDisplayTest, SmoothingAppliesToASourceOfTheSameStyleWhateverTheOrder)
{
    run("w = make('w')");
    const auto w = widget("w");
    // The image takes its area from the widget, and the texture is read from what is queued, so
    // the widget needs a rect.
    w->setRect(corners(0, 0, 9, 9));
    // Here the smoothing key follows the source, and further down it precedes it. In both orders
    // the texture has to end up with the value given in the same style.
    w->applyStyle(styleOf("image-source: /img/ten.png\nimage-smooth: true"));
    EXPECT_TRUE(w->isImageSmooth());
    // Asserted first, because the next line dereferences the texture.
    ASSERT_TRUE(build(w).state.texture);
    EXPECT_TRUE(build(w).state.texture->isSmooth());
    w->applyStyle(styleOf("image-smooth: false\nimage-source: /img/start.png"));
    ASSERT_TRUE(build(w).state.texture);
    EXPECT_FALSE(build(w).state.texture->isSmooth());
}

TEST_F(WidgetImageDisplayTest, AConditionalImageColourGoesBackWhenItsStateEnds)
{
    // The blue is set directly and not by a style, so it is the value that must be remembered when
    // the hover block overrides it.
    run("w = make('w') w:setImageColor('#0000ff')");
    const auto w = widget("w");
    w->setStyleFromNode(styleOf("$hover:\n  image-color: #ff0000"));
    w->setState(Fw::StateHover, true);
    // The state change is followed by a style update, so that the hover block is applied before
    // the colour is read.
    w->updateStyle();
    EXPECT_EQ(w->getImageColor().rgba(), Color::red.rgba());
    w->setState(Fw::StateHover, false);
    w->updateStyle();
    EXPECT_EQ(w->getImageColor().rgba(), Color::blue.rgba());
}

// RFC 4648's vectors decode, but to no picture; malformed base64 is refused.
struct InlineCase
{
    // Inline data and a part of the message its failure must log.
    std::string data;
    std::string error;
};

TEST_F(WidgetImageDisplayTest, InlineDataThatIsNoPictureIsLoggedAndLeavesNoImage)
{
    // The malformed entries break different rules: a character outside the alphabet, a length of
    // five that leaves a single character over, and padding with data after it.
    const std::vector<InlineCase> cases = {
        {"Zg==", "no image decoder"},     {"Zm8=", "no image decoder"},     {"Zm9v", "no image decoder"},
        {"Zm9vYg==", "no image decoder"}, {"Zm9vYmE=", "no image decoder"}, {"Zm9vYmFy", "no image decoder"},
        {"Zm9v!mFy", "not valid base64"}, {"Zm9vY", "not valid base64"},    {"Zm=v", "not valid base64"},
    };
    run("w = make('w')");
    ProblemLog log;
    for (const auto& c : cases) {
        // A working picture comes first, so that a width of 0 proves that the failed data removed
        // it.
        run("w:setImageSource('/img/start.png') w:setImageSource('" + c.data + "', true)");
        EXPECT_EQ(evalString("w:getImageTextureWidth()"), "0") << c.data;
        // Taking the log also empties it, so each case is checked against its own message only.
        EXPECT_NE(log.take().find(c.error), std::string::npos) << c.data;
        // The failure costs the picture but not the source text, which still names the last file.
        EXPECT_EQ(evalString("w:getImageSource()"), "/img/start.png") << c.data;
    }
    // Empty data is no image at all, and no error.
    run("w:setImageSource('/img/start.png') w:setImageSource('', true)");
    // The texture width and the source are joined, so a bare 0 means no texture and an empty
    // source. Empty data clears the source text too, unlike data that fails to decode.
    EXPECT_EQ(evalString("w:getImageTextureWidth() .. w:getImageSource()"), "0");
    EXPECT_EQ(log.take(), "");
}

TEST_F(WidgetImageDisplayTest, MalformedInlineDataInAStyleStopsNoOtherKey)
{
    run("w = make('w') w:setImageSource('/img/start.png')");
    const auto w = widget("w");
    ProblemLog log;
    // The broken key comes first on purpose: the colour and width after it are applied only if its
    // failure does not abort the style.
    w->applyStyle(styleOf("image-source: base64:Zm9v*mFy\nimage-color: #00ff00\nimage-width: 12"));
    EXPECT_EQ(w->getImageTextureWidth(), 0);
    EXPECT_EQ(w->getImageColor().rgba(), Color(0, 255, 0).rgba());
    EXPECT_EQ(w->getImageWidth(), 12);
    const std::string errors = log.take();
    EXPECT_NE(errors.find("not valid base64"), std::string::npos);
    // The image setter has to deal with the failure itself. If it escaped, the general style error
    // would be logged here.
    EXPECT_EQ(errors.find("failed to apply style"), std::string::npos) << errors;
}

TEST_F(WidgetImageDisplayTest, AFileThatCannotBeLoadedKeepsTheSourceTextAndTheSize)
{
    // The first source gives the widget its 4 by 4 size. After the failed load the texture is
    // gone, but the rect keeps that size.
    run("w = make('w') w:setImageSource('/img/start.png') w:setImageSource('/img/missing.png')");
    EXPECT_EQ(evalString("w:getImageSource() .. ' ' .. w:getImageTextureWidth() .. ' ' .. rectText(w:getRect())"),
              "/img/missing.png 0 0 0 4 4");
}

// A widget takes the texture's size in each direction it has none, and in
// both when it auto-resizes.
struct AutoSizeCase
{
    // The widget's rect before the picture is set, its auto-resize flag and the rect expected
    // after it, in inclusive corners.
    Rect rect;
    bool autoResize;
    std::string expected;
};

TEST_F(WidgetImageDisplayTest, AWidgetWithoutASizeOrThatAutoResizesTakesTheTexturesSize)
{
    // The last two rows have a far edge before the near one, which counts as having no size in
    // that direction. With the bottom at 10 and the top at 20, the 16 rows of the picture give 20
    // to 35, while the width of 100 stays.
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
        // The rect and the flag are in place before the source, since setting the source is what
        // adopts the texture's size.
        w->setImageAutoResize(c.autoResize);
        w->setImageSource("/img/32x16.png");
        EXPECT_EQ(text(w->getRect()), c.expected) << text(c.rect) << " " << c.autoResize;
    }
}

// Adds a small animation written to the test directory and a clock moved by hand, so that the
// tests decide exactly which frame is due.
class AnimatedImageDisplayTest : public WidgetImageDisplayTest
{
protected:
    void SetUp() override
    {
        WidgetImageDisplayTest::SetUp();
        apngtest::ApngPlan plan;
        plan.width = 8;
        plan.height = 8;
        // A single play lets the animation reach its finished state, which the restart test needs.
        plan.plays = 1;
        // Each frame is one flat shade of red, so a single pixel read from the screen tells which
        // frame was drawn.
        for (uint8_t shade : {uint8_t(50), uint8_t(150), uint8_t(250)}) {
            apngtest::FramePlan frame;
            frame.width = 8;
            frame.height = 8;
            frame.rows = apngtest::scanlines(8, 8, imagetest::filled(8, 8, {shade, 0, 0, 255}));
            plan.frames.push_back(frame);
        }
        testsupport::writeFile(m_dir.path() / "anim.png", apngtest::writeApng(plan));
    }

    // Time stands still between calls to advance, so the frame shown does not depend on how fast
    // the test runs.
    gltest::ManualClock m_clock;
};

TEST_F(AnimatedImageDisplayTest, SettingTheSourceAgainRestartsTheSharedAnimation)
{
    run("w = make('w') w:setImageSource('/anim.png')");
    // The texture manager hands out the same object the widget uses, so its state can be watched
    // from outside the widget.
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim.png", false));
    ASSERT_TRUE(animation);
    animation->create();
    animation->update();
    // Three frames of 100 ms, played once.
    for (int i = 0; i < 3; ++i) {
        m_clock.advance(100);
        animation->update();
    }
    // Confirms the starting point. A restart would prove nothing if the animation were still
    // running.
    ASSERT_TRUE(animation->isFinished());
    ASSERT_EQ(animation->getCurrentLoop(), 1u);

    run("w:setImageSource('/anim.png')");
    // Gives work handed to the main dispatcher its turn before the state is examined.
    g_mainDispatcher.poll();
    EXPECT_FALSE(animation->isFinished());
    EXPECT_EQ(animation->getCurrentFrameIndex(), 0u);
    EXPECT_EQ(animation->getCurrentLoop(), 0u);
    // Being back at frame 0 is not enough: another 100 ms must lead to frame 1, which shows that
    // the animation runs again and was not merely rewound.
    m_clock.advance(100);
    animation->update();
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1u);
}

TEST_F(AnimatedImageDisplayTest, AnAnimationOnTheWidgetsOwnClockRestartsAtItsFirstFrame)
{
    run("w = make('w') w:setImageSource('/anim.png')");
    const auto w = widget("w");
    w->applyStyle(styleOf("image-individual-animation: true"));
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim.png", false));
    ASSERT_TRUE(animation);
    // Looks up a frame by index with a timer that has just started, so no time has elapsed that
    // would move it on. The result serves as the texture to compare with.
    const auto frame = [&animation](uint32_t index) {
        Timer fresh;
        return animation->get(index, fresh);
    };
    // Set again now that the individual animation is on, so that the widget's own clock starts
    // from this moment.
    w->setImageSource("/anim.png");
    // At 100 ms a frame, 150 ms falls in the middle of the second one, well away from either
    // change.
    m_clock.advance(150);
    EXPECT_EQ(build(w).state.texture, frame(1));
    w->setImageSource("/anim.png");
    // No time passes between setting the source and building, so the first frame can only come
    // from a restarted clock.
    EXPECT_EQ(build(w).state.texture, frame(0));
}

TEST_F(AnimatedImageDisplayTest, AFrameOnTheWidgetsOwnClockIsReadFromItsOwnPlaceInTheAtlas)
{
    const Size size(64, 64);
    const Rect screenRect(Point(0, 0), size);
    drawpooltest::Screen screen(size);
    foreground().setFramebuffer(size);
    run("w = make('w') w:setRect({x = 0, y = 0, width = 8, height = 8})");
    const auto w = widget("w");
    w->applyStyle(styleOf("image-individual-animation: true\nimage-source: /anim.png"));
    // Occupies the origin so that the frame's region lies elsewhere. At 0,0 the atlas coordinates
    // would equal the frame's own.
    occupyAtlasOrigin(screen, screenRect);
    // Drawing the frame places the first frame into the foreground atlas.
    build(w, screenRect);
    screen.draw();
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim.png", false));
    ASSERT_TRUE(animation);
    uint32_t index = 0;
    Timer fresh;
    // The region is taken from the first frame's texture, because each frame is a texture with its
    // own place in the atlas.
    const AtlasRegion* region = animation->get(index, fresh)->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->enabled);
    ASSERT_TRUE(region->x != 0 || region->y != 0);

    // The clock has not moved, so the same frame is due again, now with coordinates shifted by its
    // region: an 8-pixel frame ends 7 past the start.
    EXPECT_EQ(build(w, screenRect).pieces,
              std::vector<std::string>{"0,0,7,7 " + text(corners(region->x, region->y, region->x + 7, region->y + 7))});
    screen.draw();
    // A red of 50 is the shade of the first frame, so the pixels read from the atlas belong to the
    // right one.
    EXPECT_TRUE(near(screen.at(3, 3), {50, 0, 0}));
}

} // namespace
