// Item ambience, the tracking side: which tiles around the listener hold
// items that an ambience counts, how many each ambience counts in its reach,
// and its nearest counting tile. The map's tile changes are merged into the
// tick; the listener's steps are applied at once, rescanning only the tiles
// whose counts can change; longer moves rebuild at the next tick.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sound/sound_manager.h"

namespace {

// A step of at most this many tiles (a diagonal one included) is applied
// incrementally; longer moves rebuild.
constexpr double kMaxIncrementalStep = 1.5;
// Stands for "no nearest tile"; a distance between two positions is far smaller, so the first tile
// measured replaces it.
constexpr double kNoNearestDistance = std::numeric_limits<double>::max();

// Straight-line distance in x and y; the floor is ignored, so callers compare z themselves. The
// coordinates are widened first because the difference of two 32-bit values may not fit in 32
// bits. A diagonal step measures about 1.41 and counts as incremental, two tiles straight measure
// 2 and do not.
double ambienceDistance(const SoundPosition& a, const SoundPosition& b)
{
    const auto dx = double(int64_t(a.x) - int64_t(b.x));
    const auto dy = double(int64_t(a.y) - int64_t(b.y));
    return std::sqrt(dx * dx + dy * dy);
}

// Every position of the square within `distance` of the centre, on its floor,
// that lies in one of the map's blocks there. The square is cut to each block
// in 64-bit arithmetic, so a distance of any size visits no more than the
// blocks hold; a position without a tile would scan empty anyway.
template<typename Visit>
void forEachScanPosition(const SoundPosition& center, uint32_t distance, Visit&& visit)
{
    constexpr int64_t kSide = SoundWorld::kMapBlockSide;
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    const int64_t reach = distance;
    // Each block contributes the overlap of its own span and the square. With the centre at x 100
    // and a distance of 8, a block that starts at x 104 is visited from 104 to at most 108. A
    // block beyond the square gets a start above its end, and the loops do not run. The 32-bit
    // limits keep the casts in the visit exact.
    for (const SoundPosition& origin : soundWorld().getMapBlockOrigins(center.z)) {
        const int64_t fromX = std::max({int64_t(origin.x), int64_t(center.x) - reach, kLowest});
        const int64_t toX = std::min({int64_t(origin.x) + kSide - 1, int64_t(center.x) + reach, kHighest});
        const int64_t fromY = std::max({int64_t(origin.y), int64_t(center.y) - reach, kLowest});
        const int64_t toY = std::min({int64_t(origin.y) + kSide - 1, int64_t(center.y) + reach, kHighest});
        for (int64_t x = fromX; x <= toX; ++x) {
            for (int64_t y = fromY; y <= toY; ++y)
                visit(SoundPosition{int32_t(x), int32_t(y), center.z});
        }
    }
}

} // namespace

SoundManager::ItemAmbienceTables SoundManager::getItemAmbienceTables() const
{
    return {
        .tracking = m_itemAmbienceTracking,
        .tilesPending = m_itemAmbienceTilesPending,
        .listener = m_itemAmbienceListener,
        .pendingTiles = m_pendingAmbientTiles,
        .trackedTiles = m_trackedAmbientTiles,
        .effectTiles = m_ambientEffectTiles,
        .effectStates = m_ambientEffectStates,
        .activeSources = m_activeItemAmbientSources,
    };
}

bool SoundManager::hasItemAmbienceCatalogue() const
{
    return !m_clientItemAmbients.empty() && !m_itemAmbienceIndex.empty();
}

// Applies what the callbacks left to do. A due rebuild replaces the single tile updates, since it
// reads the tiles as they are now; otherwise the noted tiles are rescanned one by one and the
// sources are updated once for the whole batch.
void SoundManager::pollItemAmbience()
{
    if (m_itemAmbienceRebuildRequested) {
        rebuildItemAmbience();
        m_itemAmbienceRebuildRequested = false;
        m_itemAmbienceTilesPending = false;
        m_pendingAmbientTiles.clear();
        return;
    }
    if (!m_itemAmbienceTilesPending)
        return;
    for (const SoundPosition& position : m_pendingAmbientTiles)
        updateTrackedAmbientTile(position);
    m_pendingAmbientTiles.clear();
    m_itemAmbienceTilesPending = false;
    updateItemAmbienceSources();
}

void SoundManager::onItemTileChanged(const SoundPosition& position)
{
    // While a rebuild is due it scans the tile anyway; while nothing is
    // tracked there is nothing to update.
    if (m_itemAmbienceRebuildRequested || !m_itemAmbienceTracking || !isAudioEnabled() ||
        !soundWorld().isMapPosition(position))
        return;
    // Only the position is kept. The tile's items are read at the next poll, so several changes to
    // one tile before then cost one scan.
    m_pendingAmbientTiles.insert(position);
    m_itemAmbienceTilesPending = true;
}

