// Effects, missiles and items drawn through the draw pools on a real
// display, read back pixel by pixel: the effect's frame chosen by its square
// around the centre, a missile halfway along its flight, and a marked item's
// silhouette over its frame.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/missile.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::Rgb;

// Draws things into a pool and judges the result in two ways. Tests on the foreground pool fill it
// in preDraw, paint it to the screen and read single pixels. Tests on the map pool look at the
// order and opacity of the queued objects inside the preDraw callback, without painting. The
// fixture writes and loads a file of two sprites, then registers an effect, a missile and an item
// type that refer to them by number. The managers are globals that outlive a test, so TearDown
// puts back the settings the tests change.
constexpr Size kScreen(256, 96);
constexpr uint16_t kEffectId = 1;
constexpr uint16_t kMissileId = 1;
constexpr uint16_t kItemId = 1;
const Position kCentre(100, 100, 7);
const Rgb kGrey{90, 90, 90};
const Rgb kRed{255, 0, 0};
const Rgb kBlack{0, 0, 0};

// Returns 32 × 32 pixels of four bytes, row by row, 4096 bytes in all. Columns 0 to 15 take the
// left colour and 16 to 31 the right one.
std::vector<uint8_t> sprite(const std::array<uint8_t, 4>& left, const std::array<uint8_t, 4>& right)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto& c = x < 16 ? left : right;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    }
    return pixels;
}

// Sprite 1 is grey; sprite 2 red on the left and blue on the right.
class WorldDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    // The order matters: the sprite file is written before it is loaded, and types are added after
    // the type list is set up. The central position is set here because effects choose their frame
    // by their distance from it.
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        // The framebuffer has the size of the screen, so a point given to draw is the same point
        // when read back.
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        const std::vector<std::vector<uint8_t>> sprites = {sprite({90, 90, 90, 255}, {90, 90, 90, 255}),
                                                           sprite({255, 0, 0, 255}, {0, 0, 255, 255})};
        testsupport::writeFile(m_dir.path() / "world.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/world"));
        g_things.init();
        g_map.init();
        g_map.setCentralPosition(kCentre);
        setClock(1'000'000);
        // The effect has two patterns across, grey then red and blue. The missile has 3 × 3
        // patterns that all show the grey sprite, so its direction does not change the colour.
        addType(ThingCategoryEffect, kEffectId, 2, 1, {1, 2});
        addType(ThingCategoryMissile, kMissileId, 3, 3, std::vector<uint32_t>(9, 1));
        addType(ThingCategoryItem, kItemId, 1, 1, {1});
    }

    // Every setting is put back whether or not the test changed it, since a feature or an alpha
    // left behind would alter the next test's drawing. The base class comes last, the reverse of
    // SetUp.
    void TearDown() override
    {
        g_map.terminate();
        g_things.terminate();
        g_game.disableFeature(Crv::kFeatureEffectPatternOffset);
        g_client.setEffectAlpha(1.0f);
        g_client.setOwnSpellEffectAlpha(1.0f);
        g_client.setMissileAlpha(1.0f);
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // The sprite list must hold one number for each pattern, layer and phase: 2 × 1 for the
    // effect, 3 × 3 for the missile. One texture slot is made for the single phase.
    static void addType(ThingCategory category, uint16_t id, uint8_t px, uint8_t py, std::vector<uint32_t> sprites)
    {
        const ThingTypePtr type = testsupport::TypeBuilder(category, id).type();
        type->setPatterns(px, py, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(1);
        type->setSprites(std::move(sprites));
        type->resizeTextureSlots(1);
    }

    // The time source counts in microseconds, hence the factor 1000. The clock keeps its last
    // reading, so without the update the things would still see the old time.
    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // One effect per x on the centre's row, drawn 64 pixels apart.
    void drawEffectsAt(const std::vector<int>& xs)
    {
        // Holds the effects until the screen has been painted.
        std::vector<EffectPtr> effects;
        for (const int x : xs) {
            auto effect = std::make_shared<Effect>();
            effect->setId(kEffectId);
            effect->setPosition(Position(x, 100, 7));
            effects.push_back(effect);
        }
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            // Effect i covers columns 64i to 64i + 31 and rows 32 to 63. Reading at 64i + 4 on row
            // 40 hits the left half of its sprite, where the second frame is red.
            for (size_t i = 0; i < effects.size(); ++i)
                effects[i]->draw(Point(int(i) * 64, 32), true, nullptr);
        });
        m_screen->draw();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    // Declared before the scope that refers to it, so it is built first and destroyed last.
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(WorldDrawDisplayTest, AnEffectsFrameIsMirroredAroundTheCentre)
{
    // The offsets are 0, 1 and -1. One square to either side gives the same grey frame, which is
    // the mirroring, and the centre takes the other frame.
    drawEffectsAt({100, 101, 99});
    EXPECT_EQ(m_screen->at(4, 40), kRed) << "an even offset takes the second frame";
    EXPECT_EQ(m_screen->at(68, 40), kGrey);
    EXPECT_EQ(m_screen->at(132, 40), kGrey);
}

TEST_F(WorldDrawDisplayTest, AnEffectsFrameFollowsTheTrueOffsetUnderTheFeature)
{
    g_game.enableFeature(Crv::kFeatureEffectPatternOffset);
    // The same squares as in the test before, with the colours swapped: offset 0 now takes frame
    // 0, and offset 1 takes frame 1. In C++, -1 % 2 is -1, so the negative offset has to be
    // brought back into range to reach frame 1.
    drawEffectsAt({100, 101, 99});
    EXPECT_EQ(m_screen->at(4, 40), kGrey);
    EXPECT_EQ(m_screen->at(68, 40), kRed);
    EXPECT_EQ(m_screen->at(132, 40), kRed) << "a negative offset wraps to the last frame";
}

TEST_F(WorldDrawDisplayTest, AMissileIsDrawnAlongItsFlight)
{
    auto missile = std::make_shared<Missile>();
    missile->setId(kMissileId);
    missile->setPath(kCentre, Position(102, 100, 7));
    // Two squares of 32 pixels each, with no movement in y.
    ASSERT_EQ(missile->getOffset(), Point(64, 0));
    // 106 of 212.13 ms: 64 × 0.4997 pixels, truncated to 31.
    setClock(1'000'106);
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { missile->draw(Point(0, 32), true, nullptr); });
    m_screen->draw();
    // Both edges are read, each with the pixel just outside it. The sprite covers columns 31 to
    // 62, so rounding 31.98 up to 32 would fail at 31 and at 63.
    EXPECT_EQ(m_screen->at(30, 40), kBlack);
    EXPECT_EQ(m_screen->at(31, 40), kGrey);
    EXPECT_EQ(m_screen->at(62, 40), kGrey);
    EXPECT_EQ(m_screen->at(63, 40), kBlack);
}

