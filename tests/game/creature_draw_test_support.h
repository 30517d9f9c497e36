#pragma once

// What the creature drawing tests share: creatures in a plain outfit, the
// map pool's frame of one creature and the creature-information pool's frame
// of its information over a 15 x 11 view, and the quads a frame queued as
// the extents of their six vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

#include <memory>

#include "game/map/map_view.h"
#include "game/world/creature.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_queue_support.h"

namespace creaturedrawtest {

using pooltest::Quad;
using pooltest::quads;
using pooltest::quadsOf;

// The quads ordered by their corners, top to bottom and left to right.
inline std::vector<Quad> sortedByCorner(std::vector<Quad> list)
{
    std::sort(list.begin(), list.end(), [](const Quad& a, const Quad& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return list;
}

template<typename T = Creature>
std::shared_ptr<T> dressed(uint16_t look, uint8_t addons = 0)
{
    auto creature = std::make_shared<T>();
    creature->setId(0x10000001);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(look);
    outfit.setAddons(addons);
    creature->setOutfit(outfit, false);
    creature->setHealthPercent(100);
    return creature;
}

// The map pool's frame of one creature drawn at (0, 0) at a pool scale.
inline std::vector<DrawPool::DrawObject>& drawInMap(Creature& creature, float scale)
{
    DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    g_drawPool.preDraw(
        DrawPoolType::Map,
        [&] {
            pool->setScaleFactor(scale);
            creature.draw(Point(0, 0), true, nullptr);
            pool->setScaleFactor(1.0f);
        },
        nullptr, Rect(0, 0, 96, 96), Rect(0, 0, 96, 96));
    return pooltest::takeFrame(*pool);
}

// A 15 x 11 view of 32-pixel squares around (100, 100, 7).
inline MapPosInfo viewInfo()
{
    MapPosInfo info;
    info.rect = Rect(0, 0, 480, 352);
    info.camera = Position(100, 100, 7);
    info.awareRange = {9, 7, 10, 8};
    return info;
}

// The information of a creature whose square is drawn at the point during a
// map pass, as the creature-information pool hands it over.
inline std::vector<DrawPool::DrawObject>& informationFrame(Creature& creature, const Point& dest, int flags)
{
    const MapPosInfo info = viewInfo();
    g_drawPool.preDraw(
        DrawPoolType::Map, [&] { creature.drawInformation(info, dest, flags); }, nullptr, info.rect, info.rect);
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last) << "the building thread's selection ends";
    g_drawPool.preDraw(
        DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
    return pooltest::takeFrame(*g_drawPool.get(DrawPoolType::CreatureInformation));
}

} // namespace creaturedrawtest
