// An outfit and its colour masks drawn through the draw pools on a real
// display, read back pixel by pixel.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_type.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"

namespace {

// Writes a two-sprite file into the temporary directory, loads it, and draws a hand-made creature
// type three times side by side in one frame, so that one readback covers the plain layer and two
// masks. The fixture owns the scripting session, the screen and the loaded sprites, while the test
// supplies the type and the expected pixels. The draws inside preDraw go to the foreground pool,
// and the pixels are read only after m_screen has drawn.
constexpr Size kScreen(256, 96);

std::vector<uint8_t> tile(const std::function<std::array<uint8_t, 4>(int x)>& colourAt)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto c = colourAt(x);
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    }
    return pixels;
}

class ThingDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        // Sprite 1: the outfit, grey; sprite 2: its template, red left and blue right.
        const std::vector<std::vector<uint8_t>> sprites = {
            tile([](int) {
                return std::array<uint8_t, 4>{90, 90, 90, 255};
            }),
            tile([](int x) {
                return x < 16 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            }),
        };
        testsupport::writeFile(m_dir.path() / "outfit.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/outfit"));
    }

    // Undoes SetUp in reverse, so the sprites and the screen go while the scripting and graphics
    // set up before them still run.
    void TearDown() override
    {
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(ThingDrawDisplayTest, DrawsAnOutfitAndItsTintedMasks)
{
    auto outfit = std::make_shared<ThingType>();
    outfit->setId(1);
    outfit->setCategory(ThingCategoryCreature);
    outfit->setNull(false);
    outfit->setSize(Size(1, 1));
    outfit->setLayers(2);
    outfit->setPatterns(1, 1, 1);
    outfit->setAnimationPhasesCount(1);
    // A one-square type with two layers, one pattern and one phase takes 1 x 2 = 2 sprite ids, the
    // plain layer first and the template second.
    outfit->setSprites({1, 2});
    outfit->resizeTextureSlots(1);

    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        outfit->draw(Point(32, 32), 0, 0, 0, 0, 0);
        // The red mask tinted green, the blue mask tinted yellow.
        outfit->draw(Point(96, 32), 1, 0, 0, 0, 0, Color(0, 255, 0));
        outfit->draw(Point(160, 32), 3, 0, 0, 0, 0, Color(255, 255, 0));
    });
    m_screen->draw();

    using drawpooltest::Rgb;
    EXPECT_EQ(m_screen->at(40, 40), (Rgb{90, 90, 90}));
    EXPECT_EQ(m_screen->at(60, 60), (Rgb{90, 90, 90}));
    // The masks start at x 96 and x 160 and change colour 16 pixels in: 100 and 164 fall in the
    // red half, 120 and 184 in the blue half. The half that a mask does not select stays black.
    EXPECT_EQ(m_screen->at(100, 40), (Rgb{0, 255, 0}));
    EXPECT_EQ(m_screen->at(120, 40), (Rgb{0, 0, 0}));
    EXPECT_EQ(m_screen->at(164, 40), (Rgb{0, 0, 0}));
    EXPECT_EQ(m_screen->at(184, 40), (Rgb{255, 255, 0}));
    EXPECT_EQ(m_screen->at(10, 10), (Rgb{0, 0, 0}));
}
