#pragma once

#include <cstdint>
#include <memory>

#include "core/app/lua_object.h"
#include "core/cvml/cvml_declarations.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
class UILayout;
using UILayoutPtr = std::shared_ptr<UILayout>;

// Places the children of one widget, its owner. The base keeps the update
// protocol: run now, run once later in the dispatcher's deferred phase,
// suspend and resume, and never nest a pass inside itself. Concrete layouts
// fill in internalUpdate.
//
// The layout refers to its owner without owning it: the owner holds the
// layout, and a link back that owned it would keep both alive for ever once
// the last outside reference went.
class UILayout : public LuaObject
{
public:
    explicit UILayout(const UIWidgetPtr& parentWidget);

    void update();
    void updateLater();

    // Suspensions nest. The counter stops at its largest value rather than
    // wrapping to 0, which would resume updates nobody asked for.
    void disableUpdates();
    void enableUpdates();
    bool isUpdateDisabled() const { return m_updateDisabled != 0; }
    bool isUpdating() const { return m_updating; }

    UIWidgetPtr getParentWidget() const { return m_parentWidget.lock(); }
    void setParent(const UIWidgetPtr& parentWidget) { m_parentWidget = parentWidget; }

    virtual void applyStyle(const CVMLNodePtr& /*styleNode*/) {}
    virtual void addWidget(const UIWidgetPtr& /*widget*/) {}
    virtual void removeWidget(const UIWidgetPtr& /*widget*/) {}
    virtual bool isUIAnchorLayout() { return false; }
    virtual bool isUIBoxLayout() { return false; }
    virtual bool isUIHorizontalLayout() { return false; }
    virtual bool isUIVerticalLayout() { return false; }
    virtual bool isUIGridLayout() { return false; }

protected:
    // Places the children; true when a child's rectangle changed.
    virtual bool internalUpdate() { return false; }
    // A pass normally asks for one more (each child it moves asks its
    // parent's layout to update later), which then finds nothing to change.
    // Placements that cannot settle, such as widgets anchored to each other,
    // would make that an endless series of passes in one deferred phase:
    // after this call, the running pass asks for no further pass.
    void dropFollowUpPass() { m_dropFollowUp = true; }
    // Gives the owner the wanted height (vertical) or width, keeping its
    // top-left corner, in the deferred phase: resizing it now would run this
    // layout again inside its own pass. Nothing when it has that size.
    static void fitOwnerLater(const UIWidgetPtr& owner, int wanted, bool vertical);

private:
    uint8_t m_updateDisabled = 0;
    bool m_updating = false;
    bool m_dropFollowUp = false;
    bool m_updateScheduled = false;
    std::weak_ptr<UIWidget> m_parentWidget;
};
