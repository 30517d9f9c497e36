// Fit-content measurement. A flex container's children stack (column) or
// stand in one line that never wraps (row); any other widget's children
// flow: line-breaking ones stand on lines of their own, the others run
// along a line and wrap at the available width.

#include "html/layout/fit_content.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/app/logger.h"
#include "html/dom/html_node.h"
#include "html/layout/flex_layout.h"
#include "html/layout/flow_context.h"
#include "html/layout/size_terms.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

constexpr int kDeriveAvailable = -1;

// Nested measurements on this thread, the flex layout's included.
thread_local int s_depth = 0;

class MeasureDepth
{
public:
    MeasureDepth() { ++s_depth; }
    ~MeasureDepth() { --s_depth; }
    MeasureDepth(const MeasureDepth&) = delete;
    MeasureDepth& operator=(const MeasureDepth&) = delete;
};

enum class Mode : uint8_t { Flow, FlexColumn, FlexRow };

Mode modeOf(const UIWidget& w)
{
    if (!isFlexContainer(w.getDisplay()))
        return Mode::Flow;
    return isColumn(w.getFlexDirection()) ? Mode::FlexColumn : Mode::FlexRow;
}

int gapOf(const UIWidget& w, Mode mode)
{
    if (mode == Mode::FlexColumn)
        return std::max(0, w.getRowGap());
    return mode == Mode::FlexRow ? std::max(0, w.getColumnGap()) : 0;
}

// The lines of the content, filled child by child with outer sizes.
class Lines
{
public:
    Lines(Mode mode, int gap, int available) : m_mode(mode), m_gap(gap), m_available(available) {}

    void add(DisplayType display, const Size& outer)
    {
        if (m_mode == Mode::FlexColumn) {
            if (m_count > 0)
                m_sum += m_gap;
            addOwnLine(outer);
        } else if (m_mode == Mode::FlexRow) {
            m_lineHeight = std::max(m_lineHeight, outer.height());
            m_open += outer.width() + (m_count > 0 ? m_gap : 0);
        } else if (isLineBreaking(display)) {
            addOwnLine(outer);
        } else {
            addToLine(outer);
        }
        ++m_count;
    }

    // The widest line and the summed height, the open line closed.
    Size finish()
    {
        closeLine();
        return {m_widest, m_sum};
    }

private:
    void closeLine()
    {
        m_widest = std::max(m_widest, m_open);
        m_sum += m_lineHeight;
        m_open = 0;
        m_lineHeight = 0;
    }

    void addOwnLine(const Size& outer)
    {
        closeLine();
        m_widest = std::max(m_widest, outer.width());
        m_sum += outer.height();
    }

    void addToLine(const Size& outer)
    {
        if (m_open > 0 && m_available != 0 && m_open + outer.width() > m_available) {
            closeLine();
            m_open = outer.width();
            m_lineHeight = outer.height();
            return;
        }
        m_open += outer.width();
        m_lineHeight = std::max(m_lineHeight, outer.height());
    }

    Mode m_mode;
    int m_gap;
    int m_available;
    int m_widest = 0;
    int m_open = 0;
    int m_lineHeight = 0;
    int m_sum = 0;
    int m_count = 0;
};

bool takesPart(const UIWidget& c)
{
    return c.getFloat() == FloatType::None && c.getPositionType() != PositionType::Absolute &&
           c.getDisplay() != DisplayType::None;
}

bool isTextWidget(const UIWidget& w)
{
    const auto node = std::dynamic_pointer_cast<HtmlNode>(w.getHtmlNode());
    return node && node->getType() == HtmlNodeType::Text;
}

// The child's size before it is measured: a text in a fit-content parent
// counts its natural width; any other text is sized by its own size step.
Size currentSize(UIWidget& c, const UIWidget& parent)
{
    if (isTextWidget(c)) {
        const Size text = c.getHtmlTextIntrinsicSize();
        if (parent.getCssWidth().unit == Unit::FitContent && text.width() > 0)
            return {text.width(), std::max(c.getHeight(), text.height())};
        c.updateSize();
    }
    return {c.getWidth(), c.getHeight()};
}

bool alwaysMeasured(DisplayType d)
{
    return isInlineLevel(d) || d == DisplayType::Flex || d == DisplayType::Grid || isTablePart(d);
}

// A block whose width and height this pass knows already is taken at its
// size without descending into it.
bool needsMeasuring(const UIWidget& c, const Size& current)
{
    if (alwaysMeasured(c.getDisplay()))
        return true;
    const CssLength& width = c.getCssWidth();
    const CssLength& height = c.getCssHeight();
    const bool openWidth = (c.getWidth() < 1 && width.resolved < 0) || (isStale(width) && isRelativeUnit(width.unit));
    const bool hasHeight = current.height() > 0 || height.resolved >= 0;
    return openWidth || !hasHeight || (isStale(height) && isRelativeUnit(height.unit));
}

