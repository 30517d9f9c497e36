#include "game/client.h"

#include "game/assets/ui_sprite_source_adapter.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/paperdoll_manager.h"
#include "game/world/ui_map.h"
#include "ui/ui_manager.h"

namespace {

constexpr const char* kGameMapWidgetId = "gameMapPanel";

UISpriteSourceAdapter s_spriteSource;

} // namespace

void Client::init(const std::vector<std::string>& /*args*/)
{
    registerLuaFunctions();
    g_gameConfig.init();
    setUISpriteSource(&s_spriteSource);
    // The map's own start comes before this one when it joins.
    g_minimap.init();
    g_game.init();
}

void Client::terminate()
{
    m_mapWidget.reset();
    g_game.terminate();
    g_minimap.terminate();
    g_paperdolls.clear();
    // The chunk textures go before the graphics device does.
    g_satelliteMap.clear();
    setUISpriteSource(nullptr);
    m_registered = false;
    g_gameConfig.terminate();
}

void Client::registerLuaFunctions()
{
    if (m_registered || !m_registration)
        return;
    m_registration();
    m_registered = true;
}

void Client::preLoad()
{
    // The widget is chosen here, on the logic thread before the frame's passes start: the passes
    // run partly on workers and only read it, and the last reference never drops on a worker.
    if (m_mapWidget && m_mapWidget->isDestroyed())
        m_mapWidget.reset();
    if (!m_mapWidget) {
        if (const UIWidgetPtr root = g_ui.getRootWidget())
            m_mapWidget = std::dynamic_pointer_cast<UIMap>(root->recursiveGetChildById(kGameMapWidgetId));
    }
    if (!m_mapWidget)
        return;
    m_mapWidget->updateMapRect();
    m_mapWidget->getMapView()->preLoad();
}

void Client::draw(DrawPoolType type)
{
    if (const UIMapPtr widget = m_mapWidget)
        widget->draw(type);
}
