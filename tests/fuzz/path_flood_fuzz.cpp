// The flood's options as scripts hand them: the first byte is the maximum
// of steps, the rest lines of "key=value". Whatever the options, the result
// holds the start as itself, every other square names a reported neighbour
// as the square it came from, with the direction of that step and at least
// its cost, never more steps than the maximum and never more squares than
// the flood's bound; and a switch reads the same as its plain on or off form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "core/stdext/string.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/session/game_config.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/item.h"

namespace {

using Options = std::map<std::string, std::string>;
using Flood = std::map<std::string, Map::PathFloodRecord>;

constexpr Position kCentre{100, 100, 7};
constexpr size_t kMostSquares = 50'000 + 8;
constexpr int kMostSteps = 31;
const char* const kSwitches[] = {"ignoreLastCreature", "ignoreCreatures", "ignoreNonPathable", "ignoreNonWalkable",
                                 "ignoreStairs",       "ignoreCost",      "allowUnseen",       "allowOnlyVisibleTiles"};

enum Kind : uint16_t { kGround = 1, kWall, kNotPathable, kStairs };

ThingPtr item(uint16_t id)
{
    auto thing = std::make_shared<Item>();
    thing->setId(id);
    return thing;
}

// A 9 x 9 field around the centre with a wall, a not-pathable square,
// stairs and a creature; the minimap remembers a row beyond the aware area.
void buildMap()
{
    using testsupport::TypeBuilder;
    g_things.init();
    TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150);
    TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrNotWalkable);
    TypeBuilder(ThingCategoryItem, kNotPathable).attr(ThingAttrNotPathable);
    TypeBuilder(ThingCategoryItem, kStairs).attr(ThingAttrNotPathable).attr(ThingAttrFloorChange).minimapColor(211);
    TypeBuilder(ThingCategoryCreature, 1);
    g_minimap.init();
    g_map.init();
    g_map.setCentralPosition(kCentre);
    g_map.setAwareRange({4, 4, 4, 4});
    for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x)
            g_map.addThing(item(kGround), {kCentre.x + x, kCentre.y + y, kCentre.z});
    }
    g_map.addThing(item(kWall), {101, 100, 7});
    g_map.addThing(item(kNotPathable), {99, 101, 7});
    g_map.addThing(item(kStairs), {102, 102, 7});
    auto creature = std::make_shared<Creature>();
    creature->setId(0x40000001);
    g_map.addThing(creature, {100, 102, 7});
    for (int x = 105; x <= 110; ++x)
        g_minimap.updateTile({x, 100, 7}, MinimapTile{MinimapTile::kSeen, 20, 12});
}

Options readOptions(std::string_view text)
{
    Options options;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            options[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return options;
}

// The same options with every switch spelled plainly.
Options plainSwitches(Options options)
{
    for (const char* key : kSwitches) {
        const auto it = options.find(key);
        if (it != options.end())
            it->second = !it->second.empty() && it->second != "0" ? "1" : "0";
    }
    return options;
}

Position positionOf(const std::string& text)
{
    const auto parts = stdext::split(text, ",");
    fuzz::check(parts.size() == 3, "a result key is not a position");
    return {std::atoi(parts[0].c_str()), std::atoi(parts[1].c_str()), uint8_t(std::atoi(parts[2].c_str()))};
}

void checkRecords(const Flood& flood, int maxSteps)
{
    const auto start = flood.find(kCentre.toString());
    fuzz::check(start != flood.end() && start->second == Map::PathFloodRecord(0, 0, -1, ""),
                "the start is missing or not itself");
    fuzz::check(flood.size() <= kMostSquares, "the flood went past its bound");
    for (const auto& [key, record] : flood) {
        const auto& [cost, steps, direction, from] = record;
        if (key == start->first)
            continue;
        fuzz::check(steps >= 1 && steps <= maxSteps, "a square lies more steps away than the maximum");
        const auto parent = flood.find(from);
        fuzz::check(parent != flood.end(), "a square came from one that was not reported");
        const Position at = positionOf(key);
        const Position previous = positionOf(from);
        fuzz::check(std::abs(at.x - previous.x) <= 1 && std::abs(at.y - previous.y) <= 1 && at.z == previous.z,
                    "a square came from one that is not its neighbour");
        fuzz::check(direction == int(Position::getDirectionFromPositions(previous, at)),
                    "a step's direction is not the way it went");
        fuzz::check(cost >= std::get<0>(parent->second), "a square costs less than where it came from");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_built = [] {
        fuzz::quietLogger();
        buildMap();
        return true;
    }();
    (void)s_built;
    if (size == 0)
        return 0;
    const int maxSteps = data[0] % (kMostSteps + 1);
    const Options options = readOptions(fuzz::textOf(data + 1, size - 1));
    const Flood flood = g_map.findEveryPath(kCentre, maxSteps, options);
    checkRecords(flood, maxSteps);
    fuzz::check(g_map.findEveryPath(kCentre, maxSteps, plainSwitches(options)) == flood,
                "a switch reads otherwise than its plain form");
    return 0;
}
