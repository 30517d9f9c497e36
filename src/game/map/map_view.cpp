// The map view's state, geometry, frame rectangles and camera.

#include "game/map/map_view.h"

#include <algorithm>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"
#include "graphics/texture.h"

namespace {

// Squares drawn beyond the visible ones, in each dimension.
constexpr int kDrawMargin = 3;
// A draw area this wide reaches beyond what a byte of the viewport holds.
constexpr int kWideDrawSide = 510;
// One less than the far side, as for smaller areas, where the far side is half the width plus one.
constexpr uint8_t kWideViewportNear = 254;
constexpr uint8_t kWideViewportFar = 255;
// The slot after the eight directions 0 to 7, used while the followed creature stands still.
constexpr size_t kNoDirection = 8;

// The geometry a visible dimension asks for, computed before any of it is
// taken so that a refused one changes nothing.
struct Geometry
{
    float scale = 1.0f;
    bool largeView = false;
    uint16_t tileSize = 0;
    Size drawDimension;
    Size framebufferSize;
};

// Works out everything without touching the view. At scale 1 with sprites of 32 pixels, a view of
// 15 by 11 draws 18 by 14 squares and needs a frame buffer of 576 by 448.
Geometry computeGeometry(const Size& visible, Crv::AntialiasingMode mode)
{
    Geometry geometry;
    geometry.scale = mode == Crv::AntialiasingSmoothRetro ? 2.0f : 1.0f;
    int side = std::max(visible.width(), visible.height());
    geometry.largeView = side > MapView::kLargeViewSide;
    // Each halving of the longer side halves the scale, so a far zoom draws smaller tiles instead
    // of an ever larger frame buffer.
    while (side > MapView::kMaxTiledSide) {
        side /= 2;
        geometry.scale *= 0.5f;
    }
    // Cut to whole pixels, so a very small scale can end at 0, which updateGeometry refuses.
    geometry.tileSize = uint16_t(float(g_gameConfig.getSpriteSize()) * geometry.scale);
    geometry.drawDimension = Size(visible.width() + kDrawMargin, visible.height() + kDrawMargin);
    geometry.framebufferSize = Size(int(float(geometry.tileSize) * float(geometry.drawDimension.width())),
                                    int(float(geometry.tileSize) * float(geometry.drawDimension.height())));
    return geometry;
}

} // namespace

MapView::MapView() : m_lightView(std::make_shared<LightView>()), m_mapPool(g_drawPool.get(DrawPoolType::Map))
{
    const size_t floors = size_t(g_gameConfig.getMapMaxZ()) + 1;
    m_floors.resize(floors);
    // Without an asynchronous dispatcher there are no per-thread floors at all.
    const size_t workers = g_asyncDispatcher ? g_asyncDispatcher->getThreadCount() : 0;
    m_threadFloors.resize(workers, std::vector<FloorData>(floors));

    const Size initial(15, 11);
    m_viewportEdgeDrawn = m_drawViewportEdge;
    const AwareRange& range = g_map.getAwareRange();
    // The map must know enough squares on both sides of the centre: for a height of 11, a top
    // range of 6 suffices (12) and one of 5 does not (10).
    if (2 * range.top < initial.height() || 2 * range.left < initial.width()) {
        if (m_limitVisibleDimension)
            return;
        // A view larger than the known area has its edge drawn, whatever the setting says.
        m_viewportEdgeDrawn = true;
    }
    // Must come after m_mapPool and m_lightView are set, since it scales the one and resizes the
    // other.
    updateGeometry(initial);
}

MapView::~MapView() = default;

void MapView::setVisibleDimension(const Size& visibleDimension)
{
    if (visibleDimension == m_visibleDimension)
        return;
    // Only an odd size has a middle square for the camera. Negative sizes fail here too, as their
    // remainder is never 1.
    if (visibleDimension.width() % 2 != 1 || visibleDimension.height() % 2 != 1) {
        g_logger.traceError("visible dimension must be odd");
        return;
    }
    // Together with the odd rule this makes 3 by 3 the closest zoom.
    if (visibleDimension.width() <= 2 || visibleDimension.height() <= 2) {
        g_logger.traceError("reach max zoom in");
        return;
    }
    const AwareRange& range = g_map.getAwareRange();
    bool edgeDrawn = m_drawViewportEdge;
    if (2 * range.top < visibleDimension.height() || 2 * range.left < visibleDimension.width()) {
        if (m_limitVisibleDimension)
            return;
        edgeDrawn = true;
    }
    m_viewportEdgeDrawn = edgeDrawn;
    updateGeometry(visibleDimension);
}

