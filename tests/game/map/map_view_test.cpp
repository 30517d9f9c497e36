// The map view without a display: its geometry for visible dimensions and
// smoothing modes, the refused ones, the frame-buffer source, the camera,
// the floors seen from each floor, floor fades on the test's clock, the
// ambient light, and the visible tiles collected per floor.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/app/application.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "game/map/light_view.h"
#include "game/map_view_test_support.h"

namespace {

using mapviewtest::kCentre;
using mapviewtest::viewAt;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// The two item ids are registered as types in SetUp. The ground is a full ground, so tests use it
// as a roof that covers squares; the wall is an on-bottom, unwalkable item that goes on top of it.
constexpr uint16_t kGround = 1;
constexpr uint16_t kWall = 2;

// Gives each test a fresh world with a map running in it. The world is inherited as a protected
// base, so the start and stop calls are made by SetUp and TearDown here rather than by the base
// fixture.
class MapViewTest : public ::testing::Test, protected testsupport::FreshWorld
{
protected:
    void SetUp() override
    {
        startFreshWorld();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).attr(ThingAttrFullGround);
        TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrOnBottom).attr(ThingAttrNotWalkable);
        // The texture limit belongs to the global graphics object and several tests lower it, so
        // the old value is kept and put back in TearDown. 4096 makes the expected tile sizes
        // independent of the device.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        mapviewtest::startMap();
    }

    // Undoes SetUp in reverse: the map stops first and the world it lives in goes last.
    void TearDown() override
    {
        mapviewtest::stopMap();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        stopFreshWorld();
    }

    // Tests pick the collection order through this: 1100 gives the diagonal walk, 860 the column
    // by column one. Call it before the view is built, as both users do.
    static void useClientVersion(uint16_t version)
    {
        g_gameConfig.setLastSupportedVersion(version);
        g_game.setClientVersion(version);
    }

    int m_maxTextureSize = 0;
};

// The first two fields are the input, the rest what the view must derive. In the cases draw is the
// visible size plus 3, framebuffer is draw times tileSize, and centre is half of draw minus one:
// 15 x 11 gives 18 x 14, 576 x 448 at 32 pixels, and (8, 6).
struct GeometryCase
{
    Size visible;
    Crv::AntialiasingMode mode;
    uint16_t tileSize;
    Size draw;
    Size framebuffer;
    Point centre;
    // Left and top are the centre plus one, right and bottom one more: (8, 6) gives 9, 7, 10, 8.
    // At 515 squares the centre is 258, and the range is held at 254 and 255.
    AwareRange viewport;
    bool largeView;
};

// The cases cover each tile size in turn. With 518 squares, 8 pixels each would need 4144, past
// the limit of 4096, while 4 pixels need 2072.
TEST_F(MapViewTest, GeometryFollowsTheVisibleDimensionAndSmoothing)
{
    g_map.setAwareRange({255, 255, 255, 255});
    const std::vector<GeometryCase> cases = {
        {{15, 11}, Crv::AntialiasingDisabled, 32, {18, 14}, {576, 448}, {8, 6}, {9, 7, 10, 8}, false},
        {{15, 11}, Crv::AntialiasingSmoothRetro, 64, {18, 14}, {1152, 896}, {8, 6}, {9, 7, 10, 8}, false},
        {{115, 21}, Crv::AntialiasingDisabled, 16, {118, 24}, {1888, 384}, {58, 11}, {59, 12, 60, 13}, false},
        {{117, 117}, Crv::AntialiasingDisabled, 16, {120, 120}, {1920, 1920}, {59, 59}, {60, 60, 61, 61}, true},
        {{201, 201}, Crv::AntialiasingDisabled, 16, {204, 204}, {3264, 3264}, {101, 101}, {102, 102, 103, 103}, true},
        {{515, 515}, Crv::AntialiasingDisabled, 4, {518, 518}, {2072, 2072}, {258, 258}, {254, 254, 255, 255}, true},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible.width() << "x" << c.visible.height() << " mode " << int(c.mode));
        MapView view;
        view.m_limitVisibleDimension = false;
        // The mode is set while the view still has the 15 x 11 it starts with, so the geometry
        // checked below comes from a later zoom that has to honour a mode already chosen.
        view.setAntiAliasingMode(c.mode);
        view.setVisibleDimension(c.visible);
        EXPECT_EQ(view.getVisibleDimension(), c.visible);
        EXPECT_EQ(view.getTileSize(), c.tileSize);
        EXPECT_EQ(view.getDrawDimension(), c.draw);
        EXPECT_EQ(view.getRectDimension(), Rect(Point(0, 0), c.framebuffer));
        EXPECT_EQ(view.getVirtualCenterOffset(), c.centre);
        EXPECT_EQ(view.getViewport(), c.viewport);
        EXPECT_EQ(view.getViewportForDirection(Crv::NorthEast), c.viewport);
        EXPECT_EQ(view.isLargeView(), c.largeView);
        EXPECT_EQ(view.isSmallView(), !c.largeView);
    }
}

