/*
 * Turns a start and an end square into a timed straight flight and draws the missile along it. A
 * flight begins in setPath, which places the missile at its start, picks the sprite pattern
 * through setDirection, stores the whole pixel offset and the duration, starts the timer and
 * schedules the removal. After that draw changes no flight state: it works out the current point
 * from the timer and that stored offset.
 */
#include "game/world/missile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/assets/thing_type_manager.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "graphics/draw_pool_manager.h"

namespace {

// Holds a 64-bit value at the int limits, so an extreme distance saturates where a plain cast
// could change its sign.
int clampedInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The flight's angle is taken in single precision, as the sectors expect.
constexpr float kFullTurn = 6.2831854820251465f;
constexpr float kDegreesPerRadian = 57.2957763671875f;

} // namespace

void Missile::setId(uint32_t id)
{
    // The bound is tested on the full 32-bit id before narrowing, so 65537 is not first cut down
    // to 1.
    m_id = id == 0 || id >= g_things.getThingTypes(ThingCategoryMissile).size() ? 0 : uint16_t(id);
}

ThingType* Missile::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryMissile);
}

void Missile::setDirection(Crv::Direction direction)
{
    struct Pattern
    {
        uint8_t x, y;
    };
    // By direction: north, east, south, west, north-east, south-east,
    // south-west, north-west.
    static constexpr Pattern kPatterns[] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    m_direction = direction;
    // The comparison also keeps the index inside the table. Pattern x runs from west to east and y
    // from north to south, 0 to 2, so south-east is {2, 2} and the centre is {1, 1}.
    const Pattern pattern = direction < Crv::InvalidDirection ? kPatterns[direction] : Pattern{1, 1};
    m_patternX = pattern.x;
    m_patternY = pattern.y;
}

void Missile::setPath(const Position& fromPosition, const Position& toPosition)
{
    setPosition(fromPosition);
    // Positions from scripts may lie far apart: the squares are summed in
    // 64 bits, then taken in single precision.
    const int64_t dx = int64_t(toPosition.x) - fromPosition.x;
    const int64_t dy = int64_t(toPosition.y) - fromPosition.y;
    // In squares for now; a real flight overwrites it with pixels below.
    m_delta = {clampedInt(dx), clampedInt(dy)};
    const float distance = std::sqrt(float(dx * dx + dy * dy));
    if (distance == 0.0f) {
        g_dispatcher.addEvent([self = static_self_cast<Missile>()] { g_map.removeThing(self); });
        return;
    }
    // Screen y grows downward, hence the minus. Three squares straight down give -90 degrees,
    // which the full turn brings to 270.
    float angle = std::atan2(float(-dy), float(dx));
    if (angle < 0.0f)
        angle += kFullTurn;
    angle *= kDegreesPerRadian;
    setDirection(Position::getDirectionFromDegrees(angle));

    // Time grows with the root of the distance: at 50 ticks per frame, 4 squares take 200 ms and
    // 16 take 400, so longer shots fly faster.
    m_duration = 2.0f * float(g_gameConfig.getMissileTicksPerFrame()) * std::sqrt(distance);
    const int spriteSize = g_gameConfig.getSpriteSize();
    m_delta = {clampedInt(dx * spriteSize), clampedInt(dy * spriteSize)};
    m_animationTimer.restart();
    postRemoval(int(m_duration));
}

void Missile::postRemoval(int delay)
{
    g_dispatcher.scheduleEvent([self = static_self_cast<Missile>()] { g_map.removeThing(self); }, delay);
}

void Missile::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    ThingType* type = getThingType();
    if (!canDraw() || getOwnerHidden() != 0 || !type || type->isNull() || type->getAnimationPhases() < 1)
        return;
    // Without a duration the missile is drawn at its destination.
    const float fraction = m_duration > 0.0f ? float(m_animationTimer.ticksElapsed()) / m_duration : 1.0f;
    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool onMap = pool && g_drawPool.getCurrentType() == DrawPoolType::Map;
    if (onMap) {
        pool->setDrawOrder(DrawOrder::Fourth);
        if (m_sourceKind < Client::kEffectSourceCount) {
            const float alpha = g_client.getMissileAlpha(m_sourceKind);
            if (drawThings && alpha < 1.0f)
                pool->setOpacity(alpha, true);
        }
    }
    // Set right before the draw because it applies to the next draw only; the light-only pass must
    // not leave one pending.
    if (pool && drawThings && m_shaderId != 0)
        pool->setShaderProgram(getShader(), true);
    const float scale = pool ? pool->getScaleFactor() : 1.0f;
    // The offset is cut to whole pixels before scaling: 100 pixels at fraction 0.257 and scale 2
    // move 50, not 51.
    const Point moved(int(float(int(float(m_delta.x) * fraction)) * scale),
                      int(float(int(float(m_delta.y) * fraction)) * scale));
    type->draw(dest + moved, 0, m_patternX, m_patternY, 0, 0, Color::white, drawThings, lightView);
    if (pool)
        pool->setDrawOrder(DrawOrder::First);
}
