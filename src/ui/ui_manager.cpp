#include "ui/ui_manager.h"

#include <vector>

namespace {

// Marks the widgets below the node and counts them; the walk keeps a
// reference to each widget it reaches until the reading is done.
void collectWidgets(const UIWidgetPtr& widget, WidgetCensus::TreeNode& node, std::vector<UIWidgetPtr>& held)
{
    widget->setCensusMarked(true);
    node.id = widget->getId();
    const auto& children = widget->getChildren();
    node.count = int(children.size());
    node.children.reserve(children.size());
    for (const auto& child : children) {
        held.push_back(child);
        auto& childNode = node.children.emplace_back();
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
    if (g_widgetCensus == this)
        g_widgetCensus = nullptr;
}

void UIManager::init()
{
    m_rootWidget = std::make_shared<UIWidget>();
    m_rootWidget->setId("root");
}

void UIManager::terminate()
{
    if (m_rootWidget)
        m_rootWidget->destroy();
    m_rootWidget.reset();
    m_hoveredWidget.reset();
    m_pressedWidget.reset();
    m_draggingWidget.reset();
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    for (UIWidgetPtr* held : {&m_hoveredWidget, &m_pressedWidget, &m_draggingWidget}) {
        if (*held == widget)
            held->reset();
    }
}

WidgetCensus::Reading UIManager::readWidgets(const std::set<UIWidget*>& liveWidgets)
{
    for (UIWidget* widget : liveWidgets)
        widget->setCensusMarked(false);

    Reading reading;
    std::vector<UIWidgetPtr> held;
    if (const UIWidgetPtr root = m_rootWidget) {
        held.push_back(root);
        collectWidgets(root, reading.tree.emplace(), held);
    }

    reading.widgets.reserve(liveWidgets.size());
    for (UIWidget* widget : liveWidgets)
        reading.widgets.push_back({widget->getSource(), widget->getUseCount(), widget->isCensusMarked()});
    return reading;
}
