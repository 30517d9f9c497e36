/*
 * Plays a magic effect's animation on one map square and takes the effect off the map when its
 * time is up. The id must be set before the position, since placing an effect with id 0 does
 * nothing; onAppear then starts the timer and fixes the duration that the removal is scheduled
 * with. waitFor reads the timer and duration of an earlier effect to give a later one its start
 * delay. Drawing works out phase and pattern afresh from the timer and the map's central position,
 * and leaves the timer untouched.
 */
#include "game/world/effect.h"

#include <algorithm>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "game/assets/animator.h"
#include "game/assets/thing_type_manager.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "graphics/draw_pool_manager.h"

namespace {

// This effect plays four times slower than the others.
constexpr uint32_t kSlowEffectId = 33;
constexpr int kSlowEffectFactor = 4;
// A repeated effect waits a third of its phases at the least.
constexpr int kWaitPhaseDivisor = 3;
constexpr double kWaitDivisor = 3.0;
constexpr double kOptimizedWaitDivisor = 1.5;

bool isEndlessLoop(int loopCount)
{
    return loopCount == 0 || loopCount == -1;
}

// The remainder in 0 .. divisor - 1 for any sign.
int positiveModulo(int64_t value, int divisor)
{
    // C++ remainders take the sign of the dividend: -1 % 4 is -1, which the next line lifts to 3.
    const auto remainder = int(value % divisor);
    return remainder < 0 ? remainder + divisor : remainder;
}

} // namespace

void Effect::setId(uint32_t id)
{
    // The full 32-bit id is compared before it is narrowed, so a large id is refused rather than
    // cut down to a small valid one.
    if (id != 0 && id < g_things.getThingTypes(ThingCategoryEffect).size())
        m_id = uint16_t(id);
}

ThingType* Effect::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryEffect);
}

void Effect::setPosition(const Position& position, uint8_t stackPos)
{
    if (m_id == 0)
        return;
    Thing::setPosition(position, stackPos);
    const ThingType* type = getThingType();
    const int px = type ? type->getNumPatternX() : 0;
    const int py = type ? type->getNumPatternY() : 0;
    // A zero count would divide by zero below. The base class has already taken the position by
    // now; only the patterns keep their old values.
    if (px == 0 || py == 0) {
        g_logger.warning("Failed to send magic effect {}. No sprites declared.", m_id);
        return;
    }
    m_patternX = uint8_t(position.x % px);
    m_patternY = uint8_t(position.y % py);
}

int Effect::ticksPerFrame() const
{
    int ticks = g_gameConfig.getEffectTicksPerFrame();
    if (m_id == kSlowEffectId)
        ticks *= kSlowEffectFactor;
    // currentPhase divides by this, so a configured 0 must not get through.
    return std::max(ticks, 1);
}

void Effect::onAppear()
{
    if (gameFeatures().getFeature(Crv::kFeatureAnimations)) {
        const Animator* animator = getIdleAnimator();
        if (!animator) {
            // Such an effect would never be timed nor drawn: let it go at
            // once rather than keep it on its tile for ever.
            g_dispatcher.addEvent([self = static_self_cast<Effect>()] { g_map.removeThing(self); });
            return;
        }
        m_duration = animator->getTotalDuration();
        // The flag is only ever raised here, so an effect made permanent beforehand stays so even
        // if its animation has an end.
        if (isEndlessLoop(animator->getLoopCount()))
            m_permanent = true;
    } else {
        // With 100 ticks per frame and 8 phases this is 800, or 3200 for the slow effect.
        m_duration = uint16_t(ticksPerFrame() * getAnimationPhases());
    }
    m_animationTimer.restart();
    // Permanence is read once, here: setting it after the effect has appeared does not call off a
    // removal already scheduled.
    if (!m_permanent)
        scheduleRemoval();
}

void Effect::scheduleRemoval()
{
    // The event holds a shared pointer, so the effect lives at least until it runs. m_duration is
    // read now and must be set before.
    g_dispatcher.scheduleEvent([self = static_self_cast<Effect>()] { g_map.removeThing(self); }, m_duration);
}

