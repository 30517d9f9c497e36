// The sprite widget, and the registration of the sprite set it reads.

#include "ui/ui_sprite.h"

#include "core/cvml/cvml_node.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "ui/ui_sprite_source.h"

namespace {

// Answers "not loaded" to every query, so the pointer below has a valid target before the game
// registers a source and after a null registration.
UISpriteSource s_emptySource;
// Borrowed, not owned: replacing the source deletes nothing.
UISpriteSource* s_spriteSource = &s_emptySource;

} // namespace

UISpriteSource& uiSpriteSource()
{
    return *s_spriteSource;
}

void setUISpriteSource(UISpriteSource* source)
{
    s_spriteSource = source ? source : &s_emptySource;
}

void UISprite::setSpriteId(uint32_t id)
{
    UISpriteSource& source = uiSpriteSource();
    // The request is not remembered, so a sprite-id style key applied before the set is loaded has
    // to be set again later.
    if (!source.isLoaded())
        return;
    m_spriteId = id;
    // Dropped before the lookup, so id 0 and an id without an image both end with no texture
    // instead of the previous sprite.
    m_spriteTexture.reset();
    if (id == 0)
        return;
    if (const std::shared_ptr<Image> image = source.getSpriteImage(id)) {
        m_spriteTexture = std::make_shared<Texture>(image, false, false);
        m_spriteTexture->allowAtlasCache();
    }
}

void UISprite::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (getBackgroundColor().aF() > kVisibleAlpha)
        drawBackground(getRect());
    drawImage(getRect());
    if (m_spriteVisible && m_spriteTexture) {
        const Size size = m_spriteTexture->getSize();
        // The source corners are inclusive: a 32x32 texture is read from (0,0) to (31,31).
        g_drawPool.addTexturedRect(getPaddingRect(), m_spriteTexture,
                                   Rect(Point(0, 0), Point(size.width() - 1, size.height() - 1)), m_spriteColor);
    }
    // Drawn after the sprite, so border, icon and text lie on top of it.
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UISprite::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const CVMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "sprite-id")
            setSpriteId(uint32_t(node->value<int>()));
        else if (node->tag() == "sprite-visible")
            m_spriteVisible = node->value<bool>();
        else if (node->tag() == "sprite-color")
            m_spriteColor = node->value<Color>();
    }
}
