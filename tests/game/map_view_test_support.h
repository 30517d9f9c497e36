#pragma once

// What the map view tests share: the map brought up around a centre with a
// given aware range, grounds laid over rectangles of squares, and a view
// whose camera stands on a square.

#include <memory>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "graphics/app_graphics_layer.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"

namespace mapviewtest {

inline constexpr Position kCentre{100, 100, 7};
inline const Rect kMapRect(0, 0, 480, 352);

inline void startMap(const AwareRange& range = {8, 6, 9, 7})
{
    g_map.init();
    g_map.setCentralPosition(kCentre);
    g_map.setAwareRange(range);
}

inline void stopMap()
{
    g_map.clean();
    g_map.setCentralPosition({});
    g_map.resetAwareRange();
    g_window.keyListeners.pop_back();
    g_dispatcher.poll();
    g_textDispatcher.poll();
}

inline ItemPtr placeItem(uint16_t id, const Position& position)
{
    auto item = testsupport::makeThing<Item>(id);
    g_map.addThing(item, position);
    return item;
}

// One item of the id on every square of the rectangle of the floor.
inline void fill(uint16_t id, int left, int top, int right, int bottom, uint8_t z)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            placeItem(id, Position(x, y, z));
}

// A view with its camera on the square, its rectangles computed.
inline MapViewPtr viewAt(const Position& camera, const Size& visible = Size(15, 11))
{
    auto view = std::make_shared<MapView>();
    view->m_limitVisibleDimension = false;
    view->setVisibleDimension(visible);
    view->setCameraPosition(camera);
    view->updateRect(kMapRect);
    return view;
}

inline std::vector<Position> positionsOf(const std::vector<TilePtr>& tiles)
{
    std::vector<Position> positions;
    for (const TilePtr& tile : tiles)
        positions.push_back(tile->getPosition());
    return positions;
}

// The application's HUD scale for one scope, through the real graphics
// layer and the window's display density.
class HudScale
{
public:
    explicit HudScale(float scale) : m_layers(g_app.getLayers())
    {
        AppLayers layers = m_layers;
        layers.graphics = &g_appGraphicsLayer;
        g_app.setLayers(layers);
        g_window.setDisplayDensity(scale);
    }
    ~HudScale()
    {
        g_window.setDisplayDensity(1.0f);
        g_app.setLayers(m_layers);
    }
    HudScale(const HudScale&) = delete;
    HudScale& operator=(const HudScale&) = delete;

private:
    AppLayers m_layers;
};

} // namespace mapviewtest
