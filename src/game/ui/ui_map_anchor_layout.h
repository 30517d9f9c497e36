#pragma once

#include <memory>

#include "game/map/position.h"
#include "ui/ui_anchor_layout.h"

class UIMapAnchorLayout;
using UIMapAnchorLayoutPtr = std::shared_ptr<UIMapAnchorLayout>;

// An anchor that ties an edge of a child to an edge of a map square's
// rectangle on its parent minimap, so the child follows panning and zooming.
class UIPositionAnchor : public UIAnchor
{
public:
    UIPositionAnchor(Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge) :
        UIAnchor(anchoredEdge, {}, hookedEdge), m_hookedPosition(hookedPosition)
    {
    }

    // Always the parent: the minimap.
    UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) override;
    // The hooked edge of the square's rectangle on the minimap; 0 when the
    // square is not shown (another floor) or the hooked widget is no minimap.
    int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) override;

    const Position& getHookedPosition() const { return m_hookedPosition; }

private:
    Position m_hookedPosition;
};

// The minimap's anchor layout: the anchors of its base, plus anchors to map
// positions.
class UIMapAnchorLayout : public UIAnchorLayout
{
public:
    explicit UIMapAnchorLayout(const UIWidgetPtr& parentWidget) : UIAnchorLayout(parentWidget) {}

    void addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& position,
                           Fw::AnchorEdge hookedEdge);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& position);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& position);
};
