// Things drawn through the draw pools on a real display, read back pixel by
// pixel: a legacy outfit with its colour masks, and an animated item loaded
// from an asset folder whose sprites come from a sprite sheet.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/legacy_writer.h"
#include "asset_fixtures/sheet_writer.h"
#include "core/app/application.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"

namespace {

constexpr Size kScreen(256, 96);

// Builds the 4096 bytes of a 32 x 32 RGBA sprite row by row. The colour depends on the column
// alone, so every row is the same.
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

// Prepares the globals a real draw needs: Lua, a screen, a foreground pool of the same size as
// that screen, and a loaded legacy sprite file. The derived fixture keeps this set-up and switches
// the sprite source afterwards.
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
        // The file must be on disk before loadSpr, which is given the name without its .spr
        // ending. Positions in the list become ids from 1, so the grey tile is 1 and the template
        // 2.
        testsupport::writeFile(m_dir.path() / "outfit.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/outfit"));
    }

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

// Protocols above 1280 take their sprites from the sheets of the loaded
// asset folder.
class AppearanceDrawDisplayTest : public ThingDrawDisplayTest
{
protected:
    static constexpr uint16_t kSheetProtocol = 1281;

    void SetUp() override
    {
        ThingDrawDisplayTest::SetUp();
        // Kept before it is overwritten, so that TearDown can put the global setting back for
        // later tests.
        m_lastSupportedVersion = g_gameConfig.getLastSupportedVersion();
        g_gameConfig.setLastSupportedVersion(kSheetProtocol);
        g_game.setProtocolVersion(kSheetProtocol);
        g_game.disableFeature(Crv::kFeatureLegacySprites);
        g_things.terminate();
        g_things.init();
    }

    void TearDown() override
    {
        // The types own textures, which go before the graphics do.
        g_things.terminate();
        g_things.init();
        g_spriteAppearances.unload();
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(m_lastSupportedVersion);
        ThingDrawDisplayTest::TearDown();
    }

    // An asset folder of the things whose sprites are the given 32 x 32
    // sprites (ids from 1) of one sheet.
    void writeAssetFolder(const std::vector<fixtures::FixtureThing>& things,
                          const std::vector<std::vector<uint8_t>>& sprites)
    {
        constexpr int kPerRow = fixtures::kSheetSide / 32;
        std::vector<uint8_t> sheet(size_t(fixtures::kSheetSide) * fixtures::kSheetSide * 4, 0);
        for (size_t i = 0; i < sprites.size(); ++i) {
            // Evaluated left to right: the column first, then its pixel offset. Index 1, the
            // sprite with id 2, starts at x 32.
            const size_t x0 = i % kPerRow * 32;
            const size_t y0 = i / kPerRow * 32;
            for (size_t y = 0; y < 32; ++y) {
                // Copies one sprite row of 128 bytes. The target skips y0 + y whole sheet rows and
                // then x0 pixels, because neighbouring rows of a sprite lie a full sheet width
                // apart.
                std::copy_n(sprites[i].data() + y * 32 * 4, 32 * 4,
                            sheet.data() + ((y0 + y) * fixtures::kSheetSide + x0) * 4);
            }
        }
        // One record gives the file name both to the write and to the catalogue, so the two agree.
        // It declares ids 1 to 144 for the sheet, and the sprites passed in take the first of
        // them.
        const fixtures::FixtureSheet file{"sprites-1-144.bmp.lzma", 1, 144};
        testsupport::writeFile(m_dir.path() / file.file, fixtures::encodeSheet(sheet));
        testsupport::writeFile(m_dir.path() / fixtures::kAppearancesFile,
                               fixtures::buildAppearances(things).SerializeAsString());
        testsupport::writeFile(m_dir.path() / "catalog-content.json",
                               fixtures::catalogueText(fixtures::kAppearancesFile, {file}));
    }

private:
    uint16_t m_lastSupportedVersion = 0;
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
    // One sprite per layer: 1 is the outfit itself, 2 the template the colour masks are cut from.
    outfit->setSprites({1, 2});
    outfit->resizeTextureSlots(1);

    // The callback only issues draws to the foreground pool; the pixels can be read once the
    // screen has been drawn below.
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
    // x 100 is column 4 of the sprite at 96, inside the red half, and white mask pixels times the
    // tint give the tint. x 120 is column 24, where the red mask is clear and the black background
    // shows.
    EXPECT_EQ(m_screen->at(100, 40), (Rgb{0, 255, 0}));
    EXPECT_EQ(m_screen->at(120, 40), (Rgb{0, 0, 0}));
    // The blue mask is the mirror case: column 4 is clear and column 24 takes the tint.
    EXPECT_EQ(m_screen->at(164, 40), (Rgb{0, 0, 0}));
    EXPECT_EQ(m_screen->at(184, 40), (Rgb{255, 255, 0}));
    EXPECT_EQ(m_screen->at(10, 10), (Rgb{0, 0, 0}));
}

TEST_F(AppearanceDrawDisplayTest, DrawsEachPhaseOfAnItemFromItsSheet)
{
    // Four phases, each sprite coloured on its left half only.
    using drawpooltest::Rgb;
    const std::array<Rgb, 4> colours = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 0}};
    std::vector<std::vector<uint8_t>> sprites;
    for (const Rgb& c : colours) {
        sprites.push_back(tile([&](int x) {
            return x < 16 ? std::array<uint8_t, 4>{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255}
                          : std::array<uint8_t, 4>{0, 0, 0, 0};
        }));
    }
    fixtures::FixtureThing lamp;
    lamp.id = 100;
    lamp.name = "lamp";
    fixtures::FixtureFrameGroup group;
    // Each phase takes one sprite, counted on from firstSpriteId, so phase 2 shows sprite 3, the
    // blue one.
    group.phases = 4;
    group.phaseDuration = 100;
    group.firstSpriteId = 1;
    lamp.groups = {group};
    writeAssetFolder({lamp}, sprites);
    ASSERT_TRUE(g_things.loadAppearances("/"));
    const ThingTypePtr& type = g_things.getThingType(100, ThingCategoryItem);
    ASSERT_EQ(type->getStoredAnimationPhases(), 4);

    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        // The tiles start at x 16, 80, 144 and 208, leaving 32 empty pixels between them, so no
        // phase can colour another's samples.
        for (int phase = 0; phase < 4; ++phase)
            type->draw(Point(16 + 64 * phase, 32), 0, 0, 0, 0, phase);
    });
    m_screen->draw();

    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        const int left = 16 + 64 * phase;
        // Both points lie in the coloured left half, at columns 2 and 13, one near the top of the
        // tile and one near its bottom.
        EXPECT_EQ(m_screen->at(left + 2, 34), colours[size_t(phase)]);
        EXPECT_EQ(m_screen->at(left + 13, 61), colours[size_t(phase)]);
        EXPECT_EQ(m_screen->at(left + 20, 40), (Rgb{0, 0, 0}));
        EXPECT_EQ(m_screen->at(left + 4, 28), (Rgb{0, 0, 0}));
    }
}
