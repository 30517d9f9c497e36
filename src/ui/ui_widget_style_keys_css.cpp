// The CSS keys of a style: stored in the widget for the HTML layout, which
// reads them. Container values (direction, wrap, alignment, gaps) update the
// widget's own layout when they change, item values (order, grow, shrink,
// basis, own alignment) its parent's.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

// Parses CSS values, brings them into range and stores them in the widget, asking for a new layout
// where one is needed. A row leads to a reader, the reader to a parser, and the result to a
// setter; the flex and gap setters compare with m_styleRecord, store, then update. The numeric
// ones also clamp, so callers other than the readers get the same limits. Bad input has three
// outcomes: keyword parsers fall back to a default, grow, shrink and order log it and keep the old
// value, and "display" throws. "float", "clear" and "justify-items" write their members directly
// and schedule an HTML task.
std::string lowered(std::string text)
{
    stdext::tolower(text);
    return text;
}

// For texts whose end or whole is compared next: a trailing blank would hide the "%" of "50% "
// from ends_with.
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
    // "row" has no entry of its own: it ends at the fallback, as any unknown word does.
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
    // The words for the start, such as "left" and "flex-start", are not listed because the
    // fallback is already Start.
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
    // The fallback is Stretch, so here the words for the start need entries; without them
    // "flex-start" would stretch the items.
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
    // "auto" is listed because the fallback is Stretch: an unknown word stretches the item and
    // does not count as "auto".
    static constexpr std::pair<std::string_view, AlignSelf> kWords[] = {
        {"auto", AlignSelf::Auto},  {"start", AlignSelf::Start},   {"flex-start", AlignSelf::Start},
        {"top", AlignSelf::Start},  {"end", AlignSelf::End},       {"flex-end", AlignSelf::End},
        {"bottom", AlignSelf::End}, {"center", AlignSelf::Center}, {"baseline", AlignSelf::Baseline},
    };
    return Fw::lookUpWord(kWords, lowered(text), AlignSelf::Stretch);
}

FlexBasis parseFlexBasis(std::string text)
{
    // Words are tested first, then suffixes, then a bare number, which counts as pixels: "50%"
    // gives Percent 50, not 0.5, "120px" and "120" both give Px 120, and text that fits nothing
    // gives Auto.
    text = trimmedLowered(std::move(text));
    if (text == "auto")
        return {FlexBasis::Auto, 0.0f};
    if (text == "content")
        return {FlexBasis::Content, 0.0f};
    if (text.ends_with('%'))
        return {FlexBasis::Percent, css::leadingNumber(text.substr(0, text.size() - 1))};
    if (text.ends_with("px"))
        return {FlexBasis::Px, css::leadingNumber(text.substr(0, text.size() - 2))};
    float amount = 0.0f;
    if (css::parseFloat(text, amount))
        return {FlexBasis::Px, amount};
    return {FlexBasis::Auto, 0.0f};
}

int parseGapLength(std::string text)
{
    stdext::trim(text);
    if (text.empty() || lowered(text) == "normal")
        return 0;
    // At least one character must stand before the unit: "8px" is cut to "8", while a bare "px" is
    // passed on whole.
    if (text.size() >= 3 && text.ends_with("px"))
        text.resize(text.size() - 2);
    return css::pixelsOf(text);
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
    // Stays empty when there are several parts, so "auto" and "none" are keywords only when alone;
    // in "1 1 auto" the word is the basis.
    const std::string single = parts.size() == 1 ? lowered(parts[0]) : std::string();
    if (single == "auto") {
        grow = shrink = 1.0f;
    } else if (single == "none") {
        grow = shrink = 0.0f;
    } else {
        float ignored = 0.0f;
        const bool plainGrow = css::parseFloat(parts[0], grow);
        // A lone number is the grow factor: "2" gives grow 2, shrink 1 and a basis of 0 pixels.
        // Taking it here also ensures that parts[1] exists below whenever plainGrow holds.
        if (plainGrow && parts.size() == 1) {
            shrink = 1.0f;
            basis = {FlexBasis::Px, 0.0f};
        } else {
            const std::string& shrinkText = plainGrow ? parts[1] : parts[0];
            // In "2 3 40px" the 2 is grow and the 3 parses as a number, so the index is 2 and the
            // basis 40 pixels. Only whether parts[1] parses matters here; its value is not used.
            const size_t basisIndex = plainGrow ? (css::parseFloat(parts[1], ignored) ? 2 : 1) : 0;
            shrink = css::leadingNumber(shrinkText);
            // "2 3" has index 2 and size 2: the basis becomes 0 pixels instead of being read past
            // the end.
            basis = basisIndex < parts.size() ? parseFlexBasis(parts[basisIndex]) : FlexBasis{FlexBasis::Px, 0.0f};
        }
    }
    widget.setFlexGrow(grow);
    widget.setFlexShrink(shrink);
    widget.setFlexBasis(basis);
}

