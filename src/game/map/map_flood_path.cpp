// The flood: every square reached from a start on its floor, cheapest first,
// for scripts that draw reachable areas or pick the nearest of several goals.

#include <charconv>
#include <deque>
#include <optional>

#include <absl/container/flat_hash_map.h>

#include "core/stdext/string.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/path_open_list.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"

namespace {

// The total a new node starts with. It must stay above any real total, because relax only takes a
// way that is cheaper than the node's present one; the first way to reach a square wins against
// this value.
constexpr float kUnreached = 10'000'000.0f;
// What entering a square costs where nothing is known of it.
constexpr float kUnknownCost = 1000.0f;
// The cost reported for a square that only a creature keeps the flood out of.
constexpr float kCreatureSquareCost = 100.0f;
// With a margin the flood goes on this many steps past the destination.
constexpr int kMarginSteps = 4;
// Floor changes show in these minimap colours.
constexpr uint8_t kFirstStairColor = 210;
constexpr uint8_t kLastStairColor = 213;
// Lies outside the stair colours 210 to 213, so a square that never got a colour is not taken for
// a floor change.
constexpr uint8_t kNoColor = 255;
// Brings a remembered minimap speed to the scale of a tile's ground speed: a stored 15 becomes a
// cost of 150.
constexpr float kMinimapSpeedScale = 10.0f;
// The flood stops once it has looked at this many squares (as many as the
// pool search may take): scripts may ask for unseen squares and many steps,
// which would otherwise flood the whole floor and beyond on the logic thread.
constexpr size_t kMaxFloodEntries = 50'000;

// Nodes point at each other and are pointed at by the entries and the open list, so a node must
// not move in memory while a flood runs.
struct FloodNode
{
    float cost = 0;
    float total = kUnreached;
    Position position;
    // The square this one is entered from on the cheapest way so far; relax rewrites it together
    // with total and steps. It stays null for the start.
    FloodNode* previous = nullptr;
    // Steps along the cheapest way, which can be more than the fewest possible: a long cheap
    // detour beats a short expensive crossing, and the step limit counts the detour.
    int steps = 0;
};

// A result record before its positions become texts.
struct FloodRecord
{
    int cost = 0;
    int steps = 0;
    int direction = -1;
    // Empty for the start alone, which has no square before it; texts() then writes an empty text.
    std::optional<Position> from;
};

struct TotalOf
{
    float operator()(const FloodNode* node) const { return node->total; }
};

struct FloodOptions
{
    bool ignoreLastCreature = false;
    bool ignoreCreatures = false;
    bool ignoreNonPathable = false;
    bool ignoreNonWalkable = false;
    bool ignoreStairs = false;
    bool ignoreCost = false;
    bool allowUnseen = false;
    bool allowOnlyVisibleTiles = false;
    bool margin = false;
    std::optional<Position> destination;
    Position maxDistanceFrom;
    int maxDistance = 0;

    // Both parts are needed, so a distance of 0 means no limit, not just the centre square.
    bool limitsDistance() const { return maxDistanceFrom.isValid() && maxDistance != 0; }
};

// What a square offers the flood.
struct FloodSquare
{
    bool unseen = false;
    bool notWalkable = false;
    bool notPathable = false;
    bool blockingCreature = false;
    uint8_t color = kNoColor;
    float cost = kUnknownCost;

    // The colour alone is not enough: a pathable square coloured 211 is ordinary ground here.
    bool isFloorChange() const { return notPathable && color >= kFirstStairColor && color <= kLastStairColor; }
};

// A missing key, an empty text and "0" are off. Any other text is on, even "false".
bool isSwitchOn(const std::map<std::string, std::string>& options, const std::string& key)
{
    const auto it = options.find(key);
    return it != options.end() && !it->second.empty() && it->second != "0";
}

// The integers of a comma-separated text; nothing when a part is no number
// or the count differs.
std::optional<std::vector<int>> integersOf(const std::map<std::string, std::string>& options, const std::string& key,
                                           size_t count)
{
    const auto it = options.find(key);
    if (it == options.end())
        return std::nullopt;
    std::vector<int> values;
    for (const std::string& part : stdext::split(it->second, ",")) {
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be a number that fits an int: "12a", " 5" with its leading space and
        // an overflowing number each void the entire option, not just that part.
        if (error != std::errc{} || end != part.data() + part.size())
            return std::nullopt;
        values.push_back(value);
    }
    if (values.size() != count)
        return std::nullopt;
    return values;
}

FloodOptions readOptions(const std::map<std::string, std::string>& options)
{
    FloodOptions read;
    read.ignoreLastCreature = isSwitchOn(options, "ignoreLastCreature");
    read.ignoreCreatures = isSwitchOn(options, "ignoreCreatures");
    read.ignoreNonPathable = isSwitchOn(options, "ignoreNonPathable");
    read.ignoreNonWalkable = isSwitchOn(options, "ignoreNonWalkable");
    read.ignoreStairs = isSwitchOn(options, "ignoreStairs");
    read.ignoreCost = isSwitchOn(options, "ignoreCost");
    read.allowUnseen = isSwitchOn(options, "allowUnseen");
    read.allowOnlyVisibleTiles = isSwitchOn(options, "allowOnlyVisibleTiles");
    // The presence of either key is enough; their values are not read, and the margin is
    // kMarginSteps whatever they say.
    read.margin = options.contains("marginMin") || options.contains("marginMax");
    // "100,200,7" makes a destination on floor 7. A malformed text leaves the destination empty,
    // and the flood then runs until another limit ends it.
    if (const auto values = integersOf(options, "destination", 3))
        read.destination = Position((*values)[0], (*values)[1], uint8_t((*values)[2]));
    // The fourth number is the distance: "100,200,7,5" keeps the flood within 5 of that square.
    if (const auto values = integersOf(options, "maxDistanceFrom", 4)) {
        read.maxDistanceFrom = Position((*values)[0], (*values)[1], uint8_t((*values)[2]));
        read.maxDistance = (*values)[3];
    }
    return read;
}

class Flood
{
public:
    // Keeps a reference to the options, so they must outlive the flood. An object serves a single
    // run, since run() may lower m_limit and leaves its nodes and records behind.
    Flood(Map& map, const FloodOptions& options, int maxSteps) : m_map(map), m_options(options), m_limit(maxSteps) {}

