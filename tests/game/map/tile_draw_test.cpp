// Tile drawing without a display: which tiles the camera's viewport culls
// and which flags a culled tile keeps, and the countdown's text.

#include <gtest/gtest.h>

#include <vector>

#include "game/map_view_test_support.h"

namespace {

using mapviewtest::kCentre;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// These are item type ids. SetUp gives each one the single size, light or ground trait that its
// cases depend on.
constexpr uint16_t kGround = 1;
constexpr uint16_t kTall = 2;
constexpr uint16_t kVeryTall = 3;
constexpr uint16_t kWide = 4;
constexpr uint16_t kLamp = 5;

// The viewport of a 15 x 11 view: 9 west, 7 north, 10 east, 8 south.
constexpr AwareRange kViewport{9, 7, 10, 8};
// Every flag the cases look at is set on the way in, so a flag missing afterwards was removed by
// canRender.
constexpr uint32_t kAll = MapView::DrawThings | MapView::DrawLights | MapView::DrawHealthBars | MapView::DrawNames |
                          MapView::DrawManaBar | MapView::DrawHarmony;
constexpr uint32_t kCreatureInformation =
    MapView::DrawHealthBars | MapView::DrawNames | MapView::DrawManaBar | MapView::DrawHarmony;

class TileDrawTest : public testsupport::WorldTest
{
protected:
    // The world has to exist before types are registered and the map is started. TearDown goes the
    // other way, stopping the map while the world is still there.
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryItem, kTall).size(1, 2);
        TypeBuilder(ThingCategoryItem, kVeryTall).size(1, 3);
        TypeBuilder(ThingCategoryItem, kWide).size(2, 1);
        TypeBuilder(ThingCategoryItem, kLamp).light(4);
        TypeBuilder(ThingCategoryCreature, 1);
        mapviewtest::startMap();
    }

    void TearDown() override
    {
        mapviewtest::stopMap();
        WorldTest::TearDown();
    }
};

struct CullCase
{
    const char* name;
    Position square;
    std::vector<uint16_t> items;
    bool creature;
    bool rendered;
    // What canRender leaves in the flags it takes by reference. Zero goes with a tile that is not
    // rendered at all.
    uint32_t flagsLeft;
};

TEST_F(TileDrawTest, TheViewportCullsTilesWhoseContentCannotReachIn)
{
    // With the camera at 100 the edges fall at 91, 110, 93 and 108, and a plain ground exactly on
    // an edge is culled. Things larger than a square reach west and north, so they bring back the
    // east and south edges. Each floor shifts the view by one square: 92 on floor 6 is culled as
    // 91 is on floor 7, and 91 on floor 8 is drawn as 92 is.
    const std::vector<CullCase> cases = {
        {"the camera square", {100, 100, 7}, {kGround}, false, true, kAll},
        {"the west edge column", {91, 100, 7}, {kGround}, false, false, 0},
        {"inside the west edge", {92, 100, 7}, {kGround}, false, true, kAll},
        {"the east edge column", {110, 100, 7}, {kGround}, false, false, 0},
        {"the east edge with a wide thing", {110, 100, 7}, {kGround, kWide}, false, true, kAll},
        {"beyond the east edge", {111, 100, 7}, {kGround, kTall}, false, false, 0},
        {"beyond the east edge, more than two squares high", {111, 100, 7}, {kGround, kVeryTall}, false, true, kAll},
        {"the north edge row", {100, 93, 7}, {kGround}, false, false, 0},
        {"the south edge row", {100, 108, 7}, {kGround}, false, false, 0},
        {"the south edge row with a tall thing", {100, 108, 7}, {kGround, kTall}, false, true, kAll},
        {"beyond the south edge", {100, 109, 7}, {kGround, kTall}, false, false, 0},
        {"a culled light still shines", {91, 100, 7}, {kGround, kLamp}, false, true, MapView::DrawLights},
        {"a culled creature keeps its information", {91, 100, 7}, {kGround}, true, true, kCreatureInformation},
        {"a floor up shows a square further west", {92, 100, 6}, {kGround}, false, false, 0},
        {"a floor down a square further east", {91, 100, 8}, {kGround}, false, true, kAll},
    };
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto tile = std::make_shared<Tile>(c.square);
        for (const uint16_t id : c.items)
            tile->addThing(testsupport::makeThing<Item>(id), kStackPosByPriority);
        if (c.creature)
            tile->addThing(std::make_shared<TestCreature>(1), kStackPosByPriority);
        // canRender changes the variable, so it is set afresh for each tile; a leftover value
        // would hide flags from the next case.
        uint32_t flags = kAll;
        EXPECT_EQ(tile->canRender(flags, kCentre, kViewport), c.rendered);
        EXPECT_EQ(flags, c.flagsLeft);
    }
}

TEST_F(TileDrawTest, WalkersKeepTheEastEdgeAndSouthEdge)
{
    // These are the two edge squares on which a plain ground is culled in the cases above.
    for (const Position& square : {Position(110, 100, 7), Position(100, 108, 7)}) {
        auto tile = std::make_shared<Tile>(square);
        tile->addThing(testsupport::makeThing<Item>(kGround), kStackPosByPriority);
        auto walker = std::make_shared<TestCreature>(1);
        tile->addWalkingCreature(walker);
        uint32_t flags = kAll;
        EXPECT_TRUE(tile->canRender(flags, kCentre, kViewport)) << square.toString();
        // Asking again without the walker shows that the ground alone does not keep the tile, so
        // the first answer came from the walker.
        tile->removeWalkingCreature(walker);
        flags = kAll;
        EXPECT_FALSE(tile->canRender(flags, kCentre, kViewport)) << square.toString();
    }
}

TEST_F(TileDrawTest, TheCountdownReadsTheTimeLeftInTenths)
{
    const TilePtr& tile = g_map.getOrCreateTile(kCentre);
    tile->setTimer(2500, Color::white);
    tile->updateTimerText();
    EXPECT_EQ(tile->getTimerText(), "2.5");
    // The clock stands 1260 ms after the start, so 1240 ms are left, which reads as 1.2. The text
    // changes when updateTimerText is called, not with the clock.
    setClock(1'000'000 + 1260);
    tile->updateTimerText();
    EXPECT_EQ(tile->getTimerText(), "1.2");
    setClock(1'000'000 + 2500);
    // Exactly 2500 ms after the start nothing is left, and a countdown at zero already counts as
    // expired.
    EXPECT_FALSE(tile->hasTimerRunning());
    tile->updateTimerText();
    EXPECT_EQ(tile->getTimerText(), "1.2") << "an expired countdown is left alone, and not drawn";
}

} // namespace
