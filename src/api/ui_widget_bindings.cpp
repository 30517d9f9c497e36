// Class UIWidget: the widget tree, its identity and lifecycle, locking,
// focus and visibility, the tree queries and the geometry.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// Registers the calls that change the widget tree, together with creation, layout and the basic
// state setters. An overload added to any method bound here makes &W::name ambiguous, because the
// call names no signature; the line then needs a cast to the wanted one.
void bindTreeChanges()
{
    using W = UIWidget;
    // A static function, as there is no widget yet to call it on. It makes a plain UIWidget, never
    // a derived class, and gives it no parent, id or style itself. The result is a shared_ptr, so
    // the widget lives only as long as something holds it: a script that drops it before putting
    // it into a tree loses it.
    bindStatic("UIWidget", "create", [] { return std::make_shared<UIWidget>(); });
    bindMethod<W>("addChild", &W::addChild);
    bindMethod<W>("insertChild", &W::insertChild);
    bindMethod<W>("removeChild", &W::removeChild);
    bindMethod<W>("removeChildByIndex", &W::removeChildByIndex);
    bindMethod<W>("focusChild", &W::focusChild);
    bindMethod<W>("focusNextChild", &W::focusNextChild);
    bindMethod<W>("focusPreviousChild", &W::focusPreviousChild);
    bindMethod<W>("lowerChild", &W::lowerChild);
    bindMethod<W>("raiseChild", &W::raiseChild);
    bindMethod<W>("moveChildToIndex", &W::moveChildToIndex);
    bindMethod<W>("reorderChildren", &W::reorderChildren);
    bindMethod<W>("lockChild", &W::lockChild);
    bindMethod<W>("unlockChild", &W::unlockChild);
    bindMethod<W>("addAnchor", &W::addAnchor);
    bindMethod<W>("removeAnchor", &W::removeAnchor);
    bindMethod<W>("fill", &W::fill);
    bindMethod<W>("centerIn", &W::centerIn);
    bindMethod<W>("breakAnchors", &W::breakAnchors);
    bindMethod<W>("updateParentLayout", &W::updateParentLayout);
    bindMethod<W>("updateLayout", &W::updateLayout);
    // Several operations are registered in two forms, one naming a child and one called on the
    // widget itself: lockChild and lock, focusChild and focus, lowerChild and lower, raiseChild
    // and raise. They are separate C++ methods, so a change to one form has to be checked against
    // the other.
    bindMethod<W>("lock", &W::lock);
    bindMethod<W>("unlock", &W::unlock);
    bindMethod<W>("focus", &W::focus);
    bindMethod<W>("lower", &W::lower);
    bindMethod<W>("raise", &W::raise);
    bindMethod<W>("bindRectToParent", &W::bindRectToParent);
    bindMethod<W>("destroy", &W::destroy);
    bindMethod<W>("destroyChildren", &W::destroyChildren);
    bindMethod<W>("removeChildren", &W::removeChildren);
    bindMethod<W>("hideChildren", &W::hideChildren);
    bindMethod<W>("showChildren", &W::showChildren);
    bindMethod<W>("setId", &W::setId);
    // A second script name for setId, bound to the same method: both calls behave alike, and a
    // change to setId reaches both. It is the one entry in this group whose script name differs
    // from the method it points to.
    bindMethod<W>("setWidgetId", &W::setId);
    bindMethod<W>("setParent", &W::setParent);
    bindMethod<W>("setLayout", &W::setLayout);
    // The matching getRect is registered with the geometry getters, not beside this setter.
    bindMethod<W>("setRect", &W::setRect);
    bindMethod<W>("setEnabled", &W::setEnabled);
    // Not an alias of setEnabled but a method of its own, as are disable and enable, which
    // bindTreeQueries registers. All four names are open to scripts, so a change to how the
    // enabled state is kept has to cover each of them.
    bindMethod<W>("setDisabled", &W::setDisabled);
    bindMethod<W>("setVisible", &W::setVisible);
    bindMethod<W>("setOn", &W::setOn);
    bindMethod<W>("setChecked", &W::setChecked);
    bindMethod<W>("setFocusable", &W::setFocusable);
    bindMethod<W>("setPhantom", &W::setPhantom);
    bindMethod<W>("setDraggable", &W::setDraggable);
    bindMethod<W>("setFixedSize", &W::setFixedSize);
    bindMethod<W>("setLastFocusReason", &W::setLastFocusReason);
    bindMethod<W>("setAutoFocusPolicy", &W::setAutoFocusPolicy);
    bindMethod<W>("setVirtualOffset", &W::setVirtualOffset);
}

