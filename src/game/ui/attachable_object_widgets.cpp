// The widgets a thing or a tile carries: placed over it in the game's map
// widget through the map's table of attached widgets. Every way a widget
// leaves its owner raises "onDetached" while the widget is still alive.

#include <algorithm>

#include "core/app/logger.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/ui/ui_map.h"
#include "game/world/attachable_object.h"
#include "script/lua_object_templates.h"
#include "ui/ui_widget.h"

namespace {

// The key of the owner's callback on a widget's destruction.
const std::string kDestroyCallback = "attached-widget-destroy";

} // namespace

void AttachableObject::attachWidget(const UIWidgetPtr& widget)
{
    if (!widget || isWidgetAttached(widget))
        return;
    if (g_map.isWidgetAttached(widget)) {
        g_logger.error("Failed to attach widget {}, this widget is already attached to map.", widget->getId());
        return;
    }
    widget->setDraggable(false);
    widget->setParent(g_client.getMapWidget());
    data().attachedWidgets.push_back(widget);
    const auto self = static_self_cast<AttachableObject>();
    g_map.addAttachedWidgetToObject(widget, self);
    widget->callLuaField("onAttached", attachedObjectToLuaObject());
    // The owner removes the callback whenever it drops the widget, so the
    // plain reference never outlives it.
    widget->addOnDestroyCallback(kDestroyCallback, [this, widget] { detachWidget(widget); });
}

bool AttachableObject::detachWidget(const UIWidgetPtr& widget)
{
    if (!m_data)
        return false;
    auto& widgets = m_data->attachedWidgets;
    const auto it = std::find(widgets.begin(), widgets.end(), widget);
    if (it == widgets.end())
        return false;
    // The map's table may hold the last reference to this owner.
    const auto self = weak_from_this().lock();
    const UIWidgetPtr detached = *it;
    widgets.erase(it);
    dropWidget(detached, true);
    return true;
}

bool AttachableObject::detachWidgetById(const std::string& id)
{
    if (const UIWidgetPtr widget = getAttachedWidgetById(id))
        return detachWidget(widget);
    return false;
}

void AttachableObject::clearAttachedWidgets(bool callEvent)
{
    if (!m_data || m_data->attachedWidgets.empty())
        return;
    const std::vector<UIWidgetPtr> widgets = std::move(m_data->attachedWidgets);
    m_data->attachedWidgets.clear();
    for (const UIWidgetPtr& widget : widgets)
        dropWidget(widget, callEvent);
}

void AttachableObject::dropWidget(const UIWidgetPtr& widget, bool callEvent)
{
    widget->removeOnDestroyCallback(kDestroyCallback);
    if (callEvent)
        widget->callLuaField("onDetached", attachedObjectToLuaObject());
    g_map.removeAttachedWidgetFromObject(widget);
}

UIWidgetPtr AttachableObject::getAttachedWidgetById(const std::string& id) const
{
    for (const UIWidgetPtr& widget : getAttachedWidgets()) {
        if (widget->getId() == id)
            return widget;
    }
    return nullptr;
}

bool AttachableObject::isWidgetAttached(const UIWidgetPtr& widget) const
{
    const auto& widgets = getAttachedWidgets();
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}
