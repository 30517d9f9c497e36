// The map view and tile drawing into the real draw pools on a display: what
// a tile queues in which draw order and how far elevation lifts it, the
// squares a neighbour's corpse hands over, the map pass's floors and shadow
// layer and its drawing order around walkers, the light map's frame hash,
// and a generated map drawn with its light and read back pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/map/light_view.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/world/effect.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::Rgb;
using mapviewtest::kCentre;
using mapviewtest::placeItem;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// 15 by 11 squares of 32 pixels, the part shown of the 18 by 14 squares the map's frame buffer
// holds (576 by 448).
constexpr Size kScreen(480, 352);
// A lamp's light starts at the middle of its sprite, half a pixel off its
// square's centre, and the light map is filtered between squares: the
// strengths on the screen come within a few steps of the square's own.
constexpr int kFilterTolerance = 6;

enum ItemId : uint16_t {
    kGround = 1,
    kBorder,
    kBigGround,
    kElevated,
    kBottom,
    kCommon,
    kTop,
    kLamp,
    kCorpse,
    kWall,
};
constexpr uint16_t kEffectId = 1;

// Sprite 1 grey, 2 red, 3 blue.
const Rgb kGrey{90, 90, 90};
// The top-left corner of every quad queued in a draw order, in queue order.
std::vector<Point> corners(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<Point> points;
    for (const auto& object : objects) {
        if (!object.coords)
            continue;
        const VertexArray& vertices = object.coords->getVertexArray();
        // A quad is two triangles: 6 vertices of 2 floats, 12 in a row, and the first vertex is
        // its top-left corner. The bound leaves out an incomplete tail.
        for (size_t i = 0; i + 12 <= vertices.getFloatCount(); i += 12)
            points.emplace_back(int(vertices.vertices()[i]), int(vertices.vertices()[i + 1]));
    }
    return points;
}

std::vector<Point> corners(const DrawPool& pool, DrawOrder order)
{
    return corners(pool.getObjects(order));
}

class MapViewDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    // The order follows what each step needs: sprites come before the types that name them, and
    // the types before the map that places them. TearDown() takes them apart in the opposite
    // direction, map first.
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        // Creatures on the map raise their events as script objects.
        testsupport::registerCreatureClasses();
        setClock(1'000'000);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        const std::vector<std::vector<uint8_t>> sprites = {fixtures::solidSprite({90, 90, 90, 255}),
                                                           fixtures::solidSprite({255, 0, 0, 255}),
                                                           fixtures::solidSprite({0, 0, 255, 255})};
        testsupport::writeFile(m_dir.path() / "map.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/map"));
        g_things.init();
        addType(TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround), 1);
        addType(TypeBuilder(ThingCategoryItem, kBorder).attr(ThingAttrGroundBorder), 2);
        addType(TypeBuilder(ThingCategoryItem, kBigGround).attr(ThingAttrGround).size(2, 2), 1);
        addType(TypeBuilder(ThingCategoryItem, kElevated).attr(ThingAttrOnBottom).elevation(8), 2);
        addType(TypeBuilder(ThingCategoryItem, kBottom).attr(ThingAttrOnBottom), 3);
        addType(TypeBuilder(ThingCategoryItem, kCommon), 3);
        addType(TypeBuilder(ThingCategoryItem, kTop).attr(ThingAttrOnTop), 3);
        addType(TypeBuilder(ThingCategoryItem, kLamp).light(5), 2);
        addType(TypeBuilder(ThingCategoryItem, kCorpse).attr(ThingAttrLyingCorpse).size(2, 2), 3);
        addType(TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrOnBottom).attr(ThingAttrNotWalkable), 3);
        addType(TypeBuilder(ThingCategoryEffect, kEffectId), 3);
        mapviewtest::startMap();
    }

    void TearDown() override
    {
        mapviewtest::stopMap();
        g_things.terminate();
        g_game.setClientVersion(0);
        // Tests here change settings such as the supported version and the transparent floor
        // range; a fresh GameConfig undoes them together.
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // Gives a type the least it needs to be drawn: one pattern, one layer, one phase. A sprite id
    // is needed for each square of its size, so a 2 by 2 type repeats the id four times.
    static void addType(TypeBuilder builder, uint32_t sprite)
    {
        const ThingTypePtr& type = builder.type();
        type->setPatterns(1, 1, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(1);
        const Size size = type->getSize();
        type->setSprites(std::vector<uint32_t>(size_t(size.width() * size.height()), sprite));
        type->resizeTextureSlots(1);
    }

    static void useClientVersion(uint16_t version)
    {
        g_gameConfig.setLastSupportedVersion(version);
        g_game.setClientVersion(version);
    }

    // The time source counts in microseconds, hence the factor 1000; the clock keeps its old
    // reading until update(), so both steps are needed.
    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // Runs the callback while the pool is being built, then hands the frame over.
    static void build(DrawPoolType type, const std::function<void()>& callback) { g_drawPool.preDraw(type, callback); }

    // Takes the finished frame out of the pool and returns it by reference, not as a copy, so it
    // is read before the next build of that pool. Some tests call it just to take the frame away.
    static std::vector<DrawPool::DrawObject>& frameOf(DrawPoolType type)
    {
        return pooltest::takeFrame(*g_drawPool.get(type));
    }

    // The map and light passes of one frame, drawn on the screen.
    void drawFrame(MapView& view)
    {
        // preLoad() comes first, since both passes read their rectangles from the view's position
        // info. The light pass is left out when the light map is off; when it runs, clear()
        // empties the sources, drawLights() collects them and draw() turns them into the map.
        view.preLoad();
        const MapPosInfo& info = view.getPosInfo();
        g_drawPool.preDraw(
            DrawPoolType::Map, [&] { view.drawFloor(); }, nullptr, info.rect, info.srcRect);
        LightView& light = *view.getLightView();
        if (light.isEnabled()) {
            g_drawPool.preDraw(DrawPoolType::Light, [&] {
                light.clear();
                view.drawLights();
                light.draw(info.rect, info.srcRect);
            });
        }
        m_screen->draw();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    // Declared before m_scope, which refers to it: members are built in this order and destroyed
    // in reverse, so the source outlives the scope that puts it in place.
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};
    MapPosInfo m_info;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(MapViewDrawDisplayTest, ATileQueuesItsStackInLayerOrderLiftedByElevation)
{
    placeItem(kGround, kCentre);
    for (int i = 0; i < 4; ++i)
        placeItem(kElevated, kCentre);
    placeItem(kBottom, kCentre);
    placeItem(kCommon, kCentre);
    placeItem(kTop, kCentre);
    auto effect = std::make_shared<Effect>();
    effect->setId(kEffectId);
    g_map.addThing(effect, kCentre);
    const TilePtr& tile = g_map.getTile(kCentre);

    // The queue is checked inside the callback, because preDraw() hands the frame over once it
    // returns.
    build(DrawPoolType::Map, [&] {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        tile->draw(m_info, Point(64, 64), MapView::DrawThings, nullptr, nullptr);
        EXPECT_EQ(pool.getDrawOrder(), DrawOrder::First) << "the draw order goes back after each thing";
        EXPECT_EQ(corners(pool, DrawOrder::First), (std::vector<Point>{{64, 64}}));
        // Four elevations of 8 lift by 0, 8, 16 and 24; the fifth thing and
        // the common item stay at the largest elevation, 24, not 32; the top
        // item starts again from 0.
        EXPECT_EQ(corners(pool, DrawOrder::Third),
                  (std::vector<Point>{{64, 64}, {56, 56}, {48, 48}, {40, 40}, {40, 40}, {40, 40}, {64, 64}}));
        EXPECT_EQ(corners(pool, DrawOrder::Fourth), (std::vector<Point>{{64, 64}})) << "effects go on top, unlifted";
    });
}

TEST_F(MapViewDrawDisplayTest, GroundsAndBordersOfOneSquareGetTheirOwnOrders)
{
    struct Case
    {
        uint16_t id;
        DrawOrder order;
    };
    for (const Case& c :
         {Case{kGround, DrawOrder::First}, Case{kBorder, DrawOrder::Second}, Case{kBigGround, DrawOrder::Third}}) {
        // A tile of its own, off the map and holding one thing, so a queue of one object can come
        // from nothing else. The ground two squares wide joins the items in the third order, not
        // the plain ground in the first.
        auto tile = std::make_shared<Tile>(kCentre);
        tile->addThing(testsupport::makeThing<Item>(c.id), kStackPosByPriority);
        build(DrawPoolType::Map, [&] {
            tile->draw(m_info, Point(64, 64), MapView::DrawThings, nullptr, nullptr);
            EXPECT_EQ(pooltest::queuedObjectCount(*g_drawPool.getCurrentPool()), 1u) << c.id;
            EXPECT_EQ(corners(*g_drawPool.getCurrentPool(), c.order).size(), 1u) << c.id;
        });
    }
}

TEST_F(MapViewDrawDisplayTest, AFilledTileDrawsOnlyItsSquare)
{
    placeItem(kGround, kCentre);
    placeItem(kCommon, kCentre);
    const TilePtr& tile = g_map.getTile(kCentre);
    tile->setFill(Color(255, 0, 0));
    build(DrawPoolType::Map, [&] {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        tile->draw(m_info, Point(64, 32), MapView::DrawThings, nullptr, nullptr);
        ASSERT_EQ(pooltest::queuedObjectCount(pool), 1u);
        const DrawPool::DrawObject& square = pool.getObjects(DrawOrder::First).at(0);
        EXPECT_FALSE(square.coords->isTextured());
        const float* v = square.coords->getVertexArray().vertices();
        // Floats 0 and 1 are the first vertex and 10 and 11 the last of the six, opposite corners:
        // (64, 32) to (96, 64), one square of 32.
        EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[10], v[11]}), (std::array<float, 4>{64, 32, 96, 64}));
    });
}

