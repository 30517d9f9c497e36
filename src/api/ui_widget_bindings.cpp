// Class UIWidget: the widget tree, its identity and lifecycle, locking,
// focus and the tree queries.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

void bindTreeChanges()
{
    using W = UIWidget;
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
    bindMethod<W>("lock", &W::lock);
    bindMethod<W>("unlock", &W::unlock);
    bindMethod<W>("lower", &W::lower);
    bindMethod<W>("raise", &W::raise);
    bindMethod<W>("destroy", &W::destroy);
    bindMethod<W>("destroyChildren", &W::destroyChildren);
    bindMethod<W>("removeChildren", &W::removeChildren);
    bindMethod<W>("setId", &W::setId);
    bindMethod<W>("setWidgetId", &W::setId);
    bindMethod<W>("setParent", &W::setParent);
    bindMethod<W>("setEnabled", &W::setEnabled);
    bindMethod<W>("setPhantom", &W::setPhantom);
    bindMethod<W>("setDraggable", &W::setDraggable);
    bindMethod<W>("setAutoFocusPolicy", &W::setAutoFocusPolicy);
}

void bindTreeQueries()
{
    using W = UIWidget;
    bindMethod<W>("isVisible", &W::isVisible);
    bindMethod<W>("isChildLocked", &W::isChildLocked);
    bindMethod<W>("hasChild", &W::hasChild);
    bindMethod<W>("getChildIndex", &W::getChildIndex);
    bindMethod<W>("getMarginRect", &W::getMarginRect);
    bindMethod<W>("getPaddingRect", &W::getPaddingRect);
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
}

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
    bindMethod<W>("isHidden", &W::isHidden);
    bindMethod<W>("isExplicitlyEnabled", &W::isExplicitlyEnabled);
    bindMethod<W>("isExplicitlyVisible", &W::isExplicitlyVisible);
    bindMethod<W>("isFocusable", &W::isFocusable);
    bindMethod<W>("isPhantom", &W::isPhantom);
    bindMethod<W>("isDraggable", &W::isDraggable);
    bindMethod<W>("isClipping", &W::isClipping);
    bindMethod<W>("isDestroyed", &W::isDestroyed);
    bindMethod<W>("isFirstOnStyle", &W::isFirstOnStyle);
    bindMethod<W>("hasChildren", &W::hasChildren);
    bindMethod<W>("containsMarginPoint", &W::containsMarginPoint);
    bindMethod<W>("containsPaddingPoint", &W::containsPaddingPoint);
    bindMethod<W>("containsPoint", &W::containsPoint);
}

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
    bindMethod<W>("getChildCount", &W::getChildCount);
    bindMethod<W>("getLastFocusReason", &W::getLastFocusReason);
    bindMethod<W>("getAutoFocusPolicy", &W::getAutoFocusPolicy);
    bindMethod<W>("getNextWidget", &W::getNextWidget);
    bindMethod<W>("getPrevWidget", &W::getPrevWidget);
    bindMethod<W>("isOnHtml", &W::isOnHtml);
}

} // namespace

void bindUIWidget()
{
    registerClass<UIWidget>();
    bindTreeChanges();
    bindTreeQueries();
    bindStateQueries();
    bindIdentityGetters();
}

} // namespace api
