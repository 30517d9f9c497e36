// The map view's floors: which are shown above and below the camera, how
// they fade in and out, and the ambient light of the camera floor.

#include <algorithm>
#include <cmath>

#include "core/stdext/number_cast.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"

namespace {

// A camera that moved this far jumped: every fade counts as finished.
constexpr double kFadeJumpDistance = 3.0;
// Ambient light at or above this lets no light source show.
constexpr int kBrightAmbient = 250;
// The colour codes form a cube of six levels per channel, 0 to 5, so five steps of 51 reach 255.
constexpr int kCubeStep = 51;

uint8_t maxZ()
{
    return g_gameConfig.getMapMaxZ();
}

} // namespace

void MapView::lockFirstVisibleFloor(uint8_t firstVisibleFloor)
{
    m_lockedFirstVisibleFloor = firstVisibleFloor;
    m_visibleTilesDirty = true;
}

void MapView::unlockFirstVisibleFloor()
{
    m_lockedFirstVisibleFloor = kNoLockedFloor;
    m_visibleTilesDirty = true;
}

// Clearing the last camera position makes the next refresh treat the camera as moved. The visible
// floors are then worked out again for the new mode, and updateFloorFades takes its jump branch,
// so the switch shows no fade.
void MapView::setFloorViewMode(Crv::FloorViewMode mode)
{
    m_floorViewMode = mode;
    m_lastCameraPosition = Position();
    m_visibleTilesDirty = true;
}

// Floors count downwards, so a smaller z lies higher. The search starts from the highest floor the
// camera may see and raises z whenever a tile overhead blocks the view. From a camera on 7 that
// starts at 0, a limiting tile on 5 gives 6, leaving 6 and 7 of the floors down to the camera.
uint8_t MapView::calcFirstVisibleFloor(bool checkCovering)
{
    if (m_lockedFirstVisibleFloor != kNoLockedFloor)
        return std::min(m_lockedFirstVisibleFloor, maxZ());
    const Position& camera = m_posInfo.camera;
    int z = g_gameConfig.getMapSeaFloor();
    if (!camera.isValid())
        return uint8_t(std::min<int>(z, maxZ()));
    // Below the sea floor the view reaches a limited number of floors up, but no higher than the
    // underground floor.
    if (camera.z > g_gameConfig.getMapSeaFloor())
        z = std::max<int>(camera.z - g_gameConfig.getMapAwareUndergroundFloorRange(),
                          g_gameConfig.getMapUndergroundFloor());
    else
        z = 0;
    if (!checkCovering)
        return uint8_t(std::min<int>(z, maxZ()));

    // z only grows during the scan, so the strictest of the squares decides. Once it equals the
    // camera's floor there is nothing left to hide and the remaining squares are skipped.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1 && z < camera.z; ++dy) {
            const Position square(camera.x + dx, camera.y + dy, camera.z);
            const TilePtr& tile = g_map.getTile(square);
            const bool self = dx == 0 && dy == 0;
            bool upperCheck = false;
            bool diagonalCheck = true;
            // At most five of the nine squares are searched: the camera's own, and the four beside
            // it where a tile exists and lets projectiles pass. Corners are skipped in either
            // branch. If the camera's own square is missing or blocks projectiles, it is still
            // searched, with the two check arguments swapped.
            if (!tile || tile->hasFlag(BlockProjectile)) {
                if (!self)
                    continue;
                upperCheck = true;
                diagonalCheck = false;
            } else if (std::abs(dx) == std::abs(dy) && !self) {
                continue;
            }
            Position upper = square;
            Position covered = square;
            // Two columns are climbed together: the one straight above the square, and the one
            // shifted by perspective that covers it on screen. Floors above the current z are not
            // looked at, as an earlier square has already hidden them.
            while (covered.coveredUp(1) && upper.up(1) && upper.z >= z) {
                const TilePtr& above = g_map.getTile(upper);
                if (above && above->limitsFloorsView(upperCheck)) {
                    // The limiting tile's own floor is hidden too, so the view begins one floor
                    // below it.
                    z = upper.z + 1;
                    break;
                }
                const TilePtr& diagonal = g_map.getTile(covered);
                if (diagonal && diagonal->limitsFloorsView(diagonalCheck)) {
                    z = covered.z + 1;
                    break;
                }
            }
        }
    }
    return uint8_t(std::min<int>(z, maxZ()));
}

// Above ground the view ends at the sea floor; below it, a camera on 9 with a range of 2 sees down
// to 11. A locked first floor deeper than that pulls the end down with it, which keeps the range
// from being inverted.
uint8_t MapView::calcLastVisibleFloor() const
{
    const Position& camera = m_posInfo.camera;
    int z = g_gameConfig.getMapSeaFloor();
    if (camera.isValid() && camera.z > g_gameConfig.getMapSeaFloor())
        z = camera.z + g_gameConfig.getMapAwareUndergroundFloorRange();
    if (m_lockedFirstVisibleFloor != kNoLockedFloor && m_lockedFirstVisibleFloor > z)
        z = m_lockedFirstVisibleFloor;
    return uint8_t(std::min<int>(z, maxZ()));
}