TEST_F(MapViewDrawDisplayTest, ALargeCorpseDrawsTheSquaresItCovers)
{
    const Position covered(99, 99, 7);
    placeItem(kGround, covered);
    placeItem(kTop, covered);
    placeItem(kGround, kCentre);
    placeItem(kCorpse, kCentre);
    const TilePtr& neighbour = g_map.getTile(covered);
    const TilePtr& owner = g_map.getTile(kCentre);
    // The neighbour goes first: onAddInMapView() gives a tile its own corpses back, and the
    // owner's call then takes them from the squares its corpse covers. The other way round the
    // mark would be lost.
    neighbour->onAddInMapView();
    owner->onAddInMapView();
    CorpseDrawOwners owners;
    neighbour->collectCorpseDrawOwners(owners);
    owner->collectCorpseDrawOwners(owners);
    ASSERT_EQ(owners.at(neighbour.get()), owner.get());

    build(DrawPoolType::Map, [&] {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        // The neighbour finds itself in owners and stops after its ground. Its top is left for the
        // owner, which queues it after the corpse, so that it lands over the corpse and not under
        // it.
        neighbour->draw(m_info, Point(32, 32), MapView::DrawThings, nullptr, &owners);
        EXPECT_FALSE(neighbour->drawsOwnCorpses());
        EXPECT_EQ(corners(pool, DrawOrder::First).size(), 1u) << "its ground";
        EXPECT_TRUE(corners(pool, DrawOrder::Third).empty()) << "but not its top";
        owner->draw(m_info, Point(64, 64), MapView::DrawThings, nullptr, &owners);
        // The corpse, two squares wide and high, reaches up-left; then the
        // covered square's top, shifted by the square difference.
        EXPECT_EQ(corners(pool, DrawOrder::Third), (std::vector<Point>{{32, 32}, {32, 32}}));
    });
}

// Squares are placed from the range's corner: the camera, 8 columns and 6 rows in, is at (256,
// 192); one floor deeper shifts by a square to (288, 224).
TEST_F(MapViewDrawDisplayTest, TheMapPassDrawsDeeperFloorsFirstUnderTheShadow)
{
    const Position camera(100, 100, 9);
    g_map.setCentralPosition(camera);
    placeItem(kGround, Position(100, 100, 10));
    placeItem(kGround, camera);
    auto view = mapviewtest::viewAt(camera);
    view->m_shadowFloorIntensity = 0.5f;
    view->updateVisibleTiles();
    ASSERT_EQ(view->getFloorMax(), 10);
    ASSERT_EQ(view->getFloorMin(), 9);

    build(DrawPoolType::Map, [&] { view->drawFloor(); });
    const auto& frame = frameOf(DrawPoolType::Map);
    std::vector<Point> order;
    for (const auto& object : frame) {
        if (!object.coords)
            continue;
        // The shadow layer is the one quad without a texture. (-1, -1) stands for it in the list,
        // so one comparison covers its place between the floors.
        if (!object.coords->isTextured()) {
            EXPECT_FLOAT_EQ(object.state.opacity, 0.5f);
            EXPECT_EQ(object.state.color.rgba(), Color::black.rgba());
            order.emplace_back(-1, -1);
            continue;
        }
        for (const Point& p : corners({object}))
            order.push_back(p);
    }
    // Floor 10 lies a square down-right of the camera floor.
    EXPECT_EQ(order, (std::vector<Point>{{288, 224}, {-1, -1}, {256, 192}}));
}

