// The map view's visible tiles: collected per floor in drawing order when
// something changed, on the thread pool for very large views.

#include <algorithm>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"

namespace {

// Effects and creatures in the middle of a step count as well, since a tile without things of its
// own still has to draw them.
bool holdsSomething(const Tile& tile)
{
    return !tile.isEmpty() || !tile.getWalkingCreatures().empty() || tile.hasEffects() || tile.hasAttachedEffects();
}

bool shadesFloorsBelow(const Tile& tile)
{
    return tile.isFullyOpaque() || tile.hasTopGround(false) || tile.hasFlag(FullGround);
}

} // namespace

// Any refresh comes first, so that the steps after it work on the current tiles.
void MapView::preLoad()
{
    if (m_visibleTilesDirty)
        updateVisibleTiles();
    // The end of a fade is noticed after the refresh above, so the tiles are collected again on
    // the next call. That pass can leave out covered tiles again, and the flag keeps this from
    // repeating at each call.
    if (isFloorFading() && !m_fadeInFinished && getFadeLevel(m_cachedFirstVisibleFloor) == 1.0f) {
        m_fadeInFinished = true;
        m_visibleTilesDirty = true;
    }
    // The countdowns' texts change here, never while the passes read them.
    for (const TilePtr& tile : m_foregroundTiles)
        tile->updateTimerText();
    // Only a shared view is ever shown; one a test holds by value has no
    // widgets to place.
    if (const std::shared_ptr<LuaObject> self = weak_from_this().lock())
        g_map.updateAttachedWidgets(std::static_pointer_cast<MapView>(self));
}

// An invalid camera returns with the dirty flag still set, so the refresh is tried again.
// Otherwise the order matters: floors are settled first, then fades, then the tiles, whose culling
// depends on both.
void MapView::updateVisibleTiles()
{
    const Position camera = m_posInfo.camera;
    if (!camera.isValid())
        return;

    for (int z = m_floorMin; z <= m_floorMax && z < int(m_floors.size()); ++z) {
        m_floors[size_t(z)].shades.clear();
        m_floors[size_t(z)].tiles.clear();
    }
    m_floorMin = uint8_t(m_floorMax + 1);
    // In locked mode the first floor is the camera's own. This has to be set before the floor
    // calculations below, which read it.
    m_lockedFirstVisibleFloor = m_floorViewMode == Crv::FloorViewLocked ? camera.z : kNoLockedFloor;

    const uint8_t previousFirst = m_cachedFirstVisibleFloor;
    uint8_t first = m_cachedFirstVisibleFloor;
    // If something other than the camera caused the refresh, the cached floors are still right and
    // are reused.
    if (camera != m_lastCameraPosition) {
        // The light depends on the camera's floor and must be settled before collecting, because
        // collectTile keeps shades only while the view is dark.
        if (camera.z != m_lastCameraPosition.z)
            updateLight();
        first = calcFirstVisibleFloor(m_floorViewMode != Crv::FloorViewAlways);
        m_cachedFirstVisibleFloor = first;
        m_cachedLastVisibleFloor = std::max(first, calcLastVisibleFloor());
        m_floorMin = m_floorMax = camera.z;
    }

    const bool fading = isFloorFading();
    // The first floor to collect, which can lie above the first visible one. When the view goes
    // from 3 to 6 under a roof, the floors above 6 must still be gathered so that they can fade
    // out.
    uint8_t from = first;
    if (m_floorViewMode == Crv::FloorViewAlwaysWithTransparency || fading)
        from = calcFirstVisibleFloor(false);

    updateFloorFades(first, previousFirst, from);
    dropHighlightTile();

    // Tiles hidden by others may be left out only when what covers them is opaque. While the first
    // floor is partly transparent, the tiles under it show through.
    bool coveredCulling = true;
    if (m_smallView)
        coveredCulling = false;
    else if (fading)
        coveredCulling = getFadeLevel(first) == 1.0f;

    // A view 18 wide and 14 high has 18 + 14 - 1 = 31 diagonals.
    const int diagonals = m_drawDimension.width() + m_drawDimension.height() - 1;
    // If the parallel pass declines or fails, the whole view is collected here on the calling
    // thread, from emptied lists.
    if (!m_largeView || !collectTilesInParallel(diagonals, from, coveredCulling)) {
        for (FloorData& floor : m_floors) {
            floor.shades.clear();
            floor.tiles.clear();
        }
        collectTiles(m_floors, 0, diagonals, from, coveredCulling);
    }

    updateVisibleFloorBounds(from);
    // These client versions draw column by column, by x and then y, instead of along the
    // diagonals.
    if (gameFeatures().getClientVersion() <= kLastColumnOrderVersion) {
        for (FloorData& floor : m_floors) {
            std::sort(floor.tiles.begin(), floor.tiles.end(), [](const TilePtr& a, const TilePtr& b) {
                const Position& pa = a->getPosition();
                const Position& pb = b->getPosition();
                return pa.x != pb.x ? pa.x < pb.x : pa.y < pb.y;
            });
        }
    }
    for (FloorData& floor : m_floors)
        for (const TilePtr& tile : floor.tiles)
            tile->onAddInMapView();

    m_visibleTilesDirty = false;
    // Cleared only now, because collectTile passes it to the covering test for each tile during
    // the pass.
    m_resetCoveredCache = false;
}

