#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/draw_pool_type.h"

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
    void setMapWidget(const UIMapPtr& widget) { m_mapWidget = widget; }

    // Once per logic frame: the held map widget's rectangle and its view's
    // visible tiles.
    void preLoad();
    // Prepares the map, light or foreground-map pool through the map widget;
    // the map pool's step finds the widget "gameMapPanel" when none is held.
    void draw(DrawPoolType type);

    // Transparency of effects by who caused them (general, own spell, other
    // player's spell, creature spell, boss area creature) and of missiles
    // without a source. The general effect alpha has no setter: effects of
    // no particular source always show opaque.
    enum EffectSource : uint8_t {
        kGeneralEffect = 0,
        kOwnSpellEffect = 1,
        kOtherPlayerSpellEffect = 2,
        kCreatureSpellEffect = 3,
        kBossAreaCreatureEffect = 4,
        kEffectSourceCount = 5,
    };
    void setEffectAlpha(float alpha) { m_effectAlpha[kOwnSpellEffect] = alpha; }
    void setOwnSpellEffectAlpha(float alpha) { m_effectAlpha[kOwnSpellEffect] = alpha; }
    void setOtherPlayerSpellEffectAlpha(float alpha) { m_effectAlpha[kOtherPlayerSpellEffect] = alpha; }
    void setCreatureSpellEffectAlpha(float alpha) { m_effectAlpha[kCreatureSpellEffect] = alpha; }
    void setBossAreaCreatureEffectAlpha(float alpha) { m_effectAlpha[kBossAreaCreatureEffect] = alpha; }
    void setMissileAlpha(float alpha) { m_missileAlpha = alpha; }
    // 1 for a source beyond the known ones.
    float getEffectAlpha(uint8_t source) const { return source < kEffectSourceCount ? m_effectAlpha[source] : 1.0f; }
    // Missiles of no particular source take the missile alpha.
    float getMissileAlpha(uint8_t source) const
    {
        return source == kGeneralEffect ? m_missileAlpha : getEffectAlpha(source);
    }

    // The opacity of the local player's own bars over the map.
    void setOwnBarsAlpha(float alpha) { m_ownBarsAlpha = alpha; }
    float getOwnBarsAlpha() const { return m_ownBarsAlpha; }

private:
    std::function<void()> m_registration;
    float m_ownBarsAlpha = 1.0f;
    std::array<float, kEffectSourceCount> m_effectAlpha{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha = 1.0f;
    UIMapPtr m_mapWidget;
    bool m_registered = false;
};

extern Client g_client;
