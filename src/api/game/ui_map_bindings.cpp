// Class UIMap: the widget that shows the map, its zoom and camera, what it
// draws, and the squares under widget points; and the two global functions
// that switch the viewport edge of the game's map widget.

#include <memory>
#include <string>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/client.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_map.h"
#include "game/world/creature.h"
#include "graphics/painter_shader_program.h"

namespace api {

// Gives scripts the map widget in two ways: two global functions act on the game's current map
// widget, and the class UIMap exposes a map widget the script holds. bindUIMap registers the class
// first and then calls three helpers, which add its view settings, its queries and its remaining
// switches. Most entries lead straight to a member function; adapters stand in where a null widget
// needs an answer or a plain number must become an enum.
void bindMapWidgetFunctions()
{
    // A shared copy keeps the widget alive through the call.
    bindGlobal("setDrawViewportEdge", [](bool enabled) {
        // The widget is looked up on each call rather than kept, and without one the call does
        // nothing.
        if (const UIMapPtr widget = g_client.getMapWidget())
            widget->setDrawViewportEdge(enabled);
    });
    bindGlobal("isDrawingViewportEdge", [] {
        const UIMapPtr widget = g_client.getMapWidget();
        // Without a map widget the answer is false, the same as for a widget that does not draw
        // the edge.
        return widget && widget->isDrawingViewportEdge();
    });
}

namespace {

void bindUIMapView()
{
    using W = UIMap;
    bindMethod<W>("movePixels", &W::movePixels);
    bindMethod<W>("setZoom", &W::setZoom);
    bindMethod<W>("zoomIn", &W::zoomIn);
    bindMethod<W>("zoomOut", &W::zoomOut);
    bindMethod<W>("followCreature", &W::followCreature);
    bindMethod<W>("setCameraPosition", &W::setCameraPosition);
    bindMethod<W>("setMaxZoomIn", &W::setMaxZoomIn);
    bindMethod<W>("setMaxZoomOut", &W::setMaxZoomOut);
    bindMethod<W>("lockVisibleFloor", &W::lockVisibleFloor);
    bindMethod<W>("unlockVisibleFloor", &W::unlockVisibleFloor);
    bindMethod<W>("setVisibleDimension", &W::setVisibleDimension);
    // Scripts send the mode as a plain int, which the adapter converts to the enum that UIMap
    // takes.
    bindMethodAdapter<W>("setFloorViewMode", [](const UIMapPtr& map, int mode) {
        if (map)
            map->setFloorViewMode(Crv::FloorViewMode(mode));
    });
    bindMethod<W>("setDrawNames", &W::setDrawNames);
    bindMethod<W>("setDrawHealthBars", &W::setDrawHealthBars);
    bindMethod<W>("setDrawLights", &W::setDrawLights);
    bindMethod<W>("setLimitVisibleDimension", &W::setLimitVisibleDimension);
    bindMethod<W>("setDrawManaBar", &W::setDrawManaBar);
    bindMethod<W>("setKeepAspectRatio", &W::setKeepAspectRatio);
    bindMethodAdapter<W>("setShader", [](const UIMapPtr& map, const std::string& name, float fadeIn, float fadeOut) {
        // On a null map the shader name and both fades are dropped without an error.
        if (map)
            map->setShader(name, fadeIn, fadeOut);
    });
    // The cast names one exact signature, the const getter without arguments; a bare name could
    // not be resolved if UIMap overloads it.
    bindMethod<W>("getShader", static_cast<PainterShaderProgramPtr (W::*)() const>(&W::getShader));
    bindMethod<W>("getNextShader", &W::getNextShader);
    bindMethod<W>("isSwitchingShader", &W::isSwitchingShader);
    bindMethod<W>("setMinimumAmbientLight", &W::setMinimumAmbientLight);
    bindMethod<W>("setShadowFloorIntensity", &W::setShadowFloorIntensity);
    bindMethod<W>("setLimitVisibleRange", &W::setLimitVisibleRange);
    bindMethod<W>("setDrawViewportEdge", &W::setDrawViewportEdge);
}

void bindUIMapQueries()
{
    using W = UIMap;
    bindMethod<W>("isDrawingNames", &W::isDrawingNames);
    bindMethod<W>("isDrawingHealthBars", &W::isDrawingHealthBars);
    bindMethod<W>("isDrawingLights", &W::isDrawingLights);
    bindMethod<W>("isLimitedVisibleDimension", &W::isLimitedVisibleDimension);
    bindMethod<W>("isDrawingManaBar", &W::isDrawingManaBar);
    bindMethod<W>("isLimitVisibleRangeEnabled", &W::isLimitVisibleRangeEnabled);
    bindMethod<W>("isKeepAspectRatioEnabled", &W::isKeepAspectRatioEnabled);
    bindMethod<W>("isInRange", &W::isInRange);
    bindMethod<W>("getVisibleDimension", &W::getVisibleDimension);
    // The enum goes back to scripts as an int; a null map gives 0, so 0 alone does not prove that
    // a map answered.
    bindMethodAdapter<W>("getFloorViewMode",
                         [](const UIMapPtr& map) { return map ? int(map->getFloorViewMode()) : 0; });
    bindMethod<W>("getFollowingCreature", &W::getFollowingCreature);
    bindMethod<W>("getCameraPosition", &W::getCameraPosition);
    bindMethod<W>("getTilePoint", &W::getTilePoint);
    bindMethod<W>("getTileRect", &W::getTileRect);
    bindMethodAdapter<W>("getPosition", [](const UIMapPtr& map, const Point& point) {
        // A null map yields a default-constructed Position instead of an error.
        return map ? map->getPosition(point) : Position();
    });
    // A null map gives a null tile, so callers must test the result before using it.
    bindMethodAdapter<W>("getTile",
                         [](const UIMapPtr& map, const Point& point) { return map ? map->getTile(point) : nullptr; });
    bindMethod<W>("getMaxZoomIn", &W::getMaxZoomIn);
    bindMethod<W>("getMaxZoomOut", &W::getMaxZoomOut);
    bindMethod<W>("getZoom", &W::getZoom);
    bindMethod<W>("getMinimumAmbientLight", &W::getMinimumAmbientLight);
    bindMethodAdapter<W>("getSpectators", [](const UIMapPtr& map, bool multiFloor) {
        // A null map yields an empty list, so a script can loop over the result without a test of
        // its own.
        return map ? map->getSpectators(multiFloor) : std::vector<CreaturePtr>();
    });
    bindMethodAdapter<W>("getSightSpectators", [](const UIMapPtr& map, bool multiFloor) {
        return map ? map->getSightSpectators(multiFloor) : std::vector<CreaturePtr>();
    });
}

void bindUIMapSwitches()
{
    using W = UIMap;
    bindMethod<W>("setCrosshairTexture", &W::setCrosshairTexture);
    bindMethod<W>("setDrawHighlightTarget", &W::setDrawHighlightTarget);
    bindMethod<W>("setCursorAnimations", &W::setCursorAnimations);
    bindMethodAdapter<W>("setAntiAliasingMode", [](const UIMapPtr& map, int mode) {
        if (map)
            map->setAntiAliasingMode(Crv::AntialiasingMode(mode));
    });
    bindMethod<W>("setFloorFading", &W::setFloorFading);
    bindMethod<W>("clearTiles", &W::clearTiles);
    bindMethod<W>("setDrawHarmony", &W::setDrawHarmony);
}

} // namespace

void bindUIMap()
{
    using W = UIMap;
    // Registered ahead of the three helpers, which add their methods to this class.
    registerClass<UIMap, UIWidget>();
    bindStatic("UIMap", "create", [] { return std::make_shared<UIMap>(); });
    // The widget's virtual, so that the map widget's own drawing runs.
    bindMethodAdapter<W>("drawSelf", [](const UIMapPtr& map, int pool) {
        // The base reference only changes where the name drawSelf is looked up; as the call is
        // virtual, it still reaches the map widget's override. The pool arrives as an int and is
        // converted to DrawPoolType.
        if (map)
            static_cast<UIWidget&>(*map).drawSelf(DrawPoolType(pool));
    });
    bindUIMapView();
    bindUIMapQueries();
    bindUIMapSwitches();
}

} // namespace api
