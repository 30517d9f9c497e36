#include "game/world/animated_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/stdext/cast.h"
#include "core/stdext/exception.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "graphics/text/font_manager.h"

namespace {

// Texts younger than the duration divided by this still merge.
constexpr double kMergeAgeDivisor = 2.5;
// Placing against the square's point, and the rise and drift over a life.
constexpr float kOffsetX = 24.0f;
constexpr float kOffsetY = 8.0f;
constexpr float kRise = 48.0f;
constexpr float kDriftSquare = 8.0f;
constexpr float kDriftLinear = 4.0f;
// The text fades over the last part of its life after this share of it.
constexpr float kFadeStartDivisor = 1.2f;

// A text reads as a number only when it holds an int: the cast alone wraps
// a wider number round, which would merge two large damage values into a
// negative sum.
bool readNumber(const std::string& text, int64_t& number)
{
    try {
        number = stdext::safe_cast<int>(text);
    } catch (const stdext::exception&) {
        return false;
    }
    int exact = 0;
    return std::from_chars(text.data(), text.data() + text.size(), exact).ec != std::errc::result_out_of_range;
}

} // namespace

AnimatedText::AnimatedText()
{
    m_cachedText.setFont(g_gameConfig.getAnimatedTextFont());
    m_cachedText.setAlign(Fw::AlignLeft);
}

void AnimatedText::setFont(const std::string& fontName)
{
    m_cachedText.setFont(g_fonts.getFont(fontName));
}

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    int duration = g_gameConfig.getAnimatedTextDuration();
    if (g_app.isSlowedDown())
        duration /= 2;
    g_textDispatcher.scheduleEvent([self = static_self_cast<AnimatedText>()] { g_map.removeAnimatedText(self); },
                                   duration);
}

bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    if (other->m_color.rgba() != m_color.rgba() || other->m_cachedText.getFont() != m_cachedText.getFont())
        return false;
    if (double(m_animationTimer.ticksElapsed()) > g_gameConfig.getAnimatedTextDuration() / kMergeAgeDivisor)
        return false;
    int64_t mine = 0;
    int64_t theirs = 0;
    if (!readNumber(getText(), mine) || !readNumber(other->getText(), theirs))
        return false;
    // The sum of two ints is taken in 64 bits, where it cannot overflow.
    m_cachedText.setText(std::to_string(mine + theirs));
    return true;
}

void AnimatedText::drawText(const Point& dest, const Rect& visibleRect)
{
    if (const auto placement = getTextPlacement(dest, visibleRect))
        m_cachedText.draw(placement->first, placement->second);
}

std::optional<std::pair<Rect, Color>> AnimatedText::getTextPlacement(const Point& dest, const Rect& visibleRect) const
{
    const float scale = g_app.getAnimatedTextScale();
    // A zero duration would divide by zero: such a text is simply at its end.
    const int64_t durationMillis = std::max<int64_t>(g_gameConfig.getAnimatedTextDuration(), 1);
    const auto duration = float(durationMillis);
    const auto elapsed = float(m_animationTimer.ticksElapsed());
    const Size& size = m_cachedText.getTextSize();

    int x = int(kOffsetX / scale - float(size.width()) * 0.5f + float(dest.x));
    if (gameFeatures().getFeature(Crv::kFeatureAnimatedTextDrift)) {
        const auto durationSquared = float(durationMillis * durationMillis);
        x = int(float(x) - (scale * kDriftSquare * (elapsed * elapsed) / durationSquared +
                            kDriftLinear * scale * elapsed / duration));
    }
    x += m_offset.x;
    const int y = int(float(dest.y) + kOffsetY / scale - kRise * scale * elapsed / duration) + m_offset.y;

    Rect rect(x, y, size.width(), size.height());
    if (!visibleRect.contains(rect.topLeft()) || !visibleRect.contains(rect.bottomRight()))
        return std::nullopt;
    if (scale != 1.0f) {
        const auto unscale = [scale](int corner) { return int(float(corner) - float(corner) * (1.0f - 1.0f / scale)); };
        rect.moveTo(unscale(rect.left()), unscale(rect.top()));
    }
    Color color = m_color;
    const float fadeStart = duration / kFadeStartDivisor;
    if (elapsed > fadeStart)
        color.setAlpha(1.0f - (elapsed - fadeStart) / (duration - fadeStart));
    return std::make_pair(rect, color);
}
