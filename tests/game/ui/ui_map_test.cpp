// The map widget without a display: zoom steps and their event, the visible
// dimension a zoom asks for, the map rectangle fitted to the aspect ratio,
// and the squares' points and rectangles in widget coordinates.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/map_view_test_support.h"
#include "game/ui/ui_map.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using mapviewtest::kCentre;

// Checks the map widget's zoom, its fitted rectangle and the places of its squares through its own
// calls, with a script engine listening. The fixture publishes the widget as the script global
// "map", whose zoom handler appends "new/old" to a list; events() reads that list and empties it,
// so each case sees only its own changes. A new widget rectangle takes effect once the dispatcher
// is polled, so the geometry tests poll before they read. Those that ask for squares also set the
// camera and call updateMapRect first.
class UIMapTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Wide enough for the largest zoom's dimension.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        // The limit is global to the graphics object, so the value saved above is put back in
        // TearDown.
        g_graphics.setMaxTextureSize(4096);
        mapviewtest::startMap({255, 255, 255, 255});
        m_lua.start();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        m_map = std::make_shared<UIMap>();
        // Switched off before the first zoom, as the cases ask for dimensions up to 699 x 513.
        m_map->setLimitVisibleDimension(false);
        push_luavalue(m_map);
        g_lua.setGlobal("map");
        testsupport::runLua("events = {} function map.onZoomChange(self, new, old) "
                            "table.insert(events, new .. '/' .. old) end");
    }

    void TearDown() override
    {
        // The script global and its handler refer to the widget. They are dropped and collected
        // while the engine still runs, before the widget is destroyed and the engine stopped.
        testsupport::runLua("map = nil events = nil collectgarbage()");
        m_map->destroy();
        m_map.reset();
        m_lua.stop();
        mapviewtest::stopMap();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        WorldTest::TearDown();
    }

    int m_maxTextureSize = 0;

    // Returns the changes since the last call, joined by commas, and starts a new list; an empty
    // string means no event.
    static std::string events()
    {
        const std::string text = testsupport::evalString("table.concat(events, ',')");
        testsupport::runLua("events = {}");
        return text;
    }

    UIMapPtr m_map;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// A step is two: 11 in gives 9 and 511 out gives 513. From 4 a step in lands on the limit 3, not
