#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/map/position.h"
#include "ui/ui_widget.h"

class UIMinimap;
using UIMinimapPtr = std::shared_ptr<UIMinimap>;
class UIMapAnchorLayout;

// The widget that shows the minimap around a camera square at a zoom (2^zoom
// pixels per square): the squares the player has seen, or the pre-rendered
// satellite view or static minimap where chunks exist for the floor. Its
// children can be anchored to map positions (flags, the player's mark) and
// follow panning and zooming. Raises "onZoomChange" and
// "onCameraPositionChange".
class UIMinimap : public UIWidget
{
public:
    static constexpr int8_t kDefaultMinZoom = -5;
    static constexpr int8_t kDefaultMaxZoom = 5;
    // The limits are kept within these: at 2^14 pixels per square the map's
    // 65536 squares span 2^30 pixels, and at 2^-14 a widget of 2^16 pixels
    // shows 2^30 squares, so the square and pixel arithmetic stays in int.
    static constexpr int8_t kLowestZoom = -14;
    static constexpr int8_t kHighestZoom = 14;

    void drawSelf(DrawPoolType drawPane) override;
    // After the widget's own keys: "zoom" (against the limits read so far),
    // "min-zoom" and "max-zoom", in their order.
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;

    // ---- zoom --------------------------------------------------------------
    // False, changing nothing, outside the limits.
    bool setZoom(int zoom);
    bool zoomIn() { return setZoom(int(m_zoom) + 1); }
    bool zoomOut() { return setZoom(int(m_zoom) - 1); }
    int8_t getZoom() const { return m_zoom; }
    int8_t getMinZoom() const { return m_minZoom; }
    int8_t getMaxZoom() const { return m_maxZoom; }
    float getScale() const { return m_scale; }
    // Clamped to kLowestZoom..kHighestZoom; the current zoom stays as it is.
    void setMinZoom(int minZoom) { m_minZoom = clampZoom(minZoom); }
    void setMaxZoom(int maxZoom) { m_maxZoom = clampZoom(maxZoom); }

    // ---- camera ------------------------------------------------------------
    void setCameraPosition(const Position& position);
    const Position& getCameraPosition() const { return m_cameraPosition; }
    // False, changing nothing, when the floor would leave the map's floors.
    bool floorUp();
    bool floorDown();

    // ---- pictures ------------------------------------------------------------
    void setSatelliteMode(bool enable);
    bool isSatelliteMode() const { return m_satelliteMode; }
    void setUseStaticMinimap(bool enable);
    bool isUseStaticMinimap() const { return m_useStaticMinimap; }
    // Clamped to 0..1.
    void setFloorSeparatorOpacity(float opacity);
    float getFloorSeparatorOpacity() const { return m_floorSeparatorOpacity; }

    // ---- squares and pixels ------------------------------------------------
    Point getTilePoint(const Position& position);
    Rect getTileRect(const Position& position);
    Position getTilePosition(const Point& point);

    // ---- marks -------------------------------------------------------------
    // Nothing while the widget's layout is no map anchor layout.
    void anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& position,
                        Fw::AnchorEdge hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& position);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& position);

protected:
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);
    // The minimap's children anchor through its map anchor layout.
    UILayoutPtr makeDefaultLayout() override;

private:
    static int8_t clampZoom(int zoom) { return int8_t(std::clamp(zoom, int(kLowestZoom), int(kHighestZoom))); }
    std::shared_ptr<UIMapAnchorLayout> mapLayout() const;
    void moveCamera(const Position& position);
    void updateLayout();

    Position m_cameraPosition;
    float m_scale = 1.0f;
    int8_t m_zoom = 0;
    int8_t m_minZoom = kDefaultMinZoom;
    int8_t m_maxZoom = kDefaultMaxZoom;
    bool m_satelliteMode = false;
    bool m_useStaticMinimap = false;
    float m_floorSeparatorOpacity = 1.0f;
};
