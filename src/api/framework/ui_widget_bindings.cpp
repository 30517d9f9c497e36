// Class UIWidget, first half of its names in the order scripts see them: the
// factory, the child tree, styles, anchors and layout, locking, focus, grabs,
// visibility and state flags, tree queries and the identity getters. The
// second half follows in ui_widget_property_bindings.cpp.

#include <memory>
#include <string>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// Opens the class's names with its factory, followed by the child list and style calls. It expects
// the class to be registered already; bindUIWidget sees to that before calling it.
void bindTreeAndStyle()
{
    using W = UIWidget;
    // Subclasses such as UITextEdit and UIQrCode bind a create of their own, which builds the
    // subclass; this one makes a plain UIWidget.
    bindStatic("UIWidget", "create", [] { return std::make_shared<UIWidget>(); });
    bindMethod<W>("addChild", &W::addChild);
    bindMethod<W>("insertChild", &W::insertChild);
    bindMethod<W>("removeChild", &W::removeChild);
    bindMethod<W>("removeChildByIndex", &W::removeChildByIndex);
    // The calls ending in Child are asked of the parent; focus, lower, raise and lock in the next
    // group are asked of the widget itself.
    bindMethod<W>("focusChild", &W::focusChild);
    bindMethod<W>("focusNextChild", &W::focusNextChild);
    bindMethod<W>("focusPreviousChild", &W::focusPreviousChild);
    bindMethod<W>("lowerChild", &W::lowerChild);
    bindMethod<W>("raiseChild", &W::raiseChild);
    bindMethod<W>("moveChildToIndex", &W::moveChildToIndex);
    bindMethod<W>("reorderChildren", &W::reorderChildren);
    bindMethod<W>("lockChild", &W::lockChild);
    bindMethod<W>("unlockChild", &W::unlockChild);
    bindMethod<W>("mergeStyle", &W::mergeStyle);
    // If a bound member is virtual, the call through its pointer runs the override of the widget's
    // real class, so a subclass need not bind the name again for that.
    bindMethod<W>("applyStyle", &W::applyStyle);
}

// Anchor and layout calls come first, then the widget's own counterparts of the child calls, the
// input grabs, and the calls that work on its children as a whole.
void bindAnchorsAndLocking()
{
    using W = UIWidget;
    // Default arguments are not part of a member pointer's type, so a default written in the C++
    // declaration does not travel with a binding like this one.
    bindMethod<W>("addAnchor", &W::addAnchor);
    bindMethod<W>("removeAnchor", &W::removeAnchor);
    bindMethod<W>("fill", &W::fill);
    bindMethod<W>("centerIn", &W::centerIn);
    bindMethod<W>("breakAnchors", &W::breakAnchors);
    bindMethod<W>("updateParentLayout", &W::updateParentLayout);
    bindMethod<W>("updateLayout", &W::updateLayout);
    bindMethod<W>("lock", &W::lock);
    bindMethod<W>("unlock", &W::unlock);
    bindMethod<W>("focus", &W::focus);
    bindMethod<W>("lower", &W::lower);
    bindMethod<W>("raise", &W::raise);
    bindMethod<W>("grabMouse", &W::grabMouse);
    bindMethod<W>("ungrabMouse", &W::ungrabMouse);
    bindMethod<W>("grabKeyboard", &W::grabKeyboard);
    bindMethod<W>("ungrabKeyboard", &W::ungrabKeyboard);
    bindMethod<W>("bindRectToParent", &W::bindRectToParent);
    // A script that keeps a reference to the widget after this call can test it with isDestroyed,
    // bound in bindStateQueries.
    bindMethod<W>("destroy", &W::destroy);
    bindMethod<W>("destroyChildren", &W::destroyChildren);
    bindMethod<W>("removeChildren", &W::removeChildren);
    bindMethod<W>("hideChildren", &W::hideChildren);
    bindMethod<W>("showChildren", &W::showChildren);
}