// on 2. At 3 or at 513 a further step returns false, keeps the zoom and raises nothing.
TEST_F(UIMapTest, ZoomStepsStopAtTheirLimitsAndReportTheChange)
{
    struct Case
    {
        int from;
        bool in;
        bool changed;
        uint16_t to;
    };
    const std::vector<Case> cases = {
        {11, true, true, 9},     {4, true, true, 3},      {3, true, false, 3},
        {511, false, true, 513}, {512, false, true, 514}, {513, false, false, 513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
        m_map->setZoom(c.from);
        // This read also empties the list, so the check after the step sees the step's event
        // alone.
        EXPECT_EQ(events(), "") << "setZoom raises nothing";
        // setZoom clamps 514 from a step; start from the value itself.
        EXPECT_EQ(c.in ? m_map->zoomIn() : m_map->zoomOut(), c.changed);
        EXPECT_EQ(m_map->getZoom(), c.to);
        EXPECT_EQ(events(), c.changed ? std::to_string(c.to) + "/" + std::to_string(c.from) : "");
    }
}

// The zoom is the wanted height and the width follows at 15 / 11, an even result going up to the
// next odd number. Zoom 9 gives 9 x 15 / 11 = 12.3, so 12 and then 13; zoom 4 gives 5.4, so 5,
// beside a height of 5, while getZoom still says 4. Zooms 1 and 1000 are first held to 3 and 513.
TEST_F(UIMapTest, AZoomAsksForAnOddDimensionOfTheAspectRatio)
{
    struct Case
    {
        int zoom;
        uint16_t stored;
        Size asked;
    };
    const std::vector<Case> cases = {
        {11, 11, {15, 11}}, {9, 9, {13, 9}}, {3, 3, {5, 3}},          {513, 513, {699, 513}},
        {4, 4, {5, 5}},     {1, 3, {5, 3}},  {1000, 513, {699, 513}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        m_map->setZoom(c.zoom);
        EXPECT_EQ(m_map->getZoom(), c.stored);
        EXPECT_EQ(m_map->getVisibleDimension(), c.asked);
    }
}

// The smaller limit is the lower bound whichever setter gave it: with 20 and 10, zoom 5 becomes
// 10, 30 becomes 20 and 15 stays. Equal limits leave one zoom, so 3 becomes 10.
TEST_F(UIMapTest, ZoomLimitsSetInEitherOrderStillBoundTheZoom)
{
    struct Case
    {
        uint16_t maxIn, maxOut;
        int zoom;
        uint16_t stored;
    };
    const std::vector<Case> cases = {
        {20, 10, 5, 10}, {20, 10, 30, 20}, {20, 10, 15, 15}, {10, 20, 30, 20}, {10, 10, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxIn << "/" << c.maxOut << " zoom " << c.zoom);
        m_map->setMaxZoomIn(c.maxIn);
        m_map->setMaxZoomOut(c.maxOut);
        m_map->setZoom(c.zoom);
        EXPECT_EQ(m_map->getZoom(), c.stored);
    }
}

TEST_F(UIMapTest, AZoomOutStepSaturatesInsteadOfWrapping)
{
    // The largest 16-bit value. From 65534 a step of two would be 65536, which wraps to 0 in 16
    // bits; the step must end at 65535.
    m_map->setMaxZoomOut(65535);
    m_map->setZoom(65534);
    EXPECT_TRUE(m_map->zoomOut());
    EXPECT_EQ(m_map->getZoom(), 65535);
    EXPECT_EQ(events(), "65535/65534");
    // Already at the limit, so the second step reports no change.
    EXPECT_FALSE(m_map->zoomOut());
    EXPECT_EQ(m_map->getZoom(), 65535);
}

// One pixel of padding on each side turns 402 x 302 into 400 x 300, and the space left over is
// halved. In the first case 300 - 293 = 7 rows are spare, so the top is 1 + 3 = 4; in the second
// 600 - 300 = 300 columns are spare, so the left is 1 + 150 = 151.
TEST_F(UIMapTest, TheMapRectangleKeepsTheAspectRatioCentredInThePadding)
{
    struct Case
    {
        const char* name;
        Rect widget;
        Rect mapRect;
    };
    const std::vector<Case> cases = {
        // 400 x 300 inside: 15 / 11 of 300 rows is wider than 400, so the
        // height shrinks to 11 x 400 / 15 = 293.
        {"wider than the ratio allows", Rect(0, 0, 402, 302), Rect(1, 4, 400, 293)},
        // 600 x 220 inside: 15 x 220 / 11 = 300 columns fit.
        {"taller than the ratio allows", Rect(0, 0, 602, 222), Rect(151, 1, 300, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->setZoom(11);
        m_map->setRect(c.widget);
        g_dispatcher.poll();
        EXPECT_EQ(m_map->getMapRect(), c.mapRect);
        EXPECT_EQ(m_map->getScaledMapRect(), c.mapRect) << "at a HUD scale of 1";
    }
}

TEST_F(UIMapTest, AnEmptyDimensionLeavesTheAspectRatio)
{
    const float ratio = m_map->getAspectRatio();
    // A height of 0 gives no usable ratio, so the earlier one must stay, and the layout below must
    // still yield a valid rectangle. The later 21 x 11 shows that a proper dimension is taken
    // again.
    m_map->setVisibleDimension(Size(15, 0));
    EXPECT_FLOAT_EQ(m_map->getAspectRatio(), ratio);
    m_map->setRect(Rect(0, 0, 402, 302));
    g_dispatcher.poll();
    EXPECT_TRUE(m_map->getMapRect().isValid());
    m_map->setVisibleDimension(Size(21, 11));
    EXPECT_FLOAT_EQ(m_map->getAspectRatio(), 21.0f / 11.0f);
}

TEST_F(UIMapTest, TheViewportEdgeSwitchReappliesTheZoom)
{
    m_map->setZoom(11);
    m_map->setDrawViewportEdge(true);
    EXPECT_TRUE(m_map->getMapView()->m_drawViewportEdge);
    EXPECT_EQ(m_map->getVisibleDimension(), Size(15, 11));
    EXPECT_TRUE(m_map->isDrawingViewportEdge());
}

// Scripts set the HUD scale to any number: the scaled map rectangle and the
// squares' points and rectangles are held to the int range, and a scale that
// is no number gives 0 where it divides or multiplies.
TEST_F(UIMapTest, AHudScaleOutsideTheIntRangeHoldsTheScaledGeometryToIt)
{
    // Rect is built from two inclusive corners here, so (0, 0) to (-1, -1) is a rectangle of no
    // width or height. Multiplying by a huge scale pins both corners to the largest int, while
    // dividing by it brings a square's point to 0; the square's rectangle keeps at least one pixel
    // a side.
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case
    {
        float scale;
        Rect scaledMapRect;
        Point tilePoint;
        Rect tileRect;
    };
    const std::vector<Case> cases = {
        {1e30f, Rect(Point(kMax, kMax), Point(kMax, kMax)), Point(0, 0), Rect(0, 0, 1, 1)},
        {std::numeric_limits<float>::infinity(), Rect(Point(kMax, kMax), Point(kMax, kMax)), Point(0, 0),
         Rect(0, 0, 1, 1)},
        {std::numeric_limits<float>::quiet_NaN(), Rect(Point(0, 0), Point(-1, -1)), Point(0, 0), Rect(0, 0, 1, 1)},
        {0.0f, Rect(Point(0, 0), Point(-1, -1)), Point(0, 0), Rect(0, 0, 1, 1)},
    };
    // Each case lays the map out anew at a width of its own.
    int width = 482;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Set before the poll and updateMapRect, so that the rectangles are worked out with this
        // case's scale.
        const mapviewtest::HudScale scale(c.scale);
        m_map->setRect(Rect(0, 0, ++width, 354));
        g_dispatcher.poll();
        m_map->setCameraPosition(kCentre);
        m_map->updateMapRect();
        EXPECT_EQ(m_map->getScaledMapRect(), c.scaledMapRect);
        EXPECT_EQ(m_map->getTilePoint(kCentre), c.tilePoint);
        EXPECT_EQ(m_map->getTileRect(kCentre), c.tileRect);
    }
}

// Within the padding 480 x 352 pixels hold 15 x 11 squares of 32. The camera's square has seven
// columns to its left and five rows above it, so it starts at 1 + 7 x 32 = 225 and 1 + 5 x 32 =
// 161.
TEST_F(UIMapTest, SquaresOutsideTheCameraFloorHaveNoPoint)
{
    m_map->setRect(Rect(0, 0, 482, 354));
    g_dispatcher.poll();
    m_map->setCameraPosition(kCentre);
    m_map->updateMapRect();
    EXPECT_TRUE(m_map->isInRange(kCentre));
    EXPECT_EQ(m_map->getTilePoint(kCentre), Point(225, 161));
    EXPECT_EQ(m_map->getTileRect(kCentre), Rect(225, 161, 32, 32));
    const Position below(100, 100, 8);
    EXPECT_FALSE(m_map->isInRange(below));
    // A square without a place still returns the point (0, 0); isInRange or the invalid rectangle
    // tells the difference.
    EXPECT_EQ(m_map->getTilePoint(below), Point(0, 0));
    EXPECT_FALSE(m_map->getTileRect(below).isValid());
}