// Leaving the map drops all tracking at once, a short step on one floor is applied at once, and
// anything else asks for a rebuild. That includes the first position on the map while nothing is
// tracked, which is how tracking starts again after a reset.
void SoundManager::onListenerPositionChanged(const SoundPosition& newPosition, const SoundPosition& oldPosition)
{
    if (m_itemAmbienceRebuildRequested || !isAudioEnabled() || !hasItemAmbienceCatalogue())
        return;
    const SoundWorld& world = soundWorld();
    if (!world.isMapPosition(newPosition)) {
        resetItemAmbience();
        return;
    }
    // The incremental way compares distances from the old position with those from the new one, so
    // it holds only if the tables were built for exactly that old position. If a move was missed,
    // the positions differ and a rebuild follows.
    if (m_itemAmbienceTracking && world.isMapPosition(m_itemAmbienceListener) &&
        oldPosition == m_itemAmbienceListener) {
        if (newPosition == oldPosition)
            return;
        if (newPosition.z == oldPosition.z && ambienceDistance(newPosition, oldPosition) <= kMaxIncrementalStep) {
            moveItemAmbienceListener(oldPosition, newPosition);
            return;
        }
    }
    m_itemAmbienceRebuildRequested = true;
}

// Counts the ambient items of one tile as seen from the current listener and changes no tracking
// table. An empty result means the tile is out of range, gave no items or has none with an
// ambience. The item list is a shared buffer that the next scan reuses.
SoundManager::TrackedAmbientTile SoundManager::scanTrackedAmbientTile(const SoundPosition& position) const
{
    TrackedAmbientTile tile;
    if (!m_itemAmbienceTracking || !isWithinItemAmbienceRange(position, m_itemAmbienceListener))
        return tile;
    if (!soundWorld().getTileItemTypeIds(position, m_scannedItemTypes))
        return tile;
    const double distance = ambienceDistance(m_itemAmbienceListener, position);
    // One entry per item: a stack counts once, whatever its amount.
    for (const uint32_t type : m_scannedItemTypes) {
        const std::vector<uint32_t>* ambiences = getItemAmbienceIds(type);
        if (!ambiences)
            continue;
        // Set even when the tile is beyond the reach of its ambiences. It is then tracked with no
        // counts, so that a later step towards it can make it count.
        tile.hasAmbientItems = true;
        for (const uint32_t id : *ambiences) {
            const auto ambient = m_clientItemAmbients.find(id);
            if (ambient == m_clientItemAmbients.end())
                continue;
            const uint32_t reach = ambient->second.reach();
            // The smallest and largest reach on the tile let shouldRescanTrackedAmbientTile judge
            // a step without reading the items again. With reaches 3 and 7 at distance 5, they
            // become 3 and 7 while only the second ambience is counted.
            tile.minDistance = std::min(tile.minDistance, reach);
            tile.maxDistance = std::max(tile.maxDistance, reach);
            if (distance <= double(reach))
                ++tile.counts[id];
        }
    }
    return tile;
}

// Passes on the difference between the tile's old and new counts, then stores the new ones. The
// first loop covers the ambiences it had, the second those it gains: from {5: 2, 8: 1} to {5: 3,
// 9: 1}, ambience 5 goes from 2 to 3, 8 from 1 to 0 and 9 from 0 to 1. The stored tile must be
// replaced last, as both loops read its old counts.
void SoundManager::applyTrackedAmbientTile(const SoundPosition& position, TrackedAmbientTile tile)
{
    const auto tracked = m_trackedAmbientTiles.find(position);
    if (tracked != m_trackedAmbientTiles.end()) {
        for (const auto& [id, oldCount] : tracked->second.counts) {
            const auto now = tile.counts.find(id);
            applyAmbientEffectTileChange(id, position, oldCount, now == tile.counts.end() ? 0 : now->second);
        }
    }
    for (const auto& [id, newCount] : tile.counts) {
        if (tracked == m_trackedAmbientTiles.end() || !tracked->second.counts.contains(id))
            applyAmbientEffectTileChange(id, position, 0, newCount);
    }
    // Kept by whether it holds ambient items, not by whether any of them counts at present.
    if (tile.hasAmbientItems)
        m_trackedAmbientTiles.insert_or_assign(position, std::move(tile));
    else if (tracked != m_trackedAmbientTiles.end())
        m_trackedAmbientTiles.erase(tracked);
}

void SoundManager::updateTrackedAmbientTile(const SoundPosition& position)
{
    applyTrackedAmbientTile(position, scanTrackedAmbientTile(position));
}

