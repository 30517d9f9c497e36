// Widgets the map keeps over tiles, items and creatures: where a frame of
// the view puts them (walking, jumping, lifted and displaced creatures,
// margins, a stretched view, the HUD scale), which entries are left alone,
// and how often the interface is asked to repaint.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/stdext/time.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/platform_window.h"
#include "script/lua_test_support.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_widget.h"

namespace {

using mapviewtest::HudScale;
using mapviewtest::kCentre;
using testsupport::TypeBuilder;

constexpr uint16_t kGround = 1;
constexpr uint16_t kLift = 2;
constexpr uint16_t kPlainItem = 3;
constexpr uint16_t kLook = 128;
constexpr uint16_t kDisplacedLook = 129;
constexpr uint16_t kNudgedLook = 130;
constexpr uint16_t kFarDisplacedLook = 131;
const Size kWidgetSize(40, 12);

class MapAttachedWidgetsTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        setClock(1'000'000);
        m_lua.start();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<UIWidget>();
        g_things.init();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150);
        TypeBuilder(ThingCategoryItem, kLift).elevation(8);
        TypeBuilder(ThingCategoryItem, kPlainItem);
        TypeBuilder(ThingCategoryCreature, kLook);
        TypeBuilder(ThingCategoryCreature, kDisplacedLook).type()->setDisplacement(Point(8, 4));
        TypeBuilder(ThingCategoryCreature, kNudgedLook).type()->setDisplacement(Point(1, 0));
        TypeBuilder(ThingCategoryCreature, kFarDisplacedLook).type()->setDisplacement(Point(15, 0));
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        mapviewtest::startMap();
        mapviewtest::fill(kGround, 96, 96, 104, 104, 7);
    }

    void TearDown() override
    {
        mapviewtest::stopMap();
        // Steps and jumps left pending hold their creatures until they run.
        setClock(2'000'000);
        g_dispatcher.poll();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        g_things.terminate();
        g_game.setClientVersion(0);
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
            g_game.disableFeature(Crv::GameFeature(feature));
        g_gameConfig = GameConfig{};
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    void setClock(int64_t millis)
    {
        m_now = millis;
        m_time.set(millis * 1000);
        g_clock.update();
    }
    void advance(int millis)
    {
        setClock(m_now + millis);
        g_dispatcher.poll();
    }

    static UIWidgetPtr attach(const AttachableObjectPtr& object)
    {
        auto widget = std::make_shared<UIWidget>();
        widget->setRect(Rect(Point(0, 0), kWidgetSize));
        g_map.addAttachedWidgetToObject(widget, object);
        return widget;
    }

    static CreaturePtr creatureAt(const Position& position, uint16_t look = kLook)
    {
        auto creature = std::make_shared<Creature>();
        creature->setId(0x10000001);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(look);
        creature->setOutfit(outfit, false);
        creature->setSpeed(220);
        g_map.addThing(creature, position);
        return creature;
    }

    // How many repaints of the interface pool the call asked for.
    static int repaintsDuring(const std::function<void()>& call)
    {
        const DrawPool& pool = *g_drawPool.get(DrawPoolType::Foreground);
        const int64_t before = pool.refreshElapsed();
        call();
        return int((pool.refreshElapsed() - before) / 1000);
    }

    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};
    int64_t m_now = 0;
    int m_maxTextureSize = 0;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// The view is 15 x 11 squares of 32 pixels over (0, 0)-(479, 351): the
// camera's square (100, 100, 7) has its corner at (224, 160).
TEST_F(MapAttachedWidgetsTest, AWidgetFollowsItsTileItemOrCreature)
{
    struct Case
    {
        const char* name;
        std::function<AttachableObjectPtr()> object;
        Point corner;
    };
    const std::vector<Case> cases = {
        {"the camera's tile", [] { return g_map.getTile(kCentre); }, {224, 160}},
        {"a tile north-east", [] { return g_map.getTile(Position(101, 99, 7)); }, {256, 128}},
        {"a tile a floor up, one square up and left on the screen",
         [] { return g_map.getOrCreateTile(Position(100, 100, 6)); },
         {192, 128}},
        {"an item on a tile", [] { return mapviewtest::placeItem(kPlainItem, Position(102, 100, 7)); }, {288, 160}},
        {"a standing creature, moved right 16 and up 2", [] { return creatureAt(kCentre); }, {240, 158}},
        {"a creature lifted by its tile",
         [] {
             mapviewtest::placeItem(kLift, Position(101, 100, 7));
             return creatureAt(Position(101, 100, 7));
         },
         {264, 150}},
        {"a displaced creature", [] { return creatureAt(kCentre, kDisplacedLook); }, {232, 154}},
    };
    auto view = mapviewtest::viewAt(kCentre);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttachableObjectPtr object = c.object();
        const UIWidgetPtr widget = attach(object);
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect(), Rect(c.corner, kWidgetSize));
        EXPECT_TRUE(g_map.removeAttachedWidgetFromObject(widget));
        if (object->isThing())
            g_map.removeThing(std::static_pointer_cast<Thing>(object));
    }
}

