#pragma once

// How the anchor layout places a widget shown in HTML mode: the line its
// inline run starts, the width of a centred run, the vertical offset of an
// item in a line of taller items, the containing block of an absolutely
// positioned widget, auto margins, and the amounts that replace the plain
// margins on each edge (collapsed block margins, relative offsets, the one
// pixel between an edge and the edge it hangs on).

#include "core/base/rect.h"
#include "ui/ui_anchor_layout.h"

class UIWidget;

class UIAnchorHtmlPlacement
{
public:
    // Computed once per placement of the widget.
    UIAnchorHtmlPlacement(const UIWidgetPtr& widget, const UIAnchorLayout& layout, const UIAnchorGroup& group);

    // The widget an anchor's hooks are resolved against.
    const UIWidgetPtr& resolutionParent(const UIAnchor& anchor) const;

    // Moves or stretches the rect to the hooked point by the anchor's edge.
    void place(Rect& rect, const UIAnchor& anchor, const UIWidgetPtr& hooked, const UIWidgetPtr& parent, int point,
               bool& verticalPlaced, bool& horizontalPlaced) const;

private:
    void prepareLine();
    void prepareVerticalOffset(const UIAnchorLayout& layout, const UIAnchorGroup& group);
    bool placesByAutoMargins(const UIAnchor& anchor, const UIWidgetPtr& hooked, const UIWidgetPtr& parent) const;
    int autoMarginLeft() const;
    int topAmount(const UIAnchor& anchor, const UIWidget& hooked, const UIWidgetPtr& parent) const;
    int bottomAmount(const UIWidget& hooked, const UIWidgetPtr& parent) const;
    int leftAmount(const UIAnchor& anchor, const UIWidget& hooked, const UIWidgetPtr& parent) const;
    int rightAmount(const UIWidget& hooked) const;

    const UIWidgetPtr& m_widget;
    UIWidgetPtr m_owner;
    UIWidgetPtr m_virtualParent;
    bool m_inline = false;
    int m_lineTop = 0;
    int m_runWidth = 0;
    int m_verticalOffset = 0;
};

// Sets or moves one edge to a target: the first anchor of an axis moves the
// rect, a second one stretches it; a centre moves it.
void placeEdgeAt(Rect& rect, Fw::AnchorEdge edge, int target, bool& verticalPlaced, bool& horizontalPlaced);