// The far sides, right and bottom, reach one square further than the near ones: a draw width of 18
// gives 9 to the left and 10 to the right.
AwareRange MapView::viewportFor(const Size& drawDimension)
{
    auto sides = [](int dimension) -> std::pair<uint8_t, uint8_t> {
        // From 510 on, half plus one would be 256 and wrap to 0 in a byte. At 509 the plain rule
        // still fits, with 254 and 255.
        if (dimension >= kWideDrawSide)
            return {kWideViewportNear, kWideViewportFar};
        const int half = dimension / 2;
        return {uint8_t(half), uint8_t(half + 1)};
    };
    const auto [left, right] = sides(drawDimension.width());
    const auto [top, bottom] = sides(drawDimension.height());
    return {left, top, right, bottom};
}

// One dimension over the aware area is enough to take the whole draw area. With ranges of 8 and 6
// the aware area is 17 by 13, so a draw area of 18 by 14 is used as it is.
Size MapView::lightMapSize() const
{
    const AwareRange& range = g_map.getAwareRange();
    const Size aware(2 * range.left + 1, 2 * range.top + 1);
    if (m_drawDimension.width() > aware.width() || m_drawDimension.height() > aware.height())
        return m_drawDimension;
    return aware;
}

bool MapView::updateGeometry(const Size& visibleDimension)
{
    return updateGeometry(visibleDimension, m_antialiasingMode);
}

// Returns false only when the geometry is refused, in which case the view keeps its old geometry
// and mode. The callers set the view's fields through here so that tile size, draw area, light map
// and frame buffer change together.
bool MapView::updateGeometry(const Size& visibleDimension, Crv::AntialiasingMode mode)
{
    // A view that never had a dimension (a smoothing change before one was
    // set) stays without geometry.
    if (visibleDimension.width() < 1 || visibleDimension.height() < 1) {
        // The mode is kept for the first real dimension, and true lets setAntiAliasingMode go on
        // to the frame buffer.
        m_antialiasingMode = mode;
        return true;
    }
    const Geometry geometry = computeGeometry(visibleDimension, mode);
    const Size& fb = geometry.framebufferSize;
    // Checked before the first member is written, which is what leaves the view unchanged on
    // refusal.
    if (geometry.tileSize == 0 || std::max(fb.width(), fb.height()) > g_graphics.getMaxTextureSize()) {
        g_logger.traceError("reached max zoom out");
        return false;
    }
    m_antialiasingMode = mode;

    m_largeView = geometry.largeView;
    m_smallView = !geometry.largeView;
    if (m_mapPool) {
        m_mapPool->setGroupByState(geometry.largeView);
        m_mapPool->setScaleFactor(geometry.scale);
    }
    m_posInfo.scaleFactor = geometry.scale;
    m_tileSize = geometry.tileSize;
    m_drawDimension = geometry.drawDimension;
    m_visibleDimension = visibleDimension;
    m_rectDimension = Rect(Point(0, 0), fb);
    // The middle square of the drawn area, counted from its top left corner: 18 by 14 squares give
    // 8 and 6.
    m_virtualCenterOffset =
        Point(int(float(m_drawDimension.width()) * 0.5f) - 1, int(float(m_drawDimension.height()) * 0.5f) - 1);

    // Sized whether or not lights show now, so that the first dark frame
    // after a zoom in daylight has a map of this geometry.
    m_lightView->resize(lightMapSize(), m_tileSize);

    // The resize is queued for the main dispatcher. The size is captured by value because the
    // geometry it comes from is gone by then, and the frame buffer is looked for only when the
    // event runs.
    if (DrawPool* pool = m_mapPool) {
        g_mainDispatcher.addEvent([pool, fb] {
            if (pool->hasFrameBuffer())
                pool->getFrameBuffer()->resize(fb);
        });
    }

    const AwareRange& range = g_map.getAwareRange();
    AwareRange& aware = m_posInfo.awareRange;
    // Held to a byte before narrowing: a draw area of 514 squares or more
    // takes the map's whole range instead of wrapping to a few squares.
    auto near = [](uint8_t mapRange, int drawSide) {
        // The smallest of what the map knows, what the draw area holds and what fits a byte: a map
        // range of 10 with a draw width of 18 gives 8.
        return uint8_t(std::min<int>({mapRange, drawSide / 2 - 1, kWideViewportFar}));
    };
    aware.left = near(range.left, m_drawDimension.width());
    aware.right = uint8_t(std::min<int>(aware.left + 1, kWideViewportFar));
    aware.top = near(range.top, m_drawDimension.height());
    aware.bottom = uint8_t(std::min<int>(aware.top + 1, kWideViewportFar));

    // Needs the new draw dimension set above, and must run before the current viewport is copied
    // from the cache.
    updateViewportDirectionCache();
    m_currentViewport = m_viewportPerDirection[kNoDirection];
    m_visibleTilesDirty = true;
    m_posInfoDirty = true;
    return true;
}