// Registers the lookups through children, parents, anchors and layout. The direct lookups and the
// recursive ones are separate methods under separate names, so a script picks the depth of the
// search by the name it calls, for example getChildById or recursiveGetChildById.
void bindTreeQueries()
{
    using W = UIWidget;
    bindMethod<W>("isVisible", &W::isVisible);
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
    bindMethod<W>("recursiveGetChildById", &W::recursiveGetChildById);
    bindMethod<W>("recursiveGetChildByPos", &W::recursiveGetChildByPos);
    bindMethod<W>("recursiveGetChildByState", &W::recursiveGetChildByState);
    bindMethod<W>("recursiveGetChildren", &W::recursiveGetChildren);
    bindMethod<W>("recursiveGetChildrenByPos", &W::recursiveGetChildrenByPos);
    bindMethod<W>("recursiveGetChildrenByMarginPos", &W::recursiveGetChildrenByMarginPos);
    bindMethod<W>("recursiveGetChildrenByState", &W::recursiveGetChildrenByState);
    bindMethod<W>("recursiveGetChildrenByStyleName", &W::recursiveGetChildrenByStyleName);
    bindMethod<W>("backwardsGetWidgetById", &W::backwardsGetWidgetById);
    // From here to the end of the group the entries act on the widget instead of looking something
    // up. The group a method sits in has no effect on scripts: every group binds to the same
    // class, UIWidget.
    bindMethod<W>("resize", &W::resize);
    bindMethod<W>("move", &W::move);
    bindMethod<W>("hide", &W::hide);
    bindMethod<W>("show", &W::show);
    bindMethod<W>("disable", &W::disable);
    bindMethod<W>("enable", &W::enable);
}

// Registers the yes-or-no questions about a widget. Some of their kind are elsewhere: isVisible,
// hasChild and isChildLocked are in bindTreeQueries, and the pointer states such as isHovered and
// isPressed are in bindWidgetInput.
void bindStateQueries()
{
    using W = UIWidget;
    bindMethod<W>("isActive", &W::isActive);
    bindMethod<W>("isEnabled", &W::isEnabled);
    bindMethod<W>("isDisabled", &W::isDisabled);
    bindMethod<W>("isFocused", &W::isFocused);
    bindMethod<W>("isFirst", &W::isFirst);
    bindMethod<W>("isMiddle", &W::isMiddle);
    bindMethod<W>("isLast", &W::isLast);
    bindMethod<W>("isAlternate", &W::isAlternate);
    bindMethod<W>("isChecked", &W::isChecked);
    bindMethod<W>("isOn", &W::isOn);
    bindMethod<W>("isHidden", &W::isHidden);
    // The explicit forms are registered beside isEnabled and isVisible as methods of their own, so
    // scripts can ask either question and must not take one answer for the other.
    bindMethod<W>("isExplicitlyEnabled", &W::isExplicitlyEnabled);
    bindMethod<W>("isExplicitlyVisible", &W::isExplicitlyVisible);
    bindMethod<W>("isFocusable", &W::isFocusable);
    bindMethod<W>("isPhantom", &W::isPhantom);
    bindMethod<W>("isDraggable", &W::isDraggable);
    bindMethod<W>("isFixedSize", &W::isFixedSize);
    bindMethod<W>("isClipping", &W::isClipping);
    bindMethod<W>("isDestroyed", &W::isDestroyed);
    bindMethod<W>("isFirstOnStyle", &W::isFirstOnStyle);
    bindMethod<W>("hasChildren", &W::hasChildren);
    bindMethod<W>("containsMarginPoint", &W::containsMarginPoint);
    bindMethod<W>("containsPaddingPoint", &W::containsPaddingPoint);
    bindMethod<W>("containsPoint", &W::containsPoint);
    bindMethod<W>("intersects", &W::intersects);
    bindMethod<W>("intersectsMargin", &W::intersectsMargin);
    bindMethod<W>("intersectsPadding", &W::intersectsPadding);
}

// Registers the getters for a widget's id, source, relatives and layout. Setters such as setId,
// setParent, setLayout and setVirtualOffset are registered by bindTreeChanges, so a new property
// of this kind touches both functions.
void bindIdentityGetters()
{
    using W = UIWidget;
    bindMethod<W>("getId", &W::getId);
    bindMethod<W>("getSource", &W::getSource);
    bindMethod<W>("getParent", &W::getParent);
    bindMethod<W>("getFocusedChild", &W::getFocusedChild);
    bindMethod<W>("getChildren", &W::getChildren);
    bindMethod<W>("getReverseChildren", &W::getReverseChildren);
    bindMethod<W>("getFirstChild", &W::getFirstChild);
    bindMethod<W>("getLastChild", &W::getLastChild);
    bindMethod<W>("getLayout", &W::getLayout);
    bindMethod<W>("getChildCount", &W::getChildCount);
    bindMethod<W>("getLastFocusReason", &W::getLastFocusReason);
    bindMethod<W>("getAutoFocusPolicy", &W::getAutoFocusPolicy);
    bindMethod<W>("getVirtualOffset", &W::getVirtualOffset);
}