// Where the child's own inline children wrap: at its content width when it
// is an auto-width line-breaking box that has a width, else not at all.
int availableFor(const UIWidget& c)
{
    const DisplayType d = c.getDisplay();
    if (c.getCssWidth().unit != Unit::Auto || d > DisplayType::ListItem || !isLineBreaking(d) || c.getWidth() < 1)
        return kDeriveAvailable;
    return std::max(0, contentWidth(c));
}

// The child is measured as fit-content; its width record comes back whole,
// so that its own size step still resolves its width. A size the
// measurement gave its rect stays.
class WidthTakenAsFitContent
{
public:
    explicit WidthTakenAsFitContent(UIWidget& w) : m_widget(w), m_saved(w.getCssWidth())
    {
        w.editCssWidth().unit = Unit::FitContent;
    }
    ~WidthTakenAsFitContent() { m_widget.editCssWidth() = m_saved; }
    WidthTakenAsFitContent(const WidthTakenAsFitContent&) = delete;
    WidthTakenAsFitContent& operator=(const WidthTakenAsFitContent&) = delete;

private:
    UIWidget& m_widget;
    CssLength m_saved;
};

Size measure(UIWidget& c)
{
    if (!c.hasChildren())
        return c.getText().empty() ? Size(0, 0) : c.getHtmlTextIntrinsicSize();
    int width = 0, height = 0;
    {
        const int available = availableFor(c);
        WidthTakenAsFitContent fit(c);
        applyFitContentRecursive(c, width, height, available);
    }
    if (isFlexContainer(c.getDisplay()) && !c.isFlexLayoutActive())
        layoutFlex(c);
    return {std::max(width, c.getWidth()), std::max(height, c.getHeight())};
}

// A size not known yet is the resolved one, else the measured one; a known
// one grows to the measured one.
int extent(int current, int resolved, int measured)
{
    if (current <= 0)
        return resolved >= 0 ? resolved : measured;
    return measured > 0 ? std::max(current, measured) : current;
}

Size outerSize(const UIWidget& c, const Size& current, const Size& measured)
{
    const int width = extent(current.width(), c.getCssWidth().resolved, measured.width());
    const int height = extent(current.height(), c.getCssHeight().resolved, measured.height());
    return {std::max(0, width + c.getMarginLeft() + c.getMarginRight()),
            std::max(0, height + c.getMarginTop() + c.getMarginBottom())};
}

bool isPending(const CssLength& length)
{
    return isStale(length) && isRelativeUnit(length.unit);
}

void sizeSelf(UIWidget& w, const Size& content)
{
    if (isPending(w.getCssWidth())) {
        w.resize(std::max(0, content.width() + w.getPaddingLeft() + w.getPaddingRight()), w.getHeight());
        w.markCssSizeResolved(true);
    }
    if (isPending(w.getCssHeight())) {
        w.resize(w.getWidth(), std::max(0, content.height() + w.getPaddingTop() + w.getPaddingBottom()));
        w.markCssSizeResolved(false);
    }
}

int derivedAvailable(const UIWidget& w)
{
    return w.getCssWidth().unit == Unit::FitContent ? 0 : std::max(0, contentWidth(w));
}

} // namespace

void applyFitContentRecursive(UIWidget& widget, int& width, int& height, int availableWidth)
{
    if (s_depth >= kMaxFitContentDepth) {
        g_logger.warning("Fit-content: maximum nesting depth ({}) exceeded, widget '{}' kept at its size",
                         kMaxFitContentDepth, widget.getId());
        return;
    }
    const MeasureDepth depth;
    const Mode mode = modeOf(widget);
    Lines lines(mode, gapOf(widget, mode), availableWidth < 0 ? derivedAvailable(widget) : availableWidth);
    // A text's size step may queue tasks, never change the children; the
    // copy keeps them alive all the same.
    const UIWidgetList children = widget.getChildren();
    for (const UIWidgetPtr& c : children) {
        if (!takesPart(*c))
            continue;
        const Size current = currentSize(*c, widget);
        const Size measured = needsMeasuring(*c, current) ? measure(*c) : Size(0, 0);
        lines.add(c->getDisplay(), outerSize(*c, current, measured));
    }
    const Size content = lines.finish();
    width = std::max(width, content.width());
    height += content.height();
    sizeSelf(widget, content);
}

} // namespace html::layout