    std::map<std::string, Map::PathFloodRecord> run(const Position& start);

private:
    FloodSquare squareAt(const Position& position) const;
    // The neighbour's node, or null when it is refused.
    FloodNode* admit(const Position& position, const FloodNode& current);
    void visitNeighbours(FloodNode& current);
    void relax(FloodNode& current, FloodNode& neighbour, bool diagonal);
    void record(const FloodNode& node);
    std::map<std::string, Map::PathFloodRecord> texts() const;
    // An empty optional equals no position, so without a destination this is false everywhere.
    bool isDestination(const Position& position) const { return m_options.destination == position; }

    Map& m_map;
    const FloodOptions& m_options;
    int m_limit;
    float m_diagonalFactor = float(g_gameConfig.getPlayerDiagonalWalkSpeed());
    // A deque, because emplace_back leaves the addresses of earlier elements valid; a vector would
    // move its nodes when growing and leave every FloodNode pointer dangling.
    std::deque<FloodNode> m_nodes;
    // Every square looked at, with null for a refused one, so that a square is judged once.
    // Refused squares therefore count towards kMaxFloodEntries too.
    absl::flat_hash_map<Position, FloodNode*, pathfind::PositionHash> m_entries;
    PathOpenList<FloodNode*, TotalOf> m_openList;
    // Kept apart from the nodes because a square held by a creature can have a record without ever
    // having a node.
    absl::flat_hash_map<Position, FloodRecord, pathfind::PositionHash> m_records;
};

// Takes the cheapest waiting square, records it and offers its neighbours, until the list is
// empty, the destination is taken or too many squares were looked at. The start is entered without
// going through admit, so it is in the result even if it could not be walked on.
std::map<std::string, Map::PathFloodRecord> Flood::run(const Position& start)
{
    FloodNode& first = m_nodes.emplace_back();
    first.cost = 1.0f;
    first.total = 0.0f;
    first.position = start;
    m_entries.emplace(start, &first);
    m_openList.push(&first);
    // Checked between squares, so the last one expanded may take the count slightly over the
    // limit. Squares still waiting in the list at that point get no record.
    while (!m_openList.empty() && m_entries.size() < kMaxFloodEntries) {
        FloodNode* current = m_openList.pop();
        record(*current);
        if (isDestination(current->position)) {
            if (!m_options.margin)
                break;
            // With the destination 6 steps away the limit becomes 10, unless it was lower already.
            // Squares waiting with more steps are still recorded, but not expanded.
            m_limit = std::min(m_limit, current->steps + kMarginSteps);
        }
        if (current->steps < m_limit)
            visitNeighbours(*current);
    }
    return texts();
}

void Flood::record(const FloodNode& node)
{
    const FloodNode* previous = node.previous;
    if (!previous) {
        // Totals are cut to whole numbers, here and below: 149.9 is reported as 149.
        m_records[node.position] = {int(node.total), node.steps, -1, std::nullopt};
        return;
    }
    m_records[node.position] = {int(node.total), node.steps,
                                int(Position::getDirectionFromPositions(previous->position, node.position)),
                                previous->position};
}

std::map<std::string, Map::PathFloodRecord> Flood::texts() const
{
    std::map<std::string, Map::PathFloodRecord> result;
    for (const auto& [position, record] : m_records)
        result.emplace(position.toString(), Map::PathFloodRecord(record.cost, record.steps, record.direction,
                                                                 record.from ? record.from->toString() : ""));
    return result;
}

void Flood::visitNeighbours(FloodNode& current)
{
    for (const auto& step : pathfind::kNeighbourSteps) {
        Position position;
        if (!pathfind::neighbourOf(current.position, step, position))
            continue;
        const auto it = m_entries.find(position);
        // A refused square is found again as null and skipped, so admit runs at most once for each
        // position.
        FloodNode* neighbour = it != m_entries.end() ? it->second : admit(position, current);
        if (neighbour)
            relax(current, *neighbour, step[0] != 0 && step[1] != 0);
    }
}

// Three sources in turn: the tile itself where the map is aware of the square and has one; nothing
// at all where it is aware but has no tile, or where only visible tiles may count; otherwise what
// the minimap remembers.
FloodSquare Flood::squareAt(const Position& position) const
{
    FloodSquare square;
    const bool aware = m_map.isAwareOfPosition(position);
    const TilePtr& tile = aware ? m_map.getTile(position) : nullptr;
    if (tile) {
        square.notWalkable = !tile->isWalkable(true);
        square.notPathable = tile->hasFlag(NotPathable);
        square.blockingCreature = tile->hasBlockingCreature();
        square.color = tile->getMinimapColorByte();
        square.cost = float(tile->getGroundSpeed());
    } else if (aware || m_options.allowOnlyVisibleTiles) {
        // Also marked not walkable, so allowUnseen alone does not open such a square;
        // ignoreNonWalkable and ignoreNonPathable are needed as well.
        square.unseen = square.notWalkable = square.notPathable = true;
    } else {
        const MinimapTile known = g_minimap.getTile(position);
        constexpr uint8_t kAnyFact = MinimapTile::kSeen | MinimapTile::kNotPathable | MinimapTile::kNotWalkable;
        // Any of the three flags proves the square was known once, even if the seen flag itself is
        // missing.
        square.unseen = (known.flags & kAnyFact) == 0;
        square.notPathable = (known.flags & MinimapTile::kNotPathable) != 0;
        square.notWalkable = (known.flags & MinimapTile::kNotWalkable) != 0;
        square.color = known.color;
        square.cost = float(known.speed) * kMinimapSpeedScale;
    }
    return square;
}

FloodNode* Flood::admit(const Position& position, const FloodNode& current)
{
    // Puts null in the map at once, which stands as the refusal if the function returns early. The
    // reference holds only while nothing else is inserted into m_entries, so no insertion may come
    // between here and the assignment below.
    FloodNode*& entry = m_entries[position];
    const FloodSquare square = squareAt(position);
    const bool destination = isDestination(position);
    const bool tooFar =
        m_options.limitsDistance() && m_options.maxDistanceFrom.distance(position) > double(m_options.maxDistance);
    // The destination is excused from the stair and pathable rules, but not from being unseen,
    // unwalkable or too far. A floor change is also not pathable, so crossing one on the way takes
    // both ignoreStairs and ignoreNonPathable.
    if ((square.unseen && !m_options.allowUnseen) ||
        (square.isFloorChange() && !m_options.ignoreStairs && !destination) ||
        (square.notPathable && !m_options.ignoreNonPathable && !destination) ||
        (square.notWalkable && !m_options.ignoreNonWalkable) || tooFar)
        return nullptr;
    if (square.blockingCreature && !m_options.ignoreCreatures) {
        // The square is reported but gets no node, so nothing is reached through it. From a total
        // of 250 it is listed at 350 whatever its ground. The first square to look at it stays its
        // origin, as admit is not asked again.
        if (m_options.ignoreLastCreature)
            m_records[position] = {int(current.total + kCreatureSquareCost), current.steps + 1,
                                   int(Position::getDirectionFromPositions(current.position, position)),
                                   current.position};
        return nullptr;
    }
    FloodNode& node = m_nodes.emplace_back();
    node.cost = square.cost;
    node.position = position;
    entry = &node;
    return entry;
}

void Flood::relax(FloodNode& current, FloodNode& neighbour, bool diagonal)
{
    // With a diagonal factor of 3, a square of cost 150 takes 450 to enter diagonally and 150
    // straight. With ignoreCost each step is 1, diagonal or not.
    const float step = m_options.ignoreCost ? 1.0f : neighbour.cost * (diagonal ? m_diagonalFactor : 1.0f);
    // Only a strictly cheaper way replaces the present one, so between equal ways the first found
    // stays.
    if (!(neighbour.total > current.total + step))
        return;
    neighbour.previous = &current;
    neighbour.total = current.total + step;
    neighbour.steps = current.steps + 1;
    // A node already waiting is pushed again when its total drops. It may then be taken twice,
    // which merely writes its record again.
    m_openList.push(&neighbour);
}

} // namespace

std::map<std::string, Map::PathFloodRecord> Map::findEveryPath(const Position& start, int maxSteps,
                                                               const std::map<std::string, std::string>& options)
{
    // A named local, since Flood refers to it during the whole run. The result holds at least the
    // start, and with maxSteps of 0 nothing else.
    const FloodOptions read = readOptions(options);
    return Flood(*this, read, maxSteps).run(start);
}
