/*
 * Collects one speaker's lines into a wrapped bubble and lets them expire from the front.
 * addMessage stamps each line with an expiry and has compose rebuild the whole text; a single
 * timer waits for the oldest line, and update drops that line, then either rearms the timer or
 * asks for the bubble's removal from the map. At most one timer is pending, and m_updateEvent is
 * null whenever none is.
 */
#include "game/world/static_text.h"

#include <algorithm>
#include <limits>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "graphics/text/font_manager.h"

namespace {

// Bubbles wrap their lines at this width in pixels.
constexpr int kWrapWidth = 275;
// Where the bubble sits against the speaker's point, at scale 1.
constexpr float kOffsetX = 20.0f;
constexpr float kOffsetY = 5.0f;

const Color kSpeechColor(239, 239, 0);
const Color kMonsterColor(254, 101, 0);
const Color kNpcColor(95, 247, 247);

bool isLoud(Crv::MessageMode mode)
{
    return mode == Crv::MessageYell || mode == Crv::MessageMonsterYell || mode == Crv::MessageBarkLow;
}

} // namespace

StaticText::StaticText()
{
    m_cachedText.setFont(g_gameConfig.getStaticTextFont());
    m_cachedText.setAlign(Fw::AlignCenter);
}

// Replaces only the displayed text, without wrapping; the next compose, from a new or an expiring
// line, overwrites it.
void StaticText::setText(const std::string& text)
{
    m_cachedText.setText(text);
}

void StaticText::setFont(const std::string& fontName)
{
    m_cachedText.setFont(g_fonts.getFont(fontName));
}

bool StaticText::addMessage(const std::string& name, Crv::MessageMode mode, const std::string& text)
{
    // An empty bubble takes on whatever speaker and mode come first; from then on both must match.
    if (m_messages.empty()) {
        m_name = name;
        m_mode = mode;
    } else {
        if (name != m_name || mode != m_mode)
            return false;
        if (m_messages.size() >= kMaxMessages) {
            m_messages.pop_front();
            // The timer was set for the line just dropped. Clearing it makes the end of this
            // method arm one for the new front line.
            if (m_updateEvent) {
                m_updateEvent->cancel();
                m_updateEvent = nullptr;
            }
        }
    }
    // Durations and expiry in 64 bits: a long line or a late clock never wraps.
    int64_t duration = std::max<int64_t>(g_gameConfig.getMinStaticTextDuration(),
                                         int64_t(g_gameConfig.getStaticDurationPerCharacter()) * int64_t(text.size()));
    // With a minimum of 3000 ms and 60 ms per character, 20 bytes of text give 3000 and 100 give
    // 6000, or 12000 when loud.
    if (isLoud(mode))
        duration *= 2;
    // Applied after the doubling, so a loud line while slowed down lasts as long as a plain one at
    // normal speed.
    if (g_app.isSlowedDown())
        duration /= 2;
    m_messages.emplace_back(text, g_clock.millis() + duration);
    compose();
    // A pending timer already waits for the front line, which a line added at the back does not
    // change.
    if (!m_updateEvent)
        scheduleUpdate();
    return true;
}

void StaticText::compose()
{
    std::string text;
    switch (m_mode) {
        case Crv::MessageSay:
            text = m_name + " says:\n";
            m_color = kSpeechColor;
            break;
        case Crv::MessageWhisper:
            text = m_name + " whispers:\n";
            m_color = kSpeechColor;
            break;
        case Crv::MessageYell:
            text = m_name + " yells:\n";
            m_color = kSpeechColor;
            break;
        // These modes show the bare lines, with no header naming the speaker.
        case Crv::MessageSpell:
        case Crv::MessageMonsterSay:
        case Crv::MessageMonsterYell:
        case Crv::MessageBarkLow:
        case Crv::MessageBarkLoud:
            m_color = kMonsterColor;
            break;
        case Crv::MessageNpcFrom:
        case Crv::MessageNpcFromStartBlock:
            text = m_name + " says:\n";
            m_color = kNpcColor;
            break;
        // The lines still show, without a header and in whatever colour was set before.
        default:
            g_logger.warning("Unknown speak type: {}", uint32_t(m_mode));
            break;
    }
    for (size_t i = 0; i < m_messages.size(); ++i) {
        if (i > 0)
            text += "\n";
        text += m_messages[i].first;
    }
    m_cachedText.setText(text);
    m_cachedText.wrapText(kWrapWidth);
}

void StaticText::scheduleUpdate()
{
    // Only the front line's expiry counts. A short line behind a long one outlasts its own time,
    // then gets delay 0 here and goes on the next event. The upper bound keeps the cast to int
    // from overflowing.
    const int64_t delay =
        std::clamp<int64_t>(m_messages.front().second - g_clock.millis(), 0, std::numeric_limits<int32_t>::max());
    // The bubble keeps its event, so the event holds it only weakly: a
    // bubble nobody else holds goes, pending lines and all.
    const std::weak_ptr<StaticText> weakSelf = static_self_cast<StaticText>();
    m_updateEvent = g_dispatcher.scheduleEvent(
        [weakSelf] {
            if (const StaticTextPtr self = weakSelf.lock()) {
                // The event has fired, so it is forgotten before update, which may store a new
                // one.
                self->m_updateEvent = nullptr;
                self->update();
            }
        },
        int(delay));
}

void StaticText::update()
{
    if (!m_messages.empty())
        m_messages.pop_front();
    if (!m_messages.empty()) {
        compose();
        scheduleUpdate();
        return;
    }
    // The removal is queued rather than run here, and the captured pointer keeps the bubble alive
    // until then.
    g_textDispatcher.addEvent([self = static_self_cast<StaticText>()] { g_map.removeStaticText(self); });
}

void StaticText::drawText(const Point& dest, const Rect& visibleRect)
{
    m_cachedText.draw(getTextRect(dest, visibleRect), m_color);
}

Rect StaticText::getTextRect(const Point& dest, const Rect& visibleRect) const
{
    const float scale = g_app.getStaticTextScale();
    const Size& size = m_cachedText.getTextSize();
    // At scale 1 a 100 by 30 text for the point (200, 200) starts at (170, 175); at scale 2 the
    // offsets shrink to 10 and 2.
    Rect rect(dest.x - size.width() / 2 + int(kOffsetX / scale), dest.y - size.height() + int(kOffsetY / scale),
              size.width(), size.height());
    const bool hasSize = !(size.width() == 0 && size.height() == 0);
    const bool hasVisibleRect = !(visibleRect.width() == 0 && visibleRect.height() == 0);
    if (scale != 1.0f || !hasSize || !hasVisibleRect)
        return rect;
    // Right and bottom come first so that left and top win: a bubble larger than the visible area
    // keeps its beginning in view.
    if (rect.right() > visibleRect.right())
        rect.moveRight(visibleRect.right());
    if (rect.bottom() > visibleRect.bottom())
        rect.moveBottom(visibleRect.bottom());
    if (rect.left() < visibleRect.left())
        rect.moveLeft(visibleRect.left());
    if (rect.top() < visibleRect.top())
        rect.moveTop(visibleRect.top());
    return rect;
}
