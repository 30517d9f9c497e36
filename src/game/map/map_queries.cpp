// The map's read-only questions: who stands around a square, which tiles
// hold an item, the minimap colour of a square, tints of items.

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/static_text.h"

namespace {

// Listing creatures once each, in the order they first appear.
class SpectatorList
{
public:
    // Room for every known creature up front, so that gathering them need not reallocate.
    explicit SpectatorList(size_t known) { m_creatures.reserve(known); }

    // Lets the tile append its creatures to the shared list, then weeds only that new tail, so
    // earlier entries keep their place.
    void addFrom(const Tile& tile)
    {
        const size_t first = m_creatures.size();
        tile.appendSpectators(m_creatures);
        // The test inserts each id as it checks it, so a creature repeated within this tail goes
        // as well as one listed from an earlier tile. The null check comes first because the id is
        // read through the pointer.
        const auto kept = std::remove_if(
            m_creatures.begin() + ptrdiff_t(first), m_creatures.end(),
            [this](const CreaturePtr& creature) { return !creature || !m_listed.insert(creature->getId()).second; });
        m_creatures.erase(kept, m_creatures.end());
    }

    // Ends the list's use: the creatures are moved out while their ids stay listed.
    std::vector<CreaturePtr> take() { return std::move(m_creatures); }

private:
    std::vector<CreaturePtr> m_creatures;
    // Ids rather than pointers, so two objects with the same id count as one creature.
    absl::flat_hash_set<uint32_t> m_listed;
};

// A spectator pattern read into rows of cells that count or not.
struct SpectatorPattern
{
    // Rows may differ in length after reading; getSpectatorsByPattern refuses such a pattern
    // before it indexes any cell.
    std::vector<std::vector<bool>> rows;

    size_t width() const { return rows.empty() ? 0 : rows.front().size(); }
};

// Letters count only when they match the direction looked in: 'e' is a counting cell facing east
// and an empty one facing north. Nothing is returned for any other character, which readPattern
// takes as a separator.
std::optional<bool> cellOf(char c, Crv::Direction direction)
{
    switch (c) {
        case '+':
        case '1':
            return true;
        case '-':
        case '0':
            return false;
        case 'N':
        case 'n':
            return direction == Crv::North;
        case 'E':
        case 'e':
            return direction == Crv::East;
        case 'S':
        case 's':
            return direction == Crv::South;
        case 'W':
        case 'w':
            return direction == Crv::West;
        default:
            return std::nullopt;
    }
}

// The map coordinates from centre - before to centre + after.
std::pair<int, int> mapSpan(int centre, int before, int after)
{
    constexpr int64_t kLast = Position::kMaxMapCoordinate;
    // Computed in 64 bits so that huge ranges cannot overflow. Centre 100 with 200 before and 5
    // after gives 0 to 105. The limits go one past the map on each side on purpose: a span wholly
    // off the map comes out with its start behind its end, which creatureTilesIn treats as empty,
    // instead of collapsing onto the border square.
    return {int(std::clamp(int64_t(centre) - before, int64_t(0), kLast + 1)),
            int(std::clamp(int64_t(centre) + after, int64_t(-1), kLast))};
}

SpectatorPattern readPattern(std::string_view text, Crv::Direction direction)
{
    // A separator ends a row only once the row has more than two cells (no
    // narrower row can be centred), so that a column written one cell per
    // line reads as one row.
    constexpr size_t kMinRowCells = 3;
    SpectatorPattern pattern;
    std::vector<bool> row;
    for (const char c : text) {
        if (const std::optional<bool> cell = cellOf(c, direction)) {
            row.push_back(*cell);
        } else if (row.size() >= kMinRowCells) {
            pattern.rows.push_back(std::move(row));
            // A moved-from vector is valid but its content is unspecified, so it is cleared before
            // the next row is gathered.
            row.clear();
        }
    }
    // The last row needs no closing separator and may be narrower than the minimum.
    if (!row.empty())
        pattern.rows.push_back(std::move(row));
    return pattern;
}

} // namespace

std::vector<CreaturePtr> Map::getSpectators(const Position& centerPos, bool multiFloor)
{
    return getSpectatorsInRangeEx(centerPos, multiFloor, m_awareRange.left, m_awareRange.right, m_awareRange.top,
                                  m_awareRange.bottom);
}