// Registers position, size limits, margins and padding. Margin and padding each have a setter for
// all sides, one for each axis and one for each side. setRect and setFixedSize are not here but in
// bindTreeChanges.
void bindGeometrySetters()
{
    using W = UIWidget;
    bindMethod<W>("setX", &W::setX);
    bindMethod<W>("setY", &W::setY);
    bindMethod<W>("setSize", &W::setSize);
    bindMethod<W>("setMinWidth", &W::setMinWidth);
    bindMethod<W>("setMaxWidth", &W::setMaxWidth);
    bindMethod<W>("setMinHeight", &W::setMinHeight);
    bindMethod<W>("setMaxHeight", &W::setMaxHeight);
    bindMethod<W>("setMinSize", &W::setMinSize);
    bindMethod<W>("setMaxSize", &W::setMaxSize);
    bindMethod<W>("setPosition", &W::setPosition);
    bindMethod<W>("setMargin", &W::setMargin);
    bindMethod<W>("setMarginHorizontal", &W::setMarginHorizontal);
    bindMethod<W>("setMarginVertical", &W::setMarginVertical);
    bindMethod<W>("setMarginTop", &W::setMarginTop);
    bindMethod<W>("setMarginRight", &W::setMarginRight);
    bindMethod<W>("setMarginBottom", &W::setMarginBottom);
    bindMethod<W>("setMarginLeft", &W::setMarginLeft);
    bindMethod<W>("setPadding", &W::setPadding);
    bindMethod<W>("setPaddingHorizontal", &W::setPaddingHorizontal);
    bindMethod<W>("setPaddingVertical", &W::setPaddingVertical);
    bindMethod<W>("setPaddingTop", &W::setPaddingTop);
    bindMethod<W>("setPaddingRight", &W::setPaddingRight);
    bindMethod<W>("setPaddingBottom", &W::setPaddingBottom);
    bindMethod<W>("setPaddingLeft", &W::setPaddingLeft);
}

// Registers the readers for the values above. Margin and padding are read one side at a time, with
// no getter for a whole axis: what setMarginHorizontal sets is read back through getMarginLeft and
// getMarginRight.
void bindGeometryGetters()
{
    using W = UIWidget;
    bindMethod<W>("getX", &W::getX);
    bindMethod<W>("getY", &W::getY);
    bindMethod<W>("getPosition", &W::getPosition);
    bindMethod<W>("getCenter", &W::getCenter);
    bindMethod<W>("getWidth", &W::getWidth);
    bindMethod<W>("getHeight", &W::getHeight);
    bindMethod<W>("getSize", &W::getSize);
    bindMethod<W>("getRect", &W::getRect);
    bindMethod<W>("getMinWidth", &W::getMinWidth);
    bindMethod<W>("getMaxWidth", &W::getMaxWidth);
    bindMethod<W>("getMinHeight", &W::getMinHeight);
    bindMethod<W>("getMaxHeight", &W::getMaxHeight);
    bindMethod<W>("getMinSize", &W::getMinSize);
    bindMethod<W>("getMaxSize", &W::getMaxSize);
    bindMethod<W>("getMarginTop", &W::getMarginTop);
    bindMethod<W>("getMarginRight", &W::getMarginRight);
    bindMethod<W>("getMarginBottom", &W::getMarginBottom);
    bindMethod<W>("getMarginLeft", &W::getMarginLeft);
    bindMethod<W>("getPaddingTop", &W::getPaddingTop);
    bindMethod<W>("getPaddingRight", &W::getPaddingRight);
    bindMethod<W>("getPaddingBottom", &W::getPaddingBottom);
    bindMethod<W>("getPaddingLeft", &W::getPaddingLeft);
    // The last five entries are not geometry getters; they are registered here only by placement,
    // and scripts see them like any other UIWidget method.
    bindMethod<W>("disableUpdateTemporarily", &W::disableUpdateTemporarily);
    bindMethod<W>("getNextWidget", &W::getNextWidget);
    bindMethod<W>("getPrevWidget", &W::getPrevWidget);
    bindMethod<W>("hasAnchoredLayout", &W::hasAnchoredLayout);
    bindMethod<W>("isOnHtml", &W::isOnHtml);
}

} // namespace

// Builds the whole script class from groups spread over several source files. The helpers in the
// unnamed namespace above can be called only from this file; bindWidgetStyle, bindWidgetInput,
// bindWidgetCss, bindWidgetImage, bindWidgetDrawing and bindWidgetText are defined in sibling
// files. A new group has to be called here, or its methods never reach scripts.
void bindUIWidget()
{
    // Comes before every group, since they all bind to this class. No base class is named, unlike
    // Tile, which names AttachableObject.
    registerClass<UIWidget>();
    // No script name appears in two groups, so no group replaces another's entry. Keep it so when
    // adding methods.
    bindTreeChanges();
    bindWidgetStyle();
    bindTreeQueries();
    bindWidgetInput();
    bindStateQueries();
    bindIdentityGetters();
    bindGeometrySetters();
    bindGeometryGetters();
    bindWidgetCss();
    bindWidgetImage();
    bindWidgetDrawing();
    bindWidgetText();
}

} // namespace api