TEST_F(MapViewDrawDisplayTest, AnUpperFloorSeenThroughIsFaintestNearTheCamera)
{
    // The ground over the camera's square limits the view to floor 7; the
    // camera seen up on floor 6 stands on (101, 101).
    g_gameConfig.setTransparentFloorViewRange(2);
    // Less one for the floor difference, the grounds are seen at (100, 100), (102, 99) and (105,
    // 100). From (101, 101) they lie 0, 2 and 5 columns away: the first two are within the range
    // of 2 and drawn at 0.16, the third at 0.7.
    placeItem(kGround, {101, 101, 6});
    placeItem(kGround, {103, 100, 6});
    placeItem(kGround, {106, 101, 6});
    struct Case
    {
        Crv::FloorViewMode mode;
        std::vector<std::pair<Point, float>> drawn;
    };
    const std::vector<Case> cases = {
        {Crv::FloorViewAlwaysWithTransparency, {{{256, 192}, 0.16f}, {{320, 160}, 0.16f}, {{416, 192}, 0.7f}}},
        {Crv::FloorViewNormal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto view = mapviewtest::viewAt(kCentre);
        view->setFloorViewMode(c.mode);
        view->updateVisibleTiles();
        // The first visible floor is 7 in both modes, so what is drawn of floor 6 comes from the
        // transparent mode alone. Floor 7 has no tiles here, which leaves the normal mode nothing
        // to draw.
        ASSERT_EQ(view->getCachedFirstVisibleFloor(), 7);
        build(DrawPoolType::Map, [&] { view->drawFloor(); });
        std::vector<std::pair<Point, float>> drawn;
        for (const DrawPool::DrawObject& object : frameOf(DrawPoolType::Map))
            for (const Point& corner : corners({object}))
                drawn.emplace_back(corner, object.state.opacity);
        std::sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(MapViewDrawDisplayTest, AFloorFadedOutStopsTheMapAndLightPasses)
{
    // Floor 6 over the camera limits the view to floor 7; after the first
    // look floor 6 has faded out, and floor 5 above it is not drawn either.
    placeItem(kLamp, {99, 100, 7});
    // Seen from floor 7 the ground is at (100, 100), drawn at (256, 192), and the lamp two floors
    // up at (101, 101), drawn at (288, 224). The lamp on floor 7 itself lies one column west: 256
    // - 32 = 224.
    placeItem(kGround, {101, 101, 6});
    placeItem(kLamp, {103, 103, 5});
    struct Case
    {
        Crv::FloorViewMode mode;
        std::vector<Point> drawn;
        size_t sources;
    };
    const std::vector<Case> cases = {
        {Crv::FloorViewFade, {{224, 192}}, 1},
        {Crv::FloorViewAlwaysWithTransparency, {{224, 192}, {256, 192}, {288, 224}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto view = mapviewtest::viewAt(kCentre);
        view->setFloorViewMode(c.mode);
        // With no ambient light the scene is a night, and the second half of the test counts its
        // sources: the lamp on floor 7 alone, or that on floor 5 too.
        view->m_minimumAmbientLight = 0.0f;
        view->updateLight();
        view->updateVisibleTiles();
        ASSERT_EQ(view->getCachedFirstVisibleFloor(), 7);
        if (c.mode == Crv::FloorViewFade) {
            ASSERT_EQ(view->getFadeLevel(6), 0.0f);
        }
        build(DrawPoolType::Map, [&] { view->drawFloor(); });
        std::vector<Point> drawn = corners(frameOf(DrawPoolType::Map));
        std::sort(drawn.begin(), drawn.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
        EXPECT_EQ(drawn, c.drawn);

        LightView& light = *view->getLightView();
        build(DrawPoolType::Light, [&] {
            light.clear();
            view->drawLights();
        });
        frameOf(DrawPoolType::Light);
        EXPECT_EQ(light.getSources().size(), c.sources);
    }
}

TEST_F(MapViewDrawDisplayTest, ARunBelowWalkersIsDrawnBackwards)
{
    // Three squares of one diagonal, from the bottom-left up.
    const std::vector<Position> squares = {{100, 100, 7}, {101, 99, 7}, {102, 98, 7}};
    for (const Position& p : squares)
        placeItem(kGround, p);
    auto walker = std::make_shared<TestCreature>(7);
    walker->setPosition(squares[1]);
    g_map.getTile(squares[1])->addWalkingCreature(walker);
    const Point a(256, 192);
    const Point b(288, 160);
    const Point c(320, 128);

    struct Case
    {
        uint16_t version;
        std::vector<Point> order;
    };
    // At 860 the diagonal is drawn from the bottom-left up: a, b, c. At 861 the run that ends at
    // the walker's square is turned round, so b comes before a, and c beyond it keeps its place.
    for (const Case& run : {Case{860, {a, b, c}}, Case{861, {b, a, c}}}) {
        useClientVersion(run.version);
        auto view = mapviewtest::viewAt(kCentre);
        view->updateVisibleTiles();
        build(DrawPoolType::Map, [&] { view->drawFloor(); });
        EXPECT_EQ(corners(frameOf(DrawPoolType::Map)), run.order) << run.version;
    }
}

TEST_F(MapViewDrawDisplayTest, ALightMapUnchangedSinceTheLastFrameIsNotComputedAgain)
{
    placeItem(kGround, kCentre);
    placeItem(kLamp, kCentre);
    auto view = mapviewtest::viewAt(kCentre);
    view->updateLight();
    LightView& light = *view->getLightView();
    ASSERT_TRUE(light.isEnabled());
    g_mainDispatcher.poll();

    drawFrame(*view);
    EXPECT_EQ(light.getComputeCount(), 1u);
    EXPECT_EQ(light.getUploadCount(), 1u);
    EXPECT_EQ(light.getSources().size(), 1u);

    drawFrame(*view);
    EXPECT_EQ(light.getComputeCount(), 1u) << "the same sources, corner and ambient colour";
    EXPECT_EQ(light.getUploadCount(), 1u);
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240, 176), {255, 0, 0}, kFilterTolerance))
        << "the last map still lies over the frame";

    // A repaint asked for while the frame is built: this frame and the next
    // compute the map again.
    DrawPool& pool = *g_drawPool.get(DrawPoolType::Light);
    // repaint() is called from within the first build, which drawFrame() has no room for. Both
    // turns compute: 1 + 2 = 3; the frame after them repeats the hash and adds nothing.
    for (int frame = 0; frame < 2; ++frame) {
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            light.clear();
            view->drawLights();
            if (frame == 0)
                pool.repaint();
            light.draw(view->getPosInfo().rect, view->getPosInfo().srcRect);
        });
        m_screen->draw();
    }
    EXPECT_EQ(light.getComputeCount(), 3u);
    EXPECT_EQ(light.getUploadCount(), 3u);
    drawFrame(*view);
    EXPECT_EQ(light.getComputeCount(), 3u);

    view->m_minimumAmbientLight = 0.2f;
    view->updateLight();
    drawFrame(*view);
    EXPECT_EQ(light.getComputeCount(), 4u) << "a new ambient colour";

    // A new size recomputes although the frame's hash repeats: the texture
    // still holds the old size's map, and is made anew on the main thread.
    light.resize({20, 16}, 32);
    drawFrame(*view);
    EXPECT_EQ(light.getComputeCount(), 5u);
    EXPECT_EQ(light.getUploadCount(), 5u);
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240, 176), {255, 0, 0}, kFilterTolerance));
}

