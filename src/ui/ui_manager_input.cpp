// The UI manager's routing of window input to widgets, and its tracking of
// the hovered, pressed and dragged widgets.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app/event_dispatcher.h"
#include "ui/ui_manager.h"

namespace {

// A pressed draggable widget starts a drag once the pointer is this far from
// where the press landed.
constexpr float kDragStartDistance = 4.0f;

} // namespace

// Keyboard events go to the keyboard receiver and mouse events to the handlers below. Each case
// copies the receiver into a local, so the widget stays alive even when its own handler releases
// the grab or changes the receiver. Without a receiver a key event is dropped, as are event types
// not listed here.
void UIManager::inputEvent(const InputEvent& event)
{
    switch (event.type) {
        case Fw::KeyTextInputEvent:
            if (const auto receiver = m_keyboardReceiver)
                receiver->propagateOnKeyText(event.keyText);
            break;
        case Fw::KeyDownInputEvent:
            if (const auto receiver = m_keyboardReceiver)
                receiver->propagateOnKeyDown(event.keyCode, event.keyboardModifiers);
            break;
        case Fw::KeyPressInputEvent:
            if (const auto receiver = m_keyboardReceiver)
                receiver->propagateOnKeyPress(event.keyCode, event.keyboardModifiers, event.autoRepeatTicks);
            break;
        case Fw::KeyUpInputEvent:
            if (const auto receiver = m_keyboardReceiver)
                receiver->propagateOnKeyUp(event.keyCode, event.keyboardModifiers);
            break;
        case Fw::MousePressInputEvent:
            onMousePress(event);
            break;
        case Fw::MouseReleaseInputEvent:
            onMouseRelease(event);
            break;
        case Fw::MouseMoveInputEvent:
            onMouseMove(event);
            break;
        case Fw::MouseWheelInputEvent:
            onMouseWheel(event);
            break;
        default:
            break;
    }
}

void UIManager::onMousePress(const InputEvent& event)
{
    m_mousePosition = event.mousePos;
    const UIWidgetPtr receiver = m_mouseReceiver;
    if (!receiver)
        return;
    const Point& pos = event.mousePos;
    UIWidgetList widgets;
    // Gathered before the pressed widget changes, because that step can run click handlers. The
    // loop at the end then works on the widgets that were under the pointer when the press
    // arrived.
    receiver->propagateOnMouseEvent(pos, widgets, false);
    if (event.mouseButton == Fw::MouseLeftButton && !receiver->isHidden()) {
        const UIWidgetPtr pressed = receiver->recursiveGetChildByPos(pos, false);
        const bool enabled = pressed && !pressed->isDisabled();
        // A widget built from HTML is pressed along with the whole gathered path, any other widget
        // alone. When the widget under the pointer is disabled, an empty path or null is passed
        // instead: nothing new is pressed, but whatever was still pressed is released.
        if (pressed && pressed->isOnHtml())
            updatePressedWidgetHTML(enabled ? widgets : UIWidgetList(), pos, true);
        else
            updatePressedWidget(enabled ? pressed : nullptr, pos, true);
    }
    for (const auto& widget : widgets) {
        // Focus is offered before the press, widget by widget. The first one to answer true ends
        // the loop, so those after it get neither.
        widget->recursiveFocus(Fw::FocusByMouse);
        if (widget->onMousePress(pos, event.mouseButton))
            break;
    }
}