// Each side of the range is the smaller of the map's range and what the draw area allows. For the
// untouched view, 18 x 14 gives 8 and 6, with one more to the right and below.
TEST_F(MapViewTest, TheCreatureAwareRangeOfAFrameIsHeldToTheDrawArea)
{
    MapView view;
    EXPECT_EQ(view.getPosInfo().awareRange, (AwareRange{8, 6, 9, 7}));
    // The map's range is made wider than the small draw area, so that the draw area is what limits
    // the result.
    g_map.setAwareRange({20, 20, 21, 21});
    view.m_limitVisibleDimension = false;
    view.setVisibleDimension({9, 7});
    // Draw area 12 x 10: half minus one.
    EXPECT_EQ(view.getPosInfo().awareRange, (AwareRange{5, 4, 6, 5}));
}

// Input is the map's range and the visible size; frame is the range expected in the view's
// position info.
struct AwareRangeCase
{
    AwareRange map;
    Size visible;
    AwareRange frame;
};

// The half of a wide draw area must be compared with the map's range before it is narrowed to a
// byte, or 258 would wrap to 2. Sides are held separately: 515 x 9 draws 518 x 12, so left and
// right stay at 255 while top and bottom become 5 and 6.
TEST_F(MapViewTest, TheCreatureAwareRangeOfAWideDrawAreaTakesTheMapsRange)
{
    const std::vector<AwareRangeCase> cases = {
        {{20, 20, 21, 21}, {9, 7}, {5, 4, 6, 5}},
        {{255, 255, 255, 255}, {509, 509}, {255, 255, 255, 255}},
        // 518 squares drawn: half minus one is beyond a byte.
        {{255, 255, 255, 255}, {515, 515}, {255, 255, 255, 255}},
        {{20, 30, 21, 31}, {515, 515}, {20, 30, 21, 31}},
        {{255, 255, 255, 255}, {515, 9}, {255, 5, 255, 6}},
    };
    for (const AwareRangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible.width() << "x" << c.visible.height());
        g_map.setAwareRange(c.map);
        MapView view;
        view.m_limitVisibleDimension = false;
        view.setVisibleDimension(c.visible);
        // A refused dimension would leave the view at 15 x 11, and the range below would then be
        // checked against the wrong draw area.
        ASSERT_EQ(view.getVisibleDimension(), c.visible);
        EXPECT_EQ(view.getPosInfo().awareRange, c.frame);
    }
}

// A mode and its geometry are taken together or not at all. With the limit at 1000, 18 squares of
// 64 pixels do not fit, so both the mode and the 32 pixel tiles stay as they were.
TEST_F(MapViewTest, ASmoothingModeWhoseGeometryIsRefusedIsNotKept)
{
    MapView view;
    view.m_limitVisibleDimension = false;
    view.setVisibleDimension({15, 11});
    // Twice the resolution is 1152 pixels wide.
    g_graphics.setMaxTextureSize(1000);
    testsupport::LogWatch log;
    view.setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    EXPECT_EQ(log.count("reached max zoom out"), 1);
    EXPECT_EQ(view.getAntiAliasingMode(), Crv::AntialiasingDisabled);
    EXPECT_EQ(view.getTileSize(), 32);
    // A later zoom keeps the mode it has.
    view.setVisibleDimension({13, 9});
    // Had the refused mode been remembered, this zoom would give 64 pixel tiles. Instead 13 x 9
    // draws 16 x 12 squares of 32 pixels, which is 512 x 384.
    EXPECT_EQ(view.getTileSize(), 32);
    EXPECT_EQ(view.getRectDimension(), Rect(0, 0, 512, 384));

    // This mode is accepted under the same limit of 1000 that refused the doubled one; the doubled
    // one then passes once the limit is back at 4096.
    view.setAntiAliasingMode(Crv::AntialiasingEnabled);
    EXPECT_EQ(view.getAntiAliasingMode(), Crv::AntialiasingEnabled);
    g_graphics.setMaxTextureSize(4096);
    view.setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    EXPECT_EQ(view.getAntiAliasingMode(), Crv::AntialiasingSmoothRetro);
    EXPECT_EQ(view.getTileSize(), 64);
}

// A dimension the view must refuse, and the text that must be logged exactly once for it.
struct RefusalCase
{
    Size visible;
    const char* message;
};