TEST_F(MapAttachedWidgetsTest, TheDisplacementCountsOnlyWithoutTheUndisplacedFeature)
{
    struct Case
    {
        bool undisplaced;
        Point corner;
    };
    auto view = mapviewtest::viewAt(kCentre);
    for (const Case& c : {Case{false, {232, 154}}, Case{true, {240, 158}}}) {
        SCOPED_TRACE(c.undisplaced);
        if (c.undisplaced)
            g_game.enableFeature(Crv::kFeatureSignedDisplacement);
        else
            g_game.disableFeature(Crv::kFeatureSignedDisplacement);
        const CreaturePtr creature = creatureAt(kCentre, kDisplacedLook);
        const UIWidgetPtr widget = attach(creature);
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect().topLeft(), c.corner);
        g_map.removeAttachedWidgetFromObject(widget);
        g_map.removeThing(creature);
    }
}

TEST_F(MapAttachedWidgetsTest, AWalkingOrJumpingCreatureCarriesItsWidgetAlong)
{
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(860);
    auto view = mapviewtest::viewAt(kCentre);
    const CreaturePtr creature = creatureAt(Position(99, 100, 7));
    const UIWidgetPtr widget = attach(creature);
    // The server moves it east; the step starts a square behind.
    creature->setPosition(kCentre);
    creature->walk(Position(99, 100, 7), kCentre);
    ASSERT_TRUE(creature->isWalking());
    struct Frame
    {
        int after;
        Point corner;
    };
    for (const Frame& f : {Frame{0, {208, 158}}, Frame{350, {224, 158}}, Frame{350, {240, 158}}}) {
        SCOPED_TRACE(f.after);
        advance(f.after);
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect().topLeft(), f.corner);
    }

    // A jump of 20 pixels over a second is at its top half-way.
    creature->jump(20, 1000);
    advance(500);
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(220, 138));
}

// The local player is where its unconfirmed steps have taken it, before
// the server agrees.
TEST_F(MapAttachedWidgetsTest, TheLocalPlayersWidgetFollowsItsPreWalk)
{
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(860);
    auto view = mapviewtest::viewAt(kCentre);
    const auto player = std::make_shared<LocalPlayer>();
    player->setId(1);
    player->setSpeed(220);
    g_map.addThing(player, kCentre);
    g_game.setLocalPlayer(player);
    const UIWidgetPtr widget = attach(player);

    player->preWalk(Crv::East);
    // A step of 700 ms, ended; the server has not answered.
    advance(700);
    ASSERT_FALSE(player->isWalking());
    ASSERT_TRUE(player->isPreWalking());
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(272, 158));
    g_game.setLocalPlayer(nullptr);
}