// Keeps an ambience's tile table and its state in step: the state's item count is the sum of its
// tiles' counts, and an ambience that counts nothing has an entry in neither.
void SoundManager::applyAmbientEffectTileChange(uint32_t ambienceId, const SoundPosition& position, uint32_t oldCount,
                                                uint32_t newCount)
{
    if (oldCount == newCount)
        return;
    if (newCount > 0) {
        m_ambientEffectTiles[ambienceId][position] = newCount;
    } else if (const auto tiles = m_ambientEffectTiles.find(ambienceId); tiles != m_ambientEffectTiles.end()) {
        tiles->second.erase(position);
        if (tiles->second.empty())
            m_ambientEffectTiles.erase(tiles);
    }

    auto found = m_ambientEffectStates.find(ambienceId);
    if (found == m_ambientEffectStates.end()) {
        if (newCount == 0)
            return;
        found = m_ambientEffectStates.emplace(ambienceId, AmbientEffectState{}).first;
    }
    AmbientEffectState& state = found->second;
    // When the count falls, the unsigned difference wraps and the sum wraps back: 5 + (1 - 3) is
    // 3. This relies on the total being 32 bits wide like the counts.
    state.itemCount += newCount - oldCount;
    if (state.itemCount == 0) {
        m_ambientEffectStates.erase(found);
        return;
    }
    if (newCount == 0) {
        // Losing another tile leaves the nearest one as it was. Losing the nearest needs a search,
        // which cannot find this tile again because it has left the tile table above.
        if (position == state.nearestPosition)
            recalculateAmbientEffectNearest(ambienceId);
        return;
    }
    const double distance = ambienceDistance(m_itemAmbienceListener, position);
    // The last condition measures the nearest tile again when its own count changes, since the
    // listener may have moved since it was stored.
    if (state.nearestDistance == kNoNearestDistance || distance < state.nearestDistance ||
        position == state.nearestPosition) {
        state.nearestDistance = distance;
        state.nearestPosition = position;
    }
}

// Searches from scratch, from the current listener. Of tiles equally near, the first one met
// stays, because only a smaller distance replaces it.
void SoundManager::findAmbientEffectNearest(AmbientEffectState& state, const AmbientTileCounts& tiles) const
{
    state.nearestDistance = kNoNearestDistance;
    state.nearestPosition = kNoItemAmbiencePosition;
    for (const auto& [position, count] : tiles) {
        if (count == 0)
            continue;
        const double distance = ambienceDistance(m_itemAmbienceListener, position);
        if (distance < state.nearestDistance || state.nearestPosition == kNoItemAmbiencePosition) {
            state.nearestDistance = distance;
            state.nearestPosition = position;
        }
    }
}

void SoundManager::recalculateAmbientEffectNearest(uint32_t ambienceId)
{
    const auto state = m_ambientEffectStates.find(ambienceId);
    if (state == m_ambientEffectStates.end())
        return;
    const auto tiles = m_ambientEffectTiles.find(ambienceId);
    // Without tiles, the empty table resets the state to no nearest position.
    if (tiles == m_ambientEffectTiles.end()) {
        findAmbientEffectNearest(state->second, {});
        return;
    }
    findAmbientEffectNearest(state->second, tiles->second);
}

// A step of the listener changes the distance to each tile, even those whose counts stay. All
// states are reset first, so that one without tiles does not keep a nearest position measured from
// the old place.
void SoundManager::updateAllAmbientNearestStates()
{
    for (auto& [id, state] : m_ambientEffectStates) {
        state.nearestDistance = kNoNearestDistance;
        state.nearestPosition = kNoItemAmbiencePosition;
    }
    for (const auto& [id, tiles] : m_ambientEffectTiles) {
        if (const auto state = m_ambientEffectStates.find(id); state != m_ambientEffectStates.end())
            findAmbientEffectNearest(state->second, tiles);
    }
}

// A tile's counts can change only when the step crosses one of its reaches. With reaches 3 and 7,
// going from 2 to 3 stays inside both and from 8 to 9 outside both, so neither needs a scan; 3 to
// 4 and 7 to 8 do. Moving from 4 to 5 is scanned too, though it changes nothing, because the
// reaches in between are not stored. The comparisons must match the scan, where a distance equal
// to the reach counts.
bool SoundManager::shouldRescanTrackedAmbientTile(const TrackedAmbientTile& tile, double oldDistance,
                                                  double newDistance) const
{
    if (!tile.hasAmbientItems || tile.minDistance == UINT32_MAX)
        return false;
    const auto nearest = double(tile.minDistance);
    const auto farthest = double(tile.maxDistance);
    if (oldDistance <= nearest && newDistance <= nearest)
        return false;
    return !(oldDistance > farthest && newDistance > farthest);
}

