/*
 * Draws a widget's particle effects over its normal content, in the foreground pass only. Style
 * keys and setters fill m_effects through the particle manager, and drawing narrows the pool's
 * clip, moves the origin to the anchor and renders the effects in the order they were added. The
 * pool's clip and transform are put back afterwards, so later drawing is not affected.
 */
#include "ui/ui_particles.h"

#include "core/base/scope_guard.h"
#include "core/cvml/cvml_node.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particles/particle_manager.h"

UIParticles::~UIParticles() = default;

void UIParticles::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    UIWidget::drawSelf(drawPane);
    if (!m_effects.empty())
        drawEffects();
}

void UIParticles::drawEffects()
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const Rect oldClipRect = pool->getClipRect();
    // The pool reads an empty clip rect as no clip at all: effects that no
    // part of the padding rect (within a clip already set) shows are not
    // drawn, rather than drawn over the whole screen.
    const Rect paddingRect = getPaddingRect();
    // With a padding rect spanning x 10 to 109 and a clip from 50 to 200, effects show from 50 to
    // 109.
    const Rect clipRect = oldClipRect.isValid() ? paddingRect.intersection(oldClipRect) : paddingRect;
    if (!clipRect.isValid())
        return;
    pool->setClipRect(clipRect);
    pool->pushTransformMatrix();
    // Undoes both changes in reverse order when the function is left, also if an effect throws
    // while rendering.
    ScopeGuard restore([&] {
        pool->popTransformMatrix();
        pool->setClipRect(oldClipRect);
    });
    const PointF anchor = getAnchor();
    pool->translate(anchor.x, anchor.y);
    for (const auto& effect : m_effects)
        effect->render();
}

// The fractions count from the top left over the full pixel size: left 100, right 199 and a
// fraction of 0.5 give 150. One negative fraction alone does not mean the centre; it puts the
// anchor outside the rect.
PointF UIParticles::getAnchor() const
{
    const Rect& rect = getRect();
    if (m_referencePos.x < 0.0f && m_referencePos.y < 0.0f)
        return PointF(float((rect.left() + rect.right()) / 2), float((rect.top() + rect.bottom()) / 2));
    return PointF(float(rect.left()) + float(rect.right() - rect.left() + 1) * m_referencePos.x,
                  float(rect.top()) + float(rect.bottom() - rect.top() + 1) * m_referencePos.y);
}

void UIParticles::onStyleApply(const std::string_view styleName, const CVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Applying the base style can leave the widget destroyed, and effects must not be added to it
    // then.
    if (isDestroyed())
        return;
    for (const auto& child : styleNode->children()) {
        if (child->tag() == "effect")
            addEffect(child->value<std::string>());
        else if (child->tag() == "reference-pos")
            m_referencePos = child->value<PointF>();
    }
}

void UIParticles::addEffect(const std::string& name)
{
    // A null effect is not stored, which lets drawEffects call render() without a check.
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(std::move(effect));
}

// Clears first, so a name that cannot be made leaves the widget with no effect.
void UIParticles::setEffect(const std::string& name)
{
    clearEffects();
    addEffect(name);
}

void UIParticles::clearEffects()
{
    // The manager has to be told before the list is emptied, as it needs each effect to remove it.
    for (const auto& effect : m_effects)
        g_particles.removeEffect(effect);
    m_effects.clear();
}
