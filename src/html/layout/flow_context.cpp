/*
 * Works out what precedes a widget among its parent's children: the nearest floats, the last
 * sibling in the flow and the line of inline-level items it would join. computeFlowContext gathers
 * this in one walk that stops at the widget, using the positions siblings already have.
 * inlineRunWraps instead simulates the line breaking from widths, so it does not depend on those
 * positions. Nothing is kept between calls, and the results point at widgets without owning them.
 */
#include "html/layout/flow_context.h"

#include <algorithm>
#include <optional>

#include "html/layout/size_terms.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

// Displayed, placed by the flow and not absolutely positioned.
bool takesPartInFlow(const UIWidget& sibling)
{
    return sibling.getDisplay() != DisplayType::None && sibling.isInHtmlFlow() &&
           sibling.getPositionType() != PositionType::Absolute;
}

int outerWidth(const UIWidget& w)
{
    return w.getWidth() + w.getMarginLeft() + w.getMarginRight() + w.getPaddingLeft() + w.getPaddingRight();
}

int outerHeight(const UIWidget& w)
{
    return w.getHeight() + w.getMarginTop() + w.getMarginBottom() + w.getPaddingTop() + w.getPaddingBottom();
}

struct LineRun
{
    std::optional<int> top;
    int width = 0;
    UIWidget* tallest = nullptr;
    int tallestHeight = 0;

    void reset() { *this = LineRun(); }

    // An item lower than the line's top starts a new line and discards the old one, so after the
    // walk the run describes the last line. This relies on the siblings having been placed
    // already.
    void add(UIWidget& item)
    {
        const int y = item.getRect().top();
        if (!top)
            top = y;
        if (y > *top) {
            reset();
            top = y;
        }
        width += outerWidth(item);
        if (!tallest || outerHeight(item) > tallestHeight) {
            tallest = &item;
            tallestHeight = outerHeight(item);
        }
    }
};

// Later floats overwrite earlier ones, which leaves the nearest on either side. The sibling's side
// is converted to a physical one but own is not, so the caller has to pass a physical value for
// the comparison to match.
void noteFloat(FlowContext& ctx, UIWidget& sibling, int index, FloatType own)
{
    const FloatType side = physicalFloat(sibling.getFloat());
    if (side == FloatType::Left) {
        ctx.leftFloat = &sibling;
        ctx.leftFloatIndex = index;
    } else {
        ctx.rightFloat = &sibling;
        ctx.rightFloatIndex = index;
    }
    if (side == own)
        ctx.sameSideFloat = &sibling;
}

} // namespace

FloatType physicalFloat(FloatType f)
{
    if (f == FloatType::InlineStart)
        return FloatType::Left;
    if (f == FloatType::InlineEnd)
        return FloatType::Right;
    return f;
}

FlowContext computeFlowContext(const UIWidget& w, FloatType f)
{
    FlowContext ctx;
    const UIWidgetPtr parent = w.getParent();
    if (!parent || w.getPositionType() == PositionType::Absolute)
        return ctx;
    LineRun run;
    int index = -1;
    for (const UIWidgetPtr& sibling : parent->getChildren()) {
        // Counts skipped siblings too, so the stored indexes fit the parent's full child list.
        ++index;
        if (sibling.get() == &w)
            break;
        if (!takesPartInFlow(*sibling))
            continue;
        if (sibling->getFloat() != FloatType::None) {
            noteFloat(ctx, *sibling, index, f);
            continue;
        }
        ctx.prevSibling = sibling.get();
        ctx.prevIndex = index;
        // For a widget that does not float, this field holds the nearest sibling that does not
        // float either.
        if (f == FloatType::None)
            ctx.sameSideFloat = sibling.get();
        if (isInlineLevel(sibling->getDisplay()))
            run.add(*sibling);
        else
            run.reset();
    }
    ctx.lineWidth = run.width;
    ctx.lineTallest = run.tallest;
    ctx.hasLeftFloat = ctx.leftFloat != nullptr;
    ctx.hasRightFloat = ctx.rightFloat != nullptr;
    return ctx;
}

// True when w itself starts a new line; out is then the tallest item of the line before. With room
// for 100 and widths 60, 30 and 40, the third item wraps, since 90 + 40 exceeds 100.
bool inlineRunWraps(const UIWidget& w, UIWidget*& out)
{
    out = nullptr;
    const UIWidgetPtr parent = w.getParent();
    if (!parent || contentWidth(*parent) <= 0)
        return false;
    const int room = contentWidth(*parent);
    int used = 0;
    UIWidget* tallest = nullptr;
    UIWidget* previousTallest = nullptr;
    for (const UIWidgetPtr& c : parent->getChildren()) {
        if (!takesPartInFlow(*c) || c->getFloat() != FloatType::None)
            continue;
        if (!isInlineLevel(c->getDisplay())) {
            used = 0;
            tallest = previousTallest = nullptr;
            if (c.get() == &w)
                return false;
            continue;
        }
        const int itemWidth = std::max(0, c->getWidth()) + c->getMarginLeft() + c->getMarginRight();
        const int itemHeight = c->getHeight() + c->getMarginTop() + c->getMarginBottom();
        // The first item of a line stays on it even when it is wider than the room.
        const bool newLine = used > 0 && used + itemWidth > room;
        if (newLine) {
            previousTallest = tallest;
            used = itemWidth;
            tallest = c.get();
        } else {
            used += itemWidth;
            if (!tallest || itemHeight > tallest->getHeight() + tallest->getMarginTop() + tallest->getMarginBottom())
                tallest = c.get();
        }
        if (c.get() == &w) {
            out = newLine ? previousTallest : nullptr;
            return out != nullptr;
        }
    }
    return false;
}

bool isInMixedInlineRun(const UIWidget& w)
{
    const UIWidgetPtr parent = w.getParent();
    if (!parent || !isInlineLevel(w.getDisplay()))
        return false;
    // Looks at siblings on both sides of w, and a block between them does not matter.
    for (const UIWidgetPtr& c : parent->getChildren()) {
        if (c.get() != &w && takesPartInFlow(*c) && c->getFloat() == FloatType::None && isInlineLevel(c->getDisplay()))
            return true;
    }
    return false;
}

} // namespace html::layout
