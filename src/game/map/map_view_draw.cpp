// The map view's three passes over its visible tiles: the map pass into the
// map pool, the light pass into the light pool and the texts of the
// foreground-map pool. The passes only read the view, the map and the tiles.

#include <algorithm>
#include <cstdlib>

#include "core/app/application.h"
#include "core/stdext/number_cast.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/world/animated_text.h"
#include "game/world/missile.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/platform_window.h"
#include "graphics/texture.h"

namespace {

// Opacity of a see-through upper floor, and of its squares near the camera.
constexpr float kTransparentFloorOpacity = 0.7f;
constexpr float kTransparentNearOpacity = 0.16f;
// A floor this far faded in is drawn as if it were done.
constexpr float kFadeDoneLevel = 0.99f;
// A tile's text sits this far below its square's top edge.
constexpr int kTileTextDrop = 5;

// Whether a square lies near enough to the (moved) camera for its floor to
// be see-through there.
bool nearCamera(const Position& square, Position camera)
{
    // The camera is a by-value copy, so lifting it to the square's floor leaves the caller's
    // position alone. A failed lift means not near. When the caller has already lifted it, the
    // floors match and this step is skipped.
    if (camera.z != square.z && !camera.coveredUp(int8_t(camera.z - square.z)))
        return false;
    // The range is inclusive on both axes: a range of 2 accepts offsets from -2 to 2, a block of 5
    // by 5 squares.
    const int range = g_gameConfig.getTransparentFloorViewRange();
    return camera.z == square.z && std::abs(square.x - camera.x) <= range && std::abs(square.y - camera.y) <= range;
}

} // namespace

// DrawThings is always set and each switch adds its own bit: with only health bars and names on,
// the result is 1 + 4 + 8 = 13. DrawLights is not set here, since lights have their own pass in
// drawLights.
uint32_t MapView::getDrawFlags() const
{
    uint32_t flags = DrawThings;
    if (m_drawHealthBars)
        flags |= DrawHealthBars;
    if (m_drawNames)
        flags |= DrawNames;
    if (m_drawManaBar)
        flags |= DrawManaBar;
    if (m_drawHarmony)
        flags |= DrawHarmony;
    return flags;
}

// Each floor above the camera shifts a square one square left and up, each floor below one right
// and down. With the camera at (100, 100, 7), centre offset (8, 6) and 32-pixel squares, the
// square (101, 100, 6) lands at ((1 + 8 - 1) * 32, (0 + 6 - 1) * 32) = (256, 160).
Point MapView::transformPositionTo2D(const Position& position) const
{
    const Position& camera = m_posInfo.camera;
    const int floors = camera.z - position.z;
    return Point((position.x - camera.x + m_virtualCenterOffset.x - floors) * m_tileSize,
                 (position.y - camera.y + m_virtualCenterOffset.y - floors) * m_tileSize);
}

// Paints from the deepest floor (largest z) upwards, so that higher floors cover lower ones, and
// puts the crosshair on top of them all. The current draw pool must already be the one meant for
// the map.
void MapView::drawFloor()
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const uint32_t flags = getDrawFlags();
    const Position& camera = m_posInfo.camera;
    const bool fading = isFloorFading();
    // The counter is an int so that it can drop below floor 0 and end the loop; a uint8_t would
    // wrap to 255.
    for (int z = m_floorMax; z >= m_floorMin; --z) {
        if (fading) {
            const float level = getFadeLevel(uint8_t(z));
            // A fully hidden floor also ends the pass for the floors above it. No opacity has been
            // set for it yet, so nothing is left to reset.
            if (level == 0.0f)
                break;
            if (level < kFadeDoneLevel)
                pool->setOpacity(level);
        }
        drawFloorTiles(uint8_t(z), flags);

        for (const MissilePtr& missile : g_map.getFloorMissiles(uint8_t(z)))
            missile->draw(transformPositionTo2D(missile->getPosition()), true, nullptr);

        // The black rectangle follows the tiles of the floor just below the camera, so it darkens
        // that floor and the deeper ones already painted, while the camera's own floor comes later
        // and stays clear of it.
        if (m_shadowFloorIntensity > 0.0f && z == camera.z + 1) {
            pool->setOpacity(m_shadowFloorIntensity, true);
            pool->setDrawOrder(DrawOrder::Fifth);
            g_drawPool.addFilledRect(m_rectDimension, Color::black);
            pool->setDrawOrder(DrawOrder::First);
        }
        if (fading)
            pool->resetOpacity();
        pool->flush();
    }
    drawCrosshair();
}

