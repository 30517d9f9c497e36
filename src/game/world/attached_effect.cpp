// An attached effect's settings, copies and animation phase; drawing is in
// attached_effect_draw.cpp.

#include "game/world/attached_effect.h"

#include <algorithm>
#include <cmath>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "game/assets/animator.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game_config.h"
#include "game/world/creature_clock.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"

// Creates attached effects, copies them with fresh clocks, stores their settings and works out
// which animation phase is due. An effect is set up through create and the setters, and clone then
// makes a copy with timers of its own. To find a phase, animationPhase tries the image first, then
// the thing type's idle animator, then its always-on animation, and last the age of an
// effect-category type. Asking can restart the animation timer, so it is not a plain read.
AttachedEffectPtr AttachedEffect::create(uint16_t thingId, ThingCategory category)
{
    if (!g_things.isValidDatId(thingId, category)) {
        g_logger.error("AttachedEffectManager::getInstance({}, {}): invalid thing with id or category.", thingId,
                       int(category));
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setThing(thingId, category);
    return effect;
}

AttachedEffectPtr AttachedEffect::clone()
{
    // The atomic members rule out a default copy constructor, so fields are copied by hand: one
    // added to the class but not here starts at its default in clones, as m_currentFrame does.
    auto copy = std::make_shared<AttachedEffect>();
    copy->shareLuaFieldsOf(*this);
    copy->setLoop(getLoop());
    copy->m_speed = m_speed;
    copy->m_opacity = m_opacity;
    copy->m_lastPhase = m_lastPhase;
    copy->m_drawOrder = m_drawOrder;
    copy->m_id = m_id;
    copy->m_duration = m_duration;
    copy->m_hideOwner = m_hideOwner;
    copy->m_transform = m_transform;
    copy->m_canDrawOnUI = m_canDrawOnUI;
    copy->m_disableWalkAnimation = m_disableWalkAnimation;
    copy->m_permanent = m_permanent;
    copy->m_smooth = m_smooth;
    copy->m_followOwner = m_followOwner;
    copy->m_ownerOutfit = m_ownerOutfit;
    copy->m_light = m_light;
    copy->m_thingId = m_thingId;
    copy->m_thingCategory = m_thingCategory;
    copy->m_size = m_size;
    copy->m_direction = m_direction;
    copy->m_dirSettings = m_dirSettings;
    copy->m_texturePath = m_texturePath;
    // Motions keep their settings; their timers, like the animation's, start now.
    copy->setBounce(m_bounce.minHeight, m_bounce.height, m_bounce.speed);
    copy->setPulse(m_pulse.minHeight, m_pulse.height, m_pulse.speed);
    copy->setFade(m_fade.minHeight, m_fade.height, m_fade.speed);
    copy->m_shader = m_shader;
    copy->m_texture = m_texture;
    copy->m_name = m_name;
    copy->m_attachedEffects = m_attachedEffects;
    copy->m_toPoint = m_toPoint;
    if (!m_texturePath.empty()) {
        copy->m_texture = g_textures.getTexture(m_texturePath, m_smooth);
        if (copy->m_texture && copy->m_texture->isAnimatedTexture())
            AnimatedTexture::restart(std::static_pointer_cast<AnimatedTexture>(copy->m_texture));
    }
    return copy;
}

void AttachedEffect::setMotion(Bounce& motion, uint8_t minHeight, uint8_t height, uint16_t speed)
{
    motion.minHeight = minHeight;
    motion.height = height;
    motion.speed = speed;
    motion.timer.restart();
}

void AttachedEffect::setDirection(Crv::Direction direction)
{
    // Clamped because getDirSettings indexes the eight settings with this value unchecked.
    m_direction = std::min<Crv::Direction>(direction, Crv::Direction(kLastDirection));
}

void AttachedEffect::setOnTop(bool onTop)
{
    for (DirSettings& settings : m_dirSettings)
        settings.onTop = onTop;
}

void AttachedEffect::setOnTopByDir(Crv::Direction direction, bool onTop)
{
    // Ignored, not clamped, so an out-of-range direction cannot overwrite north-west's setting.
    if (direction <= kLastDirection)
        m_dirSettings[direction].onTop = onTop;
}

void AttachedEffect::setOffset(int16_t x, int16_t y)
{
    for (DirSettings& settings : m_dirSettings) {
        settings.offsetX = x;
        settings.offsetY = y;
    }
}

void AttachedEffect::setDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop)
{
    if (direction > kLastDirection)
        return;
    // Filled by position, so the values must keep the field order of DirSettings: onTop, offsetX,
    // offsetY.
    m_dirSettings[direction] = {onTop, x, y};
}

