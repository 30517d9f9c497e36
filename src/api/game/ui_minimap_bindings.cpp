// Class UIMinimap: the minimap widget's zoom, camera, pictures and marks
// anchored to map positions; and UIMapAnchorLayout, its layout, which
// answers the anchor layout's names.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_map_anchor_layout.h"
#include "game/ui/ui_minimap.h"

namespace api {

namespace {

// Registers two script classes: UIMinimap, a widget with its own create call, and
// UIMapAnchorLayout, which is given only its base class. bindUIMinimap registers the widget class
// and then lets two helpers add its methods, first the zoom, camera and floor entries, then the
// marks, satellite mode and floor separator. Each method entry leads straight to a UIMinimap
// member function without an adapter.
void bindUIMinimapView()
{
    using W = UIMinimap;
    bindMethod<W>("zoomIn", &W::zoomIn);
    bindMethod<W>("zoomOut", &W::zoomOut);
    bindMethod<W>("setZoom", &W::setZoom);
    // The script name has always been spelt so.
    bindMethod<W>("setMixZoom", &W::setMinZoom);
    bindMethod<W>("setMaxZoom", &W::setMaxZoom);
    bindMethod<W>("setCameraPosition", &W::setCameraPosition);
    bindMethod<W>("floorUp", &W::floorUp);
    bindMethod<W>("floorDown", &W::floorDown);
    bindMethod<W>("getTilePoint", &W::getTilePoint);
    bindMethod<W>("getTilePosition", &W::getTilePosition);
    bindMethod<W>("getTileRect", &W::getTileRect);
    bindMethod<W>("getCameraPosition", &W::getCameraPosition);
    // Reads the limit that scripts set as setMixZoom; the two script names do not match in
    // spelling.
    bindMethod<W>("getMinZoom", &W::getMinZoom);
    bindMethod<W>("getMaxZoom", &W::getMaxZoom);
    bindMethod<W>("getZoom", &W::getZoom);
    bindMethod<W>("getScale", &W::getScale);
}

void bindUIMinimapMarksAndPictures()
{
    using W = UIMinimap;
    bindMethod<W>("anchorPosition", &W::anchorPosition);
    bindMethod<W>("fillPosition", &W::fillPosition);
    bindMethod<W>("centerInPosition", &W::centerInPosition);
    bindMethod<W>("setSatelliteMode", &W::setSatelliteMode);
    bindMethod<W>("setUseStaticMinimap", &W::setUseStaticMinimap);
    bindMethod<W>("isUseStaticMinimap", &W::isUseStaticMinimap);
    bindMethod<W>("isSatelliteMode", &W::isSatelliteMode);
    bindMethod<W>("setFloorSeparatorOpacity", &W::setFloorSeparatorOpacity);
    bindMethod<W>("getFloorSeparatorOpacity", &W::getFloorSeparatorOpacity);
}

} // namespace

void bindUIMinimap()
{
    registerClass<UIMinimap, UIWidget>();
    bindStatic("UIMinimap", "create", [] { return std::make_shared<UIMinimap>(); });
    bindUIMinimapView();
    bindUIMinimapMarksAndPictures();
}

void bindUIMapAnchorLayout()
{
    // No methods are added and no create call is given; the layout's methods come to scripts
    // through the base class UIAnchorLayout.
    registerClass<UIMapAnchorLayout, UIAnchorLayout>();
}

} // namespace api