TEST_F(MapViewDrawDisplayTest, TheLightPoolScaleFollowsTheTileSize)
{
    LightView light;
    DrawPool& pool = *g_drawPool.get(DrawPoolType::Light);
    struct Case
    {
        uint16_t tileSize;
        float scale;
    };
    // The scale is the tile size over a sprite's 32 pixels: 64 / 32 = 2, 4 / 32 = 0.125. In whole
    // numbers 16 and 4 would come out as 0.
    for (const Case& c : {Case{64, 2.0f}, Case{32, 1.0f}, Case{16, 0.5f}, Case{4, 0.125f}}) {
        light.resize({18, 14}, c.tileSize);
        EXPECT_FLOAT_EQ(pool.getScaleFactor(), c.scale) << "never 0 for squares smaller than a sprite";
    }
    // The pool is shared by the tests and does not go with the local light view, so the factor
    // returns to 1.
    pool.setScaleFactor(1.0f);
}

TEST_F(MapViewDrawDisplayTest, ALightMapOfSquaresOfNoPixelsIsRefused)
{
    DrawPool& pool = *g_drawPool.get(DrawPoolType::Light);
    LightView light;
    light.resize({18, 14}, 32);
    testsupport::LogWatch log;
    // The size is refused as a whole: the new 20 by 16 is not taken over either, since a map size
    // without its tile size would leave the two at odds.
    light.resize({20, 16}, 0);
    EXPECT_EQ(log.count("a light map needs squares of at least one pixel"), 1);
    EXPECT_EQ(light.getMapSize(), Size(18, 14));
    EXPECT_EQ(light.getTileSize(), 32);
    EXPECT_FLOAT_EQ(pool.getScaleFactor(), 1.0f);

    // A view that has no geometry yet switches lights on without sizing.
    g_map.setAwareRange({5, 5, 6, 6});
    // A fresh view has a tile size of 0. Switching its lights on must not pass that 0 to the light
    // map, which keeps a tile size of its own.
    MapView view;
    ASSERT_EQ(view.getTileSize(), 0);
    view.setDrawLights(true);
    EXPECT_FLOAT_EQ(pool.getScaleFactor(), 1.0f);
    EXPECT_NE(view.getLightView()->getTileSize(), 0);
}

TEST_F(MapViewDrawDisplayTest, ALightMapMadeWithASizeDrawsItsFirstFrame)
{
    // The constructor gets just the number of squares; the map is ready for a frame after the main
    // dispatcher's poll, without resize(), and holds one shade per square, 18 * 14 = 252.
    LightView light({18, 14});
    light.setEnabled(true);
    g_mainDispatcher.poll();
    EXPECT_EQ(light.getShades().size(), 18u * 14u);
    light.setDark(true);
    light.setGlobalLight(Color(0.4f, 0.4f, 0.4f, 1.0f));
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        light.clear();
        light.draw(Rect(0, 0, 480, 352), Rect(32, 32, 480, 352));
    });
    m_screen->draw();
    const std::vector<uint8_t> pixels = light.getFinishedPixels();
    ASSERT_EQ(pixels.size(), 18u * 14u * 4u);
    // No sources were added, so the first square carries the ambient colour: 0.4 * 255 = 102. At
    // four bytes a square the last byte is an alpha, which is opaque.
    EXPECT_EQ(pixels[0], 102);
    EXPECT_EQ(pixels[pixels.size() - 1], 255);
    EXPECT_EQ(light.getUploadCount(), 1u);
}

