// The minimap widget without a display: zoom steps and limits with their
// event, the camera and its floors, the style keys in their order, and
// children anchored to map squares through the map anchor layout.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_map_anchor_layout.h"
#include "game/ui/ui_minimap.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"
#include "ui/ui_box_layout.h"

namespace {

// Checks the minimap widget's zoom, camera, style keys and square-anchored children, mostly by
// tables of calls with the state expected after each. The fixture publishes a widget to the script
// engine, where handlers write zoom and camera changes as text into one list that events() reads
// and empties. Several tables run in sequence on a single widget, so a row starts from what the
// row before left and their order matters. The anchor tests first place the widget and camera at a
// known spot, so that their rectangles can be worked out by hand.
CVMLNodePtr styleOf(const std::string& keys)
{
    std::string body = "style\n";
    // Two spaces of indent put each key under the "style" line, making it a child of the node that
    // is returned.
    for (const std::string& line : stdext::split(keys, "\n"))
        body += "  " + line + "\n";
    const auto document = CVMLDocument::parseText(body, "/styles/test.cvui");
    EXPECT_TRUE(document);
    // A failed parse has already been recorded as a test failure; the empty node spares the caller
    // a null pointer.
    return document ? document->children().front() : CVMLNode::create("style");
}

class UIMinimapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lua.start();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMinimap, UIWidget>();
        m_minimap = std::make_shared<UIMinimap>();
        push_luavalue(m_minimap);
        g_lua.setGlobal("minimap");
        // A zoom change is written "new/old" and a camera change "x:y:z<x:y:z", new before old.
        // text() writes "nil" for a missing position, as on the first camera move.
        testsupport::runLua("events = {} "
                            "local function text(p) return p and (p.x .. ':' .. p.y .. ':' .. p.z) or 'nil' end "
                            "function minimap.onZoomChange(self, new, old) table.insert(events, new .. '/' .. old) end "
                            "function minimap.onCameraPositionChange(self, new, old) "
                            "  table.insert(events, text(new) .. '<' .. text(old)) end");
    }

    void TearDown() override
    {
        // Script references go first, while the engine can still collect them; only then is the
        // widget destroyed and the engine stopped.
        testsupport::runLua("minimap = nil events = nil collectgarbage()");
        m_minimap->destroy();
        m_minimap.reset();
        m_lua.stop();
    }

    // Reading empties the list, so a call whose result is ignored simply discards what happened so
    // far.
    static std::string events()
    {
        const std::string text = testsupport::evalString("table.concat(events, ',')");
        testsupport::runLua("events = {}");
        return text;
    }

    // A 200 x 150 minimap around (100, 100, 7) at scale 1: square (100, 100)
    // has its point at (99, 74) and its 32-pixel rectangle from (84, 59).
    void placeAroundCentre()
    {
        m_minimap->setRect(Rect(0, 0, 200, 150));
        m_minimap->setCameraPosition({100, 100, 7});
        // Drops the camera event of the placement, so that a test starts with an empty list.
        events();
    }

    UIMinimapPtr m_minimap;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// The scale is two to the power of the zoom: 3 gives 8, -2 gives 0.25 and -5 gives 1/32. Setting
