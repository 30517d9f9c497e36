#pragma once

// Small maps drawn as text for the path-search tests: one character a
// square, the first row the northernmost.
//   '.' ground of speed 100      ',' slow ground (speed 500)
//   '#' ground under a wall      'p' ground under a not-pathable item
//   'c' a creature that blocks   'w' a creature one may walk through
//   '=' a staircase (not pathable, stair colour)
//   'x' no tile                  'S' start and 'G' goal on plain ground

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/position.h"
#include "game/map_test_support.h"
#include "graphics/platform_window.h"

namespace testsupport {

enum PathKind : uint16_t {
    kPathGround = 1,
    kPathSlowGround,
    kPathWall,
    kPathNotPathable,
    kPathStairs,
};
constexpr uint16_t kPathOutfit = 1;
constexpr int kSlowSpeed = 500;
constexpr uint8_t kStairColor = 211;

inline void registerPathTypes()
{
    TypeBuilder(ThingCategoryItem, kPathGround).attr(ThingAttrGround).groundSpeed(100);
    TypeBuilder(ThingCategoryItem, kPathSlowGround).attr(ThingAttrGround).groundSpeed(kSlowSpeed);
    TypeBuilder(ThingCategoryItem, kPathWall).attr(ThingAttrNotWalkable);
    TypeBuilder(ThingCategoryItem, kPathNotPathable).attr(ThingAttrNotPathable);
    TypeBuilder(ThingCategoryItem, kPathStairs)
        .attr(ThingAttrNotPathable)
        .attr(ThingAttrFloorChange)
        .minimapColor(kStairColor);
    TypeBuilder(ThingCategoryCreature, kPathOutfit);
}

// The map squares drawn by the rows, from a top-left position.
struct DrawnMap
{
    Position origin;
    Position start;
    Position goal;
    std::vector<std::string> rows;

    Position at(int column, int row) const { return {origin.x + column, origin.y + row, origin.z}; }
};

inline std::shared_ptr<TestCreature> pathCreature(uint32_t id, bool passable)
{
    auto creature = std::make_shared<TestCreature>(id, g_things.getThingType(kPathOutfit, ThingCategoryCreature));
    creature->setPassable(passable);
    return creature;
}

inline DrawnMap drawMap(Map& map, const Position& origin, const std::vector<std::string>& rows)
{
    DrawnMap drawn{origin, {}, {}, rows};
    uint32_t creatureId = 0x40000000;
    for (int row = 0; row < int(rows.size()); ++row) {
        for (int column = 0; column < int(rows[row].size()); ++column) {
            const char square = rows[row][column];
            const Position position = drawn.at(column, row);
            if (square == 'x')
                continue;
            map.addThing(makeThing<Item>(square == ',' ? kPathSlowGround : kPathGround), position);
            if (square == '#')
                map.addThing(makeThing<Item>(kPathWall), position);
            else if (square == 'p')
                map.addThing(makeThing<Item>(kPathNotPathable), position);
            else if (square == '=')
                map.addThing(makeThing<Item>(kPathStairs), position);
            else if (square == 'c' || square == 'w')
                map.addThing(pathCreature(++creatureId, square == 'w'), position);
            if (square == 'S')
                drawn.start = position;
            if (square == 'G')
                drawn.goal = position;
        }
    }
    return drawn;
}

// One square further in a direction.
inline Position stepped(const Position& from, Crv::Direction direction)
{
    static constexpr int kDx[] = {0, 1, 0, -1, 1, 1, -1, -1};
    static constexpr int kDy[] = {-1, 0, 1, 0, -1, 1, 1, -1};
    return {from.x + kDx[direction], from.y + kDy[direction], from.z};
}

// What the minimap remembers of a square beyond the aware area.
inline void rememberOnMinimap(const Position& position, uint8_t flags, uint8_t speed = 10)
{
    g_minimap.updateTile(position, MinimapTile{flags, 0, speed});
}

// The map centred on kPathCentre with 20 aware squares each way, the path
// types registered and an empty minimap.
class PathMapTest : public ::testing::Test, protected FreshWorld
{
protected:
    static constexpr Position kPathCentre{1000, 1000, 7};

    void SetUp() override
    {
        startFreshWorld();
        registerPathTypes();
        g_minimap.init();
        m_map.init();
        m_map.setCentralPosition(kPathCentre);
        m_map.setAwareRange({20, 20, 20, 20});
    }

    void TearDown() override
    {
        m_map.clean();
        m_map.setCentralPosition({});
        m_map.resetAwareRange();
        g_minimap.clean();
        g_window.keyListeners.pop_back();
        g_dispatcher.poll();
        g_textDispatcher.poll();
        stopFreshWorld();
    }

    Map& m_map = g_map;
};

} // namespace testsupport