TEST_F(MapViewDrawDisplayTest, AZoomInDaylightSizesTheLightMapOfTheNight)
{
    auto view = mapviewtest::viewAt(kCentre);
    LightView& light = *view->getLightView();
    // Daylight switches the light map off. The zoom and the smoothing mode change while it is off,
    // and the map that comes on at night must have both: smoothing doubles the tile size, 2 * 32 =
    // 64, and the pool scale with it.
    view->m_minimumAmbientLight = 1.0f;
    view->updateLight();
    ASSERT_FALSE(light.isEnabled());

    // 16 x 12 squares drawn: the aware range's 17 x 13 is the larger.
    view->setVisibleDimension({13, 9});
    view->setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    view->m_minimumAmbientLight = 0.0f;
    view->updateLight();
    ASSERT_TRUE(light.isEnabled());
    EXPECT_EQ(light.getMapSize(), Size(17, 13));
    EXPECT_EQ(light.getTileSize(), 64);
    EXPECT_FLOAT_EQ(g_drawPool.get(DrawPoolType::Light)->getScaleFactor(), 2.0f);
    g_drawPool.get(DrawPoolType::Light)->setScaleFactor(1.0f);
}

TEST_F(MapViewDrawDisplayTest, ARefusedSmoothingModeLeavesTheFrameBufferAlone)
{
    const FrameBufferPtr& frameBuffer = g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
    auto view = mapviewtest::viewAt(kCentre);
    view->setAntiAliasingMode(Crv::AntialiasingDisabled);
    g_mainDispatcher.poll();
    ASSERT_FALSE(frameBuffer->getTexture()->isSmooth());

    const int maxTextureSize = g_graphics.getMaxTextureSize();
    // Doubling would need 2 * 576 = 1152 pixels, more than this limit, so the mode is refused:
    // size, filter and the mode reported stay those of the disabled smoothing. The limit is global
    // and goes back after the poll.
    g_graphics.setMaxTextureSize(1000);
    view->setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    g_mainDispatcher.poll();
    g_graphics.setMaxTextureSize(maxTextureSize);
    EXPECT_FALSE(frameBuffer->getTexture()->isSmooth());
    EXPECT_EQ(frameBuffer->getSize(), Size(576, 448));
    EXPECT_EQ(view->getAntiAliasingMode(), Crv::AntialiasingDisabled);
}

namespace {

// Counts how a creature is asked to draw its body and its information.
class RecordingCreature : public TestCreature
{
public:
    using TestCreature::TestCreature;
    // A walker's draw is called even when the tile is culled, with drawThings false; the two
    // counters keep such calls apart from bodies drawn.
    void draw(const Point& /*dest*/, bool drawThings, LightView* /*lightView*/) override
    {
        ++(drawThings ? bodies : skipped);
    }
    void drawInformation(const MapPosInfo& /*posInfo*/, const Point& /*dest*/, int /*drawFlags*/) override
    {
        ++informations;
    }

    int bodies = 0;
    int skipped = 0;
    int informations = 0;
};

} // namespace

TEST_F(MapViewDrawDisplayTest, ACulledTileDrawsOnlyTheInformationOfItsCreatures)
{
    struct Case
    {
        Position square;
        int bodies;
    };
    g_lua.registerClass<RecordingCreature, TestCreature>();
    // Nine squares west of the camera lies beyond the frame's range of 8.
    for (const Case& c : {Case{{95, 100, 7}, 1}, Case{{91, 100, 7}, 0}}) {
        SCOPED_TRACE(c.square.x);
        placeItem(kGround, c.square);
        auto standing = std::make_shared<RecordingCreature>(7);
        g_map.addThing(standing, c.square);
        // The standing creature is in the tile's stack, the walker in its list of walking
        // creatures; the tile holds them in two ways, and the culling has to reach both.
        auto walker = std::make_shared<RecordingCreature>(8);
        walker->setPosition(c.square);
        const TilePtr& tile = g_map.getTile(c.square);
        tile->addWalkingCreature(walker);

        uint32_t flags = MapView::DrawThings | MapView::DrawNames;
        // True for both squares: beyond the range the tile is still visited, since names are asked
        // for and the information of its creatures is drawn from there.
        ASSERT_TRUE(tile->canRender(flags, kCentre, {8, 6, 9, 7}));
        build(DrawPoolType::Map, [&] { tile->draw(m_info, Point(0, 0), int(flags), nullptr, nullptr); });
        frameOf(DrawPoolType::Map);
        EXPECT_EQ(standing->bodies, c.bodies);
        EXPECT_EQ(walker->bodies, c.bodies) << "a walker's body follows the tile's culling";
        EXPECT_EQ(walker->skipped, 1 - c.bodies);
        EXPECT_EQ(standing->informations, 1);
        EXPECT_EQ(walker->informations, 1);
        tile->removeWalkingCreature(walker);
    }
}

namespace {

// Marks where its body is drawn with a small square a pixel off its point.
class MarkingCreature : public TestCreature
{
public:
    using TestCreature::TestCreature;
    // Ground and wall both have their corner at (0, 0); the one pixel of offset makes the walker's
    // quad show as (1, 1), so its place in the order can be read.
    void draw(const Point& dest, bool drawThings, LightView* /*lightView*/) override
    {
        if (drawThings)
            g_drawPool.addFilledRect(Rect(dest.x + 1, dest.y + 1, 4, 4), Color::red);
    }
};

} // namespace

