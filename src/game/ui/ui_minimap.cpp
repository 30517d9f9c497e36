// The minimap widget: zoom and camera with their events, the picture it
// draws, and the marks anchored to map positions.

#include "game/ui/ui_minimap.h"

#include <algorithm>
#include <cmath>

#include "core/cvml/cvml_node.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_map_anchor_layout.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget_events.h"

// True without an event when the zoom is already there. With zoom 5 and the maximum lowered to 2,
// 6 is refused, but 4 passes as a step back: it is below 5 and not below the minimum.
bool UIMinimap::setZoom(int zoom)
{
    if (zoom == m_zoom)
        return true;
    // A zoom left outside limits set later may still step back towards them.
    const bool towardsLimits = (m_zoom > m_maxZoom && zoom < m_zoom && zoom >= m_minZoom) ||
                               (m_zoom < m_minZoom && zoom > m_zoom && zoom <= m_maxZoom);
    if ((zoom < m_minZoom || zoom > m_maxZoom) && !towardsLimits)
        return false;
    const int oldZoom = m_zoom;
    // The narrowing loses nothing: an accepted zoom lies between the limits, or between a limit
    // and the current zoom, all within -14..14.
    m_zoom = int8_t(zoom);
    // Two to the power of the zoom: 3 gives 8 pixels per square, -2 gives 0.25. It is set before
    // the layout update because position anchors measure their squares with m_scale.
    m_scale = std::ldexp(1.0f, zoom);
    updateLayout();
    raiseLuaEvent("onZoomChange", zoom, oldZoom);
    return true;
}

void UIMinimap::setCameraPosition(const Position& position)
{
    if (position == m_cameraPosition)
        return;
    moveCamera(position);
}

bool UIMinimap::floorUp()
{
    // Works on a copy because up() changes the position it is called on; a refusal then leaves the
    // camera untouched.
    Position position = m_cameraPosition;
    if (!position.up())
        return false;
    moveCamera(position);
    return true;
}

bool UIMinimap::floorDown()
{
    Position position = m_cameraPosition;
    if (!position.down())
        return false;
    moveCamera(position);
    return true;
}

// The common last step of the camera changes. The new position is stored before the layout
// updates, since the anchors measure against it, and the event comes last so that a handler finds
// the new camera in place.
void UIMinimap::moveCamera(const Position& position)
{
    const Position oldPosition = m_cameraPosition;
    m_cameraPosition = position;
    updateLayout();
    raiseLuaEvent("onCameraPositionChange", position, oldPosition);
}

void UIMinimap::setSatelliteMode(bool enable)
{
    if (enable == m_satelliteMode)
        return;
    m_satelliteMode = enable;
    repaint();
}

void UIMinimap::setUseStaticMinimap(bool enable)
{
    if (enable == m_useStaticMinimap)
        return;
    m_useStaticMinimap = enable;
    repaint();
}

void UIMinimap::setFloorSeparatorOpacity(float opacity)
{
    // A NaN compares false both ways: it keeps the value.
    if (!(opacity == opacity))
        return;
    // Clamped before the comparison, so that 1.5 on a stored 1.0 counts as no change and asks for
    // no repaint.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_floorSeparatorOpacity)
        return;
    m_floorSeparatorOpacity = opacity;
    repaint();
}

// This and the two conversions below use the same padding rectangle, camera and scale as drawSelf,
// which keeps squares and pixels in step with the picture.
Point UIMinimap::getTilePoint(const Position& position)
{
    return g_minimap.getTilePoint(position, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& position)
{
    return g_minimap.getTileRect(position, getPaddingRect(), m_cameraPosition, m_scale);
}

Position UIMinimap::getTilePosition(const Point& point)
{
    return g_minimap.getTilePosition(point, getPaddingRect(), m_cameraPosition, m_scale);
}

std::shared_ptr<UIMapAnchorLayout> UIMinimap::mapLayout() const
{
    return std::dynamic_pointer_cast<UIMapAnchorLayout>(getLayout());
}

void UIMinimap::anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& position,
                               Fw::AnchorEdge hookedEdge)
{
    if (const auto layout = mapLayout())
        layout->addPositionAnchor(anchoredWidget, anchoredEdge, position, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& position)
{
    if (const auto layout = mapLayout())
        layout->fillPosition(anchoredWidget, position);
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& position)
{
    if (const auto layout = mapLayout())
        layout->centerInPosition(anchoredWidget, position);
}

void UIMinimap::updateLayout()
{
    // Zoom and camera can be set before the first foreground draw has made a layout; there is
    // nothing to place then.
    if (const UILayoutPtr layout = getLayout())
        layout->update();
}

UILayoutPtr UIMinimap::makeDefaultLayout()
{
    return std::make_shared<UIMapAnchorLayout>(static_self_cast<UIWidget>());
}

void UIMinimap::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (!getLayout())
        setLayout(makeDefaultLayout());
    const Rect screenRect = getPaddingRect();
    const int z = m_cameraPosition.z;
    // The satellite view comes first, then the static minimap, then the explored squares. With
    // both modes on and only minimap chunks for the floor, the static picture is drawn. The
    // separator opacity reaches the satellite view alone.
    if (m_satelliteMode && g_satelliteMap.hasChunksForView(z))
        g_satelliteMap.draw(screenRect, m_cameraPosition, m_scale, getColor(), m_floorSeparatorOpacity);
    else if (m_useStaticMinimap && g_satelliteMap.hasMinimapChunksForFloor(z))
        g_satelliteMap.drawStaticMinimap(screenRect, m_cameraPosition, m_scale, getColor());
    else
        g_minimap.draw(screenRect, m_cameraPosition, m_scale, getColor());
}

void UIMinimap::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const CVMLNodePtr& node : styleNode->children()) {
        // Keys act as they are met: with the default maximum of 5, a zoom of 7 is refused when a
        // max-zoom of 8 follows it and accepted when it comes first.
        if (node->tag() == "zoom")
            setZoom(node->value<int>());
        else if (node->tag() == "min-zoom")
            setMinZoom(node->value<int>());
        else if (node->tag() == "max-zoom")
            setMaxZoom(node->value<int>());
    }
}

void UIMinimap::onZoomChange(int zoom, int oldZoom)
{
    raiseLuaEvent("onZoomChange", zoom, oldZoom);
}

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    raiseLuaEvent("onCameraPositionChange", position, oldPosition);
}
