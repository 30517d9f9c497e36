// The CSS keys of a style: stored in the widget for the HTML layout, which
// reads them. Container values (direction, wrap, alignment, gaps) update the
// widget's own layout when they change, item values (order, grow, shrink,
// basis, own alignment) its parent's.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

std::string lowered(std::string text)
{
    stdext::tolower(text);
    return text;
}

std::string trimmedLowered(std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    return text;
}

// The keyword parsers lower-case but do not trim.
FlexDirection parseFlexDirection(const std::string& text)
{
    static constexpr std::pair<std::string_view, FlexDirection> kWords[] = {
        {"row-reverse", FlexDirection::RowReverse},
        {"column", FlexDirection::Column},
        {"column-reverse", FlexDirection::ColumnReverse},
    };
    return Fw::lookUpWord(kWords, lowered(text), FlexDirection::Row);
}

FlexWrap parseFlexWrap(const std::string& text)
{
    static constexpr std::pair<std::string_view, FlexWrap> kWords[] = {
        {"wrap", FlexWrap::Wrap},
        {"wrap-reverse", FlexWrap::WrapReverse},
    };
    return Fw::lookUpWord(kWords, lowered(text), FlexWrap::NoWrap);
}

JustifyContent parseJustifyContent(const std::string& text)
{
    static constexpr std::pair<std::string_view, JustifyContent> kWords[] = {
        {"end", JustifyContent::End},
        {"flex-end", JustifyContent::End},
        {"right", JustifyContent::End},
        {"center", JustifyContent::Center},
        {"space-between", JustifyContent::SpaceBetween},
        {"space-around", JustifyContent::SpaceAround},
        {"space-evenly", JustifyContent::SpaceEvenly},
    };
    return Fw::lookUpWord(kWords, lowered(text), JustifyContent::Start);
}

AlignItems parseAlignItems(const std::string& text)
{
    static constexpr std::pair<std::string_view, AlignItems> kWords[] = {
        {"start", AlignItems::Start},   {"flex-start", AlignItems::Start},  {"top", AlignItems::Start},
        {"end", AlignItems::End},       {"flex-end", AlignItems::End},      {"bottom", AlignItems::End},
        {"center", AlignItems::Center}, {"baseline", AlignItems::Baseline},
    };
    return Fw::lookUpWord(kWords, lowered(text), AlignItems::Stretch);
}

AlignContent parseAlignContent(const std::string& text)
{
    static constexpr std::pair<std::string_view, AlignContent> kWords[] = {
        {"start", AlignContent::Start},
        {"flex-start", AlignContent::Start},
        {"top", AlignContent::Start},
        {"end", AlignContent::End},
        {"flex-end", AlignContent::End},
        {"bottom", AlignContent::End},
        {"center", AlignContent::Center},
        {"space-between", AlignContent::SpaceBetween},
        {"space-around", AlignContent::SpaceAround},
        {"space-evenly", AlignContent::SpaceEvenly},
    };
    return Fw::lookUpWord(kWords, lowered(text), AlignContent::Stretch);
}

AlignSelf parseAlignSelf(const std::string& text)
{
    static constexpr std::pair<std::string_view, AlignSelf> kWords[] = {
        {"auto", AlignSelf::Auto},  {"start", AlignSelf::Start},   {"flex-start", AlignSelf::Start},
        {"top", AlignSelf::Start},  {"end", AlignSelf::End},       {"flex-end", AlignSelf::End},
        {"bottom", AlignSelf::End}, {"center", AlignSelf::Center}, {"baseline", AlignSelf::Baseline},
    };
    return Fw::lookUpWord(kWords, lowered(text), AlignSelf::Stretch);
}

// True when the whole text is one float; out holds what was read either way.
bool parseFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

