#pragma once

#include <memory>

#include "game/map/map_view.h"
#include "ui/ui_widget.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// The widget that shows the map through its own view. Its geometry, input
// and drawing join it with the map widget operations.
class UIMap : public UIWidget
{
public:
    UIMap() : m_mapView(std::make_shared<MapView>()) {}

    const MapViewPtr& getMapView() const { return m_mapView; }

private:
    MapViewPtr m_mapView;
};