// Grow and shrink factors: never negative, never beyond the number limit.
float flexFactorOf(float value)
{
    // The floor comes after the limit, so a factor of -1 ends as 0.
    return std::max(css::clampedNumber(value), 0.0f);
}

// "top", "bottom", "left" and "right": the key names the side.
void readSideOffset(UIWidget& widget, const CVMLNodePtr& node)
{
    widget.setPositions(node->tag(), trimmedLowered(node->value()));
}

void readDisplay(UIWidget& widget, const CVMLNodePtr& node)
{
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
    for (const auto& [name, display] : kDisplays) {
        if (word == name) {
            widget.setDisplay(display);
            return;
        }
    }
    // There is no fallback here: an unknown word throws, and the widget keeps the display it had.
    throw CVMLException(node, fmt::format("Invalid display value '{}'", word));
}

void readFlexFlow(UIWidget& widget, const CVMLNodePtr& node)
{
    for (std::string piece : stdext::split(node->value(), " ")) {
        piece = trimmedLowered(std::move(piece));
        // Words are sorted before parsing because parseFlexDirection turns unknown words into Row:
        // given "wrap", it would reset the direction. The order is free, and a part not named
        // keeps its present value.
        if (piece == "row" || piece == "row-reverse" || piece == "column" || piece == "column-reverse")
            widget.setFlexDirection(parseFlexDirection(piece));
        else if (piece == "wrap" || piece == "nowrap" || piece == "wrap-reverse")
            widget.setFlexWrap(parseFlexWrap(piece));
    }
}

void readGap(UIWidget& widget, const CVMLNodePtr& node)
{
    // One length serves both axes, set in one call so that the layout is updated once at most.
    const int gap = parseGapLength(node->value());
    widget.setGap(gap, gap);
}

// A value neither reading takes is dropped alone, with one error naming it:
// the declarations after it still apply.
void logDroppedValue(const CVMLNodePtr& node, const std::exception& e)
{
    g_logger.error("Style key '{}' with value '{}' dropped: {}", node->tag(), node->value(), e.what());
}

// "flex-grow" and "flex-shrink": a plain float, or the node's own reading.
std::optional<float> flexFactor(const CVMLNodePtr& node)
{
    float value = 0.0f;
    // This parser reports failure by its result, the node's conversion by throwing. If both fail,
    // nothing is returned and the reader leaves the old factor alone. Range is left to the
    // setters.
    if (css::parseFloat(node->value(), value))
        return value;
    try {
        return node->value<float>();
    } catch (const std::exception& e) {
        logDroppedValue(node, e);
    }
    return std::nullopt;
}

template<auto Setter>
void readFlexFactor(UIWidget& widget, const CVMLNodePtr& node)
{
    if (const std::optional<float> factor = flexFactor(node))
        (widget.*Setter)(*factor);
}

void readFlexOrder(UIWidget& widget, const CVMLNodePtr& node)
{
    // Held in a variable because end points into it; a temporary would be gone before *end is
    // read.
    const std::string text = node->value();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would make a good number
    // look too large.
    errno = 0;
    const long quick = std::strtol(text.c_str(), &end, 10);
    // Some digits were read, nothing follows them, and they did not overflow. "-2" passes; "5px"
    // stops at the "p" and goes on to the node's own reading.
    if (end != text.c_str() && *end == '\0' && errno == 0) {
        widget.setFlexOrder(css::clampedPixels(quick));
        return;
    }
    try {
        widget.setFlexOrder(css::clampedPixels(node->value<int>()));
    } catch (const std::exception& e) {
        logDroppedValue(node, e);
    }
}

PositionType parsePositionType(const std::string& text)
{
    // Every word but these two gives Static, "fixed" and "sticky" included.
    const std::string word = lowered(text);
    return word == "absolute"   ? PositionType::Absolute
           : word == "relative" ? PositionType::Relative
                                : PositionType::Static;
}

