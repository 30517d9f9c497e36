#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// The game layer's root object, which the program starts after the
// application and ends before it. So far it publishes the game layer's script
// table; the map, the session and the asset state join its start as they come.
class Client
{
public:
    // The routine that publishes the game table. The script API sits above the
    // game layer, so the program's entry hands it in before the start.
    void setLuaFunctions(std::function<void()> registration) { m_registration = std::move(registration); }

    // Starts the game layer: its script table first, once per run.
    void init(const std::vector<std::string>& args);
    void terminate();

    // Publishes the game table; a second call, or a call without a routine,
    // does nothing.
    void registerLuaFunctions();

    // The game map widget that tiles and attached widgets reach the map view
    // through; none until the interface shows one.
    const UIMapPtr& getMapWidget() const { return m_mapWidget; }

private:
    std::function<void()> m_registration;
    UIMapPtr m_mapWidget;
    bool m_registered = false;
};

extern Client g_client;