// A new view already has 15 x 11 at 32 pixels, so finding those values after the call shows that
// the refusal came before anything was stored.
TEST_F(MapViewTest, RefusedDimensionsChangeNothing)
{
    g_map.setAwareRange({255, 255, 255, 255});
    const std::vector<RefusalCase> cases = {
        {{16, 11}, "visible dimension must be odd"},
        {{15, 10}, "visible dimension must be odd"},
        {{1, 1}, "reach max zoom in"},
        {{15, 1}, "reach max zoom in"},
        // 260 squares of 8 pixels are beyond the 2000 the device takes here.
        {{257, 257}, "reached max zoom out"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.message);
        MapView view;
        view.m_limitVisibleDimension = false;
        testsupport::LogWatch log;
        // Only the 257 case runs with the lower limit; the others must be refused for their own
        // reason and not for the texture size.
        g_graphics.setMaxTextureSize(c.visible.width() > 200 ? 2000 : 4096);
        view.setVisibleDimension(c.visible);
        EXPECT_EQ(log.count(c.message), 1);
        EXPECT_EQ(view.getVisibleDimension(), Size(15, 11));
        EXPECT_EQ(view.getTileSize(), 32);
        EXPECT_EQ(view.getPosInfo().scaleFactor, 1.0f) << "a refused zoom leaves the scale alone";
        EXPECT_FALSE(view.isLargeView());
    }
    g_graphics.setMaxTextureSize(4096);
}

// With sprites of one pixel, 99 x 99 still gets tiles of 1 pixel. A view of 201 uses half the
// sprite size, as 16 of 32 in the geometry cases, and half of 1 is 0 in whole numbers, so the zoom
// has to be refused before a size of 0 is stored.
TEST_F(MapViewTest, AZoomWhoseSquaresWouldVanishIsRefused)
{
    g_map.setAwareRange({255, 255, 255, 255});
    g_gameConfig.setSpriteSize(1);
    MapView view;
    view.m_limitVisibleDimension = false;
    view.setVisibleDimension({99, 99});
    ASSERT_EQ(view.getTileSize(), 1);
    testsupport::LogWatch log;
    view.setVisibleDimension({201, 201});
    EXPECT_EQ(log.count("reached max zoom out"), 1);
    EXPECT_EQ(view.getTileSize(), 1);
    EXPECT_EQ(view.getVisibleDimension(), Size(99, 99));
}

// The same 19 x 11 is tried twice. With the limit on it is dropped silently and the earlier size
// stays; with the limit off it is taken, and the view then reports that its edge is drawn.
TEST_F(MapViewTest, DimensionsBeyondTheAwareRange)
{
    MapView view;
    testsupport::LogWatch log;
    view.setVisibleDimension({15, 11});
    view.setVisibleDimension({19, 11});
    EXPECT_EQ(view.getVisibleDimension(), Size(15, 11)) << "refused without a word while limited";
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(view.isViewportEdgeDrawn());

    view.m_limitVisibleDimension = false;
    view.setVisibleDimension({19, 11});
    EXPECT_EQ(view.getVisibleDimension(), Size(19, 11));
    EXPECT_TRUE(view.isViewportEdgeDrawn());
}

// The map's range is narrowed before the view is built, so the 15 x 11 it would start with does
// not fit. The view is left with tile size 0 and dimensions of -1, and callers can meet it in that
// state.
TEST_F(MapViewTest, AViewWithoutRoomForItsFirstDimensionWaitsForOne)
{
    g_map.setAwareRange({5, 5, 6, 6});
    MapView view;
    EXPECT_EQ(view.getTileSize(), 0);
    EXPECT_EQ(view.getVisibleDimension(), Size(-1, -1));
    // Changing the mode normally recomputes the geometry; with no dimension to compute from, it
    // must leave the view as it is.
    view.setAntiAliasingMode(Crv::AntialiasingSmoothRetro);
    EXPECT_EQ(view.getTileSize(), 0) << "smoothing gives no geometry of its own";
    EXPECT_EQ(view.getDrawDimension(), Size(-1, -1));
}

// The widget size asked for, a pan in pixels, and the part of the frame buffer that should be
// shown.
struct SourceCase
{
    Size target;
    Point move;
    Rect expected;
};

