#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/timer.h"
#include "game/map/position.h"
#include "graphics/text/cached_text.h"

class AnimatedText;
using AnimatedTextPtr = std::shared_ptr<AnimatedText>;

// A short floating text, usually a number, that rises over its square and
// fades out. Two numbers of one colour at one square in quick succession
// are shown as their sum.
class AnimatedText : public LuaObject
{
public:
    AnimatedText();

    std::string getText() const { return m_cachedText.getText(); }
    void setText(const std::string& text) { m_cachedText.setText(text); }
    void setFont(const std::string& fontName);
    const Color& getColor() const { return m_color; }
    void setColor(const Color& color) { m_color = color; }
    const Point& getOffset() const { return m_offset; }
    void setOffset(const Point& offset) { m_offset = offset; }
    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }
    const Timer& getTimer() const { return m_animationTimer; }
    const CachedText& getCachedText() const { return m_cachedText; }

    // Starts the motion and schedules the text's removal from the map.
    void onAppear();
    // Adds a newer number of the same colour and font into this one while
    // this one is young; false, changing nothing, otherwise.
    bool merge(const AnimatedTextPtr& other);
    // Queues the text risen and faded for its age; nothing unless it lies
    // wholly inside the visible rectangle.
    void drawText(const Point& dest, const Rect& visibleRect);
    // Where and in which colour drawText puts the text now; none when it
    // would not lie wholly inside the visible rectangle.
    std::optional<std::pair<Rect, Color>> getTextPlacement(const Point& dest, const Rect& visibleRect) const;

private:
    Color m_color = Color::white;
    Timer m_animationTimer;
    CachedText m_cachedText;
    Point m_offset;
    Position m_position;
};
