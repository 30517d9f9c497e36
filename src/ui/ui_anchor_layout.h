#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "ui/ui_layout.h"
#include "ui/ui_widget_types.h"

class UIAnchor;
using UIAnchorPtr = std::shared_ptr<UIAnchor>;
using UIAnchorList = std::vector<UIAnchorPtr>;
class UIAnchorGroup;
using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;
class UIAnchorLayout;
using UIAnchorLayoutPtr = std::shared_ptr<UIAnchorLayout>;

// Ties one edge of a widget to an edge of its parent ("parent"), of its
// neighbour in child order ("next", "prev") or of a sibling named by id.
class UIAnchor : public std::enable_shared_from_this<UIAnchor>
{
public:
    UIAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge) :
        m_anchoredEdge(anchoredEdge)
    {
        setHook(hookedWidgetId, hookedEdge);
    }
    virtual ~UIAnchor() = default;

    Fw::AnchorEdge getAnchoredEdge() const { return m_anchoredEdge; }
    Fw::AnchorEdge getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }
    void setHook(std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge);

    // The widget the anchor points at among the parent's children; none when
    // the id names no child or the neighbour does not exist.
    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget);
    // The coordinate of the hooked edge. Hooked to the parent, the point lies
    // on its padding rectangle and scrolls with its virtual offset.
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget);

private:
    // What the id names, decided once rather than on every placement.
    enum class Hook : uint8_t { Parent, Next, Prev, Sibling };

    Fw::AnchorEdge m_anchoredEdge;
    Fw::AnchorEdge m_hookedEdge = Fw::AnchorNone;
    Hook m_hook = Hook::Sibling;
    std::string m_hookedWidgetId;
};

// The anchors of one widget, at most one per anchored edge, in the order
// they were first added.
class UIAnchorGroup : public std::enable_shared_from_this<UIAnchorGroup>
{
public:
    // True when the group changed. An existing anchor of that edge takes the
    // new hook (also "none", which placement skips); "none" adds nothing.
    bool addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge);
    // Replaces the anchor of the same edge, else appends.
    void addAnchor(const UIAnchorPtr& anchor);
    void clearAnchors() { m_anchors.clear(); }

    const UIAnchorList& getAnchors() const { return m_anchors; }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }

private:
    friend class UIAnchorLayout;

    UIAnchorList m_anchors;
    bool m_updated = true;
    // Set while its widget is being placed, so a chain that comes back to it
    // is recognised wherever the chain started.
    bool m_placing = false;
};

// The default layout: resolves the anchors of the owner's children into
// rectangles, placing a hooked sibling before the widgets hooked to it, so
// every anchored widget is placed once per pass however long its chain.
class UIAnchorLayout : public UILayout
{
public:
    explicit UIAnchorLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId,
                   Fw::AnchorEdge hookedEdge);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchors(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);
    // The widget's group; null when it has none.
    UIAnchorGroupPtr getAnchorsGroup(const UIWidgetPtr& anchoredWidget) const;

    void addWidget(const UIWidgetPtr& widget) override;
    void removeWidget(const UIWidgetPtr& widget) override;
    bool isUIAnchorLayout() override { return true; }

    // Places one widget, placing first the siblings it is hooked to; first is
    // the widget whose placement started the chain. False when nothing moved.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup,
                              UIWidgetPtr first = nullptr);

protected:
    bool internalUpdate() override;
    // The group of the widget, created empty when it has none.
    const UIAnchorGroupPtr& groupOf(const UIWidgetPtr& widget);

private:
    void placeHookedFirst(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup,
                          const UIWidgetPtr& parentWidget, const UIWidgetPtr& first);

    absl::flat_hash_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorsGroups;
    // The entries of the running pass; scripts called from inside the pass
    // may change the map itself.
    std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> m_passEntries;
};
