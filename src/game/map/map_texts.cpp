#include <algorithm>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "game/world/animated_text.h"
#include "game/world/static_text.h"

namespace {

// A new number over a young one at its square sits this much lower at most.
constexpr int kStackedTextGap = 12;
constexpr float kStackedTextRise = 48.0f;
// Only a text younger than this share of its life pushes the next one down.
constexpr float kStackedTextAge = 0.25f;

template<typename T>
bool removeByIdentity(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& text)
{
    const auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

void Map::addAnimatedText(const AnimatedTextPtr& text, const Position& position)
{
    // Scripts may hand nil or an object of another class, which arrive empty.
    if (!text || !g_app.isDrawingTexts())
        return;
    g_textDispatcher.addEvent([this, text, position] { placeAnimatedText(text, position); });
}

void Map::addStaticText(const StaticTextPtr& text, const Position& position)
{
    if (!text || !g_app.isDrawingTexts())
        return;
    g_textDispatcher.addEvent([this, text, position] { placeStaticText(text, position); });
}

void Map::placeStaticText(const StaticTextPtr& text, const Position& position)
{
    const auto mode = Crv::MessageMode(text->getMessageMode());
    for (const StaticTextPtr& other : m_staticTexts) {
        // The new bubble's line shows in the one already there.
        if (other->getPosition() == position && other->addMessage(text->getName(), mode, text->getFirstMessage()))
            return;
    }
    text->setPosition(position);
    m_staticTexts.push_back(text);
}

void Map::placeAnimatedText(const AnimatedTextPtr& text, const Position& position)
{
    AnimatedTextPtr previous;
    for (const AnimatedTextPtr& other : m_animatedTexts) {
        if (other->getPosition() != position)
            continue;
        if (other->merge(text))
            return;
        previous = other;
    }
    if (previous) {
        const auto duration = float(g_gameConfig.getAnimatedTextDuration());
        const auto age = float(previous->getTimer().ticksElapsed());
        Point offset = previous->getOffset();
        if (duration * kStackedTextAge > age)
            offset.y += int(float(kStackedTextGap) - age * kStackedTextRise / duration);
        offset.y = std::min(offset.y, kStackedTextGap);
        text->setOffset(offset);
    }
    m_animatedTexts.push_back(text);
    text->setPosition(position);
    text->onAppear();
}

bool Map::removeAnimatedText(const AnimatedTextPtr& text)
{
    return removeByIdentity(m_animatedTexts, text);
}

bool Map::removeStaticText(const StaticTextPtr& text)
{
    return removeByIdentity(m_staticTexts, text);
}

void Map::cleanTexts()
{
    m_animatedTexts.clear();
    m_staticTexts.clear();
}
