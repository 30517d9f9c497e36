#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "game/map/position.h"
#include "game/protocol/chat/message_mode.h"
#include "graphics/text/cached_text.h"

class ScheduledEvent;
class StaticText;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using StaticTextPtr = std::shared_ptr<StaticText>;

// A speech bubble: the lines one speaker says at one place within a short
// time, under a header that names the speaker, in the colour of the kind of
// speech. Each line goes when its display time is over; the bubble leaves
// the map with the last. Creatures and tiles use one for their labels too.
class StaticText : public LuaObject
{
public:
    // The most lines a bubble shows.
    static constexpr size_t kMaxMessages = 11;

    StaticText();

    // Adds a line of that speaker and mode; false, changing nothing, for
    // another speaker or mode than the lines already shown.
    bool addMessage(const std::string& name, Crv::MessageMode mode, const std::string& text);
    // Shows the text as it is (labels); the queued lines stay.
    void setText(const std::string& text);
    std::string getText() const { return m_cachedText.getText(); }
    void setFont(const std::string& fontName);
    const Color& getColor() const { return m_color; }
    void setColor(const Color& color) { m_color = color; }
    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }
    const std::string& getName() const { return m_name; }
    uint8_t getMessageMode() const { return m_mode; }
    size_t getMessageCount() const { return m_messages.size(); }
    // The oldest line, empty when there is none.
    std::string getFirstMessage() const { return m_messages.empty() ? std::string() : m_messages.front().first; }
    const CachedText& getCachedText() const { return m_cachedText; }

    // Queues the bubble centred above the point, kept inside the visible
    // rectangle at the normal scale.
    void drawText(const Point& dest, const Rect& visibleRect);
    // Where drawText puts the bubble.
    Rect getTextRect(const Point& dest, const Rect& visibleRect) const;

private:
    void compose();
    void scheduleUpdate();
    void update();

    std::deque<std::pair<std::string, int64_t>> m_messages;
    std::string m_name;
    Crv::MessageMode m_mode = Crv::MessageNone;
    Color m_color = Color::white;
    CachedText m_cachedText;
    ScheduledEventPtr m_updateEvent;
    Position m_position;
};
