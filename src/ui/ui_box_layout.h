#pragma once

#include <cstdint>
#include <functional>

#include "core/base/rect.h"

#include "ui/ui_layout.h"

// Children in a column or a row, in child order, each taking the space of its
// margins and size, with a fixed spacing between them. Only visible children
// take part. With fit children the owner is resized to hold them, once the
// running pass is over.
class UIBoxLayout : public UILayout
{
public:
    explicit UIBoxLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void applyStyle(const CVMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    void removeWidget(const UIWidgetPtr& /*widget*/) override { update(); }
    bool isUIBoxLayout() override { return true; }

    void setSpacing(int8_t spacing);
    void setFitChildren(bool fitChildren);
    int8_t getSpacing() const { return m_spacing; }
    bool isFitChildren() const { return m_fitChildren; }

protected:
    // Where a child goes across the stack: its first coordinate and its size.
    struct Span
    {
        int start = 0;
        int extent = 0;
    };
    using CrossPlacement = std::function<Span(const UIWidget& child, const Rect& content)>;
    // Stacks the visible children down (vertical) or along, from the end
    // when asked, each across by the given placement; fits the owner to
    // them when asked. True when a child's rectangle changed.
    bool stackChildren(bool vertical, bool fromEnd, const CrossPlacement& placeAcross);

private:
    bool m_fitChildren = false;
    int8_t m_spacing = 0;
};

class UIVerticalLayout : public UIBoxLayout
{
public:
    explicit UIVerticalLayout(const UIWidgetPtr& parentWidget) : UIBoxLayout(parentWidget) {}

    void applyStyle(const CVMLNodePtr& styleNode) override;
    bool isUIVerticalLayout() override { return true; }

    void setAlignBottom(bool alignBottom);
    bool isAlignBottom() const { return m_alignBottom; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignBottom = false;
};

class UIHorizontalLayout : public UIBoxLayout
{
public:
    explicit UIHorizontalLayout(const UIWidgetPtr& parentWidget) : UIBoxLayout(parentWidget) {}

    void applyStyle(const CVMLNodePtr& styleNode) override;
    bool isUIHorizontalLayout() override { return true; }

    void setAlignRight(bool alignRight);
    bool isAlignRight() const { return m_alignRight; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignRight = false;
};
