/*
 * Ties widgets to map squares by adding anchors whose target is a square's rectangle on the parent
 * minimap. addPositionAnchor puts one such anchor into the widget's group and updates the layout;
 * the centring and filling calls are built from it. An anchor asked for its point reads the
 * rectangle afresh, so the answer follows the minimap's present camera and scale.
 */
#include "game/ui/ui_map_anchor_layout.h"

#include "game/ui/ui_minimap.h"

UIWidgetPtr UIPositionAnchor::getHookedWidget(const UIWidgetPtr& /*widget*/, const UIWidgetPtr& parentWidget)
{
    return parentWidget;
}

int UIPositionAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& /*parentWidget*/)
{
    const auto minimap = std::dynamic_pointer_cast<UIMinimap>(hookedWidget);
    if (!minimap)
        return 0;
    const Rect r = minimap->getTileRect(m_hookedPosition);
    if (!r.isValid())
        return 0;
    switch (getHookedEdge()) {
        case Fw::AnchorTop:
            return r.top();
        case Fw::AnchorBottom:
            return r.bottom();
        case Fw::AnchorLeft:
            return r.left();
        case Fw::AnchorRight:
            return r.right();
        case Fw::AnchorVerticalCenter:
            // Half the span is added to the near edge and a fraction is dropped: top 100 and
            // bottom 107 give 100 + 7 / 2 = 103.
            return r.top() + (r.bottom() - r.top()) / 2;
        case Fw::AnchorHorizontalCenter:
            return r.left() + (r.right() - r.left()) / 2;
        default:
            return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                                          const Position& position, Fw::AnchorEdge hookedEdge)
{
    if (!anchoredWidget)
        return;
    const UIAnchorGroupPtr group = groupOf(anchoredWidget);
    group->addAnchor(std::make_shared<UIPositionAnchor>(anchoredEdge, position, hookedEdge));
    update();
}

void UIMapAnchorLayout::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& position)
{
    addPositionAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, position, Fw::AnchorHorizontalCenter);
    addPositionAnchor(anchoredWidget, Fw::AnchorVerticalCenter, position, Fw::AnchorVerticalCenter);
}

void UIMapAnchorLayout::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& position)
{
    // Opposite edges are both tied, so the widget takes its size as well as its place from the
    // square and grows with the zoom.
    addPositionAnchor(anchoredWidget, Fw::AnchorLeft, position, Fw::AnchorLeft);
    addPositionAnchor(anchoredWidget, Fw::AnchorRight, position, Fw::AnchorRight);
    addPositionAnchor(anchoredWidget, Fw::AnchorTop, position, Fw::AnchorTop);
    addPositionAnchor(anchoredWidget, Fw::AnchorBottom, position, Fw::AnchorBottom);
}
