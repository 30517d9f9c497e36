// What the map keeps: the aware area around the central position.

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/map/map_sounds.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/local_player.h"
#include "game/world/static_text.h"

namespace {

constexpr int kMaxRangeByte = 255;
// A move of the centre farther than this is a jump for the item ambience.
constexpr double kStepDistance = 1.5;
// With the wide tile range the map keeps this many ranges' worth of tiles.
constexpr int kWideTileRangeFactor = 4;

// Range sides are stored as bytes, so a plain cast would wrap: 260 would become 4 and the map
// would drop nearly everything around the centre. Clamping turns it into 255, and a negative value
// into 0.
uint8_t saturatedByte(int value)
{
    return uint8_t(std::clamp(value, 0, kMaxRangeByte));
}

} // namespace

AwareRange AwareRange::scaled(int factor) const
{
    return {saturatedByte(left * factor), saturatedByte(top * factor), saturatedByte(right * factor),
            saturatedByte(bottom * factor)};
}

// Splits a whole area into the squares on either side of the centre. An even length has no middle
// square, so the near side gets one fewer: width 18 gives 8 left and 9 right, which with the
// centre makes 18, while 15 gives 7 and 7. A length of 0 yields -1 on the near side, clamped to 0.
AwareRange AwareRange::around(int width, int height)
{
    const auto nearSide = [](int length) { return length / 2 - (length % 2 == 0 ? 1 : 0); };
    return {saturatedByte(nearSide(width)), saturatedByte(nearSide(height)), saturatedByte(width / 2),
            saturatedByte(height / 2)};
}

// Unlike around(), this takes the view port as the reach to each near side, not as the whole
// width: 8 by 6 gives 8 and 9 across, 6 and 7 down, an area of 18 by 14 squares.
AwareRange AwareRange::forViewPort(const Size& viewPort)
{
    return {saturatedByte(viewPort.width()), saturatedByte(viewPort.height()), saturatedByte(viewPort.width() + 1),
            saturatedByte(viewPort.height() + 1)};
}

AwareRange Map::configuredAwareRange() const
{
    return AwareRange::forViewPort(g_gameConfig.getMapViewPort());
}

void Map::setAwareRange(const AwareRange& range)
{
    m_awareRange = range;
    removeUnawareThings();
}

void Map::resetAwareRange()
{
    setAwareRange(configuredAwareRange());
}

// Down to the sea floor, the aware floors run from 0 to the sea floor wherever the centre stands.
// Below it they are a band around the centre: with a range of 2, floor 10 gives 8 to 12. The
// arithmetic is done in int so that the upper end stops at 0 instead of wrapping.
uint8_t Map::getFirstAwareFloor() const
{
    const uint8_t z = m_centralPosition.z;
    if (z <= g_gameConfig.getMapSeaFloor())
        return 0;
    return uint8_t(std::max(0, int(z) - g_gameConfig.getMapAwareUndergroundFloorRange()));
}

uint8_t Map::getLastAwareFloor() const
{
    const uint8_t z = m_centralPosition.z;
    if (z <= g_gameConfig.getMapSeaFloor())
        return g_gameConfig.getMapSeaFloor();
    return uint8_t(std::min(int(g_gameConfig.getMapMaxZ()), z + g_gameConfig.getMapAwareUndergroundFloorRange()));
}

bool Map::isAwareOfPosition(const Position& position, const AwareRange& range) const
{
    // The floor limits apply only to the map's own range. A widened range skips them, so tiles on
    // further floors stay as long as their projection falls inside it.
    if (range == m_awareRange && (position.z < getFirstAwareFloor() || position.z > getLastAwareFloor()))
        return false;
    Position projected = position;
    // Floors are drawn shifted along the view diagonal, so the square is moved one floor at a time
    // to the centre's floor before its coordinates are compared. A square that would leave the
    // coordinate range on the way counts as unaware.
    while (projected.z != m_centralPosition.z) {
        if (projected.z > m_centralPosition.z) {
            if (projected.x == Position::kInvalidCoordinate || projected.y == Position::kInvalidCoordinate ||
                !projected.coveredUp(1))
                return false;
        } else if (projected.x == 0 || projected.y == 0 || !projected.coveredDown(1)) {
            return false;
        }
    }
    // In 64 bits, a centre near either end of the coordinates cannot overflow when the range is
    // applied. Both bounds are inclusive.
    const int64_t cx = m_centralPosition.x;
    const int64_t cy = m_centralPosition.y;
    return cx - range.left <= projected.x && projected.x <= cx + range.right && cy - range.top <= projected.y &&
           projected.y <= cy + range.bottom;
}

