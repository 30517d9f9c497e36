// The CSS box of a widget: display, the condition result, width and height,
// offsets, line height, overflow with its scroll bar, placement, and the
// lookups of the containing block and of cascaded properties. Every setter
// stores on any widget; only widgets in HTML mode schedule layout work
// (ui_widget_html_tasks.cpp).

#include <string>
#include <string_view>
#include <utility>

#include "core/stdext/string.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_keywords.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

std::string trimmedLowered(std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    return text;
}

// Case-sensitive: callers lower-case first where they must.
Unit detectUnit(std::string_view text)
{
    if (text.empty())
        return Unit::Px;
    if (text.size() == 1)
        return text == "%" ? Unit::Percent : Unit::Px;
    if (text == "auto")
        return Unit::Auto;
    if (text == "fit-content")
        return Unit::FitContent;
    if (text.ends_with("px"))
        return Unit::Px;
    if (text.ends_with("em"))
        return Unit::Em;
    if (text.ends_with('%'))
        return Unit::Percent;
    return Unit::Px;
}

// The number of a length text, its unit suffix removed. An em counts as a
// pixel: the widgets have no font size to multiply by.
int32_t lengthNumber(std::string_view text)
{
    if (text.size() >= 2 && (text.ends_with("px") || text.ends_with("em")))
        text.remove_suffix(2);
    else if (text.ends_with('%'))
        text.remove_suffix(1);
    return css::pixelsOf(text);
}

OverflowType parseOverflow(std::string text)
{
    static constexpr std::pair<std::string_view, OverflowType> kWords[] = {
        {"hidden", OverflowType::Hidden},
        {"scroll", OverflowType::Scroll},
        {"auto", OverflowType::Auto},
        {"clip", OverflowType::Clip},
    };
    stdext::tolower(text);
    return Fw::lookUpWord(kWords, text, OverflowType::Visible);
}

} // namespace

// ---- display and condition ----------------------------------------------------

void UIWidget::setDisplay(DisplayType display)
{
    const DisplayType previous = std::exchange(m_display, display);
    if (previous == display)
        return;
    if (display == DisplayType::None)
        setVisible(false);
    else if (previous == DisplayType::None)
        setVisible(true);
    scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
    // A flex item that is shown or hidden joins or leaves its parent's lines.
    if (display == DisplayType::None || previous == DisplayType::None)
        scheduleParentHtmlFlexLayout();
}

// A false result while a false result already hides the widget keeps the
// display saved first, so that the next true result shows the widget again.
void UIWidget::setResultConditionIf(bool result)
{
    if (result) {
        m_hiddenByCondition = false;
        if (m_display == DisplayType::None)
            setDisplay(m_displayBeforeCondition);
        return;
    }
    if (!m_hiddenByCondition) {
        m_displayBeforeCondition = m_display;
        m_hiddenByCondition = true;
    }
    setDisplay(DisplayType::None);
}

// ---- width and height -----------------------------------------------------------

void UIWidget::applyDimension(bool isWidth, std::string text)
{
    text = trimmedLowered(std::move(text));
    applyDimension(isWidth, detectUnit(text), lengthNumber(text));
    if (m_htmlNode)
        m_htmlNode->setStyle("styles", isWidth ? "width" : "height", std::move(text));
}

void UIWidget::applyDimension(bool isWidth, Unit unit, int value)
{
    value = css::clampedPixels(value);
    if (unit == Unit::Auto && m_positionType == PositionType::Absolute)
        unit = Unit::FitContent;
    CssLength& length = isWidth ? m_cssWidth : m_cssHeight;
    bool scheduleSize = true;
    switch (unit) {
        case Unit::Percent:
            scheduleSize = m_display != DisplayType::Inline;
            length = {Unit::Percent, value, -1, 0, scheduleSize};
            break;
        case Unit::Auto:
            if (isWidth && isBlockFilling(m_display)) {
                scheduleSize = getParent() != nullptr;
                length = {Unit::Auto, value, -1, 0, scheduleSize};
                break;
            }
            [[fallthrough]];
        case Unit::FitContent:
            length = {Unit::FitContent, value, -1, 0, true};
            break;
        case Unit::Px:
        case Unit::Em: {
            const int paddings = !isOnHtml() ? 0
                                 : isWidth   ? m_padding.left + m_padding.right
                                             : m_padding.top + m_padding.bottom;
            const int size = css::clampedPixels(int64_t(value) + paddings);
            // Stored first: outside HTML mode the rect then sets the value
            // to the size the limits let it have.
            length = {unit, size, value, 0, false};
            if (isWidth)
                resize(size, getHeight());
            else
                resize(getWidth(), size);
            scheduleSize = isFlexContainer(m_display);
            break;
        }
    }
    if (!isOnHtml())
        return;
    if (scheduleSize)
        scheduleHtmlTask(PropHtmlUpdateSize);
    refreshHtml(true);
}

// The stored size applied again: a pixel size from the number it was given,
// and not at all while none was given.
void UIWidget::reapplyDimension(bool isWidth)
{
    const CssLength& length = isWidth ? m_cssWidth : m_cssHeight;
    const bool pixels = length.unit == Unit::Px || length.unit == Unit::Em;
    if (pixels && length.resolved < 0)
        return;
    applyDimension(isWidth, length.unit, pixels ? length.resolved : length.value);
}