// Setters for identity, place in the tree, style and state, with getDisplay and getOverflow kept
// beside their setters rather than among the readers below.
void bindStateSetters()
{
    using W = UIWidget;
    bindMethod<W>("setId", &W::setId);
    // A second script name for the setId member, so the two calls do the same thing and a change
    // to setId's parameters reaches both names.
    bindMethod<W>("setWidgetId", &W::setId);
    bindMethod<W>("setParent", &W::setParent);
    // This is the step that puts a layout to work: building one with its create factory and this
    // widget as argument does not attach it.
    bindMethod<W>("setLayout", &W::setLayout);
    bindMethod<W>("setRect", &W::setRect);
    bindMethod<W>("setStyle", &W::setStyle);
    bindMethod<W>("setStyleFromNode", &W::setStyleFromNode);
    bindMethod<W>("setEnabled", &W::setEnabled);
    bindMethod<W>("setDisabled", &W::setDisabled);
    bindMethod<W>("setVisible", &W::setVisible);
    bindMethod<W>("setClickSound", &W::setClickSound);
    bindMethod<W>("addSound", &W::addSound);
    bindMethod<W>("removeSound", &W::removeSound);
    bindMethod<W>("setDisplay", &W::setDisplay);
    bindMethod<W>("getDisplay", &W::getDisplay);
    // The word form: the one that also sets the clipping.
    bindMethod<W>("setOverflow", static_cast<void (W::*)(const std::string&)>(&W::setOverflow));
    // Needs no cast, having a single overload; for setOverflow a bare &W::setOverflow would not
    // tell the compiler which of its overloads is meant.
    bindMethod<W>("getOverflow", &W::getOverflow);
    // The script name differs from the member: scripts call setConditionIf, while the C++ side is
    // setResultConditionIf. Search for both when tracing a call.
    bindMethod<W>("setConditionIf", &W::setResultConditionIf);
    bindMethod<W>("setOn", &W::setOn);
    bindMethod<W>("setChecked", &W::setChecked);
    bindMethod<W>("setFocusable", &W::setFocusable);
    bindMethod<W>("setPhantom", &W::setPhantom);
    bindMethod<W>("setDraggable", &W::setDraggable);
    bindMethod<W>("setFixedSize", &W::setFixedSize);
    // The word form of setOverflow also sets the clipping, so the order matters when a script
    // calls both on one widget.
    bindMethod<W>("setClipping", &W::setClipping);
    bindMethod<W>("setLastFocusReason", &W::setLastFocusReason);
    bindMethod<W>("setAutoFocusPolicy", &W::setAutoFocusPolicy);
    bindMethod<W>("setAutoRepeatDelay", &W::setAutoRepeatDelay);
    bindMethod<W>("setVirtualOffset", &W::setVirtualOffset);
}

void bindTreeQueries()
{
    using W = UIWidget;
    // This, isEffectivelyVisible and isExplicitlyVisible, the last bound in the next group, are
    // three separate members; do not swap one for another without checking what each tests.
    bindMethod<W>("isVisible", &W::isVisible);
    bindMethod<W>("isEffectivelyVisible", &W::isEffectivelyVisible);
    bindMethod<W>("isChildLocked", &W::isChildLocked);
    bindMethod<W>("hasChild", &W::hasChild);
    bindMethod<W>("getChildIndex", &W::getChildIndex);
    bindMethod<W>("getMarginRect", &W::getMarginRect);
    bindMethod<W>("getPaddingRect", &W::getPaddingRect);
    bindMethod<W>("getChildrenRect", &W::getChildrenRect);
    bindMethod<W>("getAnchoredLayout", &W::getAnchoredLayout);
    bindMethod<W>("getAnchors", &W::getAnchors);
    bindMethod<W>("getAnchorType", &W::getAnchorType);
    bindMethod<W>("getRootParent", &W::getRootParent);
    bindMethod<W>("getChildAfter", &W::getChildAfter);
    bindMethod<W>("getChildBefore", &W::getChildBefore);
    bindMethod<W>("getChildById", &W::getChildById);
    bindMethod<W>("getChildByPos", &W::getChildByPos);
    bindMethod<W>("getChildByIndex", &W::getChildByIndex);
    bindMethod<W>("getChildByState", &W::getChildByState);
    bindMethod<W>("getChildByStyleName", &W::getChildByStyleName);
    bindMethod<W>("getNearestChild", &W::getNearestChild);
    // Not every search has both a singular and a plural recursive form. By position and by state
    // both exist; by id there is only this one, and by style name only
    // recursiveGetChildrenByStyleName.
    bindMethod<W>("recursiveGetChildById", &W::recursiveGetChildById);
    bindMethod<W>("recursiveGetChildByPos", &W::recursiveGetChildByPos);
    bindMethod<W>("recursiveGetChildByState", &W::recursiveGetChildByState);
    bindMethod<W>("recursiveGetChildren", &W::recursiveGetChildren);
    bindMethod<W>("recursiveGetChildrenByPos", &W::recursiveGetChildrenByPos);
    bindMethod<W>("recursiveGetChildrenByMarginPos", &W::recursiveGetChildrenByMarginPos);
    bindMethod<W>("recursiveGetChildrenByState", &W::recursiveGetChildrenByState);
    bindMethod<W>("recursiveGetChildrenByStyleName", &W::recursiveGetChildrenByStyleName);
    bindMethod<W>("backwardsGetWidgetById", &W::backwardsGetWidgetById);
}