// The full source is 480 x 352, starting one 32 pixel square in. For another aspect it is cut to
// the largest centred part that fits: 960 x 352 keeps the width, takes 480 * 352 / 960 = 176 rows
// and starts at 32 + (352 - 176) / 2 = 120. An empty target has no aspect and gets the full
// source.
TEST_F(MapViewTest, TheFramebufferSourceKeepsTheTargetsAspect)
{
    const std::vector<SourceCase> cases = {
        {{480, 352}, {0, 0}, Rect(32, 32, 480, 352)},  {{960, 352}, {0, 0}, Rect(32, 120, 480, 176)},
        {{480, 704}, {0, 0}, Rect(152, 32, 240, 352)}, {{0, 0}, {0, 0}, Rect(32, 32, 480, 352)},
        {{480, 352}, {8, -5}, Rect(40, 27, 480, 352)},
    };
    for (const SourceCase& c : cases) {
        MapView view;
        view.setCameraPosition(kCentre);
        // The pan is smaller than a square, so it shifts the source by (8, -5) and leaves the
        // camera alone.
        view.move(c.move.x, c.move.y);
        EXPECT_EQ(view.calcFramebufferSource(c.target), c.expected) << c.target.width() << "x" << c.target.height();
    }
}

// The widget is twice the source in both directions, hence stretch factors of 2. The draw offset
// is the top-left corner of the source, not that of the widget.
TEST_F(MapViewTest, UpdateRectStretchesTheSourceOverTheWidget)
{
    auto view = viewAt(kCentre);
    view->updateRect(Rect(10, 20, 960, 704));
    const MapPosInfo& info = view->getPosInfo();
    EXPECT_EQ(info.camera, kCentre);
    EXPECT_EQ(info.rect, Rect(10, 20, 960, 704));
    EXPECT_EQ(info.srcRect, Rect(32, 32, 480, 352));
    EXPECT_EQ(info.drawOffset, Point(32, 32));
    EXPECT_FLOAT_EQ(info.horizontalStretchFactor, 2.0f);
    EXPECT_FLOAT_EQ(info.verticalStretchFactor, 2.0f);
}

// Whole squares of 32 pixels move the camera and the remainder stays as the offset, with the sign
// of the pan: 40 is one square and 8, -40 is one square back and -8. On the second axis -64 is
// exactly two squares and leaves 0.
TEST_F(MapViewTest, PanningFoldsWholeSquaresIntoTheCamera)
{
    struct Case
    {
        Point pan;
        Position camera;
        Point kept;
    };
    const std::vector<Case> cases = {
        {{40, 0}, {101, 100, 7}, {8, 0}},
        {{-40, 0}, {99, 100, 7}, {-8, 0}},
        {{31, -64}, {100, 98, 7}, {31, 0}},
    };
    for (const Case& c : cases) {
        MapView view;
        view.setCameraPosition(kCentre);
        view.move(c.pan.x, c.pan.y);
        EXPECT_EQ(view.getCameraPosition(), c.camera);
        EXPECT_EQ(view.getMoveOffset(), c.kept);
    }
}

// The view marks the creature it follows and must clear the mark when it switches to another or to
// none, so that a creature left behind does not go on counting as followed.
TEST_F(MapViewTest, FollowingACreature)
{
    MapView view;
    view.followCreature(nullptr);
    EXPECT_EQ(view.getCameraPosition(), kCentre) << "nobody followed: the map's centre";

    auto creature = std::make_shared<TestCreature>(1);
    g_map.addThing(creature, Position(103, 104, 7));
    view.followCreature(creature);
    EXPECT_TRUE(creature->isCameraFollowing());
    EXPECT_EQ(view.getCameraPosition(), Position(103, 104, 7));

    auto other = std::make_shared<TestCreature>(2);
    view.followCreature(other);
    EXPECT_FALSE(creature->isCameraFollowing());
    view.followCreature(nullptr);
    EXPECT_FALSE(other->isCameraFollowing());

    // By now nobody is followed, so the creature is followed again to give the camera a known
    // position. Letting go then keeps that position instead of returning to the map's centre.
    view.followCreature(creature);
    view.followCreature(nullptr);
    EXPECT_EQ(view.getCameraPosition(), Position(103, 104, 7)) << "the camera stays where the creature was";
    EXPECT_FALSE(view.isFollowingCreature());
}

// Items to place, where the camera stands, and the highest and lowest floor it should see. Lower z
// is higher up, so first is the smaller number.
struct FirstFloorCase
{
    const char* name;
    std::vector<std::pair<uint16_t, Position>> items;
    Position camera;
    uint8_t first;
    uint8_t last;
};