// A pixel size of an HTML widget holds its paddings: when they change, the
// size follows, so a width or height given before the paddings in one style
// ends the same as one given after them.
void UIWidget::reapplyPixelSizes()
{
    if (!isOnHtml())
        return;
    for (const bool isWidth : {true, false}) {
        const Unit unit = (isWidth ? m_cssWidth : m_cssHeight).unit;
        if (unit == Unit::Px || unit == Unit::Em)
            reapplyDimension(isWidth);
    }
}

// ---- line height and offsets -----------------------------------------------------

void UIWidget::setLineHeight(std::string text)
{
    text = trimmedLowered(std::move(text));
    const int32_t number = lengthNumber(text);
    m_lineHeight = {detectUnit(text), number, number, 0, true};
}

void UIWidget::setPositions(std::string_view edge, const std::string& text)
{
    CssLength* offset = edge == "top"      ? &m_top
                        : edge == "right"  ? &m_right
                        : edge == "bottom" ? &m_bottom
                        : edge == "left"   ? &m_left
                                           : nullptr;
    if (!offset)
        return;
    offset->unit = detectUnit(text);
    offset->value = lengthNumber(text);
}

const CssLength& UIWidget::getOffset(std::string_view edge) const
{
    static const CssLength kNone{Unit::Auto};
    return edge == "top"      ? m_top
           : edge == "right"  ? m_right
           : edge == "bottom" ? m_bottom
           : edge == "left"   ? m_left
                              : kNone;
}

void UIWidget::setPixelOffset(CssLength& offset, int px)
{
    offset.unit = Unit::Px;
    offset.value = css::clampedPixels(px);
    scheduleHtmlTask(PropHtmlUpdateSize);
    scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
    updateLayout();
}

// ---- overflow and its scroll bar ---------------------------------------------------

void UIWidget::setOverflow(OverflowType overflow)
{
    if (std::exchange(m_overflow, overflow) == overflow)
        return;
    if (overflow == OverflowType::Scroll)
        showVerticalScrollBar();
    else if (m_verticalScrollBar)
        m_verticalScrollBar->setVisible(false);
}

void UIWidget::setOverflow(const std::string& text)
{
    const OverflowType overflow = parseOverflow(text);
    setOverflow(overflow);
    setProp(PropClipping,
            overflow == OverflowType::Hidden || overflow == OverflowType::Scroll || overflow == OverflowType::Clip);
}

void UIWidget::showVerticalScrollBar()
{
    if (!m_verticalScrollBar) {
        buildVerticalScrollBar();
        return;
    }
    m_verticalScrollBar->setDisplay(m_display);
    m_verticalScrollBar->setVisible(m_display != DisplayType::None);
}

// Without a parent the bar would have no place beside the widget, so none
// is built; neither is one when the style cannot make it.
void UIWidget::buildVerticalScrollBar()
{
    const UIWidgetPtr parent = getParent();
    if (!parent)
        return;
    const UIWidgetPtr bar = g_ui.createWidget("VerticalScrollBar", nullptr);
    if (!bar)
        return;
    m_verticalScrollBar = bar;
    bar->setDisplay(m_display);
    bar->m_inHtmlFlow = false;
    parent->insertChild(m_childIndex + 1, bar);
    raiseLuaEvent("setVerticalScrollBar", bar);
    for (const Fw::AnchorEdge edge : {Fw::AnchorTop, Fw::AnchorRight, Fw::AnchorBottom})
        bar->addAnchor(edge, m_id, edge);
    bar->raiseLuaEvent("setStep", 48);
    bar->raiseLuaEvent("setPixelsScroll", true);
}

// ---- placement and lookups ---------------------------------------------------------

void UIWidget::setPlacement(const std::string& text)
{
    m_placement = Fw::translatePlacement(text);
    scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
}

UIWidgetPtr UIWidget::getVirtualParent() const
{
    UIWidgetPtr parent = getParent();
    if (m_positionType != PositionType::Absolute)
        return parent;
    for (; parent; parent = parent->getParent()) {
        if (parent->m_positionType != PositionType::Static)
            return parent;
    }
    return nullptr;
}

std::string UIWidget::resolveCascadedStyle(std::string_view name) const
{
    std::string value = m_htmlNode ? m_htmlNode->getStyle(name) : std::string();
    for (UIWidgetPtr parent = getParent(); value.empty() && parent && isTablePart(parent->m_display);
         parent = parent->getParent()) {
        if (parent->m_htmlNode)
            value = parent->m_htmlNode->getStyle(name);
    }
    return value;
}

const StyleRecord& UIWidget::style() const
{
    StyleRecord& r = m_styleRecord;
    r.display = m_display;
    r.position = m_positionType;
    r.width = m_cssWidth;
    r.height = m_cssHeight;
    r.minWidth = m_minSize.width();
    r.minHeight = m_minSize.height();
    r.maxWidth = m_maxSize.width();
    r.maxHeight = m_maxSize.height();
    r.autoMarginTop = m_autoMargin.top;
    r.autoMarginBottom = m_autoMargin.bottom;
    r.autoMarginLeft = m_autoMargin.left;
    r.autoMarginRight = m_autoMargin.right;
    return r;
}