// Despite the function's name, the group opens with actions: resize through enable change the
// widget, and the questions start at isActive.
void bindStateQueries()
{
    using W = UIWidget;
    bindMethod<W>("resize", &W::resize);
    bindMethod<W>("move", &W::move);
    bindMethod<W>("rotate", &W::rotate);
    bindMethod<W>("hide", &W::hide);
    bindMethod<W>("show", &W::show);
    bindMethod<W>("disable", &W::disable);
    bindMethod<W>("enable", &W::enable);
    bindMethod<W>("isActive", &W::isActive);
    bindMethod<W>("isEnabled", &W::isEnabled);
    bindMethod<W>("isDisabled", &W::isDisabled);
    bindMethod<W>("isFocused", &W::isFocused);
    bindMethod<W>("isHovered", &W::isHovered);
    bindMethod<W>("isChildHovered", &W::isChildHovered);
    bindMethod<W>("isPressed", &W::isPressed);
    bindMethod<W>("isFirst", &W::isFirst);
    bindMethod<W>("isMiddle", &W::isMiddle);
    bindMethod<W>("isLast", &W::isLast);
    bindMethod<W>("isAlternate", &W::isAlternate);
    bindMethod<W>("isChecked", &W::isChecked);
    bindMethod<W>("isOn", &W::isOn);
    bindMethod<W>("isDragging", &W::isDragging);
    bindMethod<W>("isHidden", &W::isHidden);
    bindMethod<W>("isExplicitlyEnabled", &W::isExplicitlyEnabled);
    bindMethod<W>("isExplicitlyVisible", &W::isExplicitlyVisible);
    bindMethod<W>("isFocusable", &W::isFocusable);
    bindMethod<W>("isPhantom", &W::isPhantom);
    bindMethod<W>("isDraggable", &W::isDraggable);
    bindMethod<W>("isFixedSize", &W::isFixedSize);
    bindMethod<W>("isClipping", &W::isClipping);
    bindMethod<W>("isDestroyed", &W::isDestroyed);
    bindMethod<W>("isFirstOnStyle", &W::isFirstOnStyle);
    bindMethod<W>("isTextWrap", &W::isTextWrap);
    bindMethod<W>("hasChildren", &W::hasChildren);
    // Point and overlap tests each come in three forms, plain, margin and padding, which makes six
    // names; the form chosen decides which box of the widget is tested.
    bindMethod<W>("containsMarginPoint", &W::containsMarginPoint);
    bindMethod<W>("containsPaddingPoint", &W::containsPaddingPoint);
    bindMethod<W>("containsPoint", &W::containsPoint);
    bindMethod<W>("intersects", &W::intersects);
    bindMethod<W>("intersectsMargin", &W::intersectsMargin);
    bindMethod<W>("intersectsPadding", &W::intersectsPadding);
}

// The last group of this half holds only getters. Their setters, where they exist, are in
// bindStateSetters, as with setId and setVirtualOffset.
void bindIdentityGetters()
{
    using W = UIWidget;
    bindMethod<W>("getId", &W::getId);
    bindMethod<W>("getSource", &W::getSource);
    bindMethod<W>("getParent", &W::getParent);
    bindMethod<W>("getFocusedChild", &W::getFocusedChild);
    bindMethod<W>("getHoveredChild", &W::getHoveredChild);
    bindMethod<W>("getChildren", &W::getChildren);
    bindMethod<W>("getReverseChildren", &W::getReverseChildren);
    bindMethod<W>("getFirstChild", &W::getFirstChild);
    bindMethod<W>("getLastChild", &W::getLastChild);
    bindMethod<W>("getLayout", &W::getLayout);
    bindMethod<W>("getStyle", &W::getStyle);
    bindMethod<W>("getChildCount", &W::getChildCount);
    bindMethod<W>("getLastFocusReason", &W::getLastFocusReason);
    bindMethod<W>("getAutoFocusPolicy", &W::getAutoFocusPolicy);
    bindMethod<W>("getAutoRepeatDelay", &W::getAutoRepeatDelay);
    bindMethod<W>("getVirtualOffset", &W::getVirtualOffset);
    bindMethod<W>("getStyleName", &W::getStyleName);
    bindMethod<W>("getLastClickPosition", &W::getLastClickPosition);
}

} // namespace

// Entry point for the class: it registers UIWidget, then calls the groups one by one. The groups
// are local to this file and none registers the class itself, so a new group must be called from
// here, after registerClass, or its names never reach scripts.
void bindUIWidget()
{
    // No base is named, whereas UITextEdit, UIQrCode and UIParticles name UIWidget as theirs; the
    // names added below are what those classes inherit.
    registerClass<UIWidget>();
    bindTreeAndStyle();
    bindAnchorsAndLocking();
    bindStateSetters();
    bindTreeQueries();
    bindStateQueries();
    bindIdentityGetters();
    // Adds the second half of the names. It comes last to keep the order scripts see, and like the
    // groups above it follows the registration.
    bindWidgetProperties();
}

} // namespace api