// Each worker takes a run of neighbouring diagonals and writes to its own buffers, so the lists
// need no lock. False means the result cannot be used and the caller has to collect by itself.
bool MapView::collectTilesInParallel(int diagonals, uint8_t firstFloor, bool coveredCulling)
{
    if (!g_asyncDispatcher || m_threadFloors.empty())
        return false;
    const int workers = int(m_threadFloors.size());
    // Rounded up so that no diagonal is left over: 31 diagonals for 4 workers give chunks of 8,
    // the last one holding 7. With more workers than diagonals, the surplus ones get an empty run.
    const int chunk = (workers - 1 + diagonals) / workers;
    m_tasks.clear();
    m_tasks.reserve(size_t(workers));
    for (int i = 0; i < workers; ++i) {
        std::vector<FloorData>& floors = m_threadFloors[size_t(i)];
        for (FloorData& floor : floors) {
            floor.shades.clear();
            floor.tiles.clear();
        }
        const int start = i * chunk;
        const int end = std::min(diagonals, (i + 1) * chunk);
        // The task refers to its buffers inside m_threadFloors, which therefore must not be
        // resized until the task has been waited for.
        m_tasks.push_back(g_asyncDispatcher->submit([this, &floors, start, end, firstFloor, coveredCulling] {
            collectTiles(floors, start, end, firstFloor, coveredCulling);
        }));
    }

    // Every part is waited for, even after one failed: the parts read the
    // view and the map, which must not change under them.
    bool complete = true;
    for (std::future<void>& task : m_tasks) {
        try {
            // Rethrows whatever the task threw, which is how a failure in a worker reaches this
            // thread.
            task.get();
        } catch (const std::exception& e) {
            g_logger.error("Collecting the visible tiles failed: {}", e.what());
            complete = false;
        } catch (...) {
            g_logger.error("Collecting the visible tiles failed: unknown exception");
            complete = false;
        }
    }
    m_tasks.clear();
    if (!complete)
        return false;

    for (size_t z = 0; z < m_floors.size(); ++z) {
        FloorData& floor = m_floors[z];
        floor.shades.clear();
        floor.tiles.clear();
        // Joining the parts in worker order restores the diagonal order within a floor, the same
        // as a single pass yields. Each part needs as many floors as m_floors, being indexed with
        // the same z.
        for (const std::vector<FloorData>& part : m_threadFloors) {
            floor.tiles.insert(floor.tiles.end(), part[z].tiles.begin(), part[z].tiles.end());
            floor.shades.insert(floor.shades.end(), part[z].shades.begin(), part[z].shades.end());
        }
    }
    return true;
}

// Handles the diagonals from start up to but not including end, on each floor from the lowest up
// to firstFloor.
void MapView::collectTiles(std::vector<FloorData>& floors, int start, int end, uint8_t firstFloor, bool coveredCulling)
{
    const Position& camera = m_posInfo.camera;
    const int width = m_drawDimension.width();
    const int height = m_drawDimension.height();
    const int last = std::min<int>(m_cachedLastVisibleFloor, int(floors.size()) - 1);
    for (int z = last; z >= firstFloor; --z) {
        for (int diagonal = start; diagonal < end; ++diagonal) {
            // A diagonal holds squares of equal column plus row and is walked up and to the right.
            // With a height of 14, diagonal 3 visits (0,3), (1,2), (2,1) and (3,0), while diagonal
            // 16 begins at (2,14).
            int column = diagonal < height ? 0 : diagonal - height;
            int row = diagonal < height ? diagonal : height;
            int steps = diagonal < height ? diagonal + 1 : height + 1;
            for (; column < width && steps > 0; ++column, --row, --steps) {
                Position position(camera.x + column - m_virtualCenterOffset.x, camera.y + row - m_virtualCenterOffset.y,
                                  camera.z);
                // The square is shifted so that it appears at the same place on screen. From a
                // camera on 7, floor 5 means two floors up and floor 9 means minus two.
                Position moved = position;
                if (moved.coveredUp(int8_t(camera.z - z)))
                    position = moved;
                collectTile(floors, position, uint8_t(z), firstFloor, coveredCulling);
            }
        }
    }
}

void MapView::collectTile(std::vector<FloorData>& floors, const Position& position, uint8_t z, uint8_t firstFloor,
                          bool coveredCulling)
{
    const TilePtr& tile = g_map.getTile(position);
    if (!tile || !holdsSomething(*tile))
        return;
    FloorData& floor = floors[z];
    bool drawn = true;
    // With transparent floors a completely covered tile is normally kept, since it shows through.
    // It is dropped only if it lies above the camera and is also covered from the first floor.
    if (coveredCulling && tile->isCompletelyCovered(firstFloor, m_resetCoveredCache)) {
        if (m_floorViewMode != Crv::FloorViewAlwaysWithTransparency)
            drawn = false;
        else if (position.z < m_posInfo.camera.z && tile->isCovered(int8_t(firstFloor)))
            drawn = false;
    }
    if (drawn)
        floor.tiles.push_back(tile);
    // Independent of the drawing decision: a tile that is not drawn can still hold back light.
    if (m_drawLights && m_lightView->isDark() && shadesFloorsBelow(*tile))
        floor.shades.push_back(tile);
}

// A tile is listed once however often it is added, so a single removal is enough.
void MapView::addForegroundTile(const TilePtr& tile)
{
    if (std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile) == m_foregroundTiles.end())
        m_foregroundTiles.push_back(tile);
}

void MapView::removeForegroundTile(const TilePtr& tile)
{
    const auto it = std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile);
    if (it != m_foregroundTiles.end())
        m_foregroundTiles.erase(it);
}