TEST_F(MapViewDrawDisplayTest, WalkersSteppingDiagonallyGoBehindAnObstacleFromVersion861)
{
    g_lua.registerClass<MarkingCreature, TestCreature>();
    placeItem(kGround, kCentre);
    placeItem(kWall, kCentre);
    const TilePtr& tile = g_map.getTile(kCentre);
    const Point ground(0, 0);
    const Point wall(0, 0);
    const Point walker(1, 1);
    struct Case
    {
        uint16_t version;
        Crv::Direction direction;
        std::vector<Point> order;
    };
    // What turns the order is the pair of version and direction: at 861, north-east and south-west
    // put the walker before the wall, while north and south-east leave it after the wall, as 860
    // does even for north-east.
    const std::vector<Case> cases = {
        {860, Crv::NorthEast, {ground, wall, walker}}, {861, Crv::NorthEast, {ground, walker, wall}},
        {861, Crv::SouthWest, {ground, walker, wall}}, {861, Crv::North, {ground, wall, walker}},
        {861, Crv::SouthEast, {ground, wall, walker}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " direction " << int(c.direction));
        useClientVersion(c.version);
        auto creature = std::make_shared<MarkingCreature>(7);
        creature->setPosition(kCentre);
        creature->setDirection(c.direction);
        tile->addWalkingCreature(creature);
        // Cases that queue what the one before did still hand a frame over.
        g_drawPool.get(DrawPoolType::Map)->repaint();
        build(DrawPoolType::Map, [&] { tile->draw(m_info, Point(0, 0), MapView::DrawThings, nullptr, nullptr); });
        EXPECT_EQ(corners(frameOf(DrawPoolType::Map)), c.order);
        tile->removeWalkingCreature(creature);
    }
}

TEST_F(MapViewDrawDisplayTest, RemovingAnOpaqueThingShowsWhatItHid)
{
    placeItem(kGround, kCentre);
    const ItemPtr common = placeItem(kCommon, kCentre);
    const TilePtr& tile = g_map.getTile(kCentre);
    // Drawing the thing once builds its texture, which tells it is opaque.
    build(DrawPoolType::Map, [&] { tile->draw(m_info, Point(0, 0), MapView::DrawThings, nullptr, nullptr); });
    ASSERT_TRUE(common->isOpaque());

    auto view = mapviewtest::viewAt(kCentre);
    view->updateVisibleTiles();
    ASSERT_FALSE(view->isVisibleTilesDirty());
    g_map.removeThing(common);
    // The removed item is passed along because the tile no longer holds it; being opaque, it may
    // have hidden things below, so the visible tiles have to be gathered again.
    view->onTileUpdate(kCentre, common, Crv::OperationRemove);
    EXPECT_TRUE(view->isVisibleTilesDirty());
}

TEST_F(MapViewDrawDisplayTest, AGeneratedMapIsDrawnWithItsLight)
{
    // Grey grounds all over, a red item two squares west of the camera and a
    // lamp of intensity 5 on the camera square, at night.
    mapviewtest::fill(kGround, 80, 80, 120, 120, 7);
    // The item three rows south is blue; the elevated one two columns west is red. As the first
    // elevated thing on its square it is not lifted itself, so it fills that square.
    placeItem(kCommon, Position(100, 103, 7));
    placeItem(kElevated, Position(98, 100, 7));
    placeItem(kLamp, kCentre);
    auto view = mapviewtest::viewAt(kCentre);
    view->updateLight();
    g_mainDispatcher.poll();
    view->updateVisibleTiles();
    drawFrame(*view);

    // The camera square's centre on the screen: frame-buffer (272, 208)
    // less the shown part's corner (32, 32). The lamp itself is red.
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240, 176), {255, 0, 0}, kFilterTolerance));
    // Intensity 5 fades by a fifth per square: (5 - 2) / 5 = 0.6 and 0.6 * 255 = 153; at three
    // squares 0.4 * 90 = 36 on grey and 0.4 * 255 = 102 on blue; six squares away nothing is left.
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240 - 64, 176), {153, 0, 0})) << "two squares away: 0.6 of the light";
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240 + 96, 176), {36, 36, 36})) << "three squares away: 0.4";
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240, 176 + 96), {0, 0, 102}, kFilterTolerance)) << "the blue item, 0.4";
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240 + 192, 176), {0, 0, 0})) << "beyond the light's reach";

    // Daylight: no light map, the map as it is.
    view->m_minimumAmbientLight = 1.0f;
    view->updateLight();
    ASSERT_FALSE(view->getLightView()->isEnabled());
    drawFrame(*view);
    // With the light pass skipped the colours are the sprites' own, and the square that was black
    // is grey again: the night's light map must not linger over the frame.
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240 + 192, 176), kGrey));
    EXPECT_TRUE(drawpooltest::near(m_screen->at(240, 176 + 96), {0, 0, 255}));
}

