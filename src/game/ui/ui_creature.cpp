// The creature widget: the creature it shows, its outfit copy and its style
// keys.

#include "game/ui/ui_creature.h"

#include <functional>

#include "core/cvml/cvml_node.h"

// The creature is shared, not copied: the widget reads its facing and outfit, then marks it with
// its own image colour. The widget's shader is not put on it here. Passing null resets the outfit
// but keeps the stored direction, so a preview creature made later still faces that way.
void UICreature::setCreature(const CreaturePtr& creature)
{
    m_creature = creature;
    if (!m_creature) {
        m_outfit = Outfit();
        return;
    }
    m_direction = m_creature->getDirection();
    m_outfit = m_creature->getOutfit();
    applyImageColor();
}

// Writes into whatever creature is shown, so a creature handed over by setCreature is itself
// changed and its other holders see the new outfit.
void UICreature::setOutfit(const Outfit& outfit)
{
    m_outfit = outfit;
    if (!m_creature) {
        // A new creature has missed earlier image colour changes, so it is marked as soon as it is
        // made.
        m_creature = std::make_shared<Creature>();
        applyImageColor();
    }
    m_creature->setDirection(m_direction);
    m_creature->setOutfit(outfit, true);
    m_creature->setShader(m_shaderName);
}

Outfit UICreature::getOutfit()
{
    // Going through setOutfit gives the new preview creature the stored direction, shader and
    // image colour as well.
    if (!m_creature)
        setOutfit(Outfit());
    return m_creature->getOutfit();
}

void UICreature::setDirection(Crv::Direction direction)
{
    m_direction = direction;
    if (m_creature)
        m_creature->setDirection(direction);
}

// Reads the creature and not m_direction, which holds a value even while nothing is shown.
Crv::Direction UICreature::getDirection() const
{
    return m_creature ? m_creature->getDirection() : Crv::InvalidDirection;
}

void UICreature::setCreatureSize(uint8_t size)
{
    m_creatureSize = size;
    setRect(Rect(getRect().topLeft(), Size(size, size)));
}

void UICreature::setShader(std::string_view name)
{
    m_shaderName = name;
    if (m_creature)
        m_creature->setShader(m_shaderName);
}

bool UICreature::hasShader()
{
    return m_creature && m_creature->getShaderId() != 0;
}

void UICreature::onImageColorChange(const Color& /*color*/)
{
    applyImageColor();
}

// The shown creature is marked with the widget's image colour.
void UICreature::applyImageColor()
{
    if (m_creature)
        m_creature->setMarkedColor(getImageColor());
}

void UICreature::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    UIWidget::drawSelf(drawPane);
    if (m_creature)
        m_creature->draw(getPaddingRect(), m_creatureSize, m_center);
}

void UICreature::applyStyleKey(const CVMLNode& node)
{
    const std::string& tag = node.tag();
    // Reads the whole outfit, changes one part and sets it back, so the parts set by earlier keys
    // survive. The first such key creates the preview creature through getOutfit, and
    // "outfit-head" alone is therefore enough to make one.
    const auto changeOutfit = [&](const std::function<void(Outfit&, int)>& change) {
        Outfit outfit = getOutfit();
        change(outfit, node.value<int>());
        setOutfit(outfit);
    };
    if (tag == "creature-center")
        setCenter(node.value<bool>());
    else if (tag == "creature-size")
        setCreatureSize(uint8_t(node.value<int>()));
    else if (tag == "outfit-id")
        changeOutfit([](Outfit& outfit, int value) { outfit.setId(uint16_t(value)); });
    else if (tag == "outfit-head")
        changeOutfit([](Outfit& outfit, int value) { outfit.setHead(uint8_t(value)); });
    else if (tag == "outfit-body")
        changeOutfit([](Outfit& outfit, int value) { outfit.setBody(uint8_t(value)); });
    else if (tag == "outfit-legs")
        changeOutfit([](Outfit& outfit, int value) { outfit.setLegs(uint8_t(value)); });
    else if (tag == "outfit-feet")
        changeOutfit([](Outfit& outfit, int value) { outfit.setFeet(uint8_t(value)); });
    else if (tag == "outfit-direction")
        m_direction = Crv::Direction(uint8_t(node.value<int>()));
}

void UICreature::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    for (const CVMLNodePtr& node : styleNode->children())
        applyStyleKey(*node);
    UIWidget::onStyleApply(styleName, styleNode);
}