FloatType parseFloatType(const std::string& text)
{
    static constexpr std::pair<std::string_view, FloatType> kFloats[] = {
        {"left", FloatType::Left},
        {"right", FloatType::Right},
        {"inline-start", FloatType::InlineStart},
        {"inline-end", FloatType::InlineEnd},
    };
    return Fw::lookUpWord(kFloats, lowered(text), FloatType::None);
}

ClearType parseClearType(const std::string& text)
{
    static constexpr std::pair<std::string_view, ClearType> kClears[] = {
        {"left", ClearType::Left},
        {"right", ClearType::Right},
        {"both", ClearType::Both},
        {"inline-start", ClearType::InlineStart},
        {"inline-end", ClearType::InlineEnd},
    };
    return Fw::lookUpWord(kClears, lowered(text), ClearType::None);
}

// Compared as written: this key is not lower-cased.
JustifyItemsType parseJustifyItems(const std::string& text)
{
    // "Left" with a capital therefore gives Normal, as "stretch" and unknown words do.
    static constexpr std::pair<std::string_view, JustifyItemsType> kItems[] = {
        {"center", JustifyItemsType::Center},      {"left", JustifyItemsType::Start},
        {"flex-start", JustifyItemsType::Start},   {"start", JustifyItemsType::Start},
        {"inline-start", JustifyItemsType::Start}, {"right", JustifyItemsType::End},
        {"flex-end", JustifyItemsType::End},       {"end", JustifyItemsType::End},
        {"inline-end", JustifyItemsType::End},
    };
    return Fw::lookUpWord(kItems, text, JustifyItemsType::Normal);
}

// The row reader of a setter fed by one of the parsers above.
template<auto Setter, auto Parse>
void readParsed(UIWidget& widget, const CVMLNodePtr& node)
{
    (widget.*Setter)(Parse(node->value()));
}

} // namespace

void UIWidget::setFlexDirection(FlexDirection direction)
{
    // std::exchange stores the new value and returns the old, so the record is current when
    // updateLayout runs, and an equal value costs no layout. The other keyword setters of the flex
    // group work the same way.
    if (std::exchange(m_styleRecord.flexDirection, direction) != direction)
        updateLayout();
}

void UIWidget::setFlexWrap(FlexWrap wrap)
{
    if (std::exchange(m_styleRecord.flexWrap, wrap) != wrap)
        updateLayout();
}

void UIWidget::setJustifyContent(JustifyContent justify)
{
    if (std::exchange(m_styleRecord.justifyContent, justify) != justify)
        updateLayout();
}

void UIWidget::setAlignItems(AlignItems align)
{
    if (std::exchange(m_styleRecord.alignItems, align) != align)
        updateLayout();
}

void UIWidget::setAlignContent(AlignContent align)
{
    if (std::exchange(m_styleRecord.alignContent, align) != align)
        updateLayout();
}

void UIWidget::setRowGap(int gap)
{
    setGap(gap, m_styleRecord.columnGap);
}

void UIWidget::setColumnGap(int gap)
{
    setGap(m_styleRecord.rowGap, gap);
}

void UIWidget::setGap(int rowGap, int columnGap)
{
    // Brought into range before the comparison: a gap of -5 on a widget whose gap is 0 is no
    // change.
    rowGap = std::max(css::clampedPixels(rowGap), 0);
    columnGap = std::max(css::clampedPixels(columnGap), 0);
    // Has to be worked out before the stores below overwrite the old gaps.
    const bool changed = rowGap != m_styleRecord.rowGap || columnGap != m_styleRecord.columnGap;
    m_styleRecord.rowGap = rowGap;
    m_styleRecord.columnGap = columnGap;
    if (changed)
        updateLayout();
}

void UIWidget::setFlexOrder(int order)
{
    // Orders may be negative, so there is no floor at 0. Clamping comes first because an
    // out-of-range order would never equal the stored one and would update the parent on each
    // call.
    order = css::clampedPixels(order);
    if (std::exchange(m_styleRecord.order, order) != order)
        updateParentLayout();
}

void UIWidget::setFlexGrow(float grow)
{
    grow = flexFactorOf(grow);
    // Differences below 0.000001 count as equal. Such a value is not stored either, so later calls
    // still compare with the factor of the last update.
    if (std::fabs(grow - m_styleRecord.flexGrow) < 1e-6f)
        return;
    m_styleRecord.flexGrow = grow;
    updateParentLayout();
}

