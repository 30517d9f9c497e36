#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/lua_object.h"
#include "core/app/stats.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// A node of the user interface. Every live widget is known to g_stats, which
// reports them grouped by the script location that created them and by their
// place in the tree.
class UIWidget : public LuaObject
{
public:
    UIWidget() { g_stats.addWidget(this); }
    ~UIWidget() override { g_stats.removeWidget(this); }

    const std::string& getId() const { return m_id; }
    void setId(std::string id) { m_id = std::move(id); }

    // The script location that created the widget; empty when none did.
    const std::string& getSource() const { return m_source; }
    void setSource(std::string source) { m_source = std::move(source); }

    const std::vector<UIWidgetPtr>& getChildren() const { return m_children; }
    UIWidgetPtr getParent() const { return m_parent.lock(); }

    // Appends a child, taking it from its former parent. The widget must be
    // owned by a shared pointer. A child that is this widget or one of its
    // ancestors is refused, as it would make the tree a loop.
    void addChild(const UIWidgetPtr& child)
    {
        if (!child)
            return;
        for (const UIWidget* node = this; node; node = node->m_parent.lock().get()) {
            if (node == child.get())
                return;
        }
        if (const auto formerParent = child->getParent())
            std::erase(formerParent->m_children, child);
        child->m_parent = static_self_cast<UIWidget>();
        m_children.push_back(child);
    }

    // Read and written only by the widget report of g_stats: set on the widgets
    // it reaches from the root.
    bool isCensusMarked() const { return m_censusMarked; }
    void setCensusMarked(bool marked) { m_censusMarked = marked; }

private:
    std::string m_id;
    std::string m_source;
    std::vector<UIWidgetPtr> m_children;
    std::weak_ptr<UIWidget> m_parent;
    bool m_censusMarked = false;
};
