/*
 * Sets up and tears down the widget tree, forgets widgets as they are destroyed, and reads the
 * live ones for the census. The constructor publishes the object through g_widgetCensus; init then
 * creates the root, which starts as both mouse and keyboard receiver. onWidgetDestroy takes a
 * widget out of the roles it held and, with auto reload on, queues it for a leak check in two
 * timed steps that ends by comparing reference counts.
 */
#include "ui/ui_manager.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "script/lua_interface.h"
#include "script/module_manager.h"

namespace {

// Destroyed widgets are looked at this long after the first of a burst.
constexpr int kLeakCheckDelayMillis = 1000;

// Marks the widgets below the node and counts them; the walk keeps a
// reference to each widget it reaches until the reading is done.
void collectWidgets(const UIWidgetPtr& widget, WidgetCensus::TreeNode& node, std::vector<UIWidgetPtr>& held)
{
    widget->setCensusMarked(true);
    node.id = widget->getId();
    const auto& children = widget->getChildren();
    // The count covers the widgets below the node, not the node itself: two children, one of them
    // with three leaves, give 2 + 3 = 5.
    node.count = int(children.size());
    node.children.reserve(children.size());
    for (const auto& child : children) {
        held.push_back(child);
        auto& childNode = node.children.emplace_back();
        // The recursion appends only to the child's own list, so the childNode reference stays
        // valid.
        collectWidgets(child, childNode, held);
        node.count += childNode.count;
    }
}

} // namespace

UIManager::UIManager()
{
    g_widgetCensus = this;
}

UIManager::~UIManager()
{
    // A census installed later by another object is left in place.
    if (g_widgetCensus == this)
        g_widgetCensus = nullptr;
}

void UIManager::init()
{
    m_rootWidget = std::make_shared<UIWidget>();
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    if (m_rootWidget)
        m_rootWidget->destroy();
    // Dropped after the destroy call, so whatever these members pick up while the tree goes is
    // released too.
    m_mouseReceiver.reset();
    m_keyboardReceiver.reset();
    m_rootWidget.reset();
    m_draggingWidget.reset();
    m_hoveredWidget.reset();
    m_pressedWidget.reset();
    m_destroyedWidgets.clear();
    // The check would run after the tree it looks at is gone.
    if (m_checkEvent)
        m_checkEvent->cancel();
    m_checkEvent.reset();
    m_hoveredWord.clear();
    m_hoveredPath.clear();
    m_pressedPath.clear();
}

void UIManager::resize(const Size& size)
{
    if (m_rootWidget)
        m_rootWidget->setRect(Rect(m_rootWidget->getPosition(), size));
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    // A widget "ok" inside "panel" is reported as "ok (panel)".
    const std::string description =
        widget->getParent() ? widget->getId() + " (" + widget->getParent()->getId() + ")" : widget->getId();
    const AutoStat stat(StatType::kPolling, "UIManager::onWidgetDestroy", description);

    if (m_keyboardReceiver == widget)
        m_keyboardReceiver = m_rootWidget;
    if (m_mouseReceiver == widget)
        m_mouseReceiver = m_rootWidget;
    if (m_hoveredWidget == widget) {
        // Both recomputations are deferred; until they run, m_hoveredWidget still refers to the
        // destroyed widget.
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
    // Released without a click: the widget is gone, whatever it covered.
    if (m_pressedWidget == widget)
        updatePressedWidget(nullptr, Point(), false);
    if (m_draggingWidget == widget)
        updateDraggingWidget(nullptr, std::nullopt);
    if (widget->isOnHtml()) {
        // A widget can be in a path without being the pressed or hovered widget itself, so both
        // lists are searched whatever the tests above found.
        for (UIWidgetList* path : {&m_pressedPath, &m_hoveredPath}) {
            if (const auto it = std::find(path->begin(), path->end(), widget); it != path->end())
                path->erase(it);
        }
    }
    if (m_rootWidget && widget != m_rootWidget && g_modules.isAutoReloadEnabled())
        keepForLeakCheck(widget);
}

void UIManager::keepForLeakCheck(const UIWidgetPtr& widget)
{
    m_destroyedWidgets.push_back(widget);
    // One pending check serves the whole burst: widgets destroyed at 0 and 400 ms are both looked
    // at by the check due at 1000 ms.
    if (m_checkEvent && !m_checkEvent->isExecuted() && !m_checkEvent->isCanceled())
        return;
    m_checkEvent = g_dispatcher.scheduleEvent([this] { checkDestroyedWidgets(); }, kLeakCheckDelayMillis);
}

// Reports destroyed widgets that something (usually a script) still holds.
void UIManager::checkDestroyedWidgets()
{
    g_lua.collectGarbage();
    // Taking the batch out lets widgets destroyed from now on gather for a later check.
    UIWidgetList widgets = std::move(m_destroyedWidgets);
    m_destroyedWidgets.clear();
    g_dispatcher.scheduleEvent(
        [widgets = std::move(widgets)] {
            g_lua.collectGarbage();
            for (const auto& widget : widgets) {
                // The list itself holds one reference, so a count of 1 means nobody else does; a
                // count of 3 is reported as 2.
                if (const long count = widget.use_count(); count != 1)
                    g_logger.warning(fmt::format("Widget '{}' destroyed but still have {} reference(s) left",
                                                 widget->getId(), count - 1));
            }
        },
        1);
}

WidgetCensus::Reading UIManager::readWidgets(const std::set<UIWidget*>& liveWidgets)
{
    // Marks from an earlier reading must go first, or a widget that has since left the tree would
    // still count as part of it.
    for (UIWidget* widget : liveWidgets)
        widget->setCensusMarked(false);

    Reading reading;
    std::vector<UIWidgetPtr> held;
    if (const UIWidgetPtr root = m_rootWidget) {
        held.push_back(root);
        reading.tree = TreeNode{};
        collectWidgets(root, *reading.tree, held);
    }

    reading.widgets.reserve(liveWidgets.size());
    // Live widgets the walk did not reach are still unmarked, which tells them apart from those in
    // the tree.
    for (UIWidget* widget : liveWidgets)
        reading.widgets.push_back({widget->getSource(), widget->getUseCount(), widget->isCensusMarked()});
    return reading;
}