// Works in three steps: choose and order the tiles, gather the corpse owners, then draw. The list
// holds raw pointers that rely on the shared pointers in m_floors, so that floor's list must not
// change until the last loop ends.
void MapView::drawFloorTiles(uint8_t z, uint32_t flags)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const Position& camera = m_posInfo.camera;
    Position transparentCamera = camera;
    // The lift comes last in the condition, so transparentCamera moves only for a see-through
    // floor above the first visible one; it is then used for the near-camera test.
    const bool transparent = m_floorViewMode == Crv::FloorViewAlwaysWithTransparency && z < m_cachedFirstVisibleFloor &&
                             transparentCamera.coveredUp(int8_t(camera.z - z));

    const std::vector<TilePtr>& tiles = m_floors[z].tiles;
    std::vector<std::pair<Tile*, uint32_t>> drawList;
    std::vector<std::pair<Tile*, uint32_t>> pending;
    drawList.reserve(tiles.size());
    const bool columnOrder = gameFeatures().getClientVersion() <= kLastColumnOrderVersion;
    // Appends the waiting tiles in reverse. If A (10, 10) and B (11, 9) come in that order and
    // only B holds walkers, A waits, B ends the run, and the list receives B, then A.
    auto closeRun = [&] {
        drawList.insert(drawList.end(), pending.rbegin(), pending.rend());
        pending.clear();
    };
    for (const TilePtr& tile : tiles) {
        uint32_t tileFlags = flags;
        // With the viewport edge drawn, canRender is not asked at all. A skipped tile does not end
        // a run that is still open.
        if (!m_viewportEdgeDrawn && !tile->canRender(tileFlags, camera, m_currentViewport))
            continue;
        if (columnOrder) {
            drawList.emplace_back(tile.get(), tileFlags);
            continue;
        }
        // A run whose up-right neighbours hold walkers is drawn backwards, so
        // that a walker stepping down-left is not hidden by the square it enters.
        pending.emplace_back(tile.get(), tileFlags);
        const Position& at = tile->getPosition();
        const TilePtr& neighbour = g_map.getTile(Position(at.x + 1, at.y - 1, at.z));
        if (!neighbour || neighbour->getWalkingCreatures().empty())
            closeRun();
    }
    // The last tile may still be waiting because its neighbour holds walkers; without this call
    // its run would never be drawn. In column order nothing is waiting and the call adds nothing.
    closeRun();

    // Owners are gathered from the whole list before the first draw, so every tile is drawn with
    // the complete set, whatever its place in the order.
    CorpseDrawOwners owners;
    for (const auto& [tile, tileFlags] : drawList)
        tile->collectCorpseDrawOwners(owners);

    for (const auto& [tile, tileFlags] : drawList) {
        if (transparent) {
            const bool near = nearCamera(tile->getPosition(), transparentCamera);
            pool->setOpacity(near ? kTransparentNearOpacity : kTransparentFloorOpacity);
        }
        tile->draw(m_posInfo, transformPositionTo2D(tile->getPosition()), int(tileFlags), nullptr, &owners);
        if (transparent)
            pool->resetOpacity();
    }
}

void MapView::drawCrosshair()
{
    const Point window = g_window.getMousePosition();
    const float hudScale = g_app.getHUDScale();
    // Scripts set the HUD scale to any number.
    const Point pointer(stdext::saturated_cast<int>(float(window.x) * hudScale),
                        stdext::saturated_cast<int>(float(window.y) * hudScale));
    // This runs before the texture check, so leaving the map clears the mouse square and the
    // highlight even when no crosshair is set.
    if (!m_posInfo.rect.contains(pointer)) {
        m_mousePosition = Position();
        dropHighlightTile();
        return;
    }
    if (!m_crosshairTexture || !m_mousePosition.isValid())
        return;
    const Rect square(transformPositionTo2D(m_mousePosition), Size(m_tileSize, m_tileSize));
    g_drawPool.addTexturedRect(square, m_crosshairTexture, Rect(Point(0, 0), m_crosshairTexture->getSize()),
                               Color::white);
}

