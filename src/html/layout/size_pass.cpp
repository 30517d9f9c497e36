/*
 * Sizes one HTML widget and then lays out its content. updateSize sends text runs down a short
 * path of their own. For other widgets it finds which dimensions are out of date, resolves them
 * from the containing block or by measuring the content, and then handles the absolute box,
 * fit-content and the layout by display. The order matters, because each step reads the sizes and
 * the pending marks that the earlier ones left in the widget's CSS lengths.
 */
#include "html/layout/size_pass.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "html/dom/html_node.h"
#include "html/layout/absolute_box.h"
#include "html/layout/fit_content.h"
#include "html/layout/flex_layout.h"
#include "html/layout/flow_context.h"
#include "html/layout/size_terms.h"
#include "html/layout/table_layout.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

// Changes of one pixel are rounding noise of the measurements; ignoring
// them keeps the passes from chasing each other. They count from the size
// before the measurement, since measuring the content sizes a pending
// widget itself.
constexpr int kResizeTolerance = 1;

// With a tolerance of 1, going from 100 to 101 keeps 100, while 102 is taken.
int tolerant(int from, int to)
{
    return std::abs(to - from) > kResizeTolerance ? to : from;
}

// A widget without a node, or with a node of another class, fails the cast and is not a text run.
bool isTextRun(const UIWidget& w)
{
    const auto node = std::dynamic_pointer_cast<HtmlNode>(w.getHtmlNode());
    return node && (node->getType() == HtmlNodeType::Text || node->getStyle("inherit-text") == "true");
}

// The width comes from the text when the parent fits its content, otherwise from the parent.
void sizeTextRun(UIWidget& w, UIWidget& parent)
{
    w.setProp(PropTextVerticalAutoResize, true);
    const int textWidth = w.getHtmlTextIntrinsicSize().width();
    const bool mixed = isInMixedInlineRun(w);
    const bool fitParent = parent.getCssWidth().unit == Unit::FitContent;
    int target;
    if (fitParent) {
        w.setProp(PropTextHorizontalAutoResize, true);
        target = textWidth;
        if (parent.getDisplay() == DisplayType::TableCell && parent.getWidth() >= 1) {
            // A cell that already has a width limits its text. A cell of 120 with paddings of 10
            // on each side has room for 100: text of 150 is set to 100 and stops growing sideways,
            // text of 80 keeps its own width.
            const int room = std::max(0, parent.getWidth() - parent.getPaddingLeft() - parent.getPaddingRight());
            if (room > 0 && room < target) {
                w.setProp(PropTextHorizontalAutoResize, false);
                target = room;
            }
        }
    } else {
        w.setProp(PropTextHorizontalAutoResize, false);
        target = parent.getWidth();
        // Text that shares its line with other inline items takes no more than its own width, or
        // it would fill the line and push them off. Text alone keeps the parent's full width.
        if (textWidth > 0 && mixed)
            target = std::min(target, textWidth);
    }
    // The siblings are anchored by each other's widths, so a new width has them all placed again.
    // The test for a change keeps an unchanged run from queuing that work on each pass.
    if (w.getWidth() != target) {
        w.resize(target, w.getHeight());
        if (mixed) {
            const UIWidgetList siblings = parent.getChildren();
            for (const UIWidgetPtr& sibling : siblings)
                sibling->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
            if (!fitParent)
                w.invalidateHtmlAncestorsHeight();
        }
    }
    w.updateText();
}

struct Wanted
{
    bool width = false;
    bool height = false;
};

Wanted wantedDimensions(const UIWidget& w, const UIWidget& parent)
{
    const CssLength& width = w.getCssWidth();
    const CssLength& height = w.getCssHeight();
    const bool flexItem = w.getPositionType() != PositionType::Absolute && isFlexContainer(parent.getDisplay()) &&
                          parent.isFlexLayoutActive();
    // Outside an active flex layout an auto height is not asked for, and fit-content is left to
    // updateSize, which measures it later.
    if (!flexItem)
        return {isStale(width) && (width.unit == Unit::Auto || width.unit == Unit::Percent),
                isStale(height) && height.unit == Unit::Percent};
    Wanted out;
    // For a flex item a width below 1 or a negative resolved value also counts as not measured
    // yet, even when nothing marked it as pending.
    if (isAutoOrFit(width.unit))
        out.width = width.needsUpdate || width.resolved < 0 || w.getWidth() < 1;
    else if (width.unit == Unit::Percent)
        out.width = isStale(width);
    // An auto height is measured only in a column, where it is the item's size along the main
    // axis.
    if (isColumn(parent.getFlexDirection()) && isAutoOrFit(height.unit))
        out.height = height.needsUpdate || w.getHeight() < 1 || height.resolved < 0;
    else if (height.unit == Unit::Percent)
        out.height = isStale(height);
    return out;
}