// the current zoom again returns true without an event; a zoom outside the limits returns false
// and changes nothing.
TEST_F(UIMinimapTest, ZoomStepsWithinTheLimitsAndReportsEachChange)
{
    enum Call { Set, In, Out, SetMax };
    struct Case
    {
        Call call;
        int argument;
        bool result;
        int zoom;
        float scale;
        std::string event;
    };
    const std::vector<Case> cases = {
        {Set, 3, true, 3, 8.0f, "3/0"},
        {Set, 3, true, 3, 8.0f, ""},
        {Set, -2, true, -2, 0.25f, "-2/3"},
        {Set, 6, false, -2, 0.25f, ""},
        {Set, -6, false, -2, 0.25f, ""},
        {Set, 300, false, -2, 0.25f, ""},
        {Set, -5, true, -5, 1.0f / 32, "-5/-2"},
        {Out, 0, false, -5, 1.0f / 32, ""},
        {Set, 5, true, 5, 32.0f, "5/-5"},
        {In, 0, false, 5, 32.0f, ""},
        {Set, 4, true, 4, 16.0f, "4/5"},
        // Limits set later leave the zoom; it may only step back towards them.
        {SetMax, 2, true, 4, 16.0f, ""},
        {In, 0, false, 4, 16.0f, ""},
        {Out, 0, true, 3, 8.0f, "3/4"},
        {Out, 0, true, 2, 4.0f, "2/3"},
        {In, 0, false, 2, 4.0f, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Stays true for SetMax, which returns no result to compare.
        bool result = true;
        switch (c.call) {
            case Set:
                result = m_minimap->setZoom(c.argument);
                break;
            case In:
                result = m_minimap->zoomIn();
                break;
            case Out:
                result = m_minimap->zoomOut();
                break;
            case SetMax:
                m_minimap->setMaxZoom(int8_t(c.argument));
                break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_minimap->getZoom(), c.zoom);
        // Powers of two are exact in a float, so plain equality will do.
        EXPECT_EQ(m_minimap->getScale(), c.scale);
        EXPECT_EQ(events(), c.event);
    }
    // The rows end with the maximum lowered to 2 and the minimum still at its initial -5.
    EXPECT_EQ(m_minimap->getMaxZoom(), 2);
    EXPECT_EQ(m_minimap->getMinZoom(), -5);
}

// Limits are held to -14 and 14. At zoom 14 a square is 2^14 = 16384 pixels wide, so 65536 squares
// span 2^30 pixels, which fits an int; one zoom more would span 2^31, which does not.
TEST_F(UIMinimapTest, ZoomLimitsStayWithinTheRangeTheGeometryHolds)
{
    struct Limit
    {
        int given;
        int stored;
    };
    const std::vector<Limit> limits = {
        {127, 14},
        {-128, -14},
        {30, 14},
        {-40, -14},
        {300, 14},
        {-200, -14},
        {std::numeric_limits<int>::max(), 14},
        {std::numeric_limits<int>::min(), -14},
        {14, 14},
        {-14, -14},
        {3, 3},
    };
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.given);
        // Both limits get the same value, so on the way the minimum may lie above the maximum;
        // each is clamped by itself and neither adjusts the other.
        m_minimap->setMinZoom(l.given);
        m_minimap->setMaxZoom(l.given);
        EXPECT_EQ(m_minimap->getMinZoom(), l.stored);
        EXPECT_EQ(m_minimap->getMaxZoom(), l.stored);
    }

    // Opens the limits as far as they go, to -14 and 14, since the loop above left both at 3.
    m_minimap->setMinZoom(-128);
    m_minimap->setMaxZoom(127);
    m_minimap->setRect(Rect(0, 0, 200, 150));
    // The camera stands on the map's first corner, which puts the opposite corner at the greatest
    // distance.
    m_minimap->setCameraPosition({0, 0, 7});
    struct Zoom
    {
        int zoom;
        bool accepted;
        float scale;
    };
    const std::vector<Zoom> zooms = {
        {30, false, 1.0f},  {-40, false, 1.0f},   {15, false, 1.0f},
        {-15, false, 1.0f}, {14, true, 16384.0f}, {-14, true, 1.0f / 16384},
    };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.zoom);
        // Each row starts from zoom 0, so a refused zoom shows as a scale of 1.
        m_minimap->setZoom(0);
        EXPECT_EQ(m_minimap->setZoom(z.zoom), z.accepted);
        EXPECT_EQ(m_minimap->getScale(), z.scale);
        // The map's far corner lies off the widget when a square has a
        // pixel or more, within it when the whole map has a few pixels.
        const Point far = m_minimap->getTilePoint({65535, 65535, 7});
        const Point centre = m_minimap->getTilePoint({0, 0, 7});
        EXPECT_GT(far.x, centre.x);
        EXPECT_GT(far.y, centre.y);
        // At 1/16384 the far corner is 65535 / 16384, about 4 pixels, from the centre and lies
        // well inside 200 x 150. At scale 1 it is 65535 pixels away.
        EXPECT_EQ(Rect(0, 0, 200, 150).contains(far), z.scale < 1.0f);
        if (z.scale >= 1.0f) {
            EXPECT_TRUE(m_minimap->getTileRect({65535, 65535, 7}).contains(far));
        }
        // The widget's last pixel. At the smallest scale it is about 100 x 16384 squares from the
        // camera, far past the map's edge, so only the floor is checked.
        EXPECT_EQ(m_minimap->getTilePosition({199, 149}).z, 7);
    }
}