void MapView::updateViewportDirectionCache()
{
    // Every direction gets the same viewport, so a turn or a step does not change its extent.
    m_viewportPerDirection.fill(viewportFor(m_drawDimension));
}

void MapView::setAntiAliasingMode(Crv::AntialiasingMode mode)
{
    // A mode whose geometry is refused is neither kept nor handed to the
    // frame buffer.
    if (!updateGeometry(m_visibleDimension, mode))
        return;
    if (DrawPool* pool = m_mapPool) {
        const bool smooth = mode != Crv::AntialiasingDisabled;
        g_mainDispatcher.addEvent([pool, smooth] {
            if (!pool->hasFrameBuffer())
                return;
            // Fetched inside the event, after the check above, because the pool may have no frame
            // buffer when it runs.
            const FrameBufferPtr& frameBuffer = pool->getFrameBuffer();
            frameBuffer->setSmooth(smooth);
            // The texture in use takes the new filtering at once; one made by
            // a later resize takes it from the frame buffer.
            if (const TexturePtr& texture = frameBuffer->getTexture())
                texture->setSmooth(smooth);
        });
    }
}

// Brings the frame's rectangles up to date for the area the map is drawn to. The work is skipped
// while the camera square, the area and the dirty flag are all unchanged; a move within a square
// has to set the flag through onCameraMove.
void MapView::updateRect(const Rect& mapRect)
{
    const Position camera = getCameraPosition();
    if (camera != m_posInfo.camera) {
        m_posInfo.camera = camera;
        m_visibleTilesDirty = true;
        m_posInfoDirty = true;
    }
    if (mapRect == m_posInfo.rect && !m_posInfoDirty)
        return;

    m_posInfoDirty = false;
    m_posInfo.rect = mapRect;
    const Rect source = calcFramebufferSource(mapRect.size());
    m_posInfo.srcRect = source;
    m_posInfo.drawOffset = source.topLeft();
    // Screen pixels for each frame buffer pixel: an area 960 wide fed from 480 stretches by 2.
    m_posInfo.horizontalStretchFactor = float(mapRect.width()) / float(source.width());
    m_posInfo.verticalStretchFactor = float(mapRect.height()) / float(source.height());
    // The square under the pointer is refreshed here once picking joins the view.
}

// The part of the frame buffer to show: the visible squares, shifted by the walk or drag offset,
// then cropped to the proportions of the target so that the picture is not distorted.
Rect MapView::calcFramebufferSource(const Size& destSize)
{
    const float tile = float(m_tileSize);
    // Of the three extra squares one lies before the visible area and two after it: (14 - 11 - 1)
    // / 2 is 1, so the source starts one tile in.
    int y0 = int(float(int(float(m_drawDimension.height() - m_visibleDimension.height() - 1) * 0.5f)) * tile);
    int x0 = int(float(int(float(m_drawDimension.width() - m_visibleDimension.width() - 1) * 0.5f)) * tile);
    const float poolScale = m_mapPool ? m_mapPool->getScaleFactor() : 1.0f;
    // Offsets are in unscaled pixels and so are multiplied by the pool's scale. A followed
    // creature's walk goes before the dragged offset; the two are not added.
    if (isFollowingCreature()) {
        const Point& walk = m_followingCreature->getWalkOffset();
        x0 += int(float(walk.x) * poolScale);
        y0 += int(float(walk.y) * poolScale);
    } else if (!m_moveOffset.isNull()) {
        x0 += int(float(m_moveOffset.x) * poolScale);
        y0 += int(float(m_moveOffset.y) * poolScale);
    }
    int height = int(float(m_visibleDimension.height()) * tile);
    int width = int(float(m_visibleDimension.width()) * tile);
    // Guards the divisions below; an empty target keeps the whole visible area.
    if (destSize.width() != 0 && destSize.height() != 0) {
        const int fitWidth = height * destSize.width() / destSize.height();
        // For 480 by 352 visible pixels, a target of 1000 by 600 asks for a width of 586, more
        // than there is, so the height is cut to 288 and the source moves down by 32. A target of
        // 800 by 600 asks for 469, so the width is cut instead and the source moves right by 5.
        if (fitWidth > width) {
            const int fitHeight = destSize.height() * width / destSize.width();
            y0 += (height - fitHeight) / 2;
            height = fitHeight;
        } else {
            x0 += (width - fitWidth) / 2;
            width = fitWidth;
        }
    }
    return Rect(x0, y0, width, height);
}