// A covering tile at floor 5 leaves 6 as the first floor seen. A floor up is drawn one square
// north-west, so (101, 101, 6) covers the centre too. Straight neighbours count only if they have
// a tile on the camera's floor, diagonal ones do not. Underground the view spans two floors each
// way, held between 8 and 15: from 15 it sees 13 to 15.
TEST_F(MapViewTest, FloorsSeenFromEachFloor)
{
    const std::vector<FirstFloorCase> cases = {
        {"open sky", {}, kCentre, 0, 7},
        {"a roof two floors up", {{kGround, {100, 100, 5}}}, kCentre, 6, 7},
        {"the square up the view diagonal", {{kGround, {101, 101, 6}}}, kCentre, 7, 7},
        {"a roof over a straight neighbour", {{kGround, {101, 100, 7}}, {kGround, {101, 100, 6}}}, kCentre, 7, 7},
        {"a roof over a diagonal neighbour", {{kGround, {99, 99, 7}}, {kGround, {99, 99, 6}}}, kCentre, 0, 7},
        {"a neighbour without a tile", {{kGround, {101, 100, 6}}}, kCentre, 0, 7},
        {"underground", {}, {100, 100, 10}, 8, 12},
        {"just below the sea floor", {}, {100, 100, 8}, 8, 10},
        {"the deepest floor", {}, {100, 100, 15}, 13, 15},
    };
    for (const FirstFloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is shared by the cases, and a roof left from one would cover the camera in the
        // next.
        g_map.clean();
        for (const auto& [id, position] : c.items)
            mapviewtest::placeItem(id, position);
        auto view = viewAt(c.camera);
        EXPECT_EQ(view->calcFirstVisibleFloor(true), c.first);
        EXPECT_EQ(view->calcLastVisibleFloor(), c.last);
        // The cached floors are filled in by the collection, so they are read only after it, and
        // must agree with the direct calculation.
        view->updateVisibleTiles();
        EXPECT_EQ(view->getCachedFirstVisibleFloor(), c.first);
        EXPECT_EQ(view->getCachedLastVisibleFloor(), c.last);
    }
}

TEST_F(MapViewTest, AWideUndergroundRangeStopsAtTheFirstUndergroundFloor)
{
    // 8 less 10 floors would wrap around in a byte and show nothing but the
    // deepest floor.
    g_gameConfig.setMapAwareUndergroundFloorRange(10);
    auto view = viewAt(Position(100, 100, 8));
    EXPECT_EQ(view->calcFirstVisibleFloor(true), 8);
    // Downwards 8 + 10 is 18, which is held to the deepest floor, 15.
    EXPECT_EQ(view->calcLastVisibleFloor(), 15);
}

// The roof at floor 5 would make 6 the first floor in the default mode. In this mode covering is
// not looked at, and the first floor is 0 as under open sky.
TEST_F(MapViewTest, AViewWithoutCoveringChecksKeepsTheFloorRules)
{
    mapviewtest::placeItem(kGround, {100, 100, 5});
    auto view = viewAt(kCentre);
    view->setFloorViewMode(Crv::FloorViewAlways);
    view->updateVisibleTiles();
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 0);
}

// A lock overrides the calculated floor, 5 instead of the 0 of an open sky, and the collection
// then clears it. In the locked mode the collection sets the lock anew to the camera's floor, so
// the 3 asked for gives way to 7.
TEST_F(MapViewTest, ALockedFirstFloorLastsUntilTheNextUpdate)
{
    auto view = viewAt(kCentre);
    view->lockFirstVisibleFloor(5);
    EXPECT_EQ(view->calcFirstVisibleFloor(true), 5);
    view->updateVisibleTiles();
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), MapView::kNoLockedFloor);

    view->setFloorViewMode(Crv::FloorViewLocked);
    view->lockFirstVisibleFloor(3);
    view->updateVisibleTiles();
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 7) << "nothing above the camera floor";
}

// Starts under the roof with the first collection already done, so each test begins with no fade
// running and floor 6 as the first one seen.
class MapViewFadeTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A roof over the centre only: stepping out from under it shows the
        // upper floors, stepping back hides them.
        mapviewtest::placeItem(kGround, {100, 100, 5});
        m_view = viewAt(kCentre);
        m_view->setFloorViewMode(Crv::FloorViewFade);
        m_view->updateVisibleTiles();
    }

    // One camera step as a frame would make it: position, then rectangle, then collection. The
    // clock does not move here, so a fade started by the step is read at its very beginning.
    void moveCamera(const Position& camera)
    {
        m_view->setCameraPosition(camera);
        m_view->updateRect(mapviewtest::kMapRect);
        m_view->updateVisibleTiles();
    }

    // The clock is set to an absolute time, so the running total is kept here.
    void advance(int64_t millis)
    {
        m_now += millis;
        setClock(m_now);
    }

    // Has to match the time the clock shows before the first advance; otherwise the first step
    // would measure more or less than the milliseconds asked for.
    int64_t m_now = 1'000'000;
    MapViewPtr m_view;
};