void UIManager::onMouseRelease(const InputEvent& event)
{
    m_mousePosition = event.mousePos;
    const Point& pos = event.mousePos;
    const bool leftButton = event.mouseButton == Fw::MouseLeftButton;
    bool clicks = true;
    // The order of the tests matters: the last one ends the drag, so it must run only for a left
    // release with a drag in progress. If it answers false, the drag is over all the same and the
    // release goes on to the widgets as usual, with the click still possible.
    if (m_draggingWidget && leftButton && updateDraggingWidget(nullptr, pos)) {
        // The dragged widget took the release as its drop.
        clicks = false;
    } else if (const UIWidgetPtr receiver = m_mouseReceiver) {
        UIWidgetList widgets;
        receiver->propagateOnMouseEvent(pos, widgets, false);
        // The pressed widget hears its release first, wherever the pointer is.
        if (const UIWidgetPtr pressed = m_pressedWidget) {
            // Taken out of its place and put in front, the pressed widget hears the release once:
            // A, P, B becomes P, A, B. If the pointer has left it, it is simply added.
            const auto it = std::find(widgets.begin(), widgets.end(), pressed);
            if (it != widgets.end())
                widgets.erase(it);
            widgets.push_front(pressed);
        }
        for (const auto& widget : widgets) {
            if (widget->onMouseRelease(pos, event.mouseButton))
                break;
        }
    }
    // Done after the release handlers, so they still see the pressed widget. Only the left button
    // presses, so only the left button releases.
    if (leftButton)
        releasePressed(pos, clicks);
}

// Passes an empty path or null as the new target, so nothing is pressed afterwards. After an
// accepted drop clicks is false, and the old widgets are released without a click.
void UIManager::releasePressed(const Point& point, bool clicks)
{
    // A path whose pressed widget was destroyed is still released, so its
    // other entries neither stay pressed nor hear the next press's click.
    if (m_pressedWidget ? m_pressedWidget->isOnHtml() : !m_pressedPath.empty())
        updatePressedWidgetHTML({}, point, clicks);
    else if (m_pressedWidget)
        updatePressedWidget(nullptr, point, clicks);
}

void UIManager::onMouseMove(const InputEvent& event)
{
    m_mousePosition = event.mousePos;
    const Point& pos = event.mousePos;
    // Comes first so that a drag begun by this move already gets its onDragMove below. The dragged
    // widget, the pressed widget and then the widgets under the pointer are asked in that order,
    // and the first true answer ends the routing.
    startDragWhenFarEnough(event);
    computeHoveredWidget();
    updateHoveredText(true);
    if (const UIWidgetPtr dragging = m_draggingWidget; dragging && dragging->onDragMove(pos, event.mouseMoved))
        return;
    if (const UIWidgetPtr pressed = m_pressedWidget; pressed && pressed->onMouseMove(pos, event.mouseMoved))
        return;
    const UIWidgetPtr receiver = m_mouseReceiver;
    if (!receiver)
        return;
    UIWidgetList widgets;
    receiver->propagateOnMouseMove(pos, event.mouseMoved, widgets);
    for (const auto& widget : widgets) {
        if (widget->onMouseMove(pos, event.mouseMoved))
            break;
    }
}

void UIManager::startDragWhenFarEnough(const InputEvent& event)
{
    const UIWidgetPtr pressed = m_pressedWidget;
    // The last test keeps a running drag from being started again. A widget that refused the drag
    // is not recorded as dragging, so it is asked again on the next move.
    if (!pressed || !pressed->isDraggable() || pressed == m_draggingWidget)
        return;
    const Point delta = event.mousePos - pressed->getLastClickPosition();
    const float dx = float(delta.x);
    const float dy = float(delta.y);
    // Moving 3 right and 3 down is about 4.24 and starts a drag; 2 and 3 is about 3.61 and does
    // not. The drag is given the position before this move: a pointer now at (14, 10) that moved
    // by (5, 0) starts it at (9, 10).
    if (std::sqrt(dx * dx + dy * dy) >= kDragStartDistance)
        updateDraggingWidget(pressed, event.mousePos - event.mouseMoved);
}