// Goes through the floors in the same order as drawFloor, because each floor's shades act on what
// the deeper floors have already put into the light view. m_lightView must exist by now.
void MapView::drawLights()
{
    LightView& lightView = *m_lightView;
    const Position& camera = m_posInfo.camera;
    const bool fading = isFloorFading();
    for (int z = m_floorMax; z >= m_floorMin; --z) {
        bool complete = true;
        bool filtered = false;
        Position transparentCamera = camera;
        if (fading) {
            const float level = getFadeLevel(uint8_t(z));
            if (level == 0.0f)
                break;
            // Only a level of exactly 1 counts here, while drawFloor already paints a floor opaque
            // from 0.99.
            complete = level == 1.0f;
        } else if (m_floorViewMode == Crv::FloorViewAlwaysWithTransparency && z < m_cachedFirstVisibleFloor) {
            filtered = transparentCamera.coveredUp(int8_t(camera.z - z));
        }

        const FloorData& floor = m_floors[size_t(z)];
        // In fade state 2 a floor that is still fading leaves the shades alone until it is fully
        // shown; in other states they are reset at once.
        if (m_floorFadeState != 2 || complete) {
            for (const TilePtr& tile : floor.shades) {
                // Near the camera a see-through floor does not reset the shade, so the light of
                // the floors below remains there.
                if (filtered && nearCamera(tile->getPosition(), transparentCamera))
                    continue;
                lightView.resetShade(transformPositionTo2D(tile->getPosition()));
            }
        }
        // The floor's own lights come after its shades, or the resets would act on them too.
        for (const TilePtr& tile : floor.tiles)
            tile->drawLight(m_posInfo, transformPositionTo2D(tile->getPosition()), lightView);
        for (const MissilePtr& missile : g_map.getFloorMissiles(uint8_t(z)))
            missile->draw(transformPositionTo2D(missile->getPosition()), false, &lightView);
    }
}

void MapView::drawForeground(const Rect& rect)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // Removes the source offset, stretches, then adds the widget's corner. A framebuffer x of 320
    // with offset 64, stretch 1.5 and a left edge of 10 gives 10 + 256 * 1.5 = 394.
    auto toScreen = [this, &rect](const Point& framebufferPoint) {
        return Point(
            rect.left() + int(float(framebufferPoint.x - m_posInfo.drawOffset.x) * m_posInfo.horizontalStretchFactor),
            rect.top() + int(float(framebufferPoint.y - m_posInfo.drawOffset.y) * m_posInfo.verticalStretchFactor));
    };

    const float staticScale = g_app.getStaticTextScale();
    pool->scale(staticScale);
    // The loop runs over a local copy of the list, so texts joining or leaving the map's list
    // meanwhile do not disturb it.
    const std::vector<StaticTextPtr> staticTexts = g_map.getStaticTexts();
    for (const StaticTextPtr& text : staticTexts) {
        if (text->getMessageMode() == 0)
            continue;
        Point point = toScreen(transformPositionTo2D(text->getPosition()));
        // This amounts to dividing by the scale, to offset the scale set on the pool: at scale 2,
        // x = 300 becomes 300 - 300 * 0.5 = 150.
        if (staticScale != 1.0f)
            point = Point(int(float(point.x) - float(point.x) * (1.0f - 1.0f / staticScale)),
                          int(float(point.y) - float(point.y) * (1.0f - 1.0f / staticScale)));
        text->drawText(point, rect);
    }

    pool->scale(g_app.getAnimatedTextScale());
    const Position& camera = m_posInfo.camera;
    const std::vector<AnimatedTextPtr> animatedTexts = g_map.getAnimatedTexts();
    for (const AnimatedTextPtr& text : animatedTexts) {
        const Position& at = text->getPosition();
        if (at.z != camera.z)
            continue;
        // Only texts on the camera's floor get here, so the floor shift of transformPositionTo2D
        // would be zero and is left out.
        const Point framebufferPoint((at.x - camera.x + m_virtualCenterOffset.x) * m_tileSize,
                                     (at.y - camera.y + m_virtualCenterOffset.y) * m_tileSize);
        text->drawText(toScreen(framebufferPoint), rect);
    }

    // Puts the scale back to 1, so the tile texts do not inherit the animated texts' scale.
    pool->scale(1.0f);
    for (const TilePtr& tile : m_foregroundTiles) {
        const Point point = toScreen(transformPositionTo2D(tile->getPosition()));
        // The drop is added after the stretch, so it stays 5 pixels at any zoom of the map.
        tile->drawTexts(Point(point.x, point.y + kTileTextDrop));
    }
}