// A padded item with text is never narrower than its text, whatever the
// measurement of its children gave.
int withText(const UIWidget& w, int measured, int paddings, int textSize)
{
    // Paddings are added after the larger of the two is taken: measured 40, text 60 and paddings
    // 10 give 70. With children the text is not compared, and the same numbers give 50.
    if (!w.getText().empty() && !w.hasChildren())
        return paddings + std::max(measured, textSize);
    const int size = measured + paddings;
    if (size > 0)
        return size;
    return w.getText().empty() ? 0 : std::max(0, paddings + textSize);
}

// The unit is fit-content while it is measured; the one it had comes back.
class MeasuredAsFitContent
{
public:
    // Besides the unit, the length is marked as pending, so that the measurement does not take it
    // for resolved. These marks are not put back; the callers set the length as resolved
    // afterwards.
    explicit MeasuredAsFitContent(CssLength& length) : m_length(length), m_unit(length.unit)
    {
        m_length.needsUpdate = true;
        m_length.version = 0;
        m_length.unit = Unit::FitContent;
    }
    ~MeasuredAsFitContent() { m_length.unit = m_unit; }
    MeasuredAsFitContent(const MeasuredAsFitContent&) = delete;
    MeasuredAsFitContent& operator=(const MeasuredAsFitContent&) = delete;

private:
    CssLength& m_length;
    Unit m_unit;
};

void measureWidth(UIWidget& w)
{
    {
        // The inner scope ends before markCssSizeResolved, so the length has its own unit again
        // when it is marked.
        MeasuredAsFitContent fit(w.editCssWidth());
        const int before = w.getWidth();
        int width = 0, height = 0;
        applyFitContentRecursive(w, width, height, -1);
        const int paddings = w.getPaddingLeft() + w.getPaddingRight();
        const int measured = withText(w, width, paddings, w.getHtmlTextIntrinsicSize().width());
        w.resize(tolerant(before, measured), w.getHeight());
    }
    w.markCssSizeResolved(true);
}

// Heights add up in a column and the tallest counts in a row. Children of 20 and 30 with a gap of
// 5 give 55 in a column and 30 in a row. Hidden and absolute children are skipped before the
// count, so they add no gap.
int childrenExtent(const UIWidget& w, bool column)
{
    int extent = 0, count = 0;
    for (const UIWidgetPtr& c : w.getChildren()) {
        if (c->getDisplay() == DisplayType::None || c->getPositionType() == PositionType::Absolute)
            continue;
        const int outer = std::max(0, c->getHeight()) + c->getMarginTop() + c->getMarginBottom();
        extent = column ? extent + outer : std::max(extent, outer);
        ++count;
    }
    if (column && count >= 2)
        extent += (count - 1) * std::max(0, w.getRowGap());
    return extent;
}

// The measured height, or nothing when the height is to stay as it is.
std::optional<int> measuredHeight(UIWidget& w)
{
    const int paddings = w.getPaddingTop() + w.getPaddingBottom();
    if (!isFlexContainer(w.getDisplay())) {
        int width = 0, height = 0;
        applyFitContentRecursive(w, width, height, -1);
        return withText(w, height, paddings, w.getHtmlTextIntrinsicSize().height());
    }
    const bool column = isColumn(w.getFlexDirection());
    // The height of a wrapping row depends on where its lines break, so the flex layout itself has
    // to run. It needs a width of at least 1 for that; without one the children are measured as a
    // single line.
    if (!column && w.getFlexWrap() != FlexWrap::NoWrap && w.getWidth() >= 1) {
        const int before = w.getHeight();
        layoutFlex(w);
        // A negative height after the layout is no result, so the earlier height is kept if there
        // was one.
        return w.getHeight() < 0 && before >= 1 ? before : std::max(0, w.getHeight());
    }
    const int h = paddings + childrenExtent(w, column);
    // Content that measures nothing does not collapse a container that already has a height.
    if (h <= 0 && w.getHeight() >= 1)
        return std::nullopt;
    return h;
}

void measureHeight(UIWidget& w)
{
    {
        MeasuredAsFitContent fit(w.editCssHeight());
        const int before = w.getHeight();
        const std::optional<int> h = measuredHeight(w);
        // A height the flex layout gave is the container's own.
        const int from = isFlexContainer(w.getDisplay()) ? w.getHeight() : before;
        if (h)
            w.resize(w.getWidth(), tolerant(from, *h));
    }
    w.markCssSizeResolved(false);
}