FlexBasis parseFlexBasis(std::string text)
{
    text = trimmedLowered(std::move(text));
    if (text == "auto")
        return {FlexBasis::Auto, 0.0f};
    if (text == "content")
        return {FlexBasis::Content, 0.0f};
    if (text.ends_with('%'))
        return {FlexBasis::Percent, std::strtof(text.substr(0, text.size() - 1).c_str(), nullptr)};
    if (text.ends_with("px"))
        return {FlexBasis::Px, std::strtof(text.substr(0, text.size() - 2).c_str(), nullptr)};
    float amount = 0.0f;
    if (parseFloat(text, amount))
        return {FlexBasis::Px, amount};
    return {FlexBasis::Auto, 0.0f};
}

int parseGapLength(std::string text)
{
    stdext::trim(text);
    if (text.empty() || lowered(text) == "normal")
        return 0;
    if (text.size() >= 3 && text.ends_with("px"))
        text.resize(text.size() - 2);
    return int(stdext::to_number(text));
}

// grow, shrink and basis from one "flex" value.
void applyFlexShorthand(UIWidget& widget, const std::string& text)
{
    std::vector<std::string> parts;
    for (std::string piece : stdext::split(text, " ")) {
        stdext::trim(piece);
        if (!piece.empty())
            parts.push_back(std::move(piece));
    }
    if (parts.empty())
        return;

    float grow = 0.0f, shrink = 0.0f;
    FlexBasis basis;
    const std::string single = parts.size() == 1 ? lowered(parts[0]) : std::string();
    if (single == "auto") {
        grow = shrink = 1.0f;
    } else if (single == "none") {
        grow = shrink = 0.0f;
    } else {
        float ignored = 0.0f;
        const bool plainGrow = parseFloat(parts[0], grow);
        if (plainGrow && parts.size() == 1) {
            shrink = 1.0f;
            basis = {FlexBasis::Px, 0.0f};
        } else {
            const std::string& shrinkText = plainGrow ? parts[1] : parts[0];
            const size_t basisIndex = plainGrow ? (parseFloat(parts[1], ignored) ? 2 : 1) : 0;
            shrink = std::strtof(shrinkText.c_str(), nullptr);
            basis = basisIndex < parts.size() ? parseFlexBasis(parts[basisIndex]) : FlexBasis{FlexBasis::Px, 0.0f};
        }
    }
    widget.setFlexGrow(grow);
    widget.setFlexShrink(shrink);
    widget.setFlexBasis(basis);
}

float nonNegative(float value)
{
    return std::isnan(value) || value < 0.0f ? 0.0f : value;
}

} // namespace

void UIWidget::setDisplay(DisplayType display)
{
    const DisplayType previous = std::exchange(m_display, display);
    if (previous == display)
        return;
    if (display == DisplayType::None)
        setVisible(false);
    else if (previous == DisplayType::None)
        setVisible(true);
}

void UIWidget::setResultConditionIf(bool result)
{
    if (result) {
        if (m_display == DisplayType::None)
            setDisplay(m_displayBeforeCondition);
        return;
    }
    m_displayBeforeCondition = m_display;
    setDisplay(DisplayType::None);
}

void UIWidget::setPositions(std::string_view side, std::string value)
{
    if (side == "top")
        m_positionTop = std::move(value);
    else if (side == "bottom")
        m_positionBottom = std::move(value);
    else if (side == "left")
        m_positionLeft = std::move(value);
    else if (side == "right")
        m_positionRight = std::move(value);
}

const std::string& UIWidget::getPositionValue(std::string_view side) const
{
    static const std::string kNone;
    if (side == "top")
        return m_positionTop;
    if (side == "bottom")
        return m_positionBottom;
    if (side == "left")
        return m_positionLeft;
    if (side == "right")
        return m_positionRight;
    return kNone;
}

void UIWidget::setFlexDirection(FlexDirection direction)
{
    if (std::exchange(m_flexDirection, direction) != direction)
        updateLayout();
}

void UIWidget::setFlexWrap(FlexWrap wrap)
{
    if (std::exchange(m_flexWrap, wrap) != wrap)
        updateLayout();
}

