// Drawing an attached effect: the map pass, which advances its animation and
// applies its motions, and the passes beside it (the light pass, the interface
// built on a worker), which read what the map pass drew.

#include <algorithm>
#include <optional>

#include "core/base/scope_guard.h"
#include "game/assets/thing_type.h"
#include "game/map/light_view.h"
#include "game/world/attached_effect.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"

namespace {

constexpr float kHundredths = 100.0f;

Point scaled(int x, int y, float scale)
{
    return Point(int(float(x) * scale), int(float(y) * scale));
}

} // namespace

bool AttachedEffect::countLoop(int phase)
{
    const int8_t loop = getLoop();
    if (loop < 0)
        return true;
    // A spent count stays spent: an effect nobody detaches (a sub-effect)
    // would otherwise count on from 0 and play for ever.
    if (m_loopsUsedUp.load(std::memory_order_relaxed))
        return false;
    if (loop == 0) {
        // A count of 0 shows the effect once.
        m_loopsUsedUp.store(true, std::memory_order_relaxed);
        return true;
    }
    if (phase == m_lastPhase)
        return true;
    m_lastPhase = uint8_t(phase);
    if (phase != 0)
        return true;
    m_loop.store(int8_t(loop - 1), std::memory_order_relaxed);
    if (loop - 1 != 0)
        return true;
    m_loopsUsedUp.store(true, std::memory_order_relaxed);
    return false;
}

std::optional<int> AttachedEffect::phaseToDraw(bool advance, const ThingType* type)
{
    if (!advance) {
        // The passes beside the map pass only read what it drew.
        if (m_loopsUsedUp.load(std::memory_order_relaxed))
            return std::nullopt;
        return m_drawnPhase.load(std::memory_order_relaxed);
    }
    const int phase = animationPhase(type);
    m_drawnPhase.store(uint8_t(phase), std::memory_order_relaxed);
    if (!countLoop(phase))
        return std::nullopt;
    return phase;
}

void AttachedEffect::beginLook(DrawPool& pool, float scale)
{
    if (m_shader)
        pool.setShaderProgram(m_shader, true);
    if (m_opacity < 100)
        pool.setOpacity(float(m_opacity) / kHundredths, true);
    if (m_pulse.isActive())
        pool.setScaleFactor(float(getBounce(m_pulse, scale)) / kHundredths + scale);
    // Opacity does not grow with the pool's scale.
    if (m_fade.isActive())
        pool.setOpacity(std::clamp(float(getBounce(m_fade, 1.0f)) / kHundredths, 0.0f, 1.0f));
}

void AttachedEffect::endLook(DrawPool& pool, float scale)
{
    if (m_pulse.isActive())
        pool.setScaleFactor(scale);
    if (m_fade.isActive())
        pool.resetOpacity();
}

void AttachedEffect::draw(const Point& dest, bool isOnTop, LightView* lightView, bool drawThings)
{
    if (m_transform)
        return;
    // Looked up once: the phase and the drawing use the same type.
    ThingType* type = getThingType();
    if (!type && !m_texture) {
        if (drawThings)
            drawSubEffects(dest, isOnTop, lightView);
        return;
    }
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || m_dirSettings[m_direction].onTop != isOnTop)
        return;
    if (!m_canDrawOnUI && pool->getType() == DrawPoolType::Foreground)
        return;
    // Only the map pass, on the logic thread, moves the animation on.
    const bool advance = drawThings && pool->getType() == DrawPoolType::Map;
    const std::optional<int> phase = phaseToDraw(advance, type);
    if (!phase || (type && (type->isNull() || type->getAnimationPhases() == 0)))
        return;

    const float scale = pool->getScaleFactor();
    if (drawThings)
        beginLook(*pool, scale);
    const float drawScale = pool->getScaleFactor();
    const Point at = drawPoint(dest, drawScale, advance);
    if (lightView && m_light.intensity > 0)
        lightView->addLightSource(dest, m_light, 1.0f);
    {
        // The pool's draw order comes back however the drawing ends.
        const DrawOrder savedOrder = pool->getDrawOrder();
        if (pool->getType() == DrawPoolType::Map)
            pool->setDrawOrder(getDrawOrder());
        const ScopeGuard restoreOrder([&] { pool->setDrawOrder(savedOrder); });
        if (m_texture && drawThings)
            drawImage(at, drawScale, advance ? std::nullopt : phase);
        else if (!m_texture)
            type->draw(at, 0, m_direction, 0, 0, *phase, Color::white, drawThings, lightView);
    }
    if (!drawThings)
        return;
    endLook(*pool, scale);
    drawSubEffects(dest, isOnTop, lightView);
}

Point AttachedEffect::drawPoint(const Point& dest, float scale, bool advance)
{
    const DirSettings& settings = m_dirSettings[m_direction];
    Point at = dest - scaled(settings.offsetX, settings.offsetY, scale);
    if (m_toPoint != Point(0, 0)) {
        if (advance) {
            const float elapsed = float(m_moveTimer.ticksElapsed());
            const float done = m_duration == 0 ? 1.0f : std::min(1.0f, elapsed / float(m_duration));
            m_drawnMoveX.store(int(float(m_toPoint.x) * done), std::memory_order_relaxed);
            m_drawnMoveY.store(int(float(m_toPoint.y) * done), std::memory_order_relaxed);
        }
        at += scaled(m_drawnMoveX.load(std::memory_order_relaxed), m_drawnMoveY.load(std::memory_order_relaxed), scale);
    }
    if (m_bounce.isActive()) {
        const int lift = getBounce(m_bounce, scale);
        at -= Point(lift, lift);
    }
    return at;
}

void AttachedEffect::drawImage(const Point& at, float scale, std::optional<int> storedFrame)
{
    TexturePtr frame = m_texture;
    if (m_texture->isAnimatedTexture()) {
        const auto animated = std::static_pointer_cast<AnimatedTexture>(m_texture);
        if (storedFrame) {
            // The frame the map pass drew, on a clock of this call's own.
            auto index = uint32_t(*storedFrame);
            Timer still;
            frame = animated->get(index, still);
        } else {
            frame = animated->get(m_currentFrame, m_animationTimer);
        }
    }
    if (!frame)
        return;
    const Size size = m_size == Size(-1, -1) ? m_texture->getSize() : m_size;
    Rect rect;
    rect.setCoords(at.x, at.y, at.x + int(float(size.width()) * scale) - 1,
                   at.y + int(float(size.height()) * scale) - 1);
    g_drawPool.addTexturedRect(rect, frame, Rect(Point(0, 0), frame->getSize()), Color::white);
}

void AttachedEffect::drawSubEffects(const Point& dest, bool isOnTop, LightView* lightView)
{
    for (const AttachedEffectPtr& effect : m_attachedEffects)
        effect->draw(dest, isOnTop, lightView, true);
}

void AttachedEffect::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    draw(dest, m_dirSettings[m_direction].onTop, lightView, false);
    for (const AttachedEffectPtr& effect : m_attachedEffects)
        effect->drawLight(dest, lightView);
}
