// The map widget: its view's geometry and zoom, the map pools it prepares
// each frame, the hole it punches into the interface, and the mouse over it.

#include "game/ui/ui_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/app/application.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/number_cast.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/mouse.h"
#include "graphics/painter.h"

namespace {

// Used together when the view has no usable dimension: 11 tiles high and, by the ratio, 15 wide.
constexpr uint16_t kFallbackZoom = 11;
constexpr float kFallbackAspectRatio = 15.0f / 11.0f;

// The ratio of a dimension; none for one without height or width, so that
// a zero ratio never reaches the map size.
std::optional<float> ratioOf(const Size& dimension)
{
    if (dimension.width() <= 0 || dimension.height() <= 0)
        return std::nullopt;
    return float(dimension.width()) / float(dimension.height());
}

// Scripts set the HUD scale to any number: a coordinate scaled by it is held
// to the int range, and so is the last pixel of a span that starts there.
int scaledCoordinate(float value)
{
    return stdext::saturated_cast<int>(value);
}

// Rectangles here include their last pixel, so a span of 5 from 10 ends at 14. The sum is made in
// 64 bits because two large ints could overflow before the clamp.
int spanEnd(int start, int length)
{
    return int(std::clamp<int64_t>(int64_t(start) + length - 1, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
}

} // namespace

UIMap::UIMap() : m_mapView(std::make_shared<MapView>())
{
    setProp(PropDraggable, true);
    m_mapRect = Rect(Point(0, 0), Point(0, 0));
    const Size& visible = m_mapView->getVisibleDimension();
    // A view that refused its first dimension keeps the usual one here.
    m_zoom = visible.height() > 0 ? uint16_t(visible.height()) : kFallbackZoom;
    m_aspectRatio = ratioOf(visible).value_or(kFallbackAspectRatio);
    // The map holds this view until the destructor removes it, so the two calls must stay paired.
    g_map.addMapView(m_mapView);
}

UIMap::~UIMap()
{
    g_map.removeMapView(m_mapView);
}

// Fits the map into the padding rectangle and centres it. With a kept ratio the size follows the
// zoom: for 800 by 600 pixels and 15 by 11 tiles, the full height would need 15 * 600 / 11 = 818
// pixels of width, which is too much, so the width stays 800 and the height becomes 11 * 800 / 15
// = 586.
void UIMap::updateMapSize()
{
    const Rect padding = getPaddingRect();
    // Leaves one pixel on each side for the border that drawSelf puts around the map rectangle.
    int width = padding.width() - 2;
    int height = padding.height() - 2;
    // Both the zoom and the width made from it are divisors below, so neither may be zero.
    if (m_keepAspectRatio && m_zoom != 0) {
        const int zoomWidth = int(float(m_zoom) * m_aspectRatio);
        if (zoomWidth != 0) {
            const int fitted = zoomWidth * height / m_zoom;
            if (fitted > width)
                height = m_zoom * width / zoomWidth;
            else
                width = fitted;
        }
    }
    const Point centre((padding.left() + padding.right()) / 2, (padding.top() + padding.bottom()) / 2);
    const Point topLeft = centre - Point((width - 1) / 2, (height - 1) / 2);
    m_mapRect = Rect(Point(topLeft.x, topLeft.y), Point(topLeft.x + width - 1, topLeft.y + height - 1));

    // m_mapRect stays in interface coordinates for the border and the hole, while the view works
    // with the copy multiplied by the HUD scale.
    const float scale = g_app.getHUDScale();
    const Point scaledTopLeft(scaledCoordinate(float(topLeft.x) * scale), scaledCoordinate(float(topLeft.y) * scale));
    m_scaledMapRect = Rect(scaledTopLeft, Point(spanEnd(scaledTopLeft.x, scaledCoordinate(float(width) * scale)),
                                                spanEnd(scaledTopLeft.y, scaledCoordinate(float(height) * scale))));
    // This method and updateVisibleDimension call each other under opposite settings of
    // m_keepAspectRatio, which is what stops the recursion. Keep the two conditions opposed.
    if (!m_keepAspectRatio)
        updateVisibleDimension();
}

// Turns the zoom into tiles, the zoom being the height. Both sides are made odd so that there is a
// middle tile: zoom 12 with a ratio of 15 / 11 gives a height of 13, and a width of 16 that
// becomes 17.
void UIMap::updateVisibleDimension()
{
    float ratio = m_aspectRatio;
    // With a free shape and no range limit, the tiles follow the shape of the map rectangle;
    // otherwise the stored ratio holds.
    if (!m_limitVisibleRange && m_mapRect.isValid() && !m_keepAspectRatio)
        ratio = float(m_mapRect.width()) / float(m_mapRect.height());
    int height = m_zoom;
    if (height % 2 == 0)
        ++height;
    int width = int(float(m_zoom) * ratio);
    if (width % 2 == 0)
        ++width;
    m_mapView->setVisibleDimension(Size(width, height));
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::updateMapRect()
{
    // Geometry changes merely store the scaled rectangle; the view learns of it here.
    m_mapView->updateRect(m_scaledMapRect);
}

// Unlike zoomIn and zoomOut, this does not raise "onZoomChange".
bool UIMap::setZoom(int zoom)
{
    // A script may set the limits in either order; clamp against the ordered pair.
    const int low = std::min<int>(m_maxZoomIn, m_maxZoomOut);
    const int high = std::max<int>(m_maxZoomIn, m_maxZoomOut);
    m_zoom = uint16_t(std::clamp(zoom, low, high));
    updateVisibleDimension();
    return false;
}

// A smaller zoom shows fewer tiles. Steps are two tiles, with a single one when two would pass the
// limit: for a limit of 3, zoom 5 and zoom 4 both go to 3, and zoom 3 is refused.
bool UIMap::zoomIn()
{
    const uint16_t zoom = m_zoom;
    if (zoom >= 2 && zoom - 2 >= m_maxZoomIn)
        changeZoom(uint16_t(zoom - 2));
    else if (zoom > m_maxZoomIn)
        changeZoom(uint16_t(zoom - 1));
    else
        return false;
    return true;
}

bool UIMap::zoomOut()
{
    if (m_zoom >= m_maxZoomOut)
        return false;
    // The step saturates at the largest zoom the type holds instead of wrapping to zero.
    changeZoom(uint16_t(std::min<int>(m_zoom + 2, std::numeric_limits<uint16_t>::max())));
    return true;
}

void UIMap::changeZoom(uint16_t zoom)
{
    const uint16_t old = m_zoom;
    m_zoom = zoom;
    updateVisibleDimension();
    // Raised after the view has its new dimension, with the new zoom first and the old one second.
    callLuaField("onZoomChange", m_zoom, old);
}

void UIMap::setVisibleDimension(const Size& dimension)
{
    m_mapView->setVisibleDimension(dimension);
    // A dimension without width or height leaves the previous ratio in force.
    if (const auto ratio = ratioOf(dimension))
        m_aspectRatio = *ratio;
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::setKeepAspectRatio(bool enable)
{
    m_keepAspectRatio = enable;
    if (enable) {
        // Freezes the ratio the view has at this moment, which may have come from the widget's
        // shape while the ratio was free.
        if (const auto ratio = ratioOf(m_mapView->getVisibleDimension()))
            m_aspectRatio = *ratio;
    }
    updateMapSize();
}

void UIMap::setLimitVisibleRange(bool limit)
{
    m_limitVisibleRange = limit;
    updateVisibleDimension();
}

void UIMap::setLimitVisibleDimension(bool limit)
{
    m_mapView->m_limitVisibleDimension = limit;
    updateVisibleDimension();
}

void UIMap::setDrawViewportEdge(bool draw)
{
    // The view's dimension is reset before the flag changes and worked out again under the new
    // flag.
    m_mapView->resetVisibleDimension();
    m_mapView->m_drawViewportEdge = draw;
    updateVisibleDimension();
}

void UIMap::setMinimumAmbientLight(float intensity)
{
    m_mapView->m_minimumAmbientLight = intensity;
    // The view has to recompute its light for the new value to count.
    m_mapView->updateLight();
}

void UIMap::setShadowFloorIntensity(float intensity)
{
    m_mapView->m_shadowFloorIntensity = intensity;
    m_mapView->updateLight();
}

// Accepts tiles on the camera's floor, inside an area one tile narrower than the aware range at
// the left and top and two at the right and bottom. With a left range of 8 and a right range of 9
// and the camera at x 100, it accepts 93 to 107.
bool UIMap::isInRange(const Position& position)
{
    const Position camera = m_mapView->getCameraPosition();
    const AwareRange& range = m_mapView->getPosInfo().awareRange;
    if (!camera.isValid() || position.z != camera.z)
        return false;
    const int left = uint16_t(range.left - 1);
    const int right = uint16_t(range.right - 2);
    const int top = uint16_t(range.top - 1);
    const int bottom = uint16_t(range.bottom - 2);
    return camera.x - left <= position.x && position.x <= camera.x + right && camera.y - top <= position.y &&
           position.y <= camera.y + bottom;
}

// Goes from the tile to the view's pixels, takes off the draw offset, stretches, adds the scaled
// map corner and divides by the HUD scale to reach interface coordinates. An offset of 320
// stretched by 1.25 is 400; with the corner at 20 and a scale of 2 the result is 210. A tile that
// cannot be shown gives (0, 0).
Point UIMap::getTilePoint(const Position& position)
{
    if (!position.isMapPosition() || !m_mapView || !isInRange(position))
        return Point(0, 0);
    const MapPosInfo& info = m_mapView->getPosInfo();
    const Point square = m_mapView->transformPositionTo2D(position);
    const float scale = g_app.getHUDScale();
    const float x =
        float(m_scaledMapRect.left()) + float(int(float(square.x - info.drawOffset.x) * info.horizontalStretchFactor));
    const float y =
        float(m_scaledMapRect.top()) + float(int(float(square.y - info.drawOffset.y) * info.verticalStretchFactor));
    return Point(scaledCoordinate(x / scale), scaledCoordinate(y / scale));
}

Rect UIMap::getTileRect(const Position& position)
{
    if (!position.isMapPosition() || !isInRange(position))
        return {};
    const MapPosInfo& info = m_mapView->getPosInfo();
    const float scale = g_app.getHUDScale();
    const float tile = float(m_mapView->getTileSize());
    // A tile of 32 pixels stretched by 1.25 at a HUD scale of 2 is 20 wide. The minimum of 1 keeps
    // a strongly shrunk tile from getting an empty rectangle.
    const int width = std::max(1, scaledCoordinate(std::round(tile * info.horizontalStretchFactor / scale)));
    const int height = std::max(1, scaledCoordinate(std::round(tile * info.verticalStretchFactor / scale)));
    const Point point = getTilePoint(position);
    return Rect(point, Point(spanEnd(point.x, width), spanEnd(point.y, height)));
}

void UIMap::draw(DrawPoolType drawPane)
{
    // The callbacks capture this shared pointer by value, so the view lives as long as they do,
    // even if the widget goes first.
    const MapViewPtr view = m_mapView;
    switch (drawPane) {
        case DrawPoolType::Map: {
            const MapPosInfo& info = view->getPosInfo();
            g_drawPool.preDraw(
                DrawPoolType::Map, [view] { view->drawFloor(); }, [view] { view->registerEvents(); }, info.rect,
                info.srcRect, Color::black);
            // The creature information pool is prepared along with the map pane; its own callback
            // draws nothing.
            g_drawPool.preDraw(
                DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
            break;
        }
        case DrawPoolType::Light:
            g_drawPool.preDraw(
                DrawPoolType::Light,
                [view] {
                    LightView* light = view->getLightView();
                    // Last frame's lights must go before drawLights collects the new ones and the
                    // result is drawn.
                    light->clear();
                    view->drawLights();
                    light->draw(view->getPosInfo().rect, view->getPosInfo().srcRect);
                },
                nullptr, Rect(), Rect(), Color::alpha);
            break;
        case DrawPoolType::ForegroundMap: {
            // Copied so that the callback does not depend on the widget.
            const Rect rect = m_scaledMapRect;
            g_drawPool.preDraw(DrawPoolType::ForegroundMap, [view, rect] { view->drawForeground(rect); });
            break;
        }
        default:
            break;
    }
}

void UIMap::drawSelf(DrawPoolType drawPane)
{
    // A script may call this outside a pool's build: there is nothing to
    // queue into then.
    if (!g_drawPool.getCurrentPool())
        return;
    UIWidget::drawSelf(drawPane);
    if (drawPane != DrawPoolType::Foreground)
        return;
    const Rect border =
        Rect(Point(m_mapRect.left() - 1, m_mapRect.top() - 1), Point(m_mapRect.right() + 1, m_mapRect.bottom() + 1));
    g_drawPool.addBoundingRect(border, Color::black, 1);
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // With blending on, a transparent fill would leave the pixels as they were. Switched off, it
    // overwrites them and opens the hole. The switches are queued as actions to keep their place
    // around the fill, and blending must come back on for whatever is drawn next.
    pool->addAction([] { Painter::setBlending(false); });
    g_drawPool.addFilledRect(m_mapRect, Color::alpha);
    pool->addAction([] { Painter::setBlending(true); });
}

void UIMap::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const CVMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "draw-lights")
            m_mapView->setDrawLights(node->value<bool>());
    }
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    // The map rectangle derives from the padding rectangle, so the base class handles the new
    // geometry first.
    updateMapSize();
}

void UIMap::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!hovered)
        resetCursorToDefault();
}

bool UIMap::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    const Position position = m_mapView->getPosition(mousePos);
    // Over no valid tile, the move ends here without reaching the base class.
    if (!position.isValid()) {
        if (isHovered())
            resetCursorToDefault();
        return false;
    }
    // Moves within one tile are not reported again. The stored position is replaced after the
    // call, so the view still holds the previous tile while it handles the move.
    if (isHovered() && position != m_mapView->getMousePosition()) {
        m_mapView->onMouseMove(position, false);
        m_mapView->setMousePosition(position);
    }
    return UIWidget::onMouseMove(mousePos, mouseMoved);
}

void UIMap::resetCursorToDefault()
{
    // Leaves the cursor alone when the view does not animate it or when the mouse reports a
    // changed cursor.
    if (!m_mapView->m_cursorAnimations || g_mouse.isCursorChanged())
        return;
    MapView::setDefaultCursor();
}
