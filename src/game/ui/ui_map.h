/*
 * Joins an interface widget to a MapView that does the world's work. The inline forwarders pass
 * their arguments straight to m_mapView and keep no copy, so camera, floors, lights, names and the
 * map's shader are the view's state. The widget itself holds the zoom with its limits, the aspect
 * ratio, two rectangles and two flags, which the geometry and zoom calls work on. The forwarders
 * dereference m_mapView without a check, so the view has to exist before the first call and last
 * as long as the widget is used.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "game/map/map_view.h"
#include "ui/ui_widget.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// The widget that shows the game world through its own view: it fits the
// view into its rectangle (keeping the visible squares' aspect ratio when
// asked), turns a zoom into the view's visible dimension, prepares the map
// pools each frame, punches the map's hole into the interface, forwards the
// mouse to the view, and answers the scripts about squares and pixels.
class UIMap : public UIWidget
{
public:
    // The limits run against their names: the furthest zoom in is the smallest number, 3, and the
    // furthest zoom out the largest, 513, with the initial zoom of 11 between them.
    static constexpr uint16_t kDefaultMaxZoomIn = 3;
    static constexpr uint16_t kDefaultMaxZoomOut = 513;

    UIMap();
    ~UIMap() override;

    // The widget's own drawing and shading stay reachable beside the map's.
    using UIWidget::draw;
    using UIWidget::setShader;

    void drawSelf(DrawPoolType drawPane) override;
    // Prepares the map pools of one pool type.
    void draw(DrawPoolType drawPane);

    // ---- geometry and zoom -----------------------------------------------------
    void updateMapSize();
    void updateVisibleDimension();
    void updateMapRect();
    // Takes an int although m_zoom is a uint16_t, so a negative request can still be told apart
    // here; once narrowed, -1 would read as 65535.
    bool setZoom(int zoom);
    bool zoomIn();
    bool zoomOut();
    uint16_t getZoom() const { return m_zoom; }
    uint16_t getMaxZoomIn() const { return m_maxZoomIn; }
    uint16_t getMaxZoomOut() const { return m_maxZoomOut; }
    // Both limit setters store the number and leave m_zoom alone: with a zoom of 11,
    // setMaxZoomOut(9) still leaves getZoom() at 11.
    void setMaxZoomIn(uint16_t zoom) { m_maxZoomIn = zoom; }
    void setMaxZoomOut(uint16_t zoom) { m_maxZoomOut = zoom; }
    void setVisibleDimension(const Size& dimension);
    Size getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
    void setKeepAspectRatio(bool enable);
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }
    void setLimitVisibleRange(bool limit);
    // This flag lives in the widget, while the similarly named limit on the visible dimension is
    // read from the view; the two are separate settings.
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    void setLimitVisibleDimension(bool limit);
    bool isLimitedVisibleDimension() const { return m_mapView->m_limitVisibleDimension; }
    void setDrawViewportEdge(bool draw);
    bool isDrawingViewportEdge() const { return m_mapView->isViewportEdgeDrawn(); }
    float getAspectRatio() const { return m_aspectRatio; }
    // Handed out by reference, so a kept reference shows later changes to the rectangle and dies
    // with the widget; copy it to remember an old one.
    const Rect& getMapRect() const { return m_mapRect; }
    const Rect& getScaledMapRect() const { return m_scaledMapRect; }

    // ---- forwarded to the view ---------------------------------------------------
    void movePixels(int x, int y) { m_mapView->move(x, y); }
    void followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
    CreaturePtr getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
    void setCameraPosition(const Position& position) { m_mapView->setCameraPosition(position); }
    Position getCameraPosition() const { return m_mapView->getCameraPosition(); }
    void lockVisibleFloor(uint8_t floor) { m_mapView->lockFirstVisibleFloor(floor); }
    void unlockVisibleFloor() { m_mapView->unlockFirstVisibleFloor(); }
    void setFloorViewMode(Crv::FloorViewMode mode) { m_mapView->setFloorViewMode(mode); }
    Crv::FloorViewMode getFloorViewMode() const { return m_mapView->getFloorViewMode(); }
    // Written straight into the view's public field, like the name, bar and highlight switches
    // below, so no view code runs at the moment of change; setDrawLights goes through a method
    // instead.
    void setFloorFading(uint16_t ms) { m_mapView->m_floorFading = ms; }
    void setDrawNames(bool enable) { m_mapView->m_drawNames = enable; }
    bool isDrawingNames() const { return m_mapView->m_drawNames; }
    void setDrawHealthBars(bool enable) { m_mapView->m_drawHealthBars = enable; }
    bool isDrawingHealthBars() const { return m_mapView->m_drawHealthBars; }
    void setDrawManaBar(bool enable) { m_mapView->m_drawManaBar = enable; }
    bool isDrawingManaBar() const { return m_mapView->m_drawManaBar; }
    void setDrawHarmony(bool enable) { m_mapView->m_drawHarmony = enable; }
    void setDrawLights(bool enable) { m_mapView->setDrawLights(enable); }
    bool isDrawingLights() const { return m_mapView->isDrawingLights(); }
    void setMinimumAmbientLight(float intensity);
    float getMinimumAmbientLight() const { return m_mapView->m_minimumAmbientLight; }
    void setShadowFloorIntensity(float intensity);
    // The argument count picks the target: three arguments reach the view's shader with its fades,
    // one reaches the widget's own through the using declaration above.
    void setShader(std::string_view name, float fadeIn, float fadeOut) { m_mapView->setShader(name, fadeIn, fadeOut); }
    PainterShaderProgramPtr getShader() const { return m_mapView->getShader(); }
    PainterShaderProgramPtr getNextShader() const { return m_mapView->getNextShader(); }
    bool isSwitchingShader() const { return !m_mapView->isShaderSwitchDone(); }
    void setAntiAliasingMode(Crv::AntialiasingMode mode) { m_mapView->setAntiAliasingMode(mode); }
    void setCrosshairTexture(const std::string& path) { m_mapView->setCrosshairTexture(path); }
    void setDrawHighlightTarget(bool enable) { m_mapView->m_drawHighlightTarget = enable; }
    void setCursorAnimations(bool enable) { m_mapView->m_cursorAnimations = enable; }
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false) { return m_mapView->getSpectators(multiFloor); }
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false)
    {
        return m_mapView->getSightSpectators(multiFloor);
    }
    Position getPosition(const Point& point) { return m_mapView->getPosition(point); }
    // Two steps through the view: the point becomes a position, then the position gives its top
    // tile.
    TilePtr getTile(const Point& point) { return m_mapView->getTopTile(m_mapView->getPosition(point)); }
    void clearTiles() { m_mapView->clearForegroundTiles(); }
    const MapViewPtr& getMapView() const { return m_mapView; }

    // ---- squares and pixels ------------------------------------------------------
    bool isInRange(const Position& position);
    // The square's top-left in widget coordinates; (0, 0) when not shown.
    Point getTilePoint(const Position& position);
    // (0, 0, -1, -1) when not shown.
    Rect getTileRect(const Position& position);

    void resetCursorToDefault();

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onHoverChange(bool hovered) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;

private:
    void changeZoom(uint16_t zoom);

    MapViewPtr m_mapView;
    Rect m_mapRect;
    Rect m_scaledMapRect;
    // Float literals keep the fraction; 15 / 11 in integers would be 1. Times the initial zoom of
    // 11 the ratio gives 15.
    float m_aspectRatio = 15.0f / 11.0f;
    bool m_keepAspectRatio = true;
    bool m_limitVisibleRange = false;
    uint16_t m_maxZoomIn = kDefaultMaxZoomIn;
    uint16_t m_maxZoomOut = kDefaultMaxZoomOut;
    uint16_t m_zoom = 11;
};
