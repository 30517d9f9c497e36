// What a widget does with the input the UI manager routes to it: double
// clicks, clicks on text words, the key and mouse propagation, the grabs,
// the pointer queries and the widget's user-interface sounds.

#include "graphics/coords_buffer.h"
#include "graphics/input_event.h"
#include "ui/ui_manager.h"
#include "ui/ui_sound_player.h"
#include "ui/ui_widget.h"

namespace {

// Two left presses at most this far apart make a double click.
constexpr int64_t kDoubleClickMillis = 200;
constexpr uint8_t kTextEvents = EVENT_TEXT_CLICK | EVENT_TEXT_HOVER;

class SilentSoundPlayer final : public UISoundPlayer
{
};

SilentSoundPlayer s_silentPlayer;
UISoundPlayer* s_soundPlayer = &s_silentPlayer;

bool takesInput(const UIWidgetPtr& widget)
{
    return widget->hasProp(PropEnabled) && widget->hasProp(PropVisible);
}

} // namespace

UISoundPlayer& uiSoundPlayer()
{
    return *s_soundPlayer;
}

void setUISoundPlayer(UISoundPlayer* player)
{
    s_soundPlayer = player ? player : &s_silentPlayer;
}

bool UIWidget::onMousePress(const Point& mousePos, uint8_t button)
{
    if (button == Fw::MouseLeftButton) {
        if (m_clickTimerStopped || m_clickTimer.ticksElapsed() > kDoubleClickMillis) {
            m_clickTimer.restart();
            m_clickTimerStopped = false;
            m_lastClickPosition = mousePos;
        } else {
            // A handled double click keeps the sequence going from its first
            // press, so a third quick press is another double click.
            if (onDoubleClick(mousePos))
                return true;
            m_clickTimerStopped = true;
            m_lastClickPosition = mousePos;
        }
    }
    return raiseLuaBoolEvent("onMousePress", mousePos, int(button));
}

bool UIWidget::onClick(const Point& mousePos)
{
    playUiSound(kUiSoundClick);
    if (hasEventListener(EVENT_TEXT_CLICK)) {
        const std::string word = getTextByPos(mousePos);
        if (!word.empty())
            raiseLuaEvent("onTextClick", word, mousePos);
    }
    return raiseLuaBoolEvent("onClick", mousePos);
}

// ---- grabs and pointer queries ---------------------------------------------

void UIWidget::grabMouse()
{
    if (!isDestroyed())
        g_ui.setMouseReceiver(static_self_cast<UIWidget>());
}

void UIWidget::ungrabMouse()
{
    if (g_ui.getMouseReceiver().get() == this)
        g_ui.setMouseReceiver(g_ui.getRootWidget());
}

void UIWidget::grabKeyboard()
{
    if (!isDestroyed())
        g_ui.setKeyboardReceiver(static_self_cast<UIWidget>());
}

void UIWidget::ungrabKeyboard()
{
    if (g_ui.getKeyboardReceiver().get() == this)
        g_ui.setKeyboardReceiver(g_ui.getRootWidget());
}

UIWidgetPtr UIWidget::getHoveredChild() const
{
    // By identity: two widgets may share an id.
    UIWidgetPtr hovered = g_ui.getHoveredWidget();
    if (!hovered || hovered->getParent().get() != this)
        return nullptr;
    return hovered;
}

// ---- key propagation ---------------------------------------------------------

// The focused children that take keys, copied so that handlers changing the
// children do not disturb the walk.
UIWidgetList UIWidget::keyFocusChain() const
{
    UIWidgetList chain;
    for (const auto& child : m_children) {
        if (takesInput(child) && child->hasState(Fw::StateFocus))
            chain.push_back(child);
    }
    return chain;
}

// Offers a key event down the focus chain first; the widget itself handles
// it only when no focused descendant did.
template<typename Handler>
bool UIWidget::propagateKey(const Handler& handle)
{
    for (const auto& child : keyFocusChain()) {
        if (child->propagateKey(handle))
            return true;
    }
    return handle(*this);
}

bool UIWidget::propagateOnKeyText(const std::string_view keyText)
{
    return propagateKey([&](UIWidget& widget) { return widget.onKeyText(keyText); });
}

bool UIWidget::propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    return propagateKey([&](UIWidget& widget) { return widget.onKeyDown(keyCode, keyboardModifiers); });
}

bool UIWidget::propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return propagateKey([&](UIWidget& widget) {
        // A held key reaches a widget at the press and then only once it has
        // been held for that widget's repeat delay.
        if (autoRepeatTicks != 0 && autoRepeatTicks < widget.m_autoRepeatDelay)
            return false;
        return widget.onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
    });
}

bool UIWidget::propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    return propagateKey([&](UIWidget& widget) { return widget.onKeyUp(keyCode, keyboardModifiers); });
}

// ---- mouse lists ---------------------------------------------------------------

bool UIWidget::propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList, bool checkContainsPoint)
{
    if (isClipping() && !containsPaddingPoint(mousePos))
        return false;
    bool stopped = false;
    // Topmost first: the last child is drawn last.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (takesInput(child) && child->propagateOnMouseEvent(mousePos, widgetList, true)) {
            stopped = true;
            break;
        }
    }
    if (checkContainsPoint && !containsPoint(mousePos))
        return stopped;
    widgetList.push_back(static_self_cast<UIWidget>());
    if (!isPhantom() && !isOnHtml())
        return true;
    return stopped || isDraggable();
}

bool UIWidget::propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList)
{
    if (containsPaddingPoint(mousePos)) {
        for (const auto& child : m_children) {
            if (takesInput(child) && child->containsPoint(mousePos))
                child->propagateOnMouseMove(mousePos, mouseMoved, widgetList);
        }
    }
    widgetList.push_back(static_self_cast<UIWidget>());
    return true;
}

// ---- text events -------------------------------------------------------------------

void UIWidget::setEventListener(uint8_t events)
{
    if (hasEventListener(events))
        return;
    m_eventListeners |= events;
    if ((events & kTextEvents) && m_rectToWord.empty() && m_rect.isValid())
        cacheRectToWord();
}

void UIWidget::removeEventListener(uint8_t events)
{
    if (!hasEventListener(events))
        return;
    m_eventListeners &= uint8_t(~events);
    // The words serve both text events: they go with the last listener.
    if ((events & kTextEvents) && !hasEventListener(kTextEvents)) {
        std::vector<TextWordRect>().swap(m_rectToWord);
        m_underlineBuffer = std::make_shared<CoordsBuffer>();
    }
}

std::string UIWidget::getTextByPos(const Point& point) const
{
    for (const auto& entry : m_rectToWord) {
        if (entry.rect.contains(point))
            return entry.word;
    }
    return {};
}

// ---- sounds ----------------------------------------------------------------------------

void UIWidget::addSound(int kind, int soundId)
{
    if (kind <= 0)
        return;
    if (soundId <= 0)
        m_sounds.erase(kind);
    else
        m_sounds[kind] = soundId;
}

void UIWidget::removeSound(int kind)
{
    if (kind <= 0)
        m_sounds.clear();
    else
        m_sounds.erase(kind);
}

void UIWidget::playUiSound(int kind)
{
    if (kind <= 0)
        return;
    const auto it = m_sounds.find(kind);
    if (it != m_sounds.end() && it->second > 0)
        uiSoundPlayer().playUiSoundById(it->second);
}
