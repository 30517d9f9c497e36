#pragma once

// One frame of a map view's pools as the logic thread builds them: the map,
// the names and bars the map pass queued, the lights and the foreground.

#include "game/map/light_view.h"
#include "game/map/map_view.h"
#include "graphics/draw_pool_manager.h"

inline void preDrawMapViewFrame(MapView& view)
{
    LightView& light = *view.getLightView();
    view.preLoad();
    const MapPosInfo& info = view.getPosInfo();
    g_drawPool.preDraw(
        DrawPoolType::Map, [&] { view.drawFloor(); }, nullptr, info.rect, info.srcRect);
    g_drawPool.preDraw(
        DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        light.clear();
        view.drawLights();
        light.draw(info.rect, info.srcRect);
    });
    g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] { view.drawForeground(info.rect); });
}