void UIWidget::setFlexShrink(float shrink)
{
    shrink = flexFactorOf(shrink);
    if (std::fabs(shrink - m_styleRecord.flexShrink) < 1e-6f)
        return;
    m_styleRecord.flexShrink = shrink;
    updateParentLayout();
}

void UIWidget::setFlexBasis(const FlexBasis& given)
{
    // The comparison uses the clamped copy, the same form that is stored; the kind is passed
    // through unchanged.
    const FlexBasis basis{given.kind, css::clampedNumber(given.amount)};
    if (basis == m_styleRecord.flexBasis)
        return;
    m_styleRecord.flexBasis = basis;
    updateParentLayout();
}

void UIWidget::setAlignSelf(AlignSelf align)
{
    if (std::exchange(m_styleRecord.alignSelf, align) != align)
        updateParentLayout();
}

// Sizes that depend on the position (an absolute auto size is fit-content)
// are applied again.
void UIWidget::setPositionType(const std::string& word)
{
    // Stored first, because the sizes applied again below depend on the position type and would
    // otherwise be worked out from the old one.
    m_positionType = parsePositionType(word);
    if (m_positionType == PositionType::Absolute) {
        reapplyDimension(true);
        reapplyDimension(false);
    }
    // Runs for every word, even when the position stays the same.
    refreshHtml(false);
}

std::span<const UIWidget::StyleKeyRow> UIWidget::cssStyleKeys()
{
    // Keys apply as the style lists them, so a long form after the shorthand refines it: "flex: 2"
    // then "flex-shrink: 0" gives grow 2, shrink 0, basis 0 pixels. The other way round, the
    // shorthand sets shrink back to 1.
    static constexpr StyleKeyRow kRows[] = {
        {"top", &readSideOffset},
        {"bottom", &readSideOffset},
        {"left", &readSideOffset},
        {"right", &readSideOffset},
        {"display", &readDisplay},
        {"flex-direction", &readParsed<&UIWidget::setFlexDirection, &parseFlexDirection>},
        {"flex-wrap", &readParsed<&UIWidget::setFlexWrap, &parseFlexWrap>},
        {"flex-flow", &readFlexFlow},
        {"justify-content", &readParsed<&UIWidget::setJustifyContent, &parseJustifyContent>},
        {"align-items", &readParsed<&UIWidget::setAlignItems, &parseAlignItems>},
        {"align-content", &readParsed<&UIWidget::setAlignContent, &parseAlignContent>},
        {"gap", &readGap},
        {"row-gap", &readParsed<&UIWidget::setRowGap, &parseGapLength>},
        {"column-gap", &readParsed<&UIWidget::setColumnGap, &parseGapLength>},
        {"flex", [](UIWidget& widget, const CVMLNodePtr& node) { applyFlexShorthand(widget, node->value()); }},
        {"flex-grow", &readFlexFactor<&UIWidget::setFlexGrow>},
        {"flex-shrink", &readFlexFactor<&UIWidget::setFlexShrink>},
        {"flex-basis", &readParsed<&UIWidget::setFlexBasis, &parseFlexBasis>},
        {"order", &readFlexOrder},
        {"align-self", &readParsed<&UIWidget::setAlignSelf, &parseAlignSelf>},
        {"overflow", [](UIWidget& widget, const CVMLNodePtr& node) { widget.setOverflow(node->value()); }},
        {"position", [](UIWidget& widget, const CVMLNodePtr& node) { widget.setPositionType(node->value()); }},
        {"float",
         [](UIWidget& widget, const CVMLNodePtr& node) {
             widget.m_float = parseFloatType(node->value());
             // Needed even though parseBaseStyle schedules the same task at its end:
             // applyBaseStyleKey, used for a single key, schedules nothing itself.
             widget.scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
         }},
        {"clear",
         [](UIWidget& widget, const CVMLNodePtr& node) {
             widget.m_clear = parseClearType(node->value());
             widget.scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
         }},
        {"justify-items",
         [](UIWidget& widget, const CVMLNodePtr& node) {
             widget.m_justifyItems = parseJustifyItems(node->value());
             widget.scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
         }},
        {"line-height", [](UIWidget& widget, const CVMLNodePtr& node) { widget.setLineHeight(node->value()); }},
    };
    return kRows;
}