void UIManager::onMouseWheel(const InputEvent& event)
{
    m_mousePosition = event.mousePos;
    // The root, not the mouse receiver: a grab does not capture the wheel.
    const UIWidgetPtr root = m_rootWidget;
    if (!root)
        return;
    UIWidgetList widgets;
    root->propagateOnMouseEvent(event.mousePos, widgets, false);
    for (const auto& widget : widgets) {
        if (widget->onMouseWheel(event.mousePos, event.wheelDirection))
            break;
    }
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newWidget, const Point& point, bool clicks)
{
    const UIWidgetPtr oldWidget = m_pressedWidget;
    // Switched before the click is offered, so a click handler that asks for the pressed widget
    // gets the new one. The local keeps the old widget alive through its handler.
    m_pressedWidget = newWidget;
    if (clicks && oldWidget && !oldWidget->isDisabled() && oldWidget->containsPoint(point))
        oldWidget->onClick(point);
    if (newWidget)
        newWidget->updateState(Fw::StatePressed);
    if (oldWidget)
        oldWidget->updateState(Fw::StatePressed);
}

void UIManager::updatePressedWidgetHTML(const UIWidgetList& path, const Point& point, bool clicks)
{
    // The loop below walks this local copy, since a click handler may destroy widgets and so erase
    // entries from m_pressedPath.
    const UIWidgetList oldPath = std::exchange(m_pressedPath, path);
    // The front is the deepest entry, so m_pressedWidget always agrees with the path stored here.
    m_pressedWidget = path.empty() ? nullptr : path.front();
    for (const auto& widget : path) {
        if (!widget->isDisabled())
            widget->updateState(Fw::StatePressed, true);
    }
    // Every old entry is offered the click, whatever the others answer.
    for (auto it = oldPath.rbegin(); it != oldPath.rend(); ++it) {
        const UIWidgetPtr& widget = *it;
        if (clicks && !widget->isDisabled() && widget->containsPoint(point))
            widget->onClick(point);
        // Released whether or not it was offered the click, disabled entries included.
        widget->updateState(Fw::StatePressed, false);
    }
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& newWidget, const std::optional<Point>& point)
{
    // Empty before any handler runs, so none of them sees a drag in progress.
    const UIWidgetPtr oldWidget = std::move(m_draggingWidget);
    m_draggingWidget.reset();
    bool result = false;
    const Point where = point.value_or(Point());
    if (oldWidget) {
        UIWidgetPtr droppedOn;
        if (point && m_rootWidget) {
            // The first widget to accept the drop ends the search. If none does, or there is no
            // point, droppedOn stays null and the old widget is still told that its drag ended.
            for (const auto& widget : m_rootWidget->recursiveGetChildrenByPos(*point)) {
                if (widget->onDrop(oldWidget, *point)) {
                    droppedOn = widget;
                    break;
                }
            }
        }
        result = oldWidget->onDragLeave(droppedOn, where);
        oldWidget->updateState(Fw::StateDragging);
    }
    // Recorded only once the widget accepts, so its enter handler still sees no drag in progress.
    // Accepting makes the result true whatever the old widget answered.
    if (newWidget && newWidget->onDragEnter(where)) {
        m_draggingWidget = newWidget;
        newWidget->updateState(Fw::StateDragging);
        result = true;
    }
    return result;
}

void UIManager::updateHoveredWidget(bool now)
{
    if (now) {
        computeHoveredWidget();
        return;
    }
    if (m_hoverUpdateScheduled)
        return;
    // Further requests return early until computeHoveredWidget clears the flag, so a burst of
    // changes costs one search of the tree.
    m_hoverUpdateScheduled = true;
    g_dispatcher.deferEvent([this] { computeHoveredWidget(); });
}