// A fade takes 500 ms: 250 give 0.5. The state is 0 with no fade running, 1 while upper floors
// come in and 2 while they go out.
TEST_F(MapViewFadeTest, UpperFloorsFadeInAndOutOnTheClock)
{
    ASSERT_EQ(m_view->getCachedFirstVisibleFloor(), 6);
    EXPECT_EQ(m_view->getFloorFadeState(), 0u);
    EXPECT_NEAR(m_view->getFadeLevel(6), 1.0, 1e-6) << "a first look finishes every fade";
    EXPECT_NEAR(m_view->getFadeLevel(5), 0.0, 1e-6);

    moveCamera({101, 100, 7});
    ASSERT_EQ(m_view->getCachedFirstVisibleFloor(), 0);
    EXPECT_EQ(m_view->getFloorFadeState(), 1u);
    EXPECT_NEAR(m_view->getFadeLevel(5), 0.0, 1e-6);
    advance(250);
    EXPECT_NEAR(m_view->getFadeLevel(5), 0.5, 1e-6);
    EXPECT_NEAR(m_view->getFadeLevel(0), 0.5, 1e-6);
    EXPECT_NEAR(m_view->getFadeLevel(7), 1.0, 1e-6) << "the camera floor does not fade";

    // Halfway through, preparing a frame must not ask for a new collection; at 500 ms the fade-in
    // is over and it must.
    m_view->preLoad();
    EXPECT_FALSE(m_view->isVisibleTilesDirty());
    advance(250);
    m_view->preLoad();
    EXPECT_TRUE(m_view->isVisibleTilesDirty()) << "a finished fade-in collects again";
}

// A reversed fade starts from the level reached, not from 1. It runs at the same speed: 100 ms
// bring the floor to 0.2, and 50 ms back take it to 0.1.
TEST_F(MapViewFadeTest, AShortMoveMirrorsARunningFade)
{
    moveCamera({101, 100, 7});
    advance(100);
    ASSERT_NEAR(m_view->getFadeLevel(5), 0.2, 1e-6);
    // Back under the roof: the floors that were coming fade out from where
    // they got to.
    moveCamera(kCentre);
    EXPECT_EQ(m_view->getFloorFadeState(), 2u);
    EXPECT_NEAR(m_view->getFadeLevel(5), 0.2, 1e-6);
    advance(50);
    EXPECT_NEAR(m_view->getFadeLevel(5), 0.1, 1e-6);
}

// A step of three squares counts as a jump, so the floors are at full level at once although no
// time has passed.
TEST_F(MapViewFadeTest, AJumpFinishesEveryFade)
{
    moveCamera({101, 100, 7});
    ASSERT_NEAR(m_view->getFadeLevel(5), 0.0, 1e-6);
    moveCamera({104, 100, 7});
    EXPECT_EQ(m_view->getFloorFadeState(), 0u);
    EXPECT_NEAR(m_view->getFadeLevel(5), 1.0, 1e-6);

    // Two squares diagonally (2.83) is no jump: the fade runs.
    moveCamera({102, 102, 7});
    moveCamera(kCentre);
    EXPECT_EQ(m_view->getFloorFadeState(), 2u);
    EXPECT_NEAR(m_view->getFadeLevel(5), 1.0, 1e-6) << "the floors start fading out from fully shown";
}

// Camera floor and minimum light go in; whether the view counts as dark and the resulting ambient
// colour come out.
struct AmbientCase
{
    uint8_t z;
    float minimum;
    bool dark;
    Color ambient;
};

// With no world light the minimum alone decides: 0.5 * 255 is 127.5, cut to 127 in each channel.
// Only the full 255 counts as not dark, and then no lights are drawn.
TEST_F(MapViewTest, AmbientLightOfTheCameraFloor)
{
    // The world light is intensity 0 in the cube's white until the server says otherwise.
    const std::vector<AmbientCase> cases = {
        {10, 0.5f, true, Color(127, 127, 127)},
        {10, 0.0f, true, Color(0, 0, 0)},
        {10, 1.0f, false, Color(255, 255, 255)},
        {7, 0.0f, true, Color(0, 0, 0)},
        {7, 0.5f, true, Color(127, 127, 127)},
        {7, 1.0f, false, Color(255, 255, 255)},
        // Scripts set the minimum: any number is held to the byte's range,
        // and one that is no number counts as none.
        {10, 1e30f, false, Color(255, 255, 255)},
        {10, -1e30f, true, Color(0, 0, 0)},
        {10, std::numeric_limits<float>::infinity(), false, Color(255, 255, 255)},
        {10, std::numeric_limits<float>::quiet_NaN(), true, Color(0, 0, 0)},
    };
    for (const AmbientCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "floor " << int(c.z) << " minimum " << c.minimum);
        auto view = viewAt(Position(100, 100, c.z));
        view->m_minimumAmbientLight = c.minimum;
        // The ambient light is computed here from the minimum, so the field has to be set first.
        view->updateLight();
        EXPECT_EQ(view->getLightView()->isDark(), c.dark);
        EXPECT_EQ(view->getLightView()->getGlobalLight().rgba(), c.ambient.rgba());
        EXPECT_EQ(view->isDrawingLights(), c.dark);
        // The switch turns lights off whatever the ambient light is; in the bright cases they were
        // off already.
        view->setDrawLights(false);
        EXPECT_FALSE(view->isDrawingLights());
    }
}

