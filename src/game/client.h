#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/app/seams/draw_pool_type.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// One step of the game layer's start or stop: a name that tells it apart
// and the call that does it.
struct ClientStep
{
    std::string name;
    std::function<void()> run;
};
using ClientSteps = std::vector<ClientStep>;

// The game layer's root object, which the program starts after the
// application and ends before it. The application asks it through
// ApplicationDrawEvents to prepare and build the game's draw pools; it holds
// the game map widget and the opacities that effects, missiles and the
// player's own bars are drawn with.
class Client : public ApplicationDrawEvents
{
public:
    Client();
    // The steps call back into this instance.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The routine that publishes the game table. The script API sits above the
    // game layer, so the program's entry hands it in before the start.
    void setLuaFunctions(std::function<void()> registration) { m_registration = std::move(registration); }

    // Runs the start steps in order; the arguments are not used.
    void init(const std::vector<std::string>& args);
    // Runs the stop steps in order.
    void terminate();
    // The start and stop steps as init and terminate run them. A test may
    // read them or put recording calls in their place.
    ClientSteps& initSteps() { return m_initSteps; }
    ClientSteps& terminateSteps() { return m_terminateSteps; }

    // Publishes the game table; a second call, or a call without a routine,
    // does nothing.
    void registerLuaFunctions();

    // The game map widget that tiles and attached widgets reach the map view
    // through; none until the interface shows one. Logic thread only; the
    // setter also between frames only, as it sets the frame's copy too.
    const UIMapPtr& getMapWidget() const { return m_mapWidget; }
    void setMapWidget(const UIMapPtr& widget)
    {
        m_mapWidget = widget;
        m_frameMapWidget = widget;
    }

    // Logic thread, before the pool builds of a frame start: drops a destroyed
    // map widget, or brings the held one's rectangle and visible tiles up to
    // date. The frame's worker builds draw the widget held at this point.
    void preLoad() override;
    // Builds one draw pool. The map pool (logic thread) finds "gameMapPanel"
    // when no widget is held; the light, creature-information and
    // foreground-map pools may be built on workers beside it and never change
    // which widget is held; the interface pool (logic thread offline, a
    // worker online) renders the widget tree and, offline only, drops the map
    // widget.
    void draw(DrawPoolType type) override;
    bool canDraw(DrawPoolType type) const override;
    bool isLoadingAsyncTexture() override;
    bool isUsingProtobuf() override;
    // Reopens the sprite file's streams; the flag itself is not used.
    void onLoadingAsyncTextureChanged(bool loadingAsync) override;
    // Saves the map pool's frame buffer as PNG ("screenshot_map.png" for an
    // empty name), three squares narrower and three squares lower than the
    // buffer; nothing without a map widget.
    void doMapScreenshot(std::string fileName) override;

    // Transparency of effects by who caused them (plain, own spell, other
    // player's spell, creature spell, boss area creature) and of missiles
    // without a source.
    enum EffectSource : uint8_t {
        kGeneralEffect = 0,
        kOwnSpellEffect = 1,
        kOtherPlayerSpellEffect = 2,
        kCreatureSpellEffect = 3,
        kBossAreaCreatureEffect = 4,
        kEffectSourceCount = 5,
    };
    void setEffectAlpha(float alpha) { m_effectAlpha[kGeneralEffect] = alpha; }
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

    // The opacity of the local player's own bars over the map, kept in 0 to 1.
    void setOwnBarsAlpha(float alpha);
    float getOwnBarsAlpha() const { return m_ownBarsAlpha; }

private:
    ClientSteps makeInitSteps();
    ClientSteps makeTerminateSteps();
    void drawInterface();
    void drawMap();
    void drawFromFrameWidget(DrawPoolType type);
    void releaseMapWidget();
    // Lets go of the held map widget once it is destroyed.
    void dropDestroyedMapWidget();

    std::function<void()> m_registration;
    ClientSteps m_initSteps;
    ClientSteps m_terminateSteps;
    float m_ownBarsAlpha = 1.0f;
    std::array<float, kEffectSourceCount> m_effectAlpha{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha = 1.0f;
    UIMapPtr m_mapWidget;
    // The widget as preLoad left it: what the worker builds of the frame
    // read, while the map pool's build may change m_mapWidget beside them.
    UIMapPtr m_frameMapWidget;
    bool m_registered = false;
};

extern Client g_client;