void Map::removeUnawareThings()
{
    // Collected first: a creature taken off the map may change the known
    // creatures while it disappears.
    std::vector<CreaturePtr> unaware;
    for (const auto& [id, creature] : m_knownCreatures) {
        if (!isAwareOfPosition(creature->getPosition()))
            unaware.push_back(creature);
    }
    for (const CreaturePtr& creature : unaware)
        removeThing(creature);
    removeUnawareTexts();
    if (g_game.getFeature(Crv::kFeatureKeepUnawareTiles))
        return;
    // Only tiles get the wider range; creatures and texts were already judged without it.
    const AwareRange range =
        g_game.getFeature(Crv::kFeatureWideTileRange) ? m_awareRange.scaled(kWideTileRangeFactor) : m_awareRange;
    if (removeUnawareTiles(range))
        mapsounds::requestItemAmbienceRebuild();
}

void Map::removeUnawareTexts()
{
    eraseMapTexts([this](const StaticText& text) { return !isAwareOfPosition(text.getPosition()); });
}

bool Map::removeUnawareTiles(const AwareRange& range)
{
    bool dropped = false;
    // The call stands left of the || so that it still runs for later floors once something has
    // been dropped.
    for (size_t z = 0; z < m_floors.size(); ++z)
        dropped = removeUnawareTilesOf(uint8_t(z), range) || dropped;
    return dropped;
}

bool Map::removeUnawareTilesOf(uint8_t z, const AwareRange& range)
{
    bool dropped = false;
    // Cleaning a tile raises script events whose handlers may add or drop
    // blocks: the keys are taken first and a block is found again after
    // every clean.
    std::vector<uint32_t> keys;
    keys.reserve(m_floors[z].blocks.size());
    for (const auto& entry : m_floors[z].blocks)
        keys.push_back(entry.first);
    for (const uint32_t key : keys) {
        TileBlock* block = findBlock(z, key);
        bool inUse = false;
        for (size_t slot = 0; block && slot < block->getTiles().size(); ++slot) {
            // The copy keeps the tile alive while its handlers run, even if they take it out of
            // the block.
            const TilePtr tile = block->getTiles()[slot];
            if (!tile)
                continue;
            const Position position = tile->getPosition();
            if (isAwareOfPosition(position, range)) {
                inUse = true;
                continue;
            }
            if (!tile->isEmpty()) {
                tile->clean();
                block = findBlock(z, key);
            }
            // A handler may have put another tile into this slot; only the one that was cleaned is
            // cleared.
            if (block && block->getTiles()[slot] == tile)
                block->getTiles()[slot].reset();
            notificateTileUpdate(position, nullptr, Crv::OperationClean);
            dropped = true;
        }
        // A block goes only when no aware tile was found in it. Erasing here is harmless to the
        // outer loop, which walks the copied keys.
        if (block && !inUse)
            m_floors[z].blocks.erase(key);
    }
    return dropped;
}

void Map::setCentralPosition(const Position& position)
{
    if (position == m_centralPosition)
        return;
    const Position oldPosition = m_centralPosition;
    // The centre must change before the removal, because the awareness tests measure from it.
    m_centralPosition = position;
    removeUnawareThings();
    if (!oldPosition.isMapPosition() || oldPosition.z != position.z || oldPosition.distance(position) > kStepDistance)
        mapsounds::requestItemAmbienceRebuild();
    // Queued rather than called, so the check compares the player with whatever centre is current
    // when the event runs.
    g_dispatcher.addEvent([this] { checkPlayerPosition(); });
    for (const MapViewPtr& view : m_mapViews)
        view->onMapCenterChange(position, oldPosition);
}

void Map::checkPlayerPosition()
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player || player->getPosition() == m_centralPosition)
        return;
    // The qualified call bypasses any override, so the lookup uses the stored square. A player
    // actually listed on that tile is left alone, even away from the centre.
    if (const TilePtr& tile = getTile(player->Thing::getPosition())) {
        const auto& things = tile->getThings();
        if (std::find(things.begin(), things.end(), player) != things.end())
            return;
    }
    // Disappearing comes before the position changes and appearing after it, so each handler sees
    // the square it concerns. A player already removed does not disappear twice.
    if (!player->isRemoved())
        player->onDisappear();
    player->setPosition(m_centralPosition, 0);
    player->onAppear();
    g_logger.debug("Forced player position update");
}