std::vector<CreaturePtr> Map::getSpectatorsInRange(const Position& centerPos, bool multiFloor, int xRange, int yRange)
{
    return getSpectatorsInRangeEx(centerPos, multiFloor, xRange, xRange, yRange, yRange);
}

// The four ranges are distances from the centre, not coordinates: 8, 9, 6 and 7 cover 18 by 14
// squares.
std::vector<CreaturePtr> Map::getSpectatorsInRangeEx(const Position& centerPos, bool multiFloor, int minXRange,
                                                     int maxXRange, int minYRange, int maxYRange)
{
    SpectatorList spectators(m_knownCreatures.size());
    // With multiFloor the centre's own floor plays no part: all aware floors are searched, each
    // over the same x and y span without any shift for height.
    const int firstFloor = multiFloor ? getFirstAwareFloor() : centerPos.z;
    const int lastFloor = multiFloor ? getLastAwareFloor() : centerPos.z;
    // Ranges from scripts may reach past the map: only map squares are visited.
    const auto [left, right] = mapSpan(centerPos.x, minXRange, maxXRange);
    const auto [top, bottom] = mapSpan(centerPos.y, minYRange, maxYRange);
    for (int z = firstFloor; z <= lastFloor; ++z) {
        for (const TilePtr& tile : creatureTilesIn(uint8_t(z), left, top, right, bottom))
            spectators.addFrom(*tile);
    }
    return spectators.take();
}

// Tiles with creatures inside the box, both ends included, by rows from the top and from left to
// right. An unknown floor or an empty span gives nothing.
std::vector<TilePtr> Map::creatureTilesIn(uint8_t z, int left, int top, int right, int bottom)
{
    std::vector<TilePtr> found;
    if (!hasFloor(z) || left > right || top > bottom)
        return found;
    const BlockMap& blocks = m_floors[z].blocks;
    const int64_t area = (int64_t(right) - left + 1) * (int64_t(bottom) - top + 1);
    constexpr int64_t kBlockSquares = int64_t(TileBlock::kSide) * TileBlock::kSide;
    // Takes the way that visits fewer squares. A box of 18 by 14 is looked up square by square if
    // the floor's blocks together hold at least 252 squares; otherwise the blocks are gone through
    // instead.
    if (area <= int64_t(blocks.size()) * kBlockSquares) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const TilePtr& tile = getTile(Position(x, y, z));
                if (tile && tile->hasCreatures())
                    found.push_back(tile);
            }
        }
        return found;
    }
    // A box larger than every block of the floor together (script ranges
    // can span the map): the blocks' own tiles, put in the box's row order.
    for (const auto& [key, block] : blocks) {
        for (const TilePtr& tile : block.getTiles()) {
            if (!tile || !tile->hasCreatures())
                continue;
            const Position& position = tile->getPosition();
            if (position.x >= left && position.x <= right && position.y >= top && position.y <= bottom)
                found.push_back(tile);
        }
    }
    // Gives the same order as the square by square way, so the order of spectators does not depend
    // on which way was chosen.
    std::sort(found.begin(), found.end(), [](const TilePtr& a, const TilePtr& b) {
        const Position& p = a->getPosition();
        const Position& q = b->getPosition();
        return std::tie(p.y, p.x) < std::tie(q.y, q.x);
    });
    return found;
}

std::vector<CreaturePtr> Map::getSpectatorsByPattern(const Position& centerPos, const std::string& pattern,
                                                     Crv::Direction direction)
{
    const SpectatorPattern grid = readPattern(pattern, direction);
    const size_t width = grid.width();
    for (const auto& row : grid.rows) {
        // Every row must be as wide as the first, because the loop below indexes all of them up to
        // that width.
        if (row.size() != width) {
            g_logger.error("Invalid pattern for getSpectatorsByPattern: {}", pattern);
            return {};
        }
    }
    // An odd size is what gives the pattern a middle cell to lay on the centre. An empty pattern
    // ends here too, its width and height being 0.
    if (width % 2 == 0 || grid.rows.size() % 2 == 0) {
        g_logger.error("Invalid pattern for getSpectatorsByPattern: width and height must be odd (height {}, width {})",
                       grid.rows.size(), width);
        return {};
    }
    SpectatorList spectators(m_knownCreatures.size());
    // A pattern 5 wide and 3 high starts 2 squares left of the centre and 1 above it.
    const int top = centerPos.y - int(grid.rows.size() / 2);
    const int left = centerPos.x - int(width / 2);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        for (size_t c = 0; c < width; ++c) {
            if (!grid.rows[r][c])
                continue;
            const TilePtr& tile = getTile(Position(left + int(c), top + int(r), centerPos.z));
            if (tile && tile->hasCreatures())
                spectators.addFrom(*tile);
        }
    }
    return spectators.take();
}