// Floor 0 is the top and 15 the bottom: floorUp lowers z by one, floorDown raises it, and at
// either end the call returns false with no event. Setting the position the camera already has
// raises nothing either.
TEST_F(UIMinimapTest, TheCameraMovesAndChangesFloorWithinTheMap)
{
    // Before the first set the camera has no valid position, which is why the first event ends in
    // "nil".
    EXPECT_FALSE(m_minimap->getCameraPosition().isValid());
    enum Call { Set, Up, Down };
    struct Case
    {
        Call call;
        Position argument;
        bool result;
        Position camera;
        std::string event;
    };
    const std::vector<Case> cases = {
        {Set, {100, 200, 7}, true, {100, 200, 7}, "100:200:7<nil"},
        {Set, {100, 200, 7}, true, {100, 200, 7}, ""},
        {Up, {}, true, {100, 200, 6}, "100:200:6<100:200:7"},
        {Down, {}, true, {100, 200, 7}, "100:200:7<100:200:6"},
        {Set, {5, 6, 0}, true, {5, 6, 0}, "5:6:0<100:200:7"},
        {Up, {}, false, {5, 6, 0}, ""},
        {Set, {5, 6, 15}, true, {5, 6, 15}, "5:6:15<5:6:0"},
        {Down, {}, false, {5, 6, 15}, ""},
        {Up, {}, true, {5, 6, 14}, "5:6:14<5:6:15"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        bool result = true;
        if (c.call == Set)
            m_minimap->setCameraPosition(c.argument);
        else
            result = c.call == Up ? m_minimap->floorUp() : m_minimap->floorDown();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_minimap->getCameraPosition(), c.camera);
        EXPECT_EQ(events(), c.event);
    }
}

// The opacity is clamped to 0 to 1, so 1.5 is stored as 1 and -1 as 0.
TEST_F(UIMinimapTest, PictureSwitchesAndTheSeparatorOpacityAreKept)
{
    struct Case
    {
        float given;
        float stored;
    };
    for (const Case& c : std::vector<Case>{{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f}}) {
        SCOPED_TRACE(c.given);
        m_minimap->setFloorSeparatorOpacity(c.given);
        EXPECT_EQ(m_minimap->getFloorSeparatorOpacity(), c.stored);
    }
    // The last row of the table left 1, so that is the value NaN must not disturb.
    m_minimap->setFloorSeparatorOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_minimap->getFloorSeparatorOpacity(), 1.0f) << "NaN changes nothing";
    EXPECT_FALSE(m_minimap->isSatelliteMode());
    EXPECT_FALSE(m_minimap->isUseStaticMinimap());
    m_minimap->setSatelliteMode(true);
    m_minimap->setUseStaticMinimap(true);
    EXPECT_TRUE(m_minimap->isSatelliteMode());
    EXPECT_TRUE(m_minimap->isUseStaticMinimap());
}