void AttachedEffect::setShader(const std::string& name)
{
    m_shader = g_shaders.getShader(name);
}

void AttachedEffect::move(const Position& fromPosition, const Position& toPosition)
{
    // The whole shift in pixels; a change of floor plays no part. With 32-pixel sprites, going
    // from (100, 100) to (103, 98) gives (96, -64).
    const float side = float(g_gameConfig.getSpriteSize());
    m_toPoint =
        Point(int(float(toPosition.x - fromPosition.x) * side), int(float(toPosition.y - fromPosition.y) * side));
    m_animationTimer.restart();
    m_moveTimer.restart();
}

ThingType* AttachedEffect::getThingType() const
{
    return m_thingId != 0 ? g_things.getRawThingType(m_thingId, m_thingCategory) : nullptr;
}

int AttachedEffect::getBounce(const Bounce& bounce, float scale)
{
    const float low = float(bounce.minHeight) * scale;
    const float high = float(bounce.height) * scale;
    // With minHeight 2, height 10, speed 1000 and scale 1, a step takes 10 ms and the period is 20
    // steps; after 150 ms the step is 15, giving 10 - |10 - 15| + 2 = 7. The speed has to be above
    // 0, since it becomes the divisor.
    const double stepMillis = double(bounce.speed) / 100.0;
    const auto step = int64_t(double(bounce.timer.ticksElapsed()) / stepMillis);
    const auto period = int64_t(2.0f * high);
    // A small scale can truncate the period to 0, as height 1 at scale 0.4 does; the test avoids a
    // modulo by zero, and the value then stays at the minimum.
    const int64_t remainder = period != 0 ? step % period : 0;
    return int(high - std::abs(high - float(remainder)) + low);
}

int AttachedEffect::getCurrentAnimationPhase()
{
    return animationPhase(getThingType());
}

int AttachedEffect::animationPhase(const ThingType* type)
{
    if (m_texture)
        return imagePhase();
    if (!type)
        return 0;
    if (const Animator* idle = type->getIdleAnimator())
        return idle->getPhaseAt(m_animationTimer, speedFactor());
    if (type->isAnimateAlways()) {
        if (const Animator* animator = type->getAnimator())
            return animator->getPhaseAt(m_animationTimer, speedFactor());
        if (type->getCategory() == ThingCategoryCreature)
            return clockPhase(*type);
    }
    return type->getCategory() == ThingCategoryEffect ? effectPhase(*type) : 0;
}

int AttachedEffect::imagePhase()
{
    if (m_texture->isAnimatedTexture())
        std::static_pointer_cast<AnimatedTexture>(m_texture)->get(m_currentFrame, m_animationTimer);
    return int(m_currentFrame);
}

int AttachedEffect::clockPhase(const ThingType& type) const
{
    // Uses the global clock, not m_animationTimer, so the moment the effect was attached makes no
    // difference to its phase.
    return creatureClockPhase(type.getAnimationPhases(), speedFactor(), g_clock.millis());
}

int AttachedEffect::effectPhase(const ThingType& type)
{
    const int phases = type.getAnimationPhases();
    const float speed = speedFactor();
    if (phases <= 0 || speed <= 0.0f)
        return 0;
    const auto ticks = std::max<int64_t>(1, int64_t(float(g_gameConfig.getEffectTicksPerFrame()) / speed));
    const int64_t phase = m_animationTimer.ticksElapsed() / ticks;
    // With 4 phases, 100 ticks per frame and speed 2, ticks is 50: 120 ms gives phase 2, while 150
    // ms reaches 3, the last, restarts the timer and returns 3, so the next call counts from 0
    // again.
    if (phase >= phases - 1) {
        m_animationTimer.restart();
        return phases - 1;
    }
    return int(phase);
}