// A square without a tile cannot be looked at.
bool Map::isLookPossible(const Position& position)
{
    const TilePtr& tile = getTile(position);
    return tile && tile->isLookPossible();
}

// Tints the item itself, or for a creature the item on top of its square. Any other thing, a
// creature without a tile, or a top thing that is no item leaves everything as it was.
void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if (!thing)
        return;
    ItemPtr item;
    if (thing->isItem()) {
        item = thing->static_self_cast<Item>();
    } else if (thing->isCreature()) {
        // A creature tints the item on top of its square.
        if (const TilePtr tile = thing->getTile()) {
            const ThingPtr top = tile->getTopThing();
            if (top && top->isItem())
                item = top->static_self_cast<Item>();
        }
    }
    if (item && item->getColor() != color)
        item->setColor(color);
}

void Map::removeThingColor(const ThingPtr& thing)
{
    // For a creature this clears the item on top at the time of the call, which need not be the
    // one tinted earlier.
    colorizeThing(thing, Color::alpha);
}

// Goes through all floors and keeps one item for each square, the first match in the tile's order.
std::unordered_map<Position, ItemPtr, Position::Hasher> Map::findItemsById(uint16_t clientId, uint32_t max)
{
    std::unordered_map<Position, ItemPtr, Position::Hasher> found;
    uint32_t matches = 0;
    for (Floor& floor : m_floors) {
        for (auto& [key, block] : floor.blocks) {
            for (const TilePtr& tile : block.getTiles()) {
                if (!tile || tile->isEmpty())
                    continue;
                for (const ItemPtr& item : tile->getItems()) {
                    if (item->getId() != clientId)
                        continue;
                    found.try_emplace(tile->getPosition(), item);
                    // Counts matching items, not squares: with a max of 2, two matches on one
                    // square end the search with a single entry.
                    if (++matches >= max)
                        return found;
                }
            }
        }
    }
    return found;
}

uint8_t Map::getMinimapColor(const Position& position)
{
    // A tile that shows no colour of its own leaves the remembered one.
    if (const TilePtr& tile = getTile(position)) {
        const uint8_t color = tile->getMinimapColorByte();
        // Both values count as showing no colour, so the minimap is asked instead.
        if (color != 0 && color != MinimapTile::kUnknownColor)
            return color;
    }
    return g_minimap.getTile(position).color;
}

// A negative floor asks for all floors, any other for that one alone.
std::vector<TilePtr> Map::getTiles(int8_t floor)
{
    std::vector<TilePtr> tiles;
    if (floor > int(g_gameConfig.getMapMaxZ()))
        return tiles;
    const size_t first = floor < 0 ? 0 : size_t(floor);
    // Asking for floor 7 of 8 gives the range 7 to 8, a single floor. A floor past the end leaves
    // the range empty, so m_floors is never indexed out of bounds.
    const size_t last = floor < 0 ? m_floors.size() : std::min(m_floors.size(), first + 1);
    for (size_t z = first; z < last; ++z) {
        for (auto& [key, block] : m_floors[z].blocks) {
            for (const TilePtr& tile : block.getTiles()) {
                if (tile)
                    tiles.push_back(tile);
            }
        }
    }
    return tiles;
}

// Several texts can share a square; the one earliest in the list is returned, or null when there
// is none.
StaticTextPtr Map::getStaticText(const Position& position) const
{
    const auto it = std::find_if(m_staticTexts.begin(), m_staticTexts.end(),
                                 [&position](const StaticTextPtr& text) { return text->getPosition() == position; });
    return it == m_staticTexts.end() ? nullptr : *it;
}