TEST_F(WorldDrawDisplayTest, AMarkedItemShowsItsSilhouetteOverItsFrame)
{
    // The unmarked item is the control: it must stay plain grey while the marked one beside it
    // changes.
    const ItemPtr plain = Item::create(kItemId);
    const ItemPtr marked = Item::create(kItemId);
    marked->lua_setMarked("red");
    // A whole second: the pulse is at 0.6.
    setClock(1'001'000);
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        plain->draw(Point(0, 32), true, nullptr);
        marked->draw(Point(64, 32), true, nullptr);
    });
    m_screen->draw();
    EXPECT_EQ(m_screen->at(8, 40), kGrey);
    // Red at 0.6 over grey: 0.6 × 255 + 0.4 × 90 and 0.4 × 90.
    EXPECT_TRUE(drawpooltest::near(m_screen->at(72, 40), Rgb{189, 36, 36}, 3));
}

TEST_F(WorldDrawDisplayTest, ThePlainEffectAlphaReachesEffectsOfNoSourceOnly)
{
    g_client.setEffectAlpha(0.4f);
    auto plain = std::make_shared<Effect>();
    plain->setId(kEffectId);
    plain->setPosition(kCentre);
    auto ownSpell = std::make_shared<Effect>();
    ownSpell->setId(kEffectId);
    ownSpell->setSourceKind(Client::kOwnSpellEffect);
    ownSpell->setPosition(kCentre);
    auto missile = std::make_shared<Missile>();
    missile->setId(kMissileId);
    missile->setPath(kCentre, Position(101, 100, 7));

    // The map pool is used because the alphas are checked on what it queues, which can be read
    // before anything is painted.
    DrawPool& pool = *g_drawPool.get(DrawPoolType::Map);
    bool built = false;
    g_drawPool.preDraw(DrawPoolType::Map, [&] {
        // An ASSERT in the callback leaves only the callback, and a callback that never ran would
        // check nothing. The flag, tested afterwards, rules out the second case.
        built = true;
        plain->draw(Point(0, 0), true, nullptr);
        ownSpell->draw(Point(32, 0), true, nullptr);
        missile->draw(Point(64, 0), true, nullptr);
        // Effects are queued under First in the order they were drawn, and the missile apart from
        // them under Fourth, so index 0 is the plain effect and index 1 the own spell.
        ASSERT_EQ(pool.getObjects(DrawOrder::First).size(), 2u);
        ASSERT_EQ(pool.getObjects(DrawOrder::Fourth).size(), 1u);
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::First)[0].state.opacity, 0.4f);
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::First)[1].state.opacity, 1.0f) << "own spells keep their slot";
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::Fourth)[0].state.opacity, 1.0f) << "missiles have their own";
    });
    EXPECT_TRUE(built);
}

// The two alphas differ from each other and from 1.0, so a value taken from the wrong setting
// would show.
TEST_F(WorldDrawDisplayTest, OnTheMapEffectsAndMissilesTakeTheirSourcesTransparency)
{
    g_client.setOwnSpellEffectAlpha(0.5f);
    g_client.setMissileAlpha(0.25f);
    auto effect = std::make_shared<Effect>();
    effect->setId(kEffectId);
    effect->setSourceKind(Client::kOwnSpellEffect);
    effect->setPosition(kCentre);
    auto missile = std::make_shared<Missile>();
    missile->setId(kMissileId);
    missile->setPath(kCentre, Position(101, 100, 7));
    auto opaque = std::make_shared<Effect>();
    opaque->setId(kEffectId);
    opaque->setPosition(kCentre);

    DrawPool& pool = *g_drawPool.get(DrawPoolType::Map);
    bool built = false;
    g_drawPool.preDraw(DrawPoolType::Map, [&] {
        built = true;
        // The missile goes first and the opaque effect last, so a draw order or an opacity that
        // was not put back would reach the draw that follows.
        missile->draw(Point(0, 0), true, nullptr);
        effect->draw(Point(32, 0), true, nullptr);
        opaque->draw(Point(64, 0), true, nullptr);
        EXPECT_EQ(pool.getDrawOrder(), DrawOrder::First) << "a missile puts the draw order back";
        ASSERT_EQ(pool.getObjects(DrawOrder::First).size(), 2u);
        ASSERT_EQ(pool.getObjects(DrawOrder::Fourth).size(), 1u) << "missiles are drawn above the things";
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::Fourth)[0].state.opacity, 0.25f);
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::First)[0].state.opacity, 0.5f);
        EXPECT_FLOAT_EQ(pool.getObjects(DrawOrder::First)[1].state.opacity, 1.0f) << "the opacity is for one draw";
    });
    EXPECT_TRUE(built);
}