TEST_F(MapViewDrawDisplayTest, TheMapFrameBufferFollowsTheGeometryAndSmoothing)
{
    const FrameBufferPtr& frameBuffer = g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
    auto view = mapviewtest::viewAt(kCentre);
    g_mainDispatcher.poll();
    // The buffer holds three squares more each way than are shown: (15 + 3) * 32 = 576 and (11 +
    // 3) * 32 = 448, then (13 + 3) * 32 = 512 and (9 + 3) * 32 = 384.
    EXPECT_EQ(frameBuffer->getSize(), Size(576, 448));

    view->setVisibleDimension({13, 9});
    // The new size reaches the buffer through the main dispatcher, so a check without this poll
    // could see the old one.
    g_mainDispatcher.poll();
    EXPECT_EQ(frameBuffer->getSize(), Size(512, 384));

    view->setAntiAliasingMode(Crv::AntialiasingDisabled);
    g_mainDispatcher.poll();
    EXPECT_FALSE(frameBuffer->getTexture()->isSmooth());
    view->setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    g_mainDispatcher.poll();
    EXPECT_EQ(frameBuffer->getSize(), Size(1024, 768)) << "twice the resolution";
    EXPECT_TRUE(frameBuffer->getTexture()->isSmooth());
    view->setAntiAliasingMode(Crv::AntialiasingEnabled);
    g_mainDispatcher.poll();
    EXPECT_EQ(frameBuffer->getSize(), Size(512, 384));
    EXPECT_TRUE(frameBuffer->getTexture()->isSmooth());
}

namespace {

// The glyph-grid font as the default font, so that texts queue glyphs.
class MapViewTextDisplayTest : public MapViewDrawDisplayTest
{
protected:
    // The base fixture goes first, as the font file is written into its directory; TearDown() lets
    // the fonts go before the base.
    void SetUp() override
    {
        MapViewDrawDisplayTest::SetUp();
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
    }

    void TearDown() override
    {
        g_fonts.terminate();
        MapViewDrawDisplayTest::TearDown();
    }

    // The tops of the glyph rows the foreground pass queued, lowest first.
    static std::vector<int> textRows(MapView& view)
    {
        // Glyphs of one line share their top, so the distinct y values count the lines; y grows
        // downwards, and the first entry is the line highest on the screen.
        std::vector<int> rows;
        build(DrawPoolType::ForegroundMap, [&] { view.drawForeground(view.getPosInfo().rect); });
        for (const auto& object : frameOf(DrawPoolType::ForegroundMap)) {
            for (const Point& corner : corners({object}))
                if (std::find(rows.begin(), rows.end(), corner.y) == rows.end())
                    rows.push_back(corner.y);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

} // namespace

TEST_F(MapViewTextDisplayTest, ATilesCountdownSitsAboveItsText)
{
    const TilePtr& tile = g_map.getOrCreateTile(kCentre);
    auto view = mapviewtest::viewAt(kCentre);
    view->addForegroundTile(tile);
    tile->setText("abc", Color::white);
    const std::vector<int> alone = textRows(*view);
    ASSERT_EQ(alone.size(), 1u);

    tile->setTimer(2500, Color::white);
    // preLoad() brings the countdown's text up to date; 2500 milliseconds read as 2.5.
    view->preLoad();
    EXPECT_EQ(tile->getTimerText(), "2.5");
    // The pair is centred on the row of a lone text: the countdown moves 8 pixels up and the text
    // 8 down, 16 between them.
    EXPECT_EQ(textRows(*view), (std::vector<int>{alone[0] - 8, alone[0] + 8}));

    // The clock stands exactly at the deadline, 2500 milliseconds on, which already counts as
    // expired; the text moves back to its own row.
    setClock(1'000'000 + 2500);
    view->preLoad();
    EXPECT_EQ(textRows(*view), alone) << "an expired countdown is not drawn";

    tile->setText("", Color::white);
    tile->setTimer(1000, Color::white);
    view->preLoad();
    EXPECT_EQ(textRows(*view), alone) << "a countdown alone sits where a text would";
}

TEST_F(MapViewTextDisplayTest, StaticTextsWithoutAModeAreNotDrawn)
{
    auto view = mapviewtest::viewAt(kCentre);
    auto label = std::make_shared<StaticText>();
    label->setText("label");
    g_map.addStaticText(label, kCentre);
    // addStaticText() leaves work on the text dispatcher, which runs with this poll, before the
    // list is looked at.
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
    // The label was given a text but no message mode. It is kept by the map all the same and just
    // passed over in drawing.
    EXPECT_TRUE(textRows(*view).empty());

    auto speech = std::make_shared<StaticText>();
    ASSERT_TRUE(speech->addMessage("Ann", Crv::MessageSay, "hello"));
    g_map.addStaticText(speech, Position(101, 100, 7));
    g_textDispatcher.poll();
    EXPECT_FALSE(textRows(*view).empty());
}
