// The interface pool built on a pool worker while the map pass on the test's
// thread draws the same item and creature, frame after frame: the item and
// creature widgets share them through setItem and setCreature, and the map
// pass lays the creature's information out from its drawn size. The
// ThreadSanitizer build runs this too.

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/creature_draw_test_support.h"
#include "game/map/map.h"
#include "game/map_test_support.h"
#include "game/session/game_config.h"
#include "game/ui/ui_creature.h"
#include "game/ui/ui_game_widgets_test_support.h"
#include "game/ui/ui_item.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using testsupport::TypeBuilder;

// Draws one item and one creature from two threads at once, frame after frame, then reads two
// pixels back. The fixture brings up a script engine, a hand-driven clock, two one-colour sprites
// and the two thing types that use them. In each frame a worker fills the foreground pool through
// the widgets while the test's thread fills the map pool from the same objects. The join comes
// before the screen is drawn and the clock moves, so neither changes under a running draw.
constexpr Size kScreen(128, 64);
constexpr uint16_t kItem = 100;
constexpr uint16_t kLook = 20;
constexpr int kFrames = 8;
constexpr int kInformation = MapView::DrawNames | MapView::DrawHealthBars;

class UIGameWidgetsThreadsDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        gamewidgettest::registerWidgetClasses();
        // The clock is updated after the manual source is set, so the first frame reads the set
        // time and not the source's initial 0.
        m_time.set(1'000'000'000);
        g_clock.update();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        // The foreground framebuffer has the screen's size, so a widget's coordinates are also the
        // pixels read back at the end.
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        testsupport::writeFile(
            m_dir.path() / "shared.spr",
            fixtures::encodeSpr({fixtures::solidSprite({255, 0, 0, 255}), fixtures::solidSprite({0, 0, 255, 255})},
                                fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/shared"));
        g_things.init();
        g_map.init();
        addType(ThingCategoryItem, kItem, 4, {1});
        // Four x patterns, one layer and one phase make 4 x 1 x 1 x 1 = 4 sprites; all are sprite
        // 2, the blue one, so whichever pattern is drawn the colour is the same.
        addType(ThingCategoryCreature, kLook, 4, {2, 2, 2, 2});
        // The information then reads the creature's drawn size.
        g_gameConfig.setAdjustCreatureInformationBasedCropSize(true);
    }

    void TearDown() override
    {
        // Deferred events run while the map, the types and the script engine still exist.
        g_dispatcher.poll();
        g_map.terminate();
        g_things.terminate();
        // The configuration is global: the crop size switch set in SetUp would otherwise reach
        // later tests.
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    static void addType(ThingCategory category, uint16_t id, uint8_t px, std::vector<uint32_t> sprites)
    {
        const ThingTypePtr type = TypeBuilder(category, id).type();
        type->setPatterns(px, 1, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(1);
        type->setSprites(std::move(sprites));
        type->resizeTextureSlots(1);
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    // Declared before the scope that refers to it, and so destroyed after it.
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(UIGameWidgetsThreadsDisplayTest, TheInterfacePoolDrawsTheMapsItemAndCreatureBesideTheMapPass)
{
    const ItemPtr item = Item::create(kItem);
    const CreaturePtr creature = creaturedrawtest::dressed(kLook);
    creature->setPosition(Position(100, 100, 7));
    auto itemWidget = std::make_shared<UIItem>();
    itemWidget->setRect(Rect(0, 0, 32, 32));
    itemWidget->setItem(item);
    auto creatureWidget = std::make_shared<UICreature>();
    creatureWidget->setRect(Rect(32, 0, 64, 64));
    creatureWidget->setCreature(creature);
    // Events queued while the widgets were set up run here, before a second thread is at work.
    g_dispatcher.poll();

    ThreadPool workers(1);
    const MapPosInfo info = creaturedrawtest::viewInfo();
    for (int frame = 0; frame < kFrames; ++frame) {
        // The lambda holds references to locals; the get() within the same iteration ends the task
        // before they can go away.
        std::future<void> interface = workers.submit([&] {
            g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
                itemWidget->drawSelf(DrawPoolType::Foreground);
                creatureWidget->drawSelf(DrawPoolType::Foreground);
            });
        });
        g_drawPool.preDraw(
            DrawPoolType::Map,
            [&] {
                item->draw(Point(224, 160), true, nullptr);
                creature->draw(Point(256, 160), true, nullptr);
                creature->drawInformation(info, Point(256, 160), kInformation);
            },
            nullptr, info.rect, info.rect);
        // Waits for the worker and rethrows what its task threw. Without the wait, the screen
        // could be drawn from a half-filled foreground pool.
        interface.get();
        g_drawPool.preDraw(
            DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
        m_screen->draw();
        m_time.advanceMillis(16);
        g_clock.update();
    }
    // The interface pool lies over the map pool, which draws off the screen.
    EXPECT_TRUE(near(m_screen->at(16, 16), Rgb{255, 0, 0})) << "the item";
    // Both reads are widget centres: (16, 16) in the item's 32 x 32, and 32 + 64 / 2 = 64 across,
    // 64 / 2 = 32 down for the creature.
    EXPECT_TRUE(near(m_screen->at(64, 32), Rgb{0, 0, 255})) << "the creature, centred";
}
