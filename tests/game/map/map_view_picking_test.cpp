// Picking on a map view without a display: the square under a widget point,
// the tile a click reaches across the visible floors, and the highlighted
// tile as Shift switches between the square's own tile and the top one.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "game/map_view_test_support.h"
#include "graphics/input_event.h"

namespace {

using mapviewtest::kCentre;
using mapviewtest::placeItem;
using mapviewtest::viewAt;
using testsupport::TypeBuilder;

constexpr uint16_t kGround = 1;
constexpr uint16_t kLookThrough = 2;

class MapViewPickingTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryItem, kLookThrough).attr(ThingAttrIgnoreLook);
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        mapviewtest::startMap();
    }

    void TearDown() override
    {
        mapviewtest::stopMap();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        WorldTest::TearDown();
    }

    int m_maxTextureSize = 0;
};

TEST_F(MapViewPickingTest, AWidgetPointNamesTheSquareUnderIt)
{
    struct Case
    {
        const char* name;
        Position camera;
        Point point;
        Position square;
    };
    // A 15 x 11 view over 480 x 352 pixels: 32 pixels a square.
    const std::vector<Case> cases = {
        {"the top-left pixel", kCentre, {0, 0}, {93, 95, 7}},
        {"the last pixel of the first square", kCentre, {31, 31}, {93, 95, 7}},
        {"the centre", kCentre, {240, 176}, {100, 100, 7}},
        {"the bottom-right pixel", kCentre, {479, 351}, {107, 105, 7}},
        {"right of the map", kCentre, {480, 10}, {}},
        {"above the map", kCentre, {10, -1}, {}},
        {"both coordinates below 0", {3, 3, 7}, {0, 0}, {}},
        {"one coordinate below 0", {3, 100, 7}, {0, 176}, {-4, 100, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewAt(c.camera);
        EXPECT_EQ(view->getPosition(c.point), c.square);
    }
}

// The interface is laid out at a size divided by the HUD scale, while the
// map rectangle is in window pixels: a widget point is scaled up first.
TEST_F(MapViewPickingTest, AtAHudScaleOfTwoAWidgetPointIsTestedAtTwiceItself)
{
    struct Case
    {
        const char* name;
        float scale;
        Point point;
        Position square;
    };
    // The map rectangle starts at (20, 20), 15 x 11 squares of 32 pixels.
    const std::vector<Case> cases = {
        {"(10, 10) at scale 2 is the map's first pixel", 2.0f, {10, 10}, {93, 95, 7}},
        {"(10, 10) at scale 1 lies outside the map", 1.0f, {10, 10}, {}},
        {"the centre at scale 2", 2.0f, {130, 98}, {100, 100, 7}},
        {"(9, 9) at scale 2 lies outside the map", 2.0f, {9, 9}, {}},
        {"the last pixel at scale 2", 2.0f, {249, 185}, {107, 105, 7}},
        {"one past the map at scale 2", 2.0f, {250, 100}, {}},
        // Scripts set any scale: a point it takes past the int range is held
        // to it, outside the map, and one that is no number is (0, 0).
        {"(10, 10) at scale 1e30", 1e30f, {10, 10}, {}},
        {"(10, 10) at an infinite scale", std::numeric_limits<float>::infinity(), {10, 10}, {}},
        {"(10, 10) at scale NaN", std::numeric_limits<float>::quiet_NaN(), {10, 10}, {}},
    };
    auto view = viewAt(kCentre);
    view->updateRect(Rect(20, 20, 480, 352));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mapviewtest::HudScale scale(c.scale);
        EXPECT_EQ(view->getPosition(c.point), c.square);
    }
}

TEST_F(MapViewPickingTest, WithoutACameraNothingIsPicked)
{
    auto view = std::make_shared<MapView>();
    view->m_limitVisibleDimension = false;
    view->setVisibleDimension(Size(15, 11));
    view->updateRect(mapviewtest::kMapRect);
    EXPECT_FALSE(view->getPosition(Point(240, 176)).isValid());
    EXPECT_EQ(view->getTopTile(Position()), nullptr);
}

TEST_F(MapViewPickingTest, TheTopTileIsTheFirstClickableOneFromTheHighestFloor)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint16_t, Position>> items;
        Position clicked;
        Position reached;
    };
    // A square two east and south of the camera, and the one covering it a
    // floor up; the camera itself stays uncovered.
    const Position square(102, 102, 7);
    const Position above(103, 103, 6);
    const std::vector<Case> cases = {
        {"the camera floor's own tile", {{kGround, square}}, square, square},
        {"a ground one floor up covers it", {{kGround, square}, {kGround, above}}, square, above},
        {"a thing looked through is not clickable", {{kGround, square}, {kLookThrough, above}}, square, square},
        {"a square without tiles", {}, square, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        g_map.setCentralPosition(kCentre);
        for (const auto& [id, position] : c.items)
            placeItem(id, position);
        auto view = viewAt(kCentre);
        view->preLoad();
        const TilePtr tile = view->getTopTile(c.clicked);
        if (!c.reached.isValid()) {
            EXPECT_EQ(tile, nullptr);
            continue;
        }
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getPosition(), c.reached);
    }
}

TEST_F(MapViewPickingTest, ShiftHighlightsTheTopTileInsteadOfTheSquaresOwn)
{
    const Position square(102, 102, 7);
    const Position above(103, 103, 6);
    placeItem(kGround, square);
    placeItem(kGround, above);
    auto view = viewAt(kCentre);
    view->preLoad();
    view->m_drawHighlightTarget = true;
    view->m_cursorAnimations = false;
    view->setMousePosition(square);
    view->onMouseMove(square);
    ASSERT_NE(view->getHighlightTile(), nullptr);
    EXPECT_EQ(view->getHighlightTile()->getPosition(), square);

    InputEvent event;
    event.keyboardModifiers = Fw::KeyboardShiftModifier;
    view->onKeyRelease(event);
    EXPECT_TRUE(view->isShiftSelect());
    ASSERT_NE(view->getHighlightTile(), nullptr);
    EXPECT_EQ(view->getHighlightTile()->getPosition(), above);
    EXPECT_FALSE(g_map.getTile(square)->isSelected()) << "the earlier highlight is unselected";
    EXPECT_TRUE(g_map.getTile(above)->isSelected());

    event.keyboardModifiers = Fw::KeyboardNoModifier;
    view->onKeyRelease(event);
    EXPECT_FALSE(view->isShiftSelect());
    EXPECT_EQ(view->getHighlightTile()->getPosition(), square);

    view->destroyHighlightTile();
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(g_map.getTile(square)->isSelected());
}

TEST_F(MapViewPickingTest, WithoutTheHighlightSwitchNoTileIsSelected)
{
    placeItem(kGround, kCentre);
    auto view = viewAt(kCentre);
    view->m_cursorAnimations = false;
    view->onMouseMove(kCentre);
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(g_map.getTile(kCentre)->isSelected());
}

} // namespace