// An absolutely positioned box measures against the containing block's
// padding box, any other against its content box; negative: not known.
int available(int size, int paddings, bool absolute)
{
    // A block of 200 with paddings of 20 offers 180, or 200 to an absolute box. A negative size
    // passes unchanged, so the caller still sees it as unknown.
    return size < 0 || absolute ? size : size - paddings;
}

// Each dimension is either measured from the content, for auto and fit-content in a flex block, or
// resolved against the block's size.
void resolveDimensions(UIWidget& w, const Wanted& wanted)
{
    const UIWidgetPtr block = w.getVirtualParent();
    if (!block)
        return;
    const bool absolute = w.getPositionType() == PositionType::Absolute;
    const bool flexBlock = isFlexContainer(block->getDisplay());
    // A value of -1 marks a dimension that has nothing to resolve against. If both stay negative,
    // updateDimension is not called.
    int availWidth = -1, availHeight = -1;
    if (wanted.width && flexBlock && isAutoOrFit(w.getCssWidth().unit))
        measureWidth(w);
    else if (wanted.width)
        availWidth = available(block->getWidth(), block->getPaddingLeft() + block->getPaddingRight(), absolute);
    if (wanted.height && flexBlock && isColumn(block->getFlexDirection()) && isAutoOrFit(w.getCssHeight().unit))
        measureHeight(w);
    else if (wanted.height)
        availHeight = available(block->getHeight(), block->getPaddingTop() + block->getPaddingBottom(), absolute);
    if (availWidth >= 0 || availHeight >= 0)
        w.updateDimension(availWidth, availHeight);
}

void clearPending(UIWidget& w)
{
    w.editCssWidth().needsUpdate = false;
    w.editCssHeight().needsUpdate = false;
}

// The search starts at the parent and stops at the innermost table, so a part of a nested table
// does not reach the outer one.
UIWidgetPtr nearestTable(const UIWidget& w)
{
    for (UIWidgetPtr a = w.getParent(); a; a = a->getParent()) {
        if (a->getDisplay() == DisplayType::Table)
            return a;
    }
    return nullptr;
}

// The content's layout by display; false when the flex layout ended it.
bool layOutContent(UIWidget& w)
{
    const DisplayType d = w.getDisplay();
    if (isFlexContainer(d)) {
        layoutFlex(w);
        clearPending(w);
        return false;
    }
    // The range test below depends on DisplayType declaring the table parts after Table and up to
    // TableCaption.
    if (d == DisplayType::Table) {
        updateTableLayout(w);
        applyTableColumnPass(w);
    } else if (d > DisplayType::Table && d <= DisplayType::TableCaption) {
        // The table lays itself out with its column pass, which decides the
        // cells' widths; queued, it does so once for all the parts that ask
        // in one round of the flush instead of once for each of them.
        if (const UIWidgetPtr table = nearestTable(w))
            table->scheduleHtmlTask(PropHtmlUpdateSize);
    }
    return true;
}

} // namespace

void updateSize(UIWidget& w)
{
    const UIWidgetPtr parent = w.getParent();
    if (!w.isInHtmlFlow() || !parent)
        return;
    if (isTextRun(w)) {
        sizeTextRun(w, *parent);
        return;
    }
    if (const Wanted wanted = wantedDimensions(w, *parent); wanted.width || wanted.height)
        resolveDimensions(w, wanted);
    // A false result ends the pass here, before any content is laid out.
    if (w.getPositionType() == PositionType::Absolute && !applyAbsoluteBox(w))
        return;
    // With no children and no text there is nothing to measure, so the pending marks are cleared
    // at once.
    if (!w.hasChildren() && w.getText().empty()) {
        clearPending(w);
        return;
    }
    // Read only now, because resolving the dimensions above may already have brought them up to
    // date.
    const bool fitWidth = isStale(w.getCssWidth()) && w.getCssWidth().unit == Unit::FitContent;
    const bool fitHeight = isStale(w.getCssHeight()) && w.getCssHeight().unit == Unit::FitContent;
    if (fitWidth || fitHeight) {
        if (isFlexContainer(w.getDisplay())) {
            layoutFlex(w);
            clearPending(w);
            return;
        }
        int width = 0, height = 0;
        // The two results are not used: the call is made because measuring sizes the pending
        // widget itself.
        applyFitContentRecursive(w, width, height, -1);
    }
    if (!layOutContent(w))
        return;
    // The text is updated last, when the width it has to fit is settled for this pass.
    if (w.getHtmlNode() && !w.getText().empty())
        w.updateText();
}

} // namespace html::layout