void UIWidget::setJustifyContent(JustifyContent justify)
{
    if (std::exchange(m_justifyContent, justify) != justify)
        updateLayout();
}

void UIWidget::setAlignItems(AlignItems align)
{
    if (std::exchange(m_alignItems, align) != align)
        updateLayout();
}

void UIWidget::setAlignContent(AlignContent align)
{
    if (std::exchange(m_alignContent, align) != align)
        updateLayout();
}

void UIWidget::setRowGap(int gap)
{
    setGap(gap, m_columnGap);
}

void UIWidget::setColumnGap(int gap)
{
    setGap(m_rowGap, gap);
}

void UIWidget::setGap(int rowGap, int columnGap)
{
    rowGap = std::max(rowGap, 0);
    columnGap = std::max(columnGap, 0);
    const bool changed = rowGap != m_rowGap || columnGap != m_columnGap;
    m_rowGap = rowGap;
    m_columnGap = columnGap;
    if (changed)
        updateLayout();
}

void UIWidget::setFlexOrder(int order)
{
    if (std::exchange(m_flexOrder, order) != order)
        updateParentLayout();
}

void UIWidget::setFlexGrow(float grow)
{
    grow = nonNegative(grow);
    if (std::fabs(grow - m_flexGrow) < 1e-6f)
        return;
    m_flexGrow = grow;
    updateParentLayout();
}

void UIWidget::setFlexShrink(float shrink)
{
    shrink = nonNegative(shrink);
    if (std::fabs(shrink - m_flexShrink) < 1e-6f)
        return;
    m_flexShrink = shrink;
    updateParentLayout();
}

void UIWidget::setFlexBasis(const FlexBasis& basis)
{
    if (basis == m_flexBasis)
        return;
    m_flexBasis = basis;
    updateParentLayout();
}

void UIWidget::setAlignSelf(AlignSelf align)
{
    if (std::exchange(m_alignSelf, align) != align)
        updateParentLayout();
}

