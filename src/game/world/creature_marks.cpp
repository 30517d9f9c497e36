// What a creature shows beside its name: the images the scripts pick for
// the server's codes, the blinking shield, the status icons, its speech, its
// typing and the widget that may stand in for all of it.

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/static_text.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "script/lua_object_templates.h"
#include "script/lua_value_casts.h"
#include "ui/ui_widget.h"

namespace {

TexturePtr loadImage(const std::string& path)
{
    return g_textures.getTexture(path, false);
}

} // namespace

Creature::IconRenderData::IconRenderData()
{
    countText.setFont(g_gameConfig.getStaticTextFont());
    countText.setAlign(Fw::AlignCenter);
}

Creature::IconRenderData& Creature::iconRenderData()
{
    if (!m_iconRenderData)
        m_iconRenderData = std::make_unique<IconRenderData>();
    return *m_iconRenderData;
}

void Creature::setSkullTexture(const std::string& path)
{
    m_skullTexture = loadImage(path);
}

void Creature::setEmblemTexture(const std::string& path)
{
    m_emblemTexture = loadImage(path);
}

void Creature::setTypeTexture(const std::string& path)
{
    m_typeTexture = loadImage(path);
}

void Creature::setIconTexture(const std::string& path)
{
    m_iconTexture = loadImage(path);
}

void Creature::setTypingIconTexture(const std::string& path)
{
    m_typingIconTexture = loadImage(path);
    m_typingIconLoaded = true;
}

const TexturePtr& Creature::getTypingIconTexture()
{
    if (!m_typingIconLoaded)
        setTypingIconTexture(g_gameConfig.getTypingIcon());
    return m_typingIconTexture;
}

void Creature::setShieldTexture(const std::string& path, bool blink)
{
    m_shieldTexture = loadImage(path);
    m_shieldShown = true;
    m_shieldBlinking = blink;
    // A cycle still pending (blinking stopped and asked again within one
    // period) goes on: a second one would halve the periods.
    if (blink && !m_shieldBlinkEvent)
        scheduleShieldBlink();
}

void Creature::scheduleShieldBlink()
{
    // A weak hold: a creature nothing else keeps ends, and its cycle with it.
    const std::weak_ptr<Creature> weak = static_self_cast<Creature>();
    m_shieldBlinkEvent = g_dispatcher.scheduleEvent(
        [weak] {
            if (const auto self = weak.lock()) {
                self->m_shieldBlinkEvent = nullptr;
                self->updateShield();
            }
        },
        g_gameConfig.getShieldBlinkTicks());
}

void Creature::updateShield()
{
    if (m_shieldBlinking && m_shield != 0) {
        m_shieldShown = !m_shieldShown;
        scheduleShieldBlink();
        return;
    }
    // Blinking stopped, or the shield went: the cycle ends with the shield
    // shown, and the next blinking starts a cycle of its own.
    m_shieldBlinking = false;
    m_shieldShown = true;
}

void Creature::setIconsTexture(const std::string& path, const Rect& clip, uint16_t count)
{
    iconRenderData().atlasGroups.push_back({loadImage(path), clip, count});
}

void Creature::setIcons(const std::vector<Icon>& icons)
{
    IconRenderData& data = iconRenderData();
    data.atlasGroups.clear();
    data.icons = icons;
    // A copy: the handlers may set the icons again.
    const std::vector<Icon> raised = icons;
    for (const auto& [icon, category, count] : raised)
        callLuaField("onIconsChange", icon, category, count);
}

const std::vector<Creature::Icon>& Creature::getIcons() const
{
    static const std::vector<Icon> kNoIcons;
    return m_iconRenderData ? m_iconRenderData->icons : kNoIcons;
}

void Creature::setText(const std::string& text, const Color& color)
{
    if (!m_text)
        m_text = std::make_shared<StaticText>();
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Creature::getText() const
{
    return m_text ? m_text->getText() : std::string();
}

void Creature::sendTyping()
{
    g_game.speech().sendTyping(m_typing);
}

void Creature::setMountShader(const std::string& name)
{
    const PainterShaderProgramPtr shader = name.empty() ? nullptr : g_shaders.getShader(name);
    m_mountShaderId = shader ? shader->getId() : 0;
}

void Creature::setWidgetInformation(const UIWidgetPtr& widget)
{
    if (widget == m_widgetInformation)
        return;
    if (m_widgetInformation && !m_widgetInformation->isDestroyed())
        g_map.removeAttachedWidgetFromObject(m_widgetInformation);
    m_widgetInformation = widget;
    if (!widget)
        return;
    widget->setDraggable(false);
    g_map.addAttachedWidgetToObject(widget, static_self_cast<Creature>());
}
