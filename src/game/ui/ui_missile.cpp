// The missile widget: the missile it shows, its direction and its style keys.

#include "game/ui/ui_missile.h"

#include "core/cvml/cvml_node.h"
#include "game/ui/ui_thing_frame.h"

UIMissile::UIMissile()
{
    setProp(PropDraggable, true);
}

void UIMissile::setMissileId(int id)
{
    if (id == 0) {
        m_missile.reset();
        return;
    }
    if (!m_missile)
        m_missile = std::make_shared<Missile>();
    m_missile->setId(uint32_t(id));
    // Setting an id turns the missile south again, so a direction has to be set after the id.
    m_missile->setDirection(Crv::South);
    // The name is kept in the widget, so a missile made after setShader still gets it.
    m_missile->setShader(m_shaderName);
}

// Without a missile the direction is dropped, not remembered.
void UIMissile::setDirection(Crv::Direction direction)
{
    if (m_missile)
        m_missile->setDirection(direction);
}

Crv::Direction UIMissile::getDirection() const
{
    return m_missile ? m_missile->getDirection() : Crv::InvalidDirection;
}

void UIMissile::setShader(std::string_view name)
{
    m_shaderName = name;
    if (m_missile)
        m_missile->setShader(m_shaderName);
}

bool UIMissile::hasShader()
{
    // Asks the missile, not m_shaderName: a name stored while there is no missile still gives
    // false.
    return m_missile && m_missile->getShaderId() != 0;
}

void UIMissile::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (getBackgroundColor().aF() > kVisibleAlpha)
        drawBackground(getRect());
    // Layers go from back to front: the image lies under the missile, and border, icon and text
    // over it.
    drawImage(getRect());
    if (m_missileVisible && m_missile)
        uithingframe::draw(*m_missile, m_missile->getExactSize(), getPaddingRect(), 0);
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UIMissile::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    // Keys act in written order: a direction placed before missile-id is lost, because setting the
    // id resets it to south.
    for (const CVMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "missile-id")
            setMissileId(node->value<int>());
        else if (node->tag() == "missile-visible")
            setMissileVisible(node->value<bool>());
        else if (node->tag() == "virtual")
            setVirtual(node->value<bool>());
        else if (node->tag() == "direction")
            setDirection(Crv::Direction(uint8_t(node->value<int>())));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