bool UIWidget::applyCssStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "top" || tag == "bottom" || tag == "left" || tag == "right")
        setPositions(tag, trimmedLowered(node->value()));
    else if (tag == "display") {
        static constexpr std::pair<std::string_view, DisplayType> kDisplays[] = {
            {"none", DisplayType::None},
            {"block", DisplayType::Block},
            {"inline", DisplayType::Inline},
            {"inline-block", DisplayType::InlineBlock},
            {"flex", DisplayType::Flex},
            {"inline-flex", DisplayType::InlineFlex},
            {"grid", DisplayType::Grid},
            {"inline-grid", DisplayType::InlineGrid},
            {"table", DisplayType::Table},
            {"table-row-group", DisplayType::TableRowGroup},
            {"table-header-group", DisplayType::TableHeaderGroup},
            {"table-footer-group", DisplayType::TableFooterGroup},
            {"table-row", DisplayType::TableRow},
            {"table-cell", DisplayType::TableCell},
            {"table-column-group", DisplayType::TableColumnGroup},
            {"table-column", DisplayType::TableColumn},
            {"table-caption", DisplayType::TableCaption},
            {"list-item", DisplayType::ListItem},
            {"run-in", DisplayType::RunIn},
            {"contents", DisplayType::Contents},
            {"initial", DisplayType::Initial},
            {"inherit", DisplayType::Inherit},
        };
        const std::string word = lowered(node->value());
        bool known = false;
        for (const auto& [name, display] : kDisplays) {
            if (word == name) {
                setDisplay(display);
                known = true;
                break;
            }
        }
        if (!known)
            throw CVMLException(node, fmt::format("Invalid display value '{}'", word));
    } else if (tag == "flex-direction")
        setFlexDirection(parseFlexDirection(node->value()));
    else if (tag == "flex-wrap")
        setFlexWrap(parseFlexWrap(node->value()));
    else if (tag == "flex-flow") {
        for (std::string piece : stdext::split(node->value(), " ")) {
            piece = trimmedLowered(std::move(piece));
            if (piece == "row" || piece == "row-reverse" || piece == "column" || piece == "column-reverse")
                setFlexDirection(parseFlexDirection(piece));
            else if (piece == "wrap" || piece == "nowrap" || piece == "wrap-reverse")
                setFlexWrap(parseFlexWrap(piece));
        }
    } else if (tag == "justify-content")
        setJustifyContent(parseJustifyContent(node->value()));
    else if (tag == "align-items")
        setAlignItems(parseAlignItems(node->value()));
    else if (tag == "align-content")
        setAlignContent(parseAlignContent(node->value()));
    else if (tag == "gap") {
        const int gap = parseGapLength(node->value());
        setGap(gap, gap);
    } else if (tag == "row-gap")
        setRowGap(parseGapLength(node->value()));
    else if (tag == "column-gap")
        setColumnGap(parseGapLength(node->value()));
    else if (tag == "flex")
        applyFlexShorthand(*this, node->value());
    else if (tag == "flex-grow" || tag == "flex-shrink") {
        float value = 0.0f;
        if (!parseFloat(node->value(), value))
            value = node->value<float>();
        if (tag == "flex-grow")
            setFlexGrow(value);
        else
            setFlexShrink(value);
    } else if (tag == "flex-basis")
        setFlexBasis(parseFlexBasis(node->value()));
    else if (tag == "order") {
        const std::string text = node->value();
        char* end = nullptr;
        errno = 0;
        const long quick = std::strtol(text.c_str(), &end, 10);
        const bool whole =
            end != text.c_str() && *end == '\0' && errno == 0 && quick >= INT32_MIN && quick <= INT32_MAX;
        setFlexOrder(whole ? int(quick) : node->value<int>());
    } else if (tag == "align-self")
        setAlignSelf(parseAlignSelf(node->value()));
    else if (tag == "overflow")
        setOverflow(node->value());
    else if (tag == "position") {
        const std::string word = lowered(node->value());
        // Sizes that depend on the position are applied again by the HTML
        // layout, which also refreshes here.
        m_positionType = word == "absolute"   ? PositionType::Absolute
                         : word == "relative" ? PositionType::Relative
                                              : PositionType::Static;
        refreshHtml(false);
    } else if (tag == "float") {
        static constexpr std::pair<std::string_view, FloatType> kFloats[] = {
            {"left", FloatType::Left},
            {"right", FloatType::Right},
            {"inline-start", FloatType::InlineStart},
            {"inline-end", FloatType::InlineEnd},
        };
        m_float = Fw::lookUpWord(kFloats, lowered(node->value()), FloatType::None);
    } else if (tag == "clear") {
        static constexpr std::pair<std::string_view, ClearType> kClears[] = {
            {"left", ClearType::Left},
            {"right", ClearType::Right},
            {"both", ClearType::Both},
            {"inline-start", ClearType::InlineStart},
            {"inline-end", ClearType::InlineEnd},
        };
        m_clear = Fw::lookUpWord(kClears, lowered(node->value()), ClearType::None);
    } else if (tag == "justify-items") {
        // Compared as written: this key is not lower-cased.
        static constexpr std::pair<std::string_view, JustifyItemsType> kItems[] = {
            {"center", JustifyItemsType::Center},      {"left", JustifyItemsType::Start},
            {"flex-start", JustifyItemsType::Start},   {"start", JustifyItemsType::Start},
            {"inline-start", JustifyItemsType::Start}, {"right", JustifyItemsType::End},
            {"flex-end", JustifyItemsType::End},       {"end", JustifyItemsType::End},
            {"inline-end", JustifyItemsType::End},
        };
        m_justifyItems = Fw::lookUpWord(kItems, node->value(), JustifyItemsType::Normal);
    } else if (tag == "line-height")
        setLineHeight(node->value());
    else
        return false;
    return true;
}
