#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/world/creature.h"
#include "game/world/outfit.h"
#include "ui/ui_widget.h"

class UICreature;
using UICreaturePtr = std::shared_ptr<UICreature>;

// The widget that shows one creature: a map creature handed to it, or a
// preview creature it makes itself when given only an outfit. The creature
// takes the widget's outfit, direction, shader and image colour when they
// are set, so that drawing only reads.
class UICreature : public UIWidget
{
public:
    void drawSelf(DrawPoolType drawPane) override;
    void setShader(std::string_view name) override;
    bool hasShader() override;

    // None resets the outfit copy; a creature gives its facing and outfit.
    void setCreature(const CreaturePtr& creature);
    const CreaturePtr& getCreature() const { return m_creature; }
    // Makes the preview creature when none is shown.
    void setOutfit(const Outfit& outfit);
    // The shown creature's outfit; without one the preview creature is made
    // with the default outfit first.
    Outfit getOutfit();
    void setDirection(Crv::Direction direction);
    // The shown creature's facing; none (8) without a creature.
    Crv::Direction getDirection() const;
    // Also the widget's width and height, from its top-left corner.
    void setCreatureSize(uint8_t size);
    uint8_t getCreatureSize() const { return m_creatureSize; }
    void setCenter(bool center) { m_center = center; }
    bool isCentered() const { return m_center; }

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;
    void onImageColorChange(const Color& color) override;

private:
    void applyStyleKey(const CVMLNode& node);
    void applyImageColor();

    std::string m_shaderName;
    CreaturePtr m_creature;
    uint8_t m_creatureSize = 0;
    Crv::Direction m_direction = Crv::South;
    Outfit m_outfit;
    bool m_center = true;
};
