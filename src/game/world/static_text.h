#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "game/map/position.h"

class StaticText;
using StaticTextPtr = std::shared_ptr<StaticText>;

// A text shown over a map square. Its layout, font and expiry join it with
// the map's text operations; the map and the tiles already keep it.
class StaticText : public LuaObject
{
public:
    void setText(const std::string& text) { m_text = text; }
    const std::string& getText() const { return m_text; }
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }
    // 0 for texts the map itself places; speech carries its message mode.
    uint8_t getMessageMode() const { return m_messageMode; }

private:
    std::string m_text;
    Color m_color = Color::white;
    Position m_position;
    uint8_t m_messageMode = 0;
};
