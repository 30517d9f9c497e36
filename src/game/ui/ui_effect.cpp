// The effect widget: the effect it shows and its style keys.

#include "game/ui/ui_effect.h"

#include "core/cvml/cvml_node.h"
#include "game/ui/ui_thing_frame.h"

UIEffect::UIEffect()
{
    setProp(PropDraggable, true);
}

void UIEffect::setEffectId(int id)
{
    if (id == 0) {
        m_effect.reset();
        return;
    }
    // An effect already shown is kept and given the new id, so other holders of that pointer see
    // the change.
    if (!m_effect)
        m_effect = std::make_shared<Effect>();
    m_effect->setId(uint32_t(id));
    // The shader may have been set while there was no effect, when setShader could do no more than
    // store the name.
    m_effect->setShader(m_shaderName);
}

void UIEffect::setShader(std::string_view name)
{
    m_shaderName = name;
    if (m_effect)
        m_effect->setShader(m_shaderName);
}

bool UIEffect::hasShader()
{
    return m_effect && m_effect->getShaderId() != 0;
}

// Draws the parts itself instead of calling the base class, so that the effect lies above the
// background and image but below the border, icon and text.
void UIEffect::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (getBackgroundColor().aF() > kVisibleAlpha)
        drawBackground(getRect());
    drawImage(getRect());
    if (m_effectVisible && m_effect)
        uithingframe::draw(*m_effect, m_effect->getExactSize(), getPaddingRect(), 0);
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UIEffect::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    // The keys run in the order of the style's nodes.
    for (const CVMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "effect-id")
            setEffectId(node->value<int>());
        else if (node->tag() == "effect-visible")
            setEffectVisible(node->value<bool>());
        else if (node->tag() == "virtual")
            setVirtual(node->value<bool>());
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
