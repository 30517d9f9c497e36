#include "html/layout/absolute_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "html/layout/fit_content.h"
#include "html/layout/size_terms.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

// The widgets whose step is running: a containing block already being
// updated further up is not updated again, so two boxes cannot loop.
std::vector<const UIWidget*> s_running;

class Running
{
public:
    explicit Running(const UIWidget& w) { s_running.push_back(&w); }
    ~Running() { s_running.pop_back(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    static bool contains(const UIWidget& w)
    {
        return std::find(s_running.begin(), s_running.end(), &w) != s_running.end();
    }
};

// One axis of the box: the start side is left or top, the end side right
// or bottom.
struct Axis
{
    bool horizontal;
    const CssLength& start;
    const CssLength& end;
    const CssLength& size;
    int basis, padStart, padEnd;
    int margins; // the widget's own margins of the axis, summed
    int min, max;
    int startOffset = 0, endOffset = 0;
};

int resolveOffset(const CssLength& offset, int padding, int basis)
{
    if (!isOffsetSet(offset))
        return padding;
    if (offset.unit == Unit::Px)
        return offset.value;
    if (offset.unit == Unit::Percent)
        return static_cast<int>(std::lround(offset.value / 100.0 * basis));
    return 0;
}

int rectSize(const UIWidget& w, bool horizontal)
{
    return horizontal ? w.getWidth() : w.getHeight();
}

void resizeAxis(UIWidget& w, bool horizontal, int size)
{
    if (horizontal)
        w.resize(size, w.getHeight());
    else
        w.resize(w.getWidth(), size);
    w.markCssSizeResolved(horizontal);
}

int measuredContent(UIWidget& w, bool horizontal)
{
    int width = 0, height = 0;
    applyFitContentRecursive(w, width, height, -1);
    return horizontal ? width : height;
}

// Against the size the step gave, since a resize may clamp already and the
// open side must follow the clamped size.
void clampAxis(UIWidget& w, Axis& a, int given)
{
    const int current = std::max(0, given);
    int size = current;
    if (a.min > 0 && size < a.min)
        size = a.min;
    if (a.max > 0 && size > a.max)
        size = a.max;
    if (size == current)
        return;
    resizeAxis(w, a.horizontal, size);
    if (!isOffsetSet(a.start))
        a.startOffset = a.basis - a.endOffset - size - a.margins;
    else
        a.endOffset = a.basis - a.startOffset - size - a.margins;
}

void sizeAxis(UIWidget& w, Axis& a)
{
    a.startOffset = resolveOffset(a.start, a.padStart, a.basis);
    a.endOffset = resolveOffset(a.end, a.padEnd, a.basis);
    int current = rectSize(w, a.horizontal);
    if (current < 0 && a.size.resolved >= 0)
        current = a.size.resolved;
    const bool startSet = isOffsetSet(a.start), endSet = isOffsetSet(a.end);
    if (startSet && endSet && isAutoOrFit(a.size.unit)) {
        current = std::max(0, a.basis - a.startOffset - a.endOffset - a.margins);
        resizeAxis(w, a.horizontal, current);
    } else if (startSet && endSet) {
        a.endOffset = a.basis - a.startOffset - std::max(0, current) - a.margins;
    } else {
        if (isAutoOrFit(a.size.unit)) {
            current = std::max(0, measuredContent(w, a.horizontal));
            resizeAxis(w, a.horizontal, current);
        }
        const int size = std::max(0, current);
        if (startSet) {
            a.endOffset = a.basis - a.startOffset - size - a.margins;
        } else if (endSet) {
            a.startOffset = a.basis - a.endOffset - size - a.margins;
        } else {
            a.startOffset = a.padStart;
            a.endOffset = a.basis - a.padStart - size - a.margins;
        }
    }
    clampAxis(w, a, current);
}

UIWidget::EdgeGroup marginsOf(const UIWidget& w)
{
    return {w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(), w.getMarginLeft()};
}

bool operator==(const UIWidget::EdgeGroup& a, const UIWidget::EdgeGroup& b)
{
    return a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.left == b.left;
}

// The margins the box is sized from: once the step wrote its offsets into
// them, the ones the widget had before, so that running it again gives the
// same box.
UIWidget::EdgeGroup ownMargins(UIWidget& w)
{
    UIWidget::AbsoluteMargins& m = w.editAbsoluteMargins();
    const UIWidget::EdgeGroup current = marginsOf(w);
    if (!m.valid || !(current == m.written))
        m.own = current;
    return m.own;
}

// A side the offsets leave open keeps margin 0.
UIWidget::EdgeGroup finalMargins(const Axis& h, const Axis& v)
{
    UIWidget::EdgeGroup m;
    if (isOffsetSet(h.start) || isOffsetSet(h.end))
        m.left = std::max(0, h.startOffset);
    if (isOffsetSet(h.end))
        m.right = std::max(0, h.endOffset);
    if (isOffsetSet(v.start))
        m.top = std::max(0, v.startOffset);
    if (isOffsetSet(v.end))
        m.bottom = std::max(0, v.endOffset);
    return m;
}

// Each setter clears the margin's auto flag and lets the parent's anchor
// and flex layouts know. Margins that would come out as they are stay
// untouched: clearing and writing them again would run the parent's
// layout eight times over for nothing, which on a resize of a block with
// many boxes is most of the work.
void writeMargins(UIWidget& w, const Axis& h, const Axis& v)
{
    const UIWidget::EdgeGroup m = finalMargins(h, v);
    if (!(m == marginsOf(w)) || w.hasAutoMargin(UIWidget::kEdgeAll)) {
        w.setMarginLeft(0);
        w.setMarginRight(0);
        w.setMarginTop(0);
        w.setMarginBottom(0);
        if (isOffsetSet(h.start) || isOffsetSet(h.end))
            w.setMarginLeft(m.left);
        if (isOffsetSet(h.end))
            w.setMarginRight(m.right);
        if (isOffsetSet(v.start))
            w.setMarginTop(m.top);
        if (isOffsetSet(v.end))
            w.setMarginBottom(m.bottom);
    }
    UIWidget::AbsoluteMargins& remembered = w.editAbsoluteMargins();
    remembered.written = m;
    remembered.valid = true;
}

int basis(int size, int padStart, int padEnd, bool offsetSet)
{
    const int s = std::max(0, size);
    return offsetSet ? s : std::max(0, s + padStart + padEnd);
}

} // namespace

bool applyAbsoluteBox(UIWidget& w)
{
    if (Running::contains(w))
        return true;
    const UIWidgetPtr block = w.getVirtualParent();
    if (!block)
        return false;
    const Running running(w);
    if (!block->isFlexLayoutActive() && !Running::contains(*block))
        block->updateSize();
    const CssLength &left = w.getOffset("left"), &right = w.getOffset("right");
    const CssLength &top = w.getOffset("top"), &bottom = w.getOffset("bottom");
    const UIWidget::EdgeGroup own = ownMargins(w);
    const UIWidget& b = *block;
    Axis h{true,
           left,
           right,
           w.getCssWidth(),
           basis(b.getWidth(), b.getPaddingLeft(), b.getPaddingRight(), isOffsetSet(left) || isOffsetSet(right)),
           b.getPaddingLeft(),
           b.getPaddingRight(),
           own.left + own.right,
           w.getMinWidth(),
           w.getMaxWidth()};
    Axis v{false,
           top,
           bottom,
           w.getCssHeight(),
           basis(b.getHeight(), b.getPaddingTop(), b.getPaddingBottom(), isOffsetSet(top) || isOffsetSet(bottom)),
           b.getPaddingTop(),
           b.getPaddingBottom(),
           own.top + own.bottom,
           w.getMinHeight(),
           w.getMaxHeight()};
    sizeAxis(w, h);
    sizeAxis(w, v);
    writeMargins(w, h, v);
    return true;
}

} // namespace html::layout
