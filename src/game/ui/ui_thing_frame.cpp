/*
 * Draws a thing into a square temporary frame buffer and releases that into the destination, doing
 * nothing when there is no current pool.
 */
#include "game/ui/ui_thing_frame.h"

#include <algorithm>

#include "game/session/game_config.h"
#include "game/world/thing.h"
#include "graphics/draw_pool_manager.h"

namespace uithingframe {

int frameSide(int exactSize)
{
    return std::max<int>(exactSize, g_gameConfig.getSpriteSize());
}

void draw(Thing& thing, int exactSize, const Rect& dest, uint8_t flipDirection)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const int side = frameSide(exactSize);
    const int sprite = g_gameConfig.getSpriteSize();
    pool->bindFrameBuffer(Size(side, side), Color::white);
    // The thing's bottom-right square fills the frame's bottom-right corner.
    const Point displacement = thing.getDisplacement();
    // With a side of 64, a sprite of 32 and a displacement of 8, the coordinate is 64 + 8 - 32 =
    // 40.
    thing.draw(Point(side + displacement.x - sprite, side + displacement.y - sprite), true, nullptr);
    pool->releaseFrameBuffer(dest, flipDirection);
}

} // namespace uithingframe