bool Effect::waitFor(const EffectPtr& earlier)
{
    const int64_t elapsed = earlier->m_animationTimer.ticksElapsed();
    const Animator* animator = getIdleAnimator();
    const int frame = animator ? animator->getMinDuration() : g_gameConfig.getEffectTicksPerFrame();
    const int phases = uint8_t(getAnimationPhases() / kWaitPhaseDivisor);
    // Eight phases give 8 / 3 = 2, so with frames of 100 the earlier effect must have run for more
    // than 200. Fewer than three phases count as one.
    const auto minimum = uint16_t(std::max(phases, 1) * frame);
    if (minimum >= elapsed)
        return false;
    const double divisor = g_app.isOptimizingEffects() ? kOptimizedWaitDivisor : kWaitDivisor;
    // An earlier effect of duration 900 that has run for 250 gives 300 - 250 = 50, or 600 - 250 =
    // 350 when optimizing. A negative result becomes 0, an immediate start.
    const int64_t delay = int64_t(int(earlier->m_duration / divisor)) - elapsed;
    m_startDelay = uint16_t(std::clamp<int64_t>(delay, 0, UINT16_MAX));
    return true;
}

int Effect::currentPhase() const
{
    if (!canAnimate())
        return 0;
    const int64_t elapsed = m_animationTimer.ticksElapsed();
    if (gameFeatures().getFeature(Crv::kFeatureAnimations)) {
        const Animator* animator = getIdleAnimator();
        if (!animator)
            return -1;
        // The phase is read from a copy of the timer so that drawing changes
        // nothing. Each loop of the animation replays its run: the play time
        // of a counted loop holds several runs.
        int64_t run = 0;
        for (const auto& duration : animator->getPhaseDurations())
            run += duration.second;
        Timer timer = m_animationTimer;
        // With a run of 600 and 1500 elapsed, the copy is restarted with 300, in the third run. A
        // run of 0 would divide by zero.
        if (run > 0)
            timer.restart(int(elapsed % run));
        return animator->getPhaseAt(timer, 1.0f);
    }
    // The last phase is held once time runs past it: 950 elapsed at 100 per frame gives 9, cut to
    // 7 for eight phases. No phases at all gives -1, which draw skips.
    return int(std::min<int64_t>(elapsed / ticksPerFrame(), getAnimationPhases() - 1));
}

Point Effect::currentPattern(const ThingType& type) const
{
    const int px = std::max(type.getNumPatternX(), 1);
    const int py = std::max(type.getNumPatternY(), 1);
    const Position& central = g_map.getCentralPosition();
    const int64_t dx = int64_t(m_position.x) - central.x;
    const int64_t dy = int64_t(m_position.y) - central.y;
    if (gameFeatures().getFeature(Crv::kFeatureEffectPatternOffset))
        return {positiveModulo(dx, px), positiveModulo(dy, py)};
    // Mirrored along x, wrapped so that every square finds its frame.
    const auto r = int(uint32_t(dx) % uint32_t(px));
    // With 4 columns, remainders 0, 1, 2, 3 become columns 1, 0, 3, 2.
    return {positiveModulo(1 - r, px), int(uint32_t(dy) % uint32_t(py))};
}

void Effect::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    if (!canDraw() || getOwnerHidden() != 0)
        return;
    if (m_animationTimer.ticksElapsed() < m_startDelay)
        return;
    ThingType* type = getThingType();
    const int phase = currentPhase();
    if (phase < 0 || !type || type->isNull() || type->getAnimationPhases() < 1)
        return;
    const Point pattern = currentPattern(*type);
    // Opacity and shader matter only to the sprite, so a pass without things skips them and still
    // reaches the type's draw with the light view.
    if (drawThings) {
        DrawPool* pool = g_drawPool.getCurrentPool();
        if (pool && g_drawPool.getCurrentType() == DrawPoolType::Map && m_sourceKind < Client::kEffectSourceCount) {
            const float alpha = g_client.getEffectAlpha(m_sourceKind);
            if (alpha < 1.0f)
                pool->setOpacity(alpha, true);
        }
        if (pool && m_shaderId != 0)
            pool->setShaderProgram(getShader(), true);
    }
    type->draw(dest, 0, pattern.x, pattern.y, 0, phase, Color::white, drawThings, lightView);
}