void UIManager::computeHoveredWidget()
{
    if (!m_rootWidget)
        return;
    m_hoverUpdateScheduled = false;
    UIWidgetPtr hovered = m_rootWidget->recursiveGetChildByPos(m_mousePosition, false);
    if (hovered && hovered->isOnHtml()) {
        UIWidgetList path;
        // The hovered widget is looked for from the root, but the path comes from the mouse
        // receiver, so during a grab it holds only what that receiver gathers.
        if (const UIWidgetPtr receiver = m_mouseReceiver)
            receiver->propagateOnMouseEvent(m_mousePosition, path, false);
        updateHoveredPath(path);
    } else if (!m_hoveredPath.empty()) {
        // The pointer left the HTML widgets: none of them stays hovered.
        updateHoveredPath({});
    }
    // Done after the path update: a disabled widget counts as no hovered widget, so the previous
    // one is told that the pointer left.
    if (hovered && hovered->isDisabled())
        hovered.reset();
    if (hovered == m_hoveredWidget)
        return;
    // The member changes before any handler runs, so handlers that ask for the hovered widget get
    // the new one.
    const UIWidgetPtr oldWidget = std::exchange(m_hoveredWidget, hovered);
    if (oldWidget) {
        oldWidget->updateState(Fw::StateHover);
        oldWidget->onHoverChange(false);
        // The old widget is told that its word is no longer hovered, and the word is emptied in
        // the same step so that it is not compared with the next widget's text.
        if (oldWidget->hasEventListener(EVENT_TEXT_HOVER) && !m_hoveredWord.empty())
            oldWidget->onTextHoverChange(std::exchange(m_hoveredWord, {}), false);
    }
    if (hovered) {
        hovered->updateState(Fw::StateHover, true);
        hovered->onHoverChange(true);
    }
}

// Leaving entries first, from the outermost; then the new ones, deepest
// first. Disabled entries join the path without becoming hovered.
void UIManager::updateHoveredPath(const UIWidgetList& path)
{
    const auto contains = [](const UIWidgetList& list, const UIWidgetPtr& widget) {
        return std::find(list.begin(), list.end(), widget) != list.end();
    };
    // Only the difference is reported: going from C, B, A to D, B, A makes C leave and D enter,
    // while B and A hear nothing.
    const UIWidgetList oldPath = std::exchange(m_hoveredPath, path);
    for (auto it = oldPath.rbegin(); it != oldPath.rend(); ++it) {
        if (contains(path, *it))
            continue;
        (*it)->updateState(Fw::StateHover, false);
        (*it)->onHoverChange(false);
    }
    for (const auto& widget : path) {
        if (widget->isDisabled() || contains(oldPath, widget))
            continue;
        widget->updateState(Fw::StateHover, true);
        widget->onHoverChange(true);
    }
}

void UIManager::updateHoveredText(bool now)
{
    if (!m_hoveredWidget)
        return;
    if (now) {
        computeHoveredText();
        return;
    }
    if (m_textHoverUpdateScheduled)
        return;
    m_textHoverUpdateScheduled = true;
    g_dispatcher.deferEvent([this] { computeHoveredText(); });
}

void UIManager::computeHoveredText()
{
    // Cleared first: a task that finds nothing to do must not block the next.
    m_textHoverUpdateScheduled = false;
    const UIWidgetPtr hovered = m_hoveredWidget;
    if (!m_rootWidget || !hovered || !hovered->hasEventListener(EVENT_TEXT_HOVER))
        return;
    std::string word = hovered->getTextByPos(m_mousePosition);
    // Moving within one word calls no handler. Going from "sword" to "shield" reports "sword" with
    // false, then "shield" with true; a move onto no word reports only the first.
    if (word == m_hoveredWord)
        return;
    const std::string oldWord = std::exchange(m_hoveredWord, word);
    if (!oldWord.empty())
        hovered->onTextHoverChange(oldWord, false);
    if (!word.empty())
        hovered->onTextHoverChange(word, true);
}

void UIManager::onWidgetAppear(const UIWidgetPtr& widget)
{
    // A widget away from the pointer cannot change what lies under it, so no search is queued.
    if (!widget->containsPoint(m_mousePosition))
        return;
    updateHoveredWidget(false);
    updateHoveredText(false);
}

void UIManager::onWidgetDisappear(const UIWidgetPtr& widget)
{
    // The same test serves here: a widget that goes matters only if it covered the pointer.
    onWidgetAppear(widget);
}
