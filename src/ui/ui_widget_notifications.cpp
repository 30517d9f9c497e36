// The default notifications of a widget: each raises the widget's Lua event
// of the same name. Text and style land here with their layers.

#include "ui/ui_widget.h"

// Handlers of the Lua event run last, after the text has been wrapped again and the children have
// been moved back inside, so they see the settled layout.
void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // A pure move leaves the size equal and skips the rewrap, unless the text was last wrapped for
    // another width than the new one.
    const bool resized = oldRect.size() != newRect.size();
    if (hasProp(PropTextWrap) && (resized || m_lastWrapWidth != newRect.width()))
        updateText();
    // Children without anchors stay inside; anchored ones follow through
    // the layout, and the HTML layout places its own (a flex line may stick
    // out). A copy: binding a child can run scripts.
    const UIAnchorLayoutPtr anchorLayout =
        m_layout && m_layout->isUIAnchorLayout() ? std::static_pointer_cast<UIAnchorLayout>(m_layout) : nullptr;
    const UIWidgetList children = m_children;
    for (const auto& child : children) {
        // Only HTML children in the flow are skipped; one taken out of the flow is still bound to
        // the parent like a plain child.
        if ((anchorLayout && anchorLayout->hasAnchors(child)) || (child->isOnHtml() && child->isInHtmlFlow()))
            continue;
        // A hidden child is left where it is; onVisibilityChange binds it once it is shown, unless
        // it is anchored.
        if (!child->isHidden())
            child->bindRectToParent();
    }
    // The event passes the new rectangle first, the reverse of this method's own parameters.
    raiseLuaEvent("onGeometryChange", newRect, oldRect);
    repaint();
}

void UIWidget::onLayoutUpdate()
{
    raiseLuaEvent("onLayoutUpdate");
}

void UIWidget::onFocusChange(bool focused, Fw::FocusReason reason)
{
    raiseLuaEvent("onFocusChange", focused, int(reason));
}

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                  Fw::FocusReason reason)
{
    // Raised by focusChild after both widgets had their own onFocusChange. Either child may be
    // null: no focused child when the focus is cleared, no unfocused one when nothing had it.
    raiseLuaEvent("onChildFocusChange", focusedChild, unfocusedChild, int(reason));
}

void UIWidget::onHoverChange(bool hovered)
{
    raiseLuaEvent("onHoverChange", hovered);
}

void UIWidget::onVisibilityChange(bool visible)
{
    // Runs on hiding as well as on showing. It catches up on parent changes that onGeometryChange
    // skipped while the widget was hidden, and does so before the handlers run.
    if (!isAnchored())
        bindRectToParent();
    raiseLuaEvent("onVisibilityChange", visible);
}

bool UIWidget::onDragEnter(const Point& mousePos)
{
    return raiseLuaBoolEvent("onDragEnter", mousePos);
}

bool UIWidget::onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos)
{
    return raiseLuaBoolEvent("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return raiseLuaBoolEvent("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(UIWidgetPtr draggedWidget, const Point& mousePos)
{
    return raiseLuaBoolEvent("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(const std::string_view keyText)
{
    // The view is copied into a string that owns its text, so the event does not depend on the
    // caller's buffer.
    return raiseLuaBoolEvent("onKeyText", std::string(keyText));
}

bool UIWidget::onKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    // The key code is a character-sized type; the cast hands it to Lua as a plain number.
    return raiseLuaBoolEvent("onKeyDown", int(keyCode), keyboardModifiers);
}

bool UIWidget::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return raiseLuaBoolEvent("onKeyPress", int(keyCode), keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    return raiseLuaBoolEvent("onKeyUp", int(keyCode), keyboardModifiers);
}

bool UIWidget::onMouseRelease(const Point& mousePos, uint8_t button)
{
    return raiseLuaBoolEvent("onMouseRelease", mousePos, int(button));
}

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return raiseLuaBoolEvent("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, uint8_t direction)
{
    return raiseLuaBoolEvent("onMouseWheel", mousePos, int(direction));
}

bool UIWidget::onDoubleClick(const Point& mousePos)
{
    return raiseLuaBoolEvent("onDoubleClick", mousePos);
}

void UIWidget::onTextHoverChange(const std::string& text, bool hovered)
{
    raiseLuaEvent("onTextHoverChange", text, hovered);
}

void UIWidget::onTextChange(const std::string_view text, const std::string_view oldText)
{
    // The new text comes first, then the old one, each as its own copy.
    raiseLuaEvent("onTextChange", std::string(text), std::string(oldText));
}

void UIWidget::onFontChange(const std::string_view font)
{
    raiseLuaEvent("onFontChange", std::string(font));
}
