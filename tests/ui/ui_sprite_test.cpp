// The sprite widget over a sprite source of the test's own: the sprite
// stretched whole over the padding rectangle in its tint, between the
// background and the border, and the style keys.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_sprite.h"
#include "ui/ui_sprite_source.h"
#include "ui/widget_image_test.h"

namespace {

using namespace imagewidgettest;
using drawpooltest::Rgb;

// Checks the pixels and the state of a UISprite against a source that holds a single generated
// pattern. SetUp installs the source globally, setSpriteId gets its image through it, and TearDown
// takes the source out again. The drawing tests give the foreground pool a framebuffer, build the
// widget into a 64 x 64 screen, render it and compare single pixels with the pattern. The
// remaining tests read the widget's getters without drawing.
constexpr uint32_t kPatternSprite = 7;
constexpr Size kScreen{64, 64};
const Rgb kBlack{0, 0, 0};

// A sprite set with one sprite, the 32 x 32 colour pattern.
class PatternSpriteSource final : public UISpriteSource
{
public:
    bool isLoaded() const override { return true; }
    // Makes a new image on each call and gives null for an id other than 7, which is how the tests
    // get an id without an image.
    std::shared_ptr<Image> getSpriteImage(uint32_t spriteId) override
    {
        if (spriteId != kPatternSprite)
            return nullptr;
        auto image = std::make_shared<Image>(Size(32, 32));
        const std::vector<uint8_t> pixels = patternPixels(32, 32);
        // The copy writes as many bytes as the pattern holds, so the image and the pattern must
        // keep the same size.
        std::copy(pixels.begin(), pixels.end(), image->getPixelData());
        return image;
    }
};

class SpriteWidgetDisplayTest : public WidgetImageDisplayTest
{
protected:
    void SetUp() override
    {
        WidgetImageDisplayTest::SetUp();
        api::bindUISprite();
        // The source is a fixture member handed over as a raw pointer, so TearDown has to clear it
        // before the fixture is destroyed.
        setUISpriteSource(&m_source);
    }

    void TearDown() override
    {
        setUISpriteSource(nullptr);
        WidgetImageDisplayTest::TearDown();
    }

    // A test calls this again after changing the widget and before reading pixels, so that the
    // screen shows the new state.
    void drawAlone(drawpooltest::Screen& screen, const UIWidgetPtr& widget)
    {
        build(widget, Rect(Point(0, 0), kScreen));
        screen.draw();
    }

    PatternSpriteSource m_source;
};

} // namespace

TEST_F(SpriteWidgetDisplayTest, TheWholeSpriteStretchesOverThePaddingInItsTint)
{
    drawpooltest::Screen screen(kScreen);
    foreground().setFramebuffer(kScreen);
    auto sprite = std::make_shared<UISprite>();
    // With a padding of 8 on each side, 64 x 48 leaves 48 x 32 for the sprite: columns 8 to 55 and
    // rows 8 to 39.
    sprite->setRect(Rect(0, 0, 64, 48));
    sprite->setPadding(8);
    sprite->setSpriteId(kPatternSprite);
    ASSERT_TRUE(sprite->hasSprite());
    drawAlone(screen, sprite);
    // 32 x 32 over 48 x 32: the corner pixels land at the padding's corners.
    EXPECT_TRUE(near(screen.at(8, 8), patternPixel(0, 0)));
    EXPECT_TRUE(near(screen.at(55, 39), patternPixel(31, 31)));
    // Column 7, column 56 and row 40 lie one pixel outside that area and stay black, as the widget
    // is given no background.
    EXPECT_TRUE(near(screen.at(7, 20), kBlack));
    EXPECT_TRUE(near(screen.at(56, 20), kBlack));
    EXPECT_TRUE(near(screen.at(30, 40), kBlack));

    sprite->setSpriteColor(Color(255, 0, 0, 255));
    drawAlone(screen, sprite);
    // The tint multiplies the channels: full red keeps the pattern's red value and turns green and
    // blue to 0.
    const Rgb plain = patternPixel(0, 0);
    EXPECT_TRUE(near(screen.at(8, 8), Rgb{plain[0], 0, 0}));

    sprite->setSpriteVisible(false);
    drawAlone(screen, sprite);
    EXPECT_TRUE(near(screen.at(30, 20), kBlack));
}

TEST_F(SpriteWidgetDisplayTest, TheSpriteLiesOverTheBackgroundAndUnderTheBorder)
{
    drawpooltest::Screen screen(kScreen);
    foreground().setFramebuffer(kScreen);
    auto sprite = std::make_shared<UISprite>();
    // Along row 20 the border takes columns 0 and 1, the background shows in 2 and 3, and the
    // sprite starts at 4. The padding leaves 32 x 32, so the pattern is drawn at its own size.
    sprite->setRect(Rect(0, 0, 40, 40));
    sprite->setBackgroundColor(Color::red);
    sprite->setBorderWidth(2);
    sprite->setBorderColor(Color::green);
    sprite->setPadding(4);
    sprite->setSpriteId(kPatternSprite);
    drawAlone(screen, sprite);
    EXPECT_TRUE(near(screen.at(1, 20), Rgb{0, 255, 0}));
    EXPECT_TRUE(near(screen.at(3, 20), Rgb{255, 0, 0}));
    EXPECT_TRUE(near(screen.at(4, 4), patternPixel(0, 0)));
}

TEST_F(SpriteWidgetDisplayTest, IdsWithoutAnImageAndWithoutASpriteSet)
{
    auto sprite = std::make_shared<UISprite>();
    // A sprite with an image comes first, so the missing texture below shows that the old one was
    // dropped.
    sprite->setSpriteId(kPatternSprite);
    // An id the set has no image for is kept, without a texture.
    sprite->setSpriteId(kPatternSprite + 1);
    EXPECT_EQ(sprite->getSpriteId(), kPatternSprite + 1);
    EXPECT_FALSE(sprite->hasSprite());
    sprite->setSpriteId(kPatternSprite);
    sprite->clearSprite();
    EXPECT_EQ(sprite->getSpriteId(), 0u);
    EXPECT_FALSE(sprite->hasSprite());
    // Without a sprite set nothing changes, not even the id.
    sprite->setSpriteId(kPatternSprite);
    setUISpriteSource(nullptr);
    // With a source installed this would replace the id; without one, 7 and its texture stay.
    sprite->setSpriteId(0);
    EXPECT_EQ(sprite->getSpriteId(), kPatternSprite);
    EXPECT_TRUE(sprite->hasSprite());
}

TEST_F(SpriteWidgetDisplayTest, StyleKeys)
{
    struct Case
    {
        const char* keys;
        std::function<bool(UISprite&)> holds;
    };
    const std::vector<Case> cases = {
        {"sprite-id: 7", [](UISprite& s) { return s.getSpriteId() == kPatternSprite && s.hasSprite(); }},
        {"sprite-id: 8", [](UISprite& s) { return s.getSpriteId() == 8 && !s.hasSprite(); }},
        {"sprite-visible: false", [](UISprite& s) { return !s.isSpriteVisible(); }},
        {"sprite-color: #00ff0080",
         [](UISprite& s) { return s.getSpriteColor().rgba() == Color(0, 255, 0, 128).rgba(); }},
        // The base keys apply too.
        {"sprite-id: 7\nwidth: 20", [](UISprite& s) { return s.hasSprite() && s.getWidth() == 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new widget for each case keeps the keys of one case from satisfying the next.
        auto sprite = std::make_shared<UISprite>();
        sprite->applyStyle(styleOf(c.keys));
        EXPECT_TRUE(c.holds(*sprite));
    }
}