TEST_F(MapAttachedWidgetsTest, MarginsTheMapRectangleAndTheStretchMoveTheCorner)
{
    struct Case
    {
        const char* name;
        Rect mapRect;
        int left, right, top, bottom;
        Point corner;
    };
    // The square (101, 101, 7) lies 256 x 192 pixels into the view.
    const std::vector<Case> cases = {
        {"no margins", mapviewtest::kMapRect, 0, 0, 0, 0, {256, 192}},
        {"left and top margins push, right and bottom pull", mapviewtest::kMapRect, 5, 2, 1, 4, {259, 189}},
        {"a map rectangle off the origin", Rect(10, 20, 480, 352), 0, 0, 0, 0, {266, 212}},
        {"a map drawn at twice its size", Rect(0, 0, 960, 704), 0, 0, 0, 0, {512, 384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = mapviewtest::viewAt(kCentre);
        view->updateRect(c.mapRect);
        const UIWidgetPtr widget = attach(g_map.getTile(Position(101, 101, 7)));
        widget->setMarginLeft(c.left);
        widget->setMarginRight(c.right);
        widget->setMarginTop(c.top);
        widget->setMarginBottom(c.bottom);
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect(), Rect(c.corner, kWidgetSize));
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

TEST_F(MapAttachedWidgetsTest, TheHudScaleDividesTheCornerCuttingTowardZero)
{
    struct Case
    {
        const char* name;
        Point mapCorner;
        Point corner;
    };
    // The square (96, 96, 7) lies 96 x 32 pixels into the view.
    const std::vector<Case> cases = {
        {"even pixels", {4, 28}, {50, 30}},
        {"odd pixels lose their half", {5, 29}, {50, 30}},
        {"a corner left of the window cuts toward zero, not down", {-197, 28}, {-50, 30}},
    };
    const HudScale scale(2.0f);
    ASSERT_EQ(g_app.getHUDScale(), 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = mapviewtest::viewAt(kCentre);
        view->updateRect(Rect(c.mapCorner, mapviewtest::kMapRect.size()));
        const UIWidgetPtr widget = attach(g_map.getTile(Position(96, 96, 7)));
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect(), Rect(c.corner, kWidgetSize));
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

TEST_F(MapAttachedWidgetsTest, HiddenDestroyedAndUnplacedEntriesAreLeftWhereTheyAre)
{
    auto view = mapviewtest::viewAt(kCentre);
    const Rect start(Point(0, 0), kWidgetSize);
    struct Case
    {
        const char* name;
        std::function<UIWidgetPtr()> entry;
    };
    const std::vector<Case> cases = {
        {"a hidden widget",
         [] {
             UIWidgetPtr widget = attach(g_map.getTile(kCentre));
             widget->hide();
             return widget;
         }},
        {"a destroyed widget still listed",
         [] {
             UIWidgetPtr widget = attach(g_map.getTile(kCentre));
             widget->destroy();
             return widget;
         }},
        {"an item on no square", [] { return attach(testsupport::makeThing<Item>(kPlainItem)); }},
        {"a creature off the map", [] { return attach(std::make_shared<Creature>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr widget = c.entry();
        EXPECT_EQ(repaintsDuring([&] { g_map.updateAttachedWidgets(view); }), 0);
        EXPECT_EQ(widget->getRect(), start);
        g_map.removeAttachedWidgetFromObject(widget);
    }

    // A hidden widget keeps its last place until it shows again.
    const UIWidgetPtr widget = attach(g_map.getTile(kCentre));
    g_map.updateAttachedWidgets(view);
    widget->hide();
    view->updateRect(Rect(10, 10, 480, 352));
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(224, 160));
    widget->show();
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(234, 170));
}

TEST_F(MapAttachedWidgetsTest, ManyMovesShareOneRepaintAndAnUnchangedFrameHasNone)
{
    auto view = mapviewtest::viewAt(kCentre);
    std::vector<UIWidgetPtr> widgets;
    for (int x = 98; x <= 102; ++x)
        widgets.push_back(attach(g_map.getTile(Position(x, 100, 7))));

    EXPECT_EQ(repaintsDuring([&] { g_map.updateAttachedWidgets(view); }), 1);
    for (size_t i = 0; i < widgets.size(); ++i)
        EXPECT_EQ(widgets[i]->getRect().topLeft(), Point(160 + 32 * int(i), 160));

    // The same frame again moves nothing and asks for nothing.
    EXPECT_EQ(repaintsDuring([&] { g_map.updateAttachedWidgets(view); }), 0);
    EXPECT_EQ(widgets[0]->getRect().topLeft(), Point(160, 160));

    // The camera a square west moves them all, still with one repaint.
    view->setCameraPosition(Position(99, 100, 7));
    view->updateRect(mapviewtest::kMapRect);
    EXPECT_EQ(repaintsDuring([&] { g_map.updateAttachedWidgets(view); }), 1);
    EXPECT_EQ(widgets[0]->getRect().topLeft(), Point(192, 160));
}

TEST_F(MapAttachedWidgetsTest, TheViewsFramePlacesItsWidgets)
{
    auto view = mapviewtest::viewAt(kCentre);
    const UIWidgetPtr widget = attach(g_map.getTile(Position(101, 101, 7)));
    view->preLoad();
    EXPECT_EQ(widget->getRect().topLeft(), Point(256, 192));
}

// Drawn by widget, a creature's information is its attached widget placed
// over it by the map's frame; the map pass queues nothing for it into any
// pool, where without the widget setting it queues the rows.
TEST_F(MapAttachedWidgetsTest, TheInformationWidgetIsPlacedNotQueuedByTheMapPass)
{
    auto view = mapviewtest::viewAt(kCentre);
    const CreaturePtr creature = creatureAt(kCentre);
    creature->setHealthPercent(100);
    const auto widget = std::make_shared<UIWidget>();
    widget->setRect(Rect(Point(0, 0), kWidgetSize));
    creature->setWidgetInformation(widget);

    const MapPosInfo& info = view->getPosInfo();
    for (const bool byWidget : {false, true}) {
        SCOPED_TRACE(byWidget);
        g_gameConfig.setDrawInformationByWidget(byWidget);
        g_drawPool.preDraw(
            DrawPoolType::Map,
            [&] { creature->drawInformation(info, Point(224, 160), MapView::DrawThings | MapView::DrawHealthBars); },
            nullptr, info.rect, info.rect);
        const DrawPool& interface = *g_drawPool.get(DrawPoolType::Foreground);
        for (const DrawOrder order :
             {DrawOrder::First, DrawOrder::Second, DrawOrder::Third, DrawOrder::Fourth, DrawOrder::Fifth})
            EXPECT_TRUE(interface.getObjects(order).empty());
        g_drawPool.preDraw(
            DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
        EXPECT_EQ(pooltest::takeFrame(*g_drawPool.get(DrawPoolType::CreatureInformation)).empty(), byWidget);
    }

    view->preLoad();
    EXPECT_EQ(widget->getRect(), Rect(Point(240, 158), kWidgetSize));
    EXPECT_TRUE(g_map.isWidgetAttached(widget));
    creature->setWidgetInformation(nullptr);
    g_map.removeThing(creature);
}

// Scripts set the HUD scale to any number; one that cannot divide leaves the
// corner in window pixels, where dividing by it would give infinity or NaN.
TEST_F(MapAttachedWidgetsTest, OnlyAPositiveFiniteHudScaleDividesTheCorner)
{
    struct Case
    {
        const char* name;
        float scale;
        Point corner;
    };
    // Unscaled, the square (96, 96, 7) lies at (100, 60).
    const std::vector<Case> cases = {
        {"1.5 cuts toward zero", 1.5f, {66, 40}},
        {"0", 0.0f, {100, 60}},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), {100, 60}},
        {"infinity", std::numeric_limits<float>::infinity(), {100, 60}},
        {"negative", -2.0f, {100, 60}},
        {"so small that the corner passes the int range", 1e-30f, {100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HudScale scale(c.scale);
        auto view = mapviewtest::viewAt(kCentre);
        view->updateRect(Rect(Point(4, 28), mapviewtest::kMapRect.size()));
        const UIWidgetPtr widget = attach(g_map.getTile(Position(96, 96, 7)));
        g_map.updateAttachedWidgets(view);
        EXPECT_EQ(widget->getRect(), Rect(c.corner, kWidgetSize));
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

// A view without a rectangle, or one too narrow to show a pixel column of
// the map, leaves its widgets where the last frame put them.
TEST_F(MapAttachedWidgetsTest, AViewWithoutGeometryMovesNoWidget)
{
    struct Case
    {
        const char* name;
        Rect mapRect;
    };
    const std::vector<Case> cases = {
        {"an empty map rectangle", Rect(0, 0, 0, 0)},
        {"a map rectangle of one column", Rect(0, 0, 1, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = mapviewtest::viewAt(kCentre);
        const UIWidgetPtr widget = attach(g_map.getTile(Position(101, 101, 7)));
        g_map.updateAttachedWidgets(view);
        ASSERT_EQ(widget->getRect().topLeft(), Point(256, 192));
        view->updateRect(c.mapRect);
        EXPECT_EQ(repaintsDuring([&] { g_map.updateAttachedWidgets(view); }), 0);
        EXPECT_EQ(widget->getRect(), Rect(Point(256, 192), kWidgetSize));
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

// A view of 101 squares a side draws at half scale, 16 pixels a square; over
// a map rectangle of its own source size nothing is stretched, and the
// camera's square lies at (800, 800).
namespace {

MapViewPtr halfScaleView()
{
    auto view = mapviewtest::viewAt(kCentre, Size(101, 101));
    view->updateRect(Rect(0, 0, 1616, 1616));
    EXPECT_EQ(view->getPosInfo().scaleFactor, 0.5f);
    return view;
}

} // namespace

TEST_F(MapAttachedWidgetsTest, AtHalfScaleTheCreaturesShiftCutsTowardZero)
{
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(860);
    auto view = halfScaleView();
    // At the start of a step east, 32 behind and displaced by 1: the shift
    // is (-32 - 1 + 16) x 0.5 = -8.5, cut to -8.
    const CreaturePtr creature = creatureAt(Position(99, 100, 7), kNudgedLook);
    const UIWidgetPtr widget = attach(creature);
    creature->setPosition(kCentre);
    creature->walk(Position(99, 100, 7), kCentre);
    ASSERT_EQ(creature->getWalkOffset(), Point(-32, 0));
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(792, 799));
    // The step ends here; what it schedules last runs as the fixture goes.
    advance(700);
}

TEST_F(MapAttachedWidgetsTest, AtHalfScaleAJumpOfHalfAPixelRoundsAwayFromZero)
{
    auto view = halfScaleView();
    // A jump at its top of 5 pixels is 2.5 at this scale, rounded to 3.
    const CreaturePtr creature = creatureAt(kCentre);
    const UIWidgetPtr widget = attach(creature);
    creature->jump(5, 1024);
    advance(512);
    ASSERT_EQ(creature->getJumpOffset(), PointF(5.0f, 5.0f));
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(805, 796));
}

TEST_F(MapAttachedWidgetsTest, TheStretchCutsTheCornerTowardZero)
{
    // Over 720 x 528 pixels the view is stretched by 1.5. A creature
    // displaced by 15 on the square (94, 96, 7) stands 33 pixels into the
    // view: 49.5, cut to 49.
    auto view = mapviewtest::viewAt(kCentre);
    view->updateRect(Rect(0, 0, 720, 528));
    ASSERT_EQ(view->getPosInfo().horizontalStretchFactor, 1.5f);
    const CreaturePtr creature = creatureAt(Position(94, 96, 7), kFarDisplacedLook);
    const UIWidgetPtr widget = attach(creature);
    g_map.updateAttachedWidgets(view);
    EXPECT_EQ(widget->getRect().topLeft(), Point(49, 45));
}

namespace {

// A vertical layout that counts its passes and those that moved a child.
class CountingLayout : public UIVerticalLayout
{
public:
    using UIVerticalLayout::UIVerticalLayout;
    int passes = 0;
    int placingPasses = 0;

protected:
    bool internalUpdate() override
    {
        ++passes;
        const bool placed = UIVerticalLayout::internalUpdate();
        placingPasses += placed ? 1 : 0;
        return placed;
    }
};

} // namespace

// The map moves a widget with its layout suspended: the children follow in
// the dispatcher's deferred phase, in one pass however often the widget moved.
TEST_F(MapAttachedWidgetsTest, AMovedWidgetsLayoutRunsOnceInTheDeferredPhase)
{
    const UIWidgetPtr widget = attach(g_map.getTile(Position(101, 101, 7)));
    const auto layout = std::make_shared<CountingLayout>(widget);
    widget->setLayout(layout);
    const auto child = std::make_shared<UIWidget>();
    child->setSize(Size(10, 4));
    widget->addChild(child);
    g_dispatcher.poll();
    ASSERT_EQ(child->getRect().topLeft(), Point(0, 0));
    const int passesBefore = layout->passes;

    auto view = mapviewtest::viewAt(kCentre);
    g_map.updateAttachedWidgets(view);
    view->updateRect(Rect(10, 20, 480, 352));
    g_map.updateAttachedWidgets(view);
    ASSERT_EQ(widget->getRect().topLeft(), Point(266, 212));
    EXPECT_EQ(layout->passes, passesBefore) << "no pass while the widget moves";
    EXPECT_EQ(child->getRect().topLeft(), Point(0, 0));

    const int placingBefore = layout->placingPasses;
    g_dispatcher.poll();
    EXPECT_EQ(child->getRect().topLeft(), Point(266, 212));
    EXPECT_EQ(layout->placingPasses - placingBefore, 1);
    EXPECT_FALSE(layout->isUpdateDisabled());
}