// Keys act one after another as written. "zoom: 7" before "max-zoom: 8" meets the initial maximum
// of 5 and is refused; after it, 7 is accepted. A minimum of 4 set after zoom 3 leaves the zoom at
// 3. In the last row the limits clamp to a minimum of 14 and a maximum of -14, which admit no
// zoom, so it stays 0.
TEST_F(UIMinimapTest, StyleKeysApplyInTheirOrder)
{
    struct Case
    {
        std::string keys;
        int zoom, minZoom, maxZoom;
        std::string event;
    };
    const std::vector<Case> cases = {
        {"zoom: 7\nmax-zoom: 8", 0, -5, 8, ""},
        {"max-zoom: 8\nzoom: 7", 7, -5, 8, "7/0"},
        {"min-zoom: -8\nzoom: -7", -7, -8, 5, "-7/0"},
        {"zoom: 3\nmin-zoom: 4", 3, 4, 5, "3/0"},
        {"zoom: -6", 0, -5, 5, ""},
        // Limits beyond the widget's range are clamped, not wrapped.
        {"min-zoom: -200\nmax-zoom: 1000\nzoom: 14", 14, -14, 14, "14/0"},
        {"min-zoom: 200\nmax-zoom: -1000\nzoom: -14", 0, 14, -14, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new widget for each row, as limits and zoom would carry over from the row before.
        auto minimap = std::make_shared<UIMinimap>();
        push_luavalue(minimap);
        g_lua.setGlobal("styled");
        testsupport::runLua("function styled.onZoomChange(self, new, old) table.insert(events, new .. '/' .. old) end");
        minimap->onStyleApply("style", styleOf(c.keys));
        EXPECT_EQ(minimap->getZoom(), c.zoom);
        EXPECT_EQ(minimap->getMinZoom(), c.minZoom);
        EXPECT_EQ(minimap->getMaxZoom(), c.maxZoom);
        EXPECT_EQ(events(), c.event);
        testsupport::runLua("styled = nil");
        minimap->destroy();
    }
}

// At scale 1 a square is one step of one pixel, yet its rectangle is 32 pixels wide around its
// point: 99 - 15 = 84 and 74 - 15 = 59. Zoom 1 doubles the scale and so the width, to 64, while
// the camera's square keeps the same pixel.
TEST_F(UIMinimapTest, SquaresMapToPointsAndBack)
{
    placeAroundCentre();
    EXPECT_EQ(m_minimap->getTilePoint({100, 100, 7}), Point(99, 74));
    EXPECT_EQ(m_minimap->getTileRect({100, 100, 7}), Rect(84, 59, 32, 32));
    EXPECT_EQ(m_minimap->getTilePosition({99, 74}), Position(100, 100, 7));
    EXPECT_FALSE(m_minimap->getTileRect({100, 100, 6}).isValid()) << "another floor";
    m_minimap->setZoom(1);
    EXPECT_EQ(m_minimap->getTilePosition({99, 74}), Position(100, 100, 7));
    EXPECT_EQ(m_minimap->getTileRect({100, 100, 7}).width(), 64);
}

// Right and bottom are the last pixels inside the rectangle: 84 + 31 = 115 and 59 + 31 = 90. The
// centres are 84 + 15 = 99 and 59 + 15 = 74. An edge that names no side gives 0.
TEST_F(UIMinimapTest, PositionAnchorsHookTheEdgesOfTheSquaresRectangle)
{
    placeAroundCentre();
    struct Case
    {
        Fw::AnchorEdge edge;
        int point;
    };
    const std::vector<Case> cases = {
        {Fw::AnchorTop, 59},    {Fw::AnchorBottom, 90},         {Fw::AnchorLeft, 84},
        {Fw::AnchorRight, 115}, {Fw::AnchorVerticalCenter, 74}, {Fw::AnchorHorizontalCenter, 99},
        {Fw::AnchorNone, 0},    {Fw::AnchorEdge(99), 0},
    };
    const UIWidgetPtr parent = m_minimap;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.edge));
        UIPositionAnchor anchor(Fw::AnchorLeft, {100, 100, 7}, c.edge);
        // The anchor hooks to the parent itself, even when no widget is passed as the hooked one.
        EXPECT_EQ(anchor.getHookedWidget(nullptr, parent), parent);
        EXPECT_EQ(anchor.getHookedPoint(parent, parent), c.point);
        UIPositionAnchor elsewhere(Fw::AnchorLeft, {100, 100, 6}, c.edge);
        EXPECT_EQ(elsewhere.getHookedPoint(parent, parent), 0) << "a square on another floor";
    }
    UIPositionAnchor anchor(Fw::AnchorLeft, {100, 100, 7}, Fw::AnchorLeft);
    // A plain widget has no squares to ask for, so the hooked point falls back to 0.
    EXPECT_EQ(anchor.getHookedPoint(std::make_shared<UIWidget>(), parent), 0) << "no minimap";
}

