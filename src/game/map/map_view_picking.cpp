// The input and effect side of a map view: the square and tile under a
// point, the creatures it sees, the highlighted tile and the cursor over the
// map, the Shift switch, and the map shader with its cross-fade.

#include <algorithm>
#include <cstdlib>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/stdext/number_cast.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/input_event.h"
#include "graphics/mouse.h"
#include "graphics/painter.h"
#include "graphics/painter_shader_program.h"
#include "graphics/platform_window.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"

namespace {

constexpr float kMillisPerSecond = 1000.0f;

// Applies the named cursor; false when the mouse holds none of that name.
bool applyCursor(const char* name)
{
    const int id = g_mouse.getCursorId(name);
    if (id == -1)
        return false;
    g_window.setMouseCursor(id);
    return true;
}

} // namespace

// The point is scaled to the HUD first, because the map rectangle it is tested against is in
// scaled pixels. Points outside the map give an invalid position.
Position MapView::getPosition(const Point& widgetPoint)
{
    const float hudScale = g_app.getHUDScale();
    // Scripts set the HUD scale to any number.
    const Point point(stdext::saturated_cast<int>(float(widgetPoint.x) * hudScale),
                      stdext::saturated_cast<int>(float(widgetPoint.y) * hudScale));
    const Rect& rect = m_posInfo.rect;
    if (!rect.contains(point))
        return {};
    return getPosition(point - rect.topLeft(), rect.size());
}

// Goes from screen pixels to framebuffer pixels to squares, counted from the camera. With a 960
// pixel wide map, a 480 pixel source starting at 0, 32 pixel tiles and a centre offset of 7, x 500
// becomes 250, then square 7, which is the camera's own column. The result lies on the camera's
// floor; getTopTile finds what covers it.
Position MapView::getPosition(const Point& point, const Size& mapSize)
{
    const Position camera = getCameraPosition();
    if (!camera.isValid() || mapSize.width() <= 0 || mapSize.height() <= 0 || m_tileSize == 0)
        return {};
    const Rect source = calcFramebufferSource(mapSize);
    const float fx = float(source.left()) + float(int(float(point.x) * float(source.width()) / float(mapSize.width())));
    const float fy =
        float(source.top()) + float(int(float(point.y) * float(source.height()) / float(mapSize.height())));
    const int x = camera.x + int(fx / float(m_tileSize)) - m_virtualCenterOffset.x;
    const int y = camera.y + int(fy / float(m_tileSize)) - m_virtualCenterOffset.y;
    if (x < 0 && y < 0)
        return {};
    return Position(x, y, camera.z);
}

// Starts at the square on the first visible floor that covers the given one on screen, then steps
// down until a tile can be picked. The parameter is a copy and serves as the cursor of that walk.
// Null means nothing was found.
TilePtr MapView::getTopTile(Position position)
{
    if (!position.isValid())
        return nullptr;
    // This is the camera of the last refresh, which matches the collected floors and the cached
    // first floor used below.
    const Position& last = m_lastCameraPosition;
    // Close to the camera this mode lets the player act on the camera's floor through the floors
    // above, so the covering tiles are not searched. The result is null where the map has no tile.
    if (m_floorViewMode == Crv::FloorViewAlwaysWithTransparency && position.z == last.z) {
        const int range = g_gameConfig.getTransparentFloorViewRange();
        if (std::abs(position.x - last.x) <= range && std::abs(position.y - last.y) <= range)
            return g_map.getTile(position);
    }
    // For a square on floor 7 with 5 as the first visible floor, this climbs two floors.
    if (!position.coveredUp(int8_t(position.z - m_cachedFirstVisibleFloor)))
        return nullptr;
    while (position.z <= m_floorMax) {
        if (const TilePtr& tile = g_map.getTile(position)) {
            // On the camera's floor any tile will do; on other floors only a clickable one stops
            // the search, so the walk passes through the rest.
            if (position.z == last.z || tile->isClickable())
                return tile;
        }
        if (!position.coveredDown(1))
            break;
    }
    return nullptr;
}

std::vector<CreaturePtr> MapView::getSpectators(bool multiFloor)
{
    const AwareRange& range = m_posInfo.awareRange;
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, range.left, range.right, range.top,
                                        range.bottom);
}

// Trims one square on the left and top and two on the right and bottom. Ranges of 8 left and 9
// right both become 7, which centres the area on the camera.
std::vector<CreaturePtr> MapView::getSightSpectators(bool multiFloor)
{
    const AwareRange& range = m_posInfo.awareRange;
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, range.left - 1, range.right - 2, range.top - 1,
                                        range.bottom - 2);
}

void MapView::onMouseMove(const Position& position, bool /*causedByView*/)
{
    // Comes first because updateHighlightTile overwrites the stored tile without unselecting it.
    dropHighlightTile();
    updateHighlightTile(position);
    // A cursor already changed elsewhere takes precedence, but the highlight above still follows
    // the mouse.
    if (g_mouse.isCursorChanged())
        return;
    if (m_cursorAnimations) {
        if (const TilePtr tile = getTopTile(position)) {
            const std::string name = chooseTileCursor(*tile);
            if (!name.empty() && applyCursor(name.c_str()))
                return;
        }
    }
    setDefaultCursor();
}