// The floors are compared here because the distance leaves them out.
bool SoundManager::isWithinItemAmbienceRange(const SoundPosition& a, const SoundPosition& b) const
{
    const SoundWorld& world = soundWorld();
    return world.isMapPosition(a) && world.isMapPosition(b) && a.z == b.z &&
           ambienceDistance(a, b) <= double(getItemAmbienceScanDistance());
}

// Starts from empty tables, so that each scanned tile is added as new. Without audio, a catalogue
// or a player on the map, it stops the ambience and leaves tracking off.
void SoundManager::rebuildItemAmbience()
{
    clearTrackedItemAmbience();
    if (!isAudioEnabled() || !hasItemAmbienceCatalogue()) {
        stopItemAmbience();
        return;
    }
    const SoundWorld& world = soundWorld();
    const std::optional<SoundPosition> player =
        world.hasLocalPlayer() ? world.getLocalPlayerPosition() : std::optional<SoundPosition>();
    if (!player || !world.isMapPosition(*player)) {
        stopItemAmbience();
        return;
    }
    // Both must be set before the scan: scanTrackedAmbientTile gives an empty tile while tracking
    // is off, and measures from the stored listener.
    m_itemAmbienceTracking = true;
    m_itemAmbienceListener = *player;
    const uint32_t distance = getItemAmbienceScanDistance();
    // In range of the player, who stands on the map: the distance first, as
    // it costs least.
    forEachScanPosition(*player, distance, [&](const SoundPosition& position) {
        if (ambienceDistance(position, *player) <= double(distance) && world.isMapPosition(position))
            updateTrackedAmbientTile(position);
    });
    updateItemAmbienceSources();
}

// Brings the tables from one listener position to a neighbouring one in three parts: tracked tiles
// are dropped or rescanned, tiles that came into range are added, and the nearest tiles are found
// anew. Changed tiles still pending are left for the next poll, which scans them from the new
// position.
void SoundManager::moveItemAmbienceListener(const SoundPosition& from, const SoundPosition& to)
{
    m_itemAmbienceListener = to;
    // The positions are copied first because the updates below insert into and erase from the
    // tracked table, which must not happen while iterating over it.
    std::vector<SoundPosition> tracked;
    tracked.reserve(m_trackedAmbientTiles.size());
    for (const auto& [position, tile] : m_trackedAmbientTiles)
        tracked.push_back(position);
    for (const SoundPosition& position : tracked) {
        if (!isWithinItemAmbienceRange(position, to)) {
            // An empty tile takes back each count the old one gave and ends its tracking.
            applyTrackedAmbientTile(position, {});
            continue;
        }
        if (shouldRescanTrackedAmbientTile(m_trackedAmbientTiles.at(position), ambienceDistance(position, from),
                                           ambienceDistance(position, to)))
            updateTrackedAmbientTile(position);
    }
    // The tiles that came into range. Both ends of the step lie on the map
    // and on one floor, so being in range of either is a matter of distance
    // once the tile is on the map.
    const uint32_t distance = getItemAmbienceScanDistance();
    const SoundWorld& world = soundWorld();
    // With a scan distance of 8 and a step from x 10 to x 11 in the same row, the tile at x 19 is
    // 8 from the new place and 9 from the old, so it is scanned. The one at x 18 was already in
    // range and was dealt with above if it is tracked.
    forEachScanPosition(to, distance, [&](const SoundPosition& position) {
        if (ambienceDistance(position, to) <= double(distance) && ambienceDistance(position, from) > double(distance) &&
            world.isMapPosition(position))
            updateTrackedAmbientTile(position);
    });
    // Must follow the tile updates: during them, stored nearest distances may still be measured
    // from the old position. The sources come last, when counts and distances agree again.
    updateAllAmbientNearestStates();
    updateItemAmbienceSources();
}

// Forgets what was counted and for whom, but leaves pending tiles and a requested rebuild to the
// caller: rebuildItemAmbience calls this while its own request is still set.
void SoundManager::clearTrackedItemAmbience()
{
    m_trackedAmbientTiles.clear();
    m_ambientEffectTiles.clear();
    m_ambientEffectStates.clear();
    m_itemAmbienceListener = kNoItemAmbiencePosition;
    m_itemAmbienceTracking = false;
}

// Also cancels the work that was waiting, so the next poll finds nothing to do.
void SoundManager::resetItemAmbience()
{
    stopItemAmbience();
    clearTrackedItemAmbience();
    m_itemAmbienceRebuildRequested = false;
    m_itemAmbienceTilesPending = false;
    m_pendingAmbientTiles.clear();
}