Position MapView::getCameraPosition()
{
    if (isFollowingCreature())
        return m_followingCreature->getPosition();
    return m_customCameraPosition;
}

void MapView::followCreature(const CreaturePtr& creature)
{
    // Following nobody always takes the camera back to a fixed square.
    if (creature && creature == m_followingCreature)
        return;
    if (creature) {
        // The previous creature loses its mark before the new one takes over, so that the view has
        // marked only one.
        if (m_followingCreature)
            m_followingCreature->setCameraFollowing(false);
        m_followingCreature = creature;
        creature->setCameraFollowing(true);
        m_lastCameraPosition = Position();
        m_follow = true;
    } else {
        // Read before the creature is let go below: the camera stays on its last square, or goes
        // to the map's centre if nobody was followed.
        m_customCameraPosition = m_followingCreature ? m_followingCreature->getPosition() : g_map.getCentralPosition();
        if (m_followingCreature)
            m_followingCreature->setCameraFollowing(false);
        m_follow = false;
        m_followingCreature.reset();
    }
    m_visibleTilesDirty = true;
}

void MapView::setCameraPosition(const Position& position)
{
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
    m_follow = false;
    m_customCameraPosition = position;
    m_followingCreature.reset();
    m_visibleTilesDirty = true;
}

// Gathers dragged pixels and turns full squares into camera steps. With sprites of 32 pixels, an
// offset of 70 moves the camera 2 squares and leaves 6.
void MapView::move(int32_t x, int32_t y)
{
    m_moveOffset.x += x;
    m_moveOffset.y += y;
    // At least 1, as it is used as a divisor.
    const int side = std::max<int>(g_gameConfig.getSpriteSize(), 1);
    bool moved = false;
    if (const int squares = m_moveOffset.x / side; squares != 0) {
        m_customCameraPosition.x += squares;
        // Division and remainder both round towards zero, so the sign is kept: -40 moves one
        // square back and leaves -8.
        m_moveOffset.x %= side;
        moved = true;
    }
    if (const int squares = m_moveOffset.y / side; squares != 0) {
        m_customCameraPosition.y += squares;
        m_moveOffset.y %= side;
        moved = true;
    }
    if (moved)
        m_visibleTilesDirty = true;
    // Called even when no full square was passed, because the pixel offset alone already shifts
    // the source rectangle.
    onCameraMove(Point());
}

void MapView::onCameraMove(const Point& /*offset*/)
{
    m_posInfoDirty = true;
    if (isFollowingCreature()) {
        const size_t direction =
            m_followingCreature->isWalking() ? size_t(m_followingCreature->getDirection()) : kNoDirection;
        // The index is held to the last slot, so a direction value above the eight cannot read
        // past the cache.
        m_currentViewport = m_viewportPerDirection[std::min(direction, kNoDirection)];
    }
}

void MapView::onMapCenterChange(const Position& /*newPos*/, const Position& /*oldPos*/)
{
    m_visibleTilesDirty = true;
}

// Reacts to two operations only: the removal of an opaque thing and the cleaning of a tile. Other
// changes leave the view's flags alone.
void MapView::onTileUpdate(const Position& position, const ThingPtr& thing, Crv::Operation operation)
{
    if (operation == Crv::OperationRemove && thing && thing->isOpaque()) {
        m_resetCoveredCache = true;
        // The tiles the thing hid show at once, not at the next change.
        m_visibleTilesDirty = true;
        return;
    }
    if (operation != Crv::OperationClean)
        return;
    // Lets go of a cleaned tile, so that the view does not keep it alive as its highlight.
    if (m_highlightTile && m_highlightTile->getPosition() == position)
        m_highlightTile.reset();
    m_visibleTilesDirty = true;
}

void MapView::dropHighlightTile()
{
    if (!m_highlightTile)
        return;
    // Has to come before the reset, which gives up the pointer needed to unselect the tile.
    m_highlightTile->unselect();
    m_highlightTile.reset();
}