// The order is the priority: creature, container or corpse, usable thing, walkable ground. A
// cursor that is not loaded lets the choice fall through, so a usable container without its own
// cursor still gets the pointing hand. An empty name makes the caller use the default cursor.
std::string MapView::chooseTileCursor(const Tile& tile)
{
    const auto known = [](const char* name) { return g_mouse.getCursorId(name) != -1; };
    if (const CreaturePtr creature = tile.getTopCreature()) {
        if (creature->isMonster() && known("attack"))
            return "attack";
        if (creature->isNpc() && known("talk"))
            return "talk";
    }
    const ThingPtr useThing = tile.getTopUseThing();
    if (useThing && (useThing->isContainer() || useThing->isLyingCorpse())) {
        const bool quickLoot = useThing->isLyingCorpse() && gameFeatures().getFeature(Crv::kFeatureQuickLoot);
        const char* name = quickLoot ? "quicklootcursor" : "containercursor";
        if (known(name))
            return name;
    }
    if (useThing && useThing->isUsable() && known("pointinghand"))
        return "pointinghand";
    if (tile.isWalkable(false) && known("walk"))
        return "walk";
    return {};
}

void MapView::setDefaultCursor()
{
    if (!applyCursor("default"))
        g_window.restoreMouseCursor();
}

// With Shift held the tile seen on top is chosen and selected wide; otherwise it is the tile at
// the exact position, whatever covers it.
void MapView::updateHighlightTile(const Position& position)
{
    if (!m_drawHighlightTarget)
        return;
    m_highlightTile = m_shiftSelect ? getTopTile(position) : g_map.getTile(position);
    if (m_highlightTile)
        m_highlightTile->select(m_shiftSelect ? WideSelection : NormalSelection);
}

// Only a change of the Shift state matters. The last mouse position is then played again, so
// highlight and cursor follow the new mode without the mouse moving.
void MapView::onKeyRelease(const InputEvent& event)
{
    const bool shift = (event.keyboardModifiers & Fw::KeyboardShiftModifier) != 0;
    if (shift == m_shiftSelect)
        return;
    m_shiftSelect = shift;
    onMouseMove(m_mousePosition, false);
}

void MapView::setCrosshairTexture(const std::string& path)
{
    m_crosshairTexture = path.empty() ? nullptr : g_textures.getTexture(path, false);
}

// ---- map shader ---------------------------------------------------------------

MapView::ShaderState MapView::getShaderState() const
{
    const std::lock_guard lock(m_shaderStateMutex);
    return m_publishedShaderState;
}

// Copies the shader fields as one value under the lock, so getShaderState returns a set that
// belongs together. It has to be called again after each change to those fields, or readers keep
// the old set.
void MapView::publishShaderState()
{
    const std::lock_guard lock(m_shaderStateMutex);
    m_publishedShaderState = {m_shader,        m_nextShader,       m_shaderFadeIn,
                              m_shaderFadeOut, m_shaderSwitchDone, m_shaderOriginPosition};
}

// Remembers the request at once but posts the switch itself to the main dispatcher. The fade times
// are in seconds. The view must be owned by a shared pointer, as shared_from_this needs one.
void MapView::setShader(std::string_view name, float fadeIn, float fadeOut)
{
    PainterShaderProgramPtr shader = g_shaders.getShader(std::string(name));
    // Compared with the shader last asked for, not with the one drawn now:
    // while a cross-fade or a posted switch is on its way, asking for the
    // shader drawn now must still take the view back to it.
    if (shader == m_requestedShader)
        return;
    m_requestedShader = shader;
    // The origin is read here, on the logic thread that owns the camera.
    const Position origin = getCameraPosition();
    // A weak pointer keeps the posted event from prolonging the view's life; if the view has gone,
    // the event does nothing.
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
    g_mainDispatcher.addEvent([weak, shader, fadeIn, fadeOut, origin] {
        if (const auto view = weak.lock()) {
            view->applyShader(shader, fadeIn, fadeOut);
            // When the shader is being removed the old origin stays, since the outgoing shader may
            // still be drawn during its fade-out and uses it for the walk offset.
            if (shader)
                view->m_shaderOriginPosition = origin;
            view->publishShaderState();
        }
    });
}

// With a fade-out and a shader on screen, the new one only waits in m_nextShader and
// updateShaderFade swaps it in later. Otherwise it takes over immediately and only the fade-in
// remains.
void MapView::applyShader(const PainterShaderProgramPtr& shader, float fadeIn, float fadeOut)
{
    if (fadeOut > 0.0f && m_shader) {
        m_nextShader = shader;
        m_shaderSwitchDone = false;
    } else {
        m_shader = shader;
        m_nextShader.reset();
        m_shaderSwitchDone = true;
    }
    // One timer measures both halves of the cross-fade; it starts here and again at the swap.
    m_shaderFadeTimer.restart();
    m_shaderFadeIn = fadeIn;
    m_shaderFadeOut = fadeOut;
}

