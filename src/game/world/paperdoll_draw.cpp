// Paper-doll drawing: the phase of its own clock, the base and addon
// patterns with their colour masks into the current pool, and its light.

#include <algorithm>

#include "core/app/seams/draw_pool_type.h"
#include "core/base/clock.h"
#include "core/base/scope_guard.h"
#include "game/assets/animator.h"
#include "game/assets/thing_type.h"
#include "game/world/creature_clock.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"
#include "graphics/draw_pool_manager.h"

namespace {

// The texture layers of the colour masks, in drawing order: head, body, legs, feet.
constexpr int kHeadMask = 4;
constexpr int kBodyMask = 1;
constexpr int kLegsMask = 2;
constexpr int kFeetMask = 3;
constexpr int kMountedPattern = 1;
constexpr int kAddonBits = 32;

} // namespace

int Paperdoll::getCurrentAnimationPhase()
{
    if (!m_thingType)
        return 0;
    const float speed = float(m_speed) / kHundredths;
    if (Animator* idle = m_thingType->getIdleAnimator())
        return idle->getPhaseAt(m_animationTimer, speed);
    if (!m_thingType->isAnimateAlways())
        return 0;
    if (Animator* animator = m_thingType->getAnimator())
        return animator->getPhaseAt(m_animationTimer, speed);
    if (m_thingType->getCategory() != ThingCategoryCreature)
        return 0;
    return creatureClockPhase(m_thingType->getAnimationPhases(), speed, g_clock.millis());
}

int Paperdoll::frameAnimationPhase()
{
    // The map pass draws a paper doll up to twice a frame (under and over the
    // outfit); its clock moves once, and the light pass reads what it stored.
    const int64_t now = g_clock.millis();
    if (now != m_phaseMillis) {
        m_phaseMillis = now;
        m_storedPhase.store(getCurrentAnimationPhase(), std::memory_order_relaxed);
    }
    return m_storedPhase.load(std::memory_order_relaxed);
}

const Paperdoll::DirSetting& Paperdoll::currentSetting(bool mounted) const
{
    const int direction = isMainDirection(m_direction) ? m_direction : Crv::North;
    return m_dirSettings[setIndex(mounted)][size_t(direction)];
}

void Paperdoll::draw(const Point& dest, int animationPhase, bool mounted, bool isOnTop, bool drawThings,
                     const Color& color, LightView* lightView)
{
    if (!m_thingType)
        return;
    // Only the map pass on the logic thread moves the clock.
    const int ownPhase = drawThings ? frameAnimationPhase() : getStoredAnimationPhase();
    drawResolved(dest, animationPhase != 0 ? animationPhase : ownPhase, mounted, isOnTop, drawThings, color, lightView);
}

void Paperdoll::drawLight(const Point& dest, bool mounted, LightView* lightView)
{
    if (!lightView || !m_thingType)
        return;
    drawResolved(dest, getStoredAnimationPhase(), mounted, currentSetting(mounted).onTop, false, Color::white,
                 lightView);
}

void Paperdoll::drawResolved(const Point& dest, int phase, bool mounted, bool isOnTop, bool drawThings,
                             const Color& color, LightView* lightView)
{
    if (mounted && !m_showOnMount)
        return;
    const DirSetting& setting = currentSetting(mounted);
    if (setting.onTop != isOnTop)
        return;
    if (!m_canDrawOnUI && g_drawPool.getCurrentType() == DrawPoolType::Foreground)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    // The shader joins each pattern's draw, never before: a doll that draws
    // no pattern leaves no shader pending for what the pool draws next.
    // Every draw of the doll, its masks included, takes its opacity.
    const float scale = pool->getScaleFactor();
    const float opacity = pool->getOpacity();
    const bool translucent = m_opacity < kHundredths;
    ScopeGuard restore([&] {
        pool->setScaleFactor(scale);
        if (translucent)
            pool->setOpacity(opacity);
    });
    if (translucent)
        pool->setOpacity(float(m_opacity) / kHundredths);
    const Point at = dest - Point(int(float(setting.offsetX) * scale), int(float(setting.offsetY) * scale));
    pool->setScaleFactor(scale * m_sizeFactor);

    if (!drawThings) {
        m_thingType->draw(at, 0, m_direction, 0, 0, phase, color, false, lightView);
        return;
    }
    // The mounted sprites, where the type has any: a single z pattern is the
    // one it shows mounted too, as the outfit picks its own.
    const bool mountedSprites = mounted && m_useMountPattern && m_thingType->getNumPatternZ() > 1;
    const int z = mountedSprites ? kMountedPattern : 0;
    drawPatterns(*m_thingType, {at, z, phase, color}, lightView);
}

void Paperdoll::drawPatterns(ThingType& type, const DrawPass& pass, LightView* lightView)
{
    // A type without y patterns has its base draw alone: no masks, no addons.
    if (type.getNumPatternY() <= 0) {
        if (!m_onlyAddon) {
            joinShader(pass.color);
            type.draw(pass.dest, 0, m_direction, 0, 0, pass.phase, pass.color, true, lightView);
        }
        return;
    }
    // The base pattern once, with the light and the mounted sprites; then
    // each enabled addon pattern over it.
    if (!m_onlyAddon)
        drawPattern(type, pass, 0, lightView);
    // Patterns past the addon bits have no bit to enable them.
    const int patterns = std::min(type.getNumPatternY(), kAddonBits + 1);
    for (int y = 1; y < patterns; ++y) {
        if ((m_addons & (1u << uint32_t(y - 1))) != 0)
            drawPattern(type, pass, y, nullptr);
    }
}

void Paperdoll::joinShader(const Color& color) const
{
    // A tinted pass keeps the wearer's replacing-colour shader, as the
    // outfit does.
    if (m_shader && color.rgba() == Color::white.rgba())
        g_drawPool.getCurrentPool()->setShaderProgram(m_shader, true);
}

void Paperdoll::drawPattern(ThingType& type, const DrawPass& pass, int yPattern, LightView* lightView)
{
    joinShader(pass.color);
    type.draw(pass.dest, 0, m_direction, yPattern, pass.zPattern, pass.phase, pass.color, true, lightView);
    // A replacing colour (a marked or highlighted wearer) tints the doll's
    // silhouette whole; the masks would tint it over again.
    if (type.getLayers() > 1 && pass.color.rgba() == Color::white.rgba())
        drawMasks(type, pass, yPattern);
}

void Paperdoll::drawMasks(ThingType& type, const DrawPass& pass, int yPattern)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->setCompositionMode(CompositionMode::Multiply);
    const auto mask = [&](int layer, uint8_t colorIndex) {
        type.draw(pass.dest, layer, m_direction, yPattern, pass.zPattern, pass.phase, Outfit::getColor(colorIndex),
                  true, nullptr);
    };
    mask(kHeadMask, m_headColor);
    mask(kBodyMask, m_bodyColor);
    mask(kLegsMask, m_legsColor);
    mask(kFeetMask, m_feetColor);
    pool->resetCompositionMode();
}