// The bounds start out crossed and floors holding tiles or shades widen them. With first 5 and
// last 7 they start as 8 and 5; tiles on 6 and 7 give 6 and 7. If nothing was collected the
// minimum stays above the maximum, so loops from one to the other do not run.
void MapView::updateVisibleFloorBounds(uint8_t firstFloor)
{
    m_floorMax = firstFloor;
    m_floorMin = uint8_t(m_cachedLastVisibleFloor + 1);
    const int last = std::min<int>(m_cachedLastVisibleFloor, int(m_floors.size()) - 1);
    for (int z = firstFloor; z <= last; ++z) {
        const FloorData& floor = m_floors[size_t(z)];
        if (floor.shades.empty() && floor.tiles.empty())
            continue;
        m_floorMin = std::min(m_floorMin, uint8_t(z));
        m_floorMax = std::max(m_floorMax, uint8_t(z));
    }
}

// One timer serves both directions: floors from the cached first one downwards fade in, those
// above it fade out. With a fading time of 500 and 125 elapsed, the former are at 0.25 and the
// latter at 0.75.
float MapView::getFadeLevel(uint8_t z) const
{
    if (z >= m_floors.size())
        return 1.0f;
    float level = 1.0f;
    if (m_floorFading != 0)
        level = std::clamp(float(m_floors[z].fadeTimer.ticksElapsed()) / float(m_floorFading), 0.0f, 1.0f);
    return z < m_cachedFirstVisibleFloor ? 1.0f - level : level;
}

// The cached first floor must already be the new one, because getFadeLevel picks the direction
// from it. The last camera position is stored only at the end, after it was compared.
void MapView::updateFloorFades(uint8_t firstFloor, uint8_t previousFirstFloor, uint8_t fromFloor)
{
    const Position& camera = m_posInfo.camera;
    // A floor that changes sides keeps its opacity when its elapsed time is mirrored. With 500 in
    // all and 125 elapsed, a floor fading in is at 0.25; restarted at 375 it fades out from 1 -
    // 0.75, again 0.25. A finished fade restarts at 0.
    auto mirror = [this](uint8_t from, uint8_t to) {
        for (int z = from; z < to && z < int(m_floors.size()); ++z) {
            Timer& timer = m_floors[size_t(z)].fadeTimer;
            timer.restart(int(std::max<int64_t>(0, int64_t(m_floorFading) - timer.ticksElapsed())));
        }
    };
    if (!m_lastCameraPosition.isValid() || m_lastCameraPosition.z != camera.z ||
        m_lastCameraPosition.distance(camera) >= kFadeJumpDistance) {
        m_floorFadeState = 0;
        const int last = std::min<int>(m_cachedLastVisibleFloor, int(m_floors.size()) - 1);
        for (int z = last; z >= fromFloor; --z)
            m_floors[size_t(z)].fadeTimer.restart(m_floorFading);
    } else if (previousFirstFloor < firstFloor) {
        // State 2 means floors above are vanishing, 1 that they are appearing, and 0 that the
        // camera jumped and nothing fades.
        m_floorFadeState = 2;
        mirror(previousFirstFloor, firstFloor);
    } else if (firstFloor < previousFirstFloor) {
        m_floorFadeState = 1;
        // Lets preLoad notice the end of this fade and ask for one more refresh.
        m_fadeInFinished = false;
        mirror(firstFloor, previousFirstFloor);
    }
    m_lastCameraPosition = camera;
}

void MapView::onFadeInFinished()
{
    m_visibleTilesDirty = true;
}

void MapView::onFloorChange(uint8_t /*floor*/, uint8_t /*previousFloor*/)
{
    updateLight();
}

void MapView::onGlobalLightChange(const Light& /*light*/)
{
    updateLight();
}

void MapView::updateLight()
{
    const uint8_t z = getCameraPosition().z;
    // Scripts set the minimum: any number, held to the byte's range.
    const int ambient = std::clamp(stdext::saturated_cast<int>(m_minimumAmbientLight * 255.0f), 0, 255);
    LightView& lightView = *m_lightView;
    if (z > g_gameConfig.getMapSeaFloor()) {
        lightView.setDark(ambient < kBrightAmbient);
        const float grey = float(ambient) / 255.0f;
        lightView.setGlobalLight(Color(grey, grey, grey, 1.0f));
    } else {
        const Light& world = g_map.getLight();
        const int intensity = std::max<int>(world.intensity, ambient);
        lightView.setDark(intensity < kBrightAmbient);
        // Codes 1 to 215 split into base-six digits for red, green and blue: 200 gives 5, 3 and 2,
        // or 255, 153 and 102 before the intensity is applied.
        const int code = world.color;
        if (code >= 1 && code <= 215) {
            const float factor = float(intensity) / 255.0f;
            // The scaled value is cut to a whole byte before it becomes a fraction: 102 at
            // intensity 128 is 51.2, cut to 51, so 0.2.
            auto channel = [factor](int value) { return float(int(float(value) * factor)) / 255.0f; };
            lightView.setGlobalLight(Color(channel((code / 36) * kCubeStep), channel(((code / 6) % 6) * kCubeStep),
                                           channel((code % 6) * kCubeStep), 1.0f));
        } else {
            lightView.setGlobalLight(Color::alpha);
        }
    }
    lightView.setEnabled(lightView.isDark() && m_drawLights);
}

void MapView::setDrawLights(bool enable)
{
    m_drawLights = enable;
    if (enable) {
        // A view without geometry has no light map to size yet: its first
        // geometry sizes it.
        if (m_tileSize != 0)
            m_lightView->resize(lightMapSize(), m_tileSize);
        // Shades are collected only while lights are drawn, so the lists gathered with lights off
        // lack them.
        m_visibleTilesDirty = true;
    }
    updateLight();
}

bool MapView::isDrawingLights() const
{
    return m_drawLights && m_lightView->isDark();
}