TEST_F(UIMinimapTest, AnchoredChildrenFollowTheirSquaresThroughZoomAndPanning)
{
    placeAroundCentre();
    const auto mark = std::make_shared<UIWidget>();
    const auto area = std::make_shared<UIWidget>();
    mark->setRect(Rect(0, 0, 10, 10));
    // Made before the mark is a child, this call creates no layout; the same call is repeated
    // below, once the children are in.
    m_minimap->centerInPosition(mark, {100, 100, 7});
    EXPECT_EQ(m_minimap->getLayout(), nullptr) << "no layout before the first child or draw";
    m_minimap->addChild(mark);
    m_minimap->addChild(area);
    // An ASSERT, since the rectangles checked below depend on this layout.
    ASSERT_NE(std::dynamic_pointer_cast<UIMapAnchorLayout>(m_minimap->getLayout()), nullptr)
        << "the first child brings the map anchor layout";

    m_minimap->centerInPosition(mark, {100, 100, 7});
    m_minimap->fillPosition(area, {101, 100, 7});
    // Centring keeps the mark's size: 95 + 4 = 99 and 70 + 4 = 74, the square's point. Filling
    // takes the square's own 32 x 32, one pixel right of the centre square's.
    EXPECT_EQ(mark->getRect(), Rect(95, 70, 10, 10));
    EXPECT_EQ(area->getRect(), Rect(85, 59, 32, 32));
    // At scale 2 square (100, 100) has its point at (99, 75) and its
    // 64-pixel rectangle from (68, 44).
    m_minimap->setZoom(1);
    EXPECT_EQ(mark->getRect(), Rect(95, 71, 10, 10));
    // One square to the right is now two pixels, so the left edge is 68 + 2 = 70.
    EXPECT_EQ(area->getRect(), Rect(70, 44, 64, 64));
    m_minimap->setCameraPosition({102, 100, 7});
    EXPECT_EQ(mark->getRect(), Rect(91, 71, 10, 10)) << "two squares to the left, two pixels each";

    const auto flag = std::make_shared<UIWidget>();
    flag->setRect(Rect(0, 0, 8, 8));
    m_minimap->addChild(flag);
    m_minimap->anchorPosition(flag, Fw::AnchorLeft, {103, 100, 7}, Fw::AnchorRight);
    m_minimap->anchorPosition(flag, Fw::AnchorTop, {103, 100, 7}, Fw::AnchorBottom);
    // With the camera at x 102, square 103 has its rectangle from (70, 44), so its last pixels are
    // 70 + 63 = 133 and 44 + 63 = 107. The flag's left and top edges lie on them.
    EXPECT_EQ(flag->getRect(), Rect(133, 107, 8, 8)) << "on the square's right and bottom edges";
    m_minimap->floorUp();
    EXPECT_EQ(flag->getRect(), Rect(0, 0, 8, 8)) << "a square of another floor hooks at 0";
}

TEST_F(UIMinimapTest, OtherLayoutsTakeNoPositionAnchors)
{
    placeAroundCentre();
    const auto mark = std::make_shared<UIWidget>();
    mark->setRect(Rect(3, 4, 10, 10));
    // Set before the first child is added, because a minimap without a layout gets the map anchor
    // layout at that point.
    m_minimap->setLayout(std::make_shared<UIAnchorLayout>(m_minimap));
    m_minimap->addChild(mark);
    m_minimap->centerInPosition(mark, {100, 100, 7});
    m_minimap->fillPosition(mark, {100, 100, 7});
    m_minimap->anchorPosition(mark, Fw::AnchorTop, {100, 100, 7}, Fw::AnchorTop);
    EXPECT_EQ(mark->getRect(), Rect(3, 4, 10, 10));
    // The three calls above must leave no anchor behind as well as no change of rectangle, or a
    // later layout pass could still move the mark.
    EXPECT_FALSE(std::static_pointer_cast<UIAnchorLayout>(m_minimap->getLayout())->hasAnchors(mark));
}
