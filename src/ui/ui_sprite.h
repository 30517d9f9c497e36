#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/color.h"
#include "ui/ui_widget.h"

class Texture;

// A widget that shows one sprite of the game's sprite set by its id,
// tinted and stretched over its padding rectangle, inside the usual
// background, image, border, icon and text.
class UISprite : public UIWidget
{
public:
    void drawSelf(DrawPoolType drawPane) override;

    // Without a loaded sprite set nothing changes, not even the id. The id is
    // kept whole; one without an image leaves the widget without a texture.
    void setSpriteId(uint32_t id);
    void clearSprite() { setSpriteId(0); }
    uint32_t getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    bool hasSprite() const { return m_spriteTexture != nullptr; }
    void setSpriteVisible(bool visible) { m_spriteVisible = visible; }
    bool isSpriteVisible() const { return m_spriteVisible; }

protected:
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;

private:
    std::shared_ptr<Texture> m_spriteTexture;
    uint32_t m_spriteId = 0;
    Color m_spriteColor = Color::white;
    bool m_spriteVisible = true;
};

using UISpritePtr = std::shared_ptr<UISprite>;