void MapView::registerEvents()
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    DrawPool* mapPool = g_drawPool.get(DrawPoolType::Map);
    // The geometry is copied now, because the callback runs later, when the view's fields may
    // already describe another frame.
    const ShaderGeometry geometry{m_posInfo.camera,
                                  m_posInfo.srcRect,
                                  m_rectDimension,
                                  m_drawDimension,
                                  m_virtualCenterOffset,
                                  m_tileSize,
                                  mapPool ? mapPool->getScaleFactor() : 1.0f};
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
    // The callbacks are set on the map pool only when this action runs, not while it is being
    // recorded.
    pool->addAction([weak, geometry, mapPool] {
        if (!mapPool)
            return;
        mapPool->setOnBeforeDraw([weak, geometry] {
            if (const auto view = weak.lock())
                view->beforeMapDraw(geometry);
        });
        // This callback needs no view, so the painter is reset even if the view has died in the
        // meantime.
        mapPool->setOnAfterDraw(&MapView::afterMapDraw);
    });
}

float MapView::updateShaderFade()
{
    float opacity = 1.0f;
    if (!m_shaderSwitchDone && m_shaderFadeOut > 0.0f) {
        opacity = 1.0f - float(m_shaderFadeTimer.ticksElapsed()) / kMillisPerSecond / m_shaderFadeOut;
        if (opacity < 0.0f) {
            m_shader = m_nextShader;
            m_nextShader.reset();
            m_shaderSwitchDone = true;
            m_shaderFadeTimer.restart();
            publishShaderState();
        }
    }
    if (m_shaderSwitchDone && m_shaderFadeIn > 0.0f)
        opacity = std::min(1.0f, float(m_shaderFadeTimer.ticksElapsed()) / kMillisPerSecond / m_shaderFadeIn);
    return opacity;
}

void MapView::beforeMapDraw(const ShaderGeometry& geometry)
{
    if (!g_painter)
        return;
    // Runs before m_shader is read, as it may replace it. The opacity is applied even without a
    // shader, so fading to or from none works too.
    const float opacity = updateShaderFade();
    if (m_shader) {
        m_shader->bind();
        setShaderUniforms(*m_shader, geometry);
        g_painter->setShaderProgram(m_shader);
    }
    g_painter->setOpacity(opacity);
}

void MapView::setShaderUniforms(PainterShaderProgram& shader, const ShaderGeometry& geometry) const
{
    // An empty view has no coordinates to give; dividing by it would hand the shader inf and NaN.
    if (geometry.rectDimension.width() <= 0 || geometry.rectDimension.height() <= 0)
        return;
    const float width = float(geometry.rectDimension.width());
    const float height = float(geometry.rectDimension.height());
    const float tile = float(geometry.tileSize);
    const Point centre = geometry.srcRect.center();
    // The vertical coordinate is flipped to count from the bottom: a centre at y 88 in a height of
    // 352 gives 0.75.
    shader.setUniformValue("u_MapCenterCoord", float(centre.x) / width, 1.0f - float(centre.y) / height);
    const Position& camera = geometry.camera;
    const auto gx = int((float(camera.x) - float(geometry.drawDimension.width()) / 2.0f) * tile);
    const auto gy = int((float(geometry.drawDimension.height()) / 2.0f - float(camera.y)) * tile);
    // Both axes are divided by the height, so a pixel spans the same distance in either direction
    // and patterns are not stretched.
    shader.setUniformValue("u_MapGlobalCoord", float(gx) / height, float(gy) / height);
    shader.setUniformValue("u_MapZoom", geometry.poolScale);
    DrawPool* mapPool = g_drawPool.get(DrawPoolType::Map);
    if (mapPool && mapPool->hasFrameBuffer()) {
        const Size size = mapPool->getFrameBuffer()->getSize();
        shader.setUniformValue("u_MapTextureSize", float(size.width()), float(size.height()));
    }
    const Position& origin = m_shaderOriginPosition;
    // A floor of difference moves the picture by one square on both axes, so it is taken out of
    // the walked distance. On one floor, a camera.x that grew by 3 adds 3 * 32 / 480 = 0.2 for 32
    // pixel tiles and a width of 480. The vertical part has the opposite sign, as the shader's y
    // runs upwards.
    const int dz = int(origin.z) - int(camera.z);
    const float walkX = float((camera.x - origin.x) + geometry.virtualCenterOffset.x - dz) * tile / width;
    const float walkY = float(dz - (camera.y - origin.y) - geometry.virtualCenterOffset.y) * tile / height;
    shader.setUniformValue("u_WalkOffset", walkX, walkY);
}

// Undoes what beforeMapDraw set, so that later drawing does not inherit the map's shader or
// opacity.
void MapView::afterMapDraw()
{
    if (!g_painter)
        return;
    g_painter->setShaderProgram(nullptr);
    g_painter->setOpacity(1.0f);
}