// The squares of the 18 x 14 draw area and the row below it that its 31
// diagonals reach, in the order a diagonal walk meets them: by diagonal,
// then from the bottom up.
std::vector<Position> diagonalOrder(const MapView& view, uint8_t z)
{
    const Size draw = view.getDrawDimension();
    const Point centre = view.getVirtualCenterOffset();
    struct Square
    {
        int column;
        int row;
    };
    std::vector<Square> squares;
    // 18 + 14 - 1 = 31 diagonals. The extra row has 18 squares, but its last one, column 17 and
    // row 14, lies on diagonal 31 and is left out.
    const int diagonals = draw.width() + draw.height() - 1;
    for (int row = 0; row <= draw.height(); ++row)
        for (int column = 0; column < draw.width() && column + row < diagonals; ++column)
            squares.push_back({column, row});
    // Squares on one diagonal share column + row, so the sum sorts first; on a tie the larger row,
    // further down, comes first.
    std::stable_sort(squares.begin(), squares.end(), [](const Square& a, const Square& b) {
        return a.column + a.row != b.column + b.row ? a.column + a.row < b.column + b.row : a.row > b.row;
    });
    std::vector<Position> positions;
    // Each floor up is drawn one square north-west, so the squares seen on it lie one further
    // south-east: floor 6 is shifted by 1 in x and y.
    const int shift = kCentre.z - z;
    for (const Square& s : squares)
        positions.emplace_back(kCentre.x + s.column - centre.x + shift, kCentre.y + s.row - centre.y + shift, z);
    return positions;
}

// Compares whole lists, so both the set of tiles and their order are checked. The expected count
// is 18 * 15 squares less the one corner that no diagonal reaches.
TEST_F(MapViewTest, VisibleTilesAreCollectedByDiagonals)
{
    useClientVersion(1100);
    mapviewtest::fill(kGround, 80, 80, 120, 120, 7);
    // Floor 6 only north-west of the camera's neighbours, so that it hides nothing.
    mapviewtest::fill(kGround, 80, 80, 120, 95, 6);
    auto view = viewAt({100, 100, 7});
    view->updateVisibleTiles();
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 0);

    const auto& floors = view->getFloors();
    const std::vector<Position> expected = diagonalOrder(*view, 7);
    EXPECT_EQ(expected.size(), 18u * 15u - 1u);
    EXPECT_EQ(mapviewtest::positionsOf(floors[7].tiles), expected);
    std::vector<Position> upper = diagonalOrder(*view, 6);
    // Floor 6 is filled only down to y 95, and squares without a tile are not collected.
    std::erase_if(upper, [](const Position& p) { return p.y > 95; });
    EXPECT_EQ(mapviewtest::positionsOf(floors[6].tiles), upper);
    EXPECT_EQ(view->getFloorMin(), 6) << "the floors above hold nothing";
    EXPECT_EQ(view->getFloorMax(), 7);
}

