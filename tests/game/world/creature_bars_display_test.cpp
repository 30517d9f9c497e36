// The health bars of a crowd drawn through the pools onto a screen: the
// creature-information pool groups the bars' frames and fills by colour, and
// every bar still reaches the screen whole, black frame and coloured fill,
// over the map.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/creature_draw_test_support.h"
#include "game/map/map_view.h"
#include "game/map_test_support.h"
#include "game/world/creature.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;

constexpr Size kScreen(480, 352);
constexpr int kCrowd = 12;
constexpr int kColumns = 4;
const Color kMapGrey(90, 90, 90);
const Rgb kBlack{0, 0, 0};

class CreatureBarsDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        testsupport::registerCreatureClasses();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        g_drawPool.get(DrawPoolType::Map)->setFramebuffer(kScreen);
    }

    void TearDown() override
    {
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;

private:
    testsupport::LuaEngineSession m_lua;
};

Rgb rgbOf(const Color& color)
{
    return {color.r(), color.g(), color.b()};
}

} // namespace

TEST_F(CreatureBarsDisplayTest, EveryBarOfACrowdReachesTheScreenWithItsFrameAndFill)
{
    // Health from 8 to 96 percent: the fills take every colour of the bands.
    std::vector<std::shared_ptr<Creature>> crowd;
    std::vector<Point> squares;
    for (int i = 0; i < kCrowd; ++i) {
        auto creature = std::make_shared<Creature>();
        creature->setId(0x40000000u + uint32_t(i));
        creature->setPosition(Position(100, 100, 7));
        creature->setHealthPercent(uint8_t(8 + 8 * i));
        crowd.push_back(creature);
        squares.emplace_back(20 + 110 * (i % kColumns), 40 + 100 * (i / kColumns));
    }
    const MapPosInfo info = creaturedrawtest::viewInfo();
    g_drawPool.preDraw(
        DrawPoolType::Map,
        [&] {
            g_drawPool.addFilledRect(info.rect, kMapGrey);
            for (size_t i = 0; i < crowd.size(); ++i)
                crowd[i]->drawInformation(info, squares[i], MapView::DrawThings | MapView::DrawHealthBars);
        },
        nullptr, info.rect, info.rect);
    g_drawPool.preDraw(
        DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
    m_screen->draw();

    // A square drawn at (x, y) has its bar from (x, y - 2), 31 by 4 pixels.
    for (size_t i = 0; i < crowd.size(); ++i) {
        SCOPED_TRACE(i);
        const Point& at = squares[i];
        EXPECT_TRUE(near(m_screen->at(at.x, at.y - 2), kBlack)) << "the frame's corner";
        EXPECT_TRUE(near(m_screen->at(at.x + 30, at.y - 1), kBlack)) << "the frame beyond the fill";
        EXPECT_TRUE(near(m_screen->at(at.x + 1, at.y - 1), rgbOf(crowd[i]->getInformationColor()))) << "the fill";
        EXPECT_TRUE(near(m_screen->at(at.x + 1, at.y + 4), rgbOf(kMapGrey))) << "the map under the bar";
    }
}