// The squares are the same as in the diagonal walk; only the order differs, by x and then by y, so
// the expected list is sorted again.
TEST_F(MapViewTest, OlderClientsCollectColumnByColumn)
{
    useClientVersion(860);
    mapviewtest::fill(kGround, 80, 80, 120, 120, 7);
    auto view = viewAt(kCentre);
    view->updateVisibleTiles();
    std::vector<Position> expected = diagonalOrder(*view, 7);
    std::sort(expected.begin(), expected.end(),
              [](const Position& a, const Position& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    EXPECT_EQ(mapviewtest::positionsOf(view->getFloors()[7].tiles), expected);
}

// The 11 x 11 grounds lie wholly inside the draw area, which gives 121 tiles and, in the dark, as
// many shades. Without lights the shades go and the tiles stay.
TEST_F(MapViewTest, ShadesAreCollectedOnlyWhileLightsShow)
{
    mapviewtest::fill(kGround, 95, 95, 105, 105, 7);
    auto view = viewAt(kCentre);
    // Darkness is known only after this, and the collection depends on it, so the light is updated
    // first.
    view->updateLight();
    ASSERT_TRUE(view->getLightView()->isDark());
    view->updateVisibleTiles();
    EXPECT_EQ(view->getFloors()[7].shades.size(), 121u) << "full grounds hide the floors below";

    view->setDrawLights(false);
    view->updateVisibleTiles();
    EXPECT_TRUE(view->getFloors()[7].shades.empty());
    EXPECT_EQ(view->getFloors()[7].tiles.size(), 121u);
}

// The handlers are called directly, so each answer comes from the view alone and not from a change
// in the map.
TEST_F(MapViewTest, ChangesMarkTheVisibleTilesDirty)
{
    auto view = viewAt(kCentre);
    const ItemPtr wall = mapviewtest::placeItem(kWall, {101, 100, 7});
    // Collects and reports whether that cleared the mark. Asserting it before a step makes sure
    // the dirty mark seen afterwards comes from that step.
    auto collected = [&] {
        view->updateVisibleTiles();
        return !view->isVisibleTilesDirty();
    };
    ASSERT_TRUE(collected());
    view->onTileUpdate({101, 100, 7}, wall, Crv::OperationAdd);
    EXPECT_FALSE(view->isVisibleTilesDirty());
    view->onTileUpdate({101, 100, 7}, wall, Crv::OperationRemove);
    EXPECT_FALSE(view->isVisibleTilesDirty()) << "a thing that hid nothing";
    view->onTileUpdate({101, 100, 7}, nullptr, Crv::OperationClean);
    EXPECT_TRUE(view->isVisibleTilesDirty());
    ASSERT_TRUE(collected());
    view->onMapCenterChange({101, 100, 7}, kCentre);
    EXPECT_TRUE(view->isVisibleTilesDirty());
    ASSERT_TRUE(collected());
    view->setCameraPosition({102, 100, 7});
    EXPECT_TRUE(view->isVisibleTilesDirty());
}

// Splitting the work over threads must change neither the tiles nor their order, so the lists are
// compared element by element for each floor from 0 to 7.
TEST_F(MapViewTest, TheParallelCollectionEqualsTheSerialOne)
{
    useClientVersion(1100);
    g_map.setAwareRange({70, 70, 71, 71});
    mapviewtest::fill(kGround, 30, 30, 170, 170, 7);
    mapviewtest::fill(kWall, 60, 60, 140, 140, 7);
    // Roofs away from the camera: the floors above are collected, and the
    // squares under the roofs are culled as covered.
    mapviewtest::fill(kGround, 45, 45, 80, 80, 6);
    mapviewtest::fill(kGround, 120, 120, 150, 150, 5);

    // With the pool taken out, the first view has to collect on the calling thread, although it is
    // large enough to be split.
    std::unique_ptr<ThreadPool> saved = std::move(g_asyncDispatcher);
    auto serial = viewAt(kCentre, {117, 117});
    ASSERT_TRUE(serial->isLargeView());
    serial->updateVisibleTiles();

    g_asyncDispatcher = std::make_unique<ThreadPool>(4);
    auto parallel = viewAt(kCentre, {117, 117});
    parallel->updateVisibleTiles();
    // The global pool is put back once the collecting is done; the assignment destroys the one
    // with four threads.
    g_asyncDispatcher = std::move(saved);

    for (uint8_t z = 0; z <= 7; ++z) {
        SCOPED_TRACE(int(z));
        EXPECT_EQ(mapviewtest::positionsOf(parallel->getFloors()[z].tiles),
                  mapviewtest::positionsOf(serial->getFloors()[z].tiles));
        EXPECT_EQ(mapviewtest::positionsOf(parallel->getFloors()[z].shades),
                  mapviewtest::positionsOf(serial->getFloors()[z].shades));
    }
    // These guard against lists that agree because they are short or empty. The draw area is 120 x
    // 120, or 14400 squares, and the roofs cover 36 * 36 = 1296 and 31 * 31 = 961 of them, which
    // still leaves well over 10000.
    EXPECT_EQ(parallel->getCachedFirstVisibleFloor(), 0);
    EXPECT_GT(parallel->getFloors()[7].tiles.size(), 10000u);
    EXPECT_FALSE(parallel->getFloors()[6].tiles.empty());
}

// Adding a tile again neither repeats it nor moves it from its first place, and removing one that
// was not added has no effect.
TEST_F(MapViewTest, ForegroundTilesAreKeptOnceInOrder)
{
    MapView view;
    auto a = std::make_shared<Tile>(Position(1, 1, 7));
    auto b = std::make_shared<Tile>(Position(2, 1, 7));
    auto c = std::make_shared<Tile>(Position(3, 1, 7));
    view.addForegroundTile(a);
    view.addForegroundTile(b);
    view.addForegroundTile(a);
    view.addForegroundTile(c);
    view.removeForegroundTile(b);
    view.removeForegroundTile(std::make_shared<Tile>(Position(4, 1, 7)));
    EXPECT_EQ(view.getForegroundTiles(), (std::vector<TilePtr>{a, c}));
}

} // namespace
