// The base style keys as tables of rows, one table per kind of property:
// each row names a key and the function that reads it. The base reader looks
// keys up in these tables (ui_widget_style_key_lookup.cpp). Each reader fills
// in as its properties arrive: until then a style's keys of that kind are
// ignored.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/cast.h"
#include "core/stdext/string.h"
#include "script/lua_object_templates.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_html_documents.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

// Reads base style keys into widget setters, and can turn some of the widget's values back into
// style nodes. A row pairs a key with a plain function that gets the widget and the node, so the
// rows hold no state. Margins keep more than a number: each side also has an "auto" flag in
// m_autoMargin. Depending on the key, a value that does not fit is ignored or throws a
// CVMLException that carries the node. captureBaseStyleKey goes the other way, from members to
// text, for styles that must later be undone.
std::string lowered(std::string text)
{
    stdext::tolower(text);
    return text;
}

bool isAutoKeyword(std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    return text == "auto";
}

// The sides of a one-to-four value shorthand, CSS order: top, right, bottom, left.
struct FourSides
{
    std::string top, right, bottom, left;
};

// Needs at least one piece, since the default branch reads four entries. Past four, the first four
// count and the rest are dropped.
FourSides expandSides(const std::vector<std::string>& pieces)
{
    switch (pieces.size()) {
        case 1:
            return {pieces[0], pieces[0], pieces[0], pieces[0]};
        case 2:
            return {pieces[0], pieces[1], pieces[0], pieces[1]};
        case 3:
            // Only the left side is missing here, and it copies the right: "1 2 3" gives top 1,
            // right 2, bottom 3, left 2.
            return {pieces[0], pieces[1], pieces[2], pieces[1]};
        default:
            return {pieces[0], pieces[1], pieces[2], pieces[3]};
    }
}

int number(const CVMLNodePtr& node)
{
    return int(stdext::to_number(node->value()));
}

// The words of a value, split at spaces, trimmed, empty ones dropped.
std::vector<std::string> nonEmptyWords(const std::string& text)
{
    std::vector<std::string> words;
    for (std::string word : stdext::split(text, " ")) {
        stdext::trim(word);
        // Doubled blanks must not count as values: "4  8" has to give two words, or expandSides
        // would pick the wrong shorthand form.
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

// Row readers of the common shapes: the value converted to the setter's
// type, or read as a plain number ("12px" reads 12, "none" 0).
template<auto Setter, typename T>
void readValue(UIWidget& widget, const CVMLNodePtr& node)
{
    (widget.*Setter)(node->value<T>());
}

// The setter is a template argument, so each use is a separate plain function whose address fits a
// constexpr row.
template<auto Setter>
void readNumber(UIWidget& widget, const CVMLNodePtr& node)
{
    (widget.*Setter)(number(node));
}

// Draw orders keep the low byte of the integer; the setters cap it at 4.
template<auto Setter>
void readDrawOrder(UIWidget& widget, const CVMLNodePtr& node)
{
    (widget.*Setter)(uint8_t(node->value<int>()));
}

} // namespace

// ---- geometry ----------------------------------------------------------------

void UIWidget::applyMarginSide(uint8_t edge, const std::string& value)
{
    // "auto" is no number, so it is tested first: the stored margin becomes 0, and only the flag
    // tells it from a real zero.
    const bool isAuto = isAutoKeyword(value);
    const int margin = isAuto ? 0 : css::pixelsOf(value);
    // Every branch below points this at a flag, the default included, so the write after the
    // switch has a target. A plain number thereby clears an "auto" left by an earlier style.
    bool* flag = nullptr;
    switch (edge) {
        case kEdgeTop:
            setMarginTop(margin);
            flag = &m_autoMargin.top;
            break;
        case kEdgeRight:
            setMarginRight(margin);
            flag = &m_autoMargin.right;
            break;
        case kEdgeBottom:
            setMarginBottom(margin);
            flag = &m_autoMargin.bottom;
            break;
        // Takes every edge not named above, so callers must pass one edge at a time: a combination
        // such as top and bottom would land here and change the left margin.
        default:
            setMarginLeft(margin);
            flag = &m_autoMargin.left;
            break;
    }
    *flag = isAuto;
}

// Here the edge is a mask, unlike in applyMarginSide: one auto side among the chosen ones is
// enough for true, and an empty mask gives false.
bool UIWidget::hasAutoMargin(uint8_t edge) const
{
    return ((edge & kEdgeTop) && m_autoMargin.top) || ((edge & kEdgeRight) && m_autoMargin.right) ||
           ((edge & kEdgeBottom) && m_autoMargin.bottom) || ((edge & kEdgeLeft) && m_autoMargin.left);
}

void UIWidget::applyMarginShorthand(const std::string& value)
{
    const std::vector<std::string> pieces = nonEmptyWords(value);
    if (pieces.empty())
        return;
    // "10 auto" becomes top and bottom 10, left and right auto; those two get a margin of 0 with
    // their flag set.
    const FourSides sides = expandSides(pieces);
    applyMarginSide(kEdgeTop, sides.top);
    applyMarginSide(kEdgeBottom, sides.bottom);
    applyMarginSide(kEdgeRight, sides.right);
    applyMarginSide(kEdgeLeft, sides.left);
}

namespace {

// In HTML mode the HTML layout owns the size.
void readSize(UIWidget& widget, const CVMLNodePtr& node)
{
    if (widget.isOnHtml())
        return;
    // Converted before the widget is touched, so a conversion that throws leaves the old size in
    // place.
    const Size size = node->value<Size>();
    widget.resize(size.width(), size.height());
}

void readPadding(UIWidget& widget, const CVMLNodePtr& node)
{
    const std::vector<std::string> pieces = stdext::split(node->value(), " ");
    // A list of more than four is ignored whole, where the margin shorthand takes its first four.
    // The lower bound is what expandSides needs.
    if (pieces.empty() || pieces.size() > 4)
        return;
    const FourSides sides = expandSides(pieces);
    widget.setPaddingTop(int(stdext::to_number(sides.top)));
    widget.setPaddingRight(int(stdext::to_number(sides.right)));
    widget.setPaddingBottom(int(stdext::to_number(sides.bottom)));
    widget.setPaddingLeft(int(stdext::to_number(sides.left)));
}

} // namespace

// The rows have static storage, so the span stays valid after the return. The lambdas must capture
// nothing, or they could not become the function pointers a row holds.
std::span<const UIWidget::StyleKeyRow> UIWidget::geometryStyleKeys()
{
    // Keys are applied in the order of the style, not of these rows: "margin: 4" followed by
    // "margin-top: 10" ends with top 10, the reverse order with 4 on every side.
    static constexpr StyleKeyRow kRows[] = {
        {"x", &readValue<&UIWidget::setX, int>},
        {"y", &readValue<&UIWidget::setY, int>},
        {"pos", &readValue<&UIWidget::setPosition, Point>},
        {"size", &readSize},
        {"width", [](UIWidget& widget, const CVMLNodePtr& node) { widget.setWidth(node->value()); }},
        {"height", [](UIWidget& widget, const CVMLNodePtr& node) { widget.setHeight(node->value()); }},
        {"rect", &readValue<&UIWidget::setRect, Rect>},
        {"min-width", &readNumber<&UIWidget::setMinWidth>},
        {"max-width", &readNumber<&UIWidget::setMaxWidth>},
        {"min-height", &readNumber<&UIWidget::setMinHeight>},
        {"max-height", &readNumber<&UIWidget::setMaxHeight>},
        {"min-size", &readValue<&UIWidget::setMinSize, Size>},
        {"max-size", &readValue<&UIWidget::setMaxSize, Size>},
        {"fixed-size", &readValue<&UIWidget::setFixedSize, bool>},
        {"margin-top",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.applyMarginSide(kEdgeTop, node->value()); }},
        {"margin-right",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.applyMarginSide(kEdgeRight, node->value()); }},
        {"margin-bottom",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.applyMarginSide(kEdgeBottom, node->value()); }},
        {"margin-left",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.applyMarginSide(kEdgeLeft, node->value()); }},
        {"margin", [](UIWidget& widget, const CVMLNodePtr& node) { widget.applyMarginShorthand(node->value()); }},
        {"padding-top", &readNumber<&UIWidget::setPaddingTop>},
        {"padding-right", &readNumber<&UIWidget::setPaddingRight>},
        {"padding-bottom", &readNumber<&UIWidget::setPaddingBottom>},
        {"padding-left", &readNumber<&UIWidget::setPaddingLeft>},
        {"padding", &readPadding},
    };
    return kRows;
}

// ---- looks -------------------------------------------------------------------

namespace {

// "border": a width and a colour in any order, style words ignored.
void applyBorderShorthand(UIWidget& widget, const CVMLNodePtr& node)
{
    const std::vector<std::string> pieces = nonEmptyWords(node->value());
    if (pieces.size() == 1) {
        // Only a lone "none" or "hidden" removes the border. Beside other words they are skipped
        // like "solid", so "none 1px red" still gives a width of 1.
        const std::string word = lowered(pieces.front());
        if (word == "none" || word == "hidden") {
            widget.setBorderWidth(0);
            widget.setBorderColor(Color::alpha);
            return;
        }
    }

    static constexpr std::string_view kStyleWords[] = {"solid", "dashed", "dotted", "double", "groove",
                                                       "ridge", "inset",  "outset", "hidden", "none"};
    // -1 stands for no width seen yet, because 0 is a real width: "0 red" is complete.
    int width = -1;
    bool hasColor = false;
    Color color;
    // Each piece is tried as style word, then colour, then width, and the first colour and the
    // first width win. In "2px solid red" the first piece is no colour and gives width 2, the
    // second is skipped, the third gives the colour.
    for (const std::string& piece : pieces) {
        const std::string word = lowered(piece);
        bool styleWord = false;
        for (const auto styleName : kStyleWords)
            styleWord = styleWord || word == styleName;
        if (styleWord)
            continue;
        if (!hasColor && stdext::cast(piece, color)) {
            hasColor = true;
            continue;
        }
        if (width >= 0)
            continue;
        // The named widths hold no digits, so they are matched as words. Any other word without a
        // digit is passed over and leaves the width missing.
        if (word == "thin")
            width = 1;
        else if (word == "medium")
            width = 2;
        else if (word == "thick")
            width = 3;
        else if (word.find_first_of("0123456789") != std::string::npos)
            width = int(stdext::to_number(word));
    }
    // Both parts are checked before either setter runs, so a bad or empty value leaves the border
    // unchanged. A width read as negative counts as missing too.
    if (width < 0 || !hasColor)
        throw CVMLException(node, "border param must include width and color");
    widget.setBorderWidth(width);
    widget.setBorderColor(color);
}

} // namespace

std::span<const UIWidget::StyleKeyRow> UIWidget::looksStyleKeys()
{
    // readDrawOrder narrows to eight bits before the setter applies its cap, so a draw order of
    // 257 arrives as 1, not as 4.
    static constexpr StyleKeyRow kRows[] = {
        {"color", &readValue<&UIWidget::setColor, Color>},
        {"opacity", &readValue<&UIWidget::setOpacity, float>},
        {"rotation", &readValue<&UIWidget::setRotation, float>},
        {"shader", &readValue<&UIWidget::setShader, std::string>},
        {"background-draw-order", &readDrawOrder<&UIWidget::setBackgroundDrawOrder>},
        {"border-draw-order", &readDrawOrder<&UIWidget::setBorderDrawOrder>},
        {"icon-draw-order", &readDrawOrder<&UIWidget::setIconDrawOrder>},
        {"image-draw-order", &readDrawOrder<&UIWidget::setImageDrawOrder>},
        {"text-draw-order", &readDrawOrder<&UIWidget::setTextDrawOrder>},
        {"background", &readValue<&UIWidget::setBackgroundColor, Color>},
        {"background-color", &readValue<&UIWidget::setBackgroundColor, Color>},
        {"background-offset-x", &readValue<&UIWidget::setBackgroundOffsetX, int>},
        {"background-offset-y", &readValue<&UIWidget::setBackgroundOffsetY, int>},
        {"background-offset", &readValue<&UIWidget::setBackgroundOffset, Point>},
        {"background-width", &readValue<&UIWidget::setBackgroundWidth, int>},
        {"background-height", &readValue<&UIWidget::setBackgroundHeight, int>},
        {"background-size", &readValue<&UIWidget::setBackgroundSize, Size>},
        {"background-rect", &readValue<&UIWidget::setBackgroundRect, Rect>},
    };
    return kRows;
}

std::span<const UIWidget::StyleKeyRow> UIWidget::borderStyleKeys()
{
    // Each side's width has two spellings with one setter and no precedence between them:
    // whichever comes later in the style stays.
    static constexpr StyleKeyRow kRows[] = {
        {"border", &applyBorderShorthand},
        {"border-width", &readNumber<&UIWidget::setBorderWidth>},
        {"border-width-top", &readNumber<&UIWidget::setBorderWidthTop>},
        {"border-top-width", &readNumber<&UIWidget::setBorderWidthTop>},
        {"border-width-right", &readNumber<&UIWidget::setBorderWidthRight>},
        {"border-right-width", &readNumber<&UIWidget::setBorderWidthRight>},
        {"border-width-bottom", &readNumber<&UIWidget::setBorderWidthBottom>},
        {"border-bottom-width", &readNumber<&UIWidget::setBorderWidthBottom>},
        {"border-width-left", &readNumber<&UIWidget::setBorderWidthLeft>},
        {"border-left-width", &readNumber<&UIWidget::setBorderWidthLeft>},
        {"border-color", &readValue<&UIWidget::setBorderColor, Color>},
        {"border-color-top", &readValue<&UIWidget::setBorderColorTop, Color>},
        {"border-color-right", &readValue<&UIWidget::setBorderColorRight, Color>},
        {"border-color-bottom", &readValue<&UIWidget::setBorderColorBottom, Color>},
        {"border-color-left", &readValue<&UIWidget::setBorderColorLeft, Color>},
    };
    return kRows;
}

namespace {

void readIconSource(UIWidget& widget, const CVMLNodePtr& node)
{
    // The node's source goes along so that the path is resolved against the style it was written
    // in, not against the widget.
    widget.setIcon(stdext::resolve_path(node->value(), node->source()));
}

} // namespace

std::span<const UIWidget::StyleKeyRow> UIWidget::iconStyleKeys()
{
    static constexpr StyleKeyRow kRows[] = {
        {"icon", &readIconSource},
        {"icon-source", &readIconSource},
        {"icon-color", &readValue<&UIWidget::setIconColor, Color>},
        {"icon-offset-x", &readValue<&UIWidget::setIconOffsetX, int>},
        {"icon-offset-y", &readValue<&UIWidget::setIconOffsetY, int>},
        {"icon-offset", &readValue<&UIWidget::setIconOffset, Point>},
        {"icon-width", &readValue<&UIWidget::setIconWidth, int>},
        {"icon-height", &readValue<&UIWidget::setIconHeight, int>},
        {"icon-size", &readValue<&UIWidget::setIconSize, Size>},
        {"icon-rect", &readValue<&UIWidget::setIconRect, Rect>},
        {"icon-clip", &readValue<&UIWidget::setIconClip, Rect>},
        {"icon-align",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.setIconAlign(Fw::translateAlignment(node->value())); }},
    };
    return kRows;
}

// ---- behaviour and state ---------------------------------------------------------

namespace {

void readEventWords(UIWidget& widget, const CVMLNodePtr& node)
{
    // Listeners are only added: a word left out does not switch off one set by an earlier style.
    // Words are compared as written, so "Text-Click" is ignored.
    for (const std::string& word : stdext::split(node->value(), " ")) {
        if (word == "text-click")
            widget.setEventListener(EVENT_TEXT_CLICK);
        else if (word == "text-hover")
            widget.setEventListener(EVENT_TEXT_HOVER);
    }
}

} // namespace

std::span<const UIWidget::StyleKeyRow> UIWidget::behaviourStyleKeys()
{
    // Two CSS keys share flags with keys of their own name. "visibility" shows the widget for
    // exactly "visible" and hides it for any other text; "pointer-events" sets phantom for exactly
    // "none" and clears it for any other text.
    static constexpr StyleKeyRow kRows[] = {
        {"enabled", &readValue<&UIWidget::setEnabled, bool>},
        {"visible", &readValue<&UIWidget::setVisible, bool>},
        {"visibility",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.setVisible(node->value() == "visible"); }},
        {"checked", &readValue<&UIWidget::setChecked, bool>},
        {"on", &readValue<&UIWidget::setOn, bool>},
        {"draggable", &readValue<&UIWidget::setDraggable, bool>},
        {"focusable", &readValue<&UIWidget::setFocusable, bool>},
        {"auto-focus",
         [](UIWidget& widget, const CVMLNodePtr& node) {
             widget.setAutoFocusPolicy(Fw::translateAutoFocusPolicy(node->value()));
         }},
        {"phantom", &readValue<&UIWidget::setPhantom, bool>},
        {"pointer-events",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.setPhantom(node->value() == "none"); }},
        {"clipping", &readValue<&UIWidget::setClipping, bool>},
        {"click-sound",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.addSound(kUiSoundClick, node->value<int>()); }},
        {"display-sound",
         [](UIWidget& widget, const CVMLNodePtr& node) { widget.addSound(kUiSoundDisplay, node->value<int>()); }},
        {"events", &readEventWords},
    };
    return kRows;
}

// ---- layout and HTML text ----------------------------------------------------------

namespace {

void readLayout(UIWidget& widget, const CVMLNodePtr& node)
{
    // The key's own value wins over a "type" child. With neither, the widget keeps its present
    // layout, so a later style can change layout keys without building a new one.
    const std::string type = node->rawValue().empty() ? node->valueAt("type", "") : node->value();
    if (!type.empty()) {
        const auto self = widget.static_self_cast<UIWidget>();
        UILayoutPtr layout;
        // Type names are compared as written. An unknown one throws before setLayout is reached,
        // so the old layout stays.
        if (type == "horizontalBox")
            layout = std::make_shared<UIHorizontalLayout>(self);
        else if (type == "verticalBox")
            layout = std::make_shared<UIVerticalLayout>(self);
        else if (type == "grid")
            layout = std::make_shared<UIGridLayout>(self);
        else if (type == "anchor")
            layout = std::make_shared<UIAnchorLayout>(self);
        else
            throw CVMLException(node, "cannot determine layout type");
        // Must come before the children are applied, so that getLayout below returns the new
        // layout and not the one it replaces.
        widget.setLayout(layout);
    }
    if (!node->hasChildren())
        return;
    if (const UILayoutPtr layout = widget.getLayout())
        layout->applyStyle(node);
    else
        g_logger.warning("Widget '{}' has no layout to take the layout keys of {}", widget.getId(), node->source());
}

// The element's text becomes the widget's own; when it is a "{{ }}"
// interpolation, the document's scripts may bind it first.
void readInheritText(UIWidget& widget, const CVMLNodePtr& node)
{
    const WidgetHtmlNodePtr htmlNode = widget.getHtmlNode();
    // Without an HTML node, or with the value false, the widget's text and children stay as they
    // are.
    if (!htmlNode || !node->value<bool>())
        return;
    const std::string text = htmlNode->textContent();
    const UIHtmlDocuments* documents = htmlDocuments();
    const std::string* moduleName = documents ? documents->documentName(widget.getHtmlRootId()) : nullptr;
    if (htmlNode->startsWithInterpolation() && moduleName) {
        widget.callLuaField("__applyOrBindHtmlAttribute", std::string("*text"), text, false, *moduleName,
                            htmlNode->toString(true));
    }
    // Runs whether or not the Lua field was called. The children go afterwards, since the widget
    // now carries the element's text itself and theirs could show twice.
    widget.setText(text);
    widget.destroyChildren();
}

} // namespace

std::span<const UIWidget::StyleKeyRow> UIWidget::layoutStyleKeys()
{
    static constexpr StyleKeyRow kRows[] = {
        {"layout", &readLayout},
        {"inherit-text", &readInheritText},
    };
    return kRows;
}

namespace {

std::string colorText(const Color& color)
{
    // The form the stream operator writes has to be one the Color conversion reads, as this text
    // goes back in through a style key.
    std::ostringstream text;
    text << color;
    return text.str();
}

} // namespace

// The base keys a conditional style may change, as the widget holds them
// now, so the style can put them back when its state ends. A key whose
// value cannot be given back as one key (borders of several colours) is
// not captured.
CVMLNodePtr UIWidget::captureBaseStyleKey(std::string_view key) const
{
    // Kept as text for every key, because the result must read like a written style node. fmt's
    // default form of a floating-point number reads back as the same number, where std::to_string
    // would keep six decimals.
    std::string value;
    if (key == "color")
        value = colorText(m_color);
    else if (key == "background" || key == "background-color")
        value = colorText(m_backgroundColor);
    else if (key == "icon-color")
        value = colorText(m_iconColor);
    else if (key == "image-color")
        value = colorText(m_imageColor);
    else if (key == "border-color") {
        // One key can restore the border only if all four sides equal the first; the first side
        // that differs ends the capture.
        for (const Color& side : m_borderColor) {
            if (side != m_borderColor[0])
                return nullptr;
        }
        value = colorText(m_borderColor[0]);
    } else if (key == "opacity")
        value = fmt::format("{}", m_opacity);
    else if (key == "rotation")
        value = fmt::format("{}", m_rotation);
    else if (key == "margin-top" || key == "margin-right" || key == "margin-bottom" || key == "margin-left") {
        // "margin-" has 7 characters, so "margin-top" leaves "top". Only the four side names get
        // here, which is why the last choice needs no test. The padding branch does the same with
        // 8 characters.
        const std::string_view side = key.substr(7);
        value = std::to_string(side == "top"      ? m_margin.top
                               : side == "right"  ? m_margin.right
                               : side == "bottom" ? m_margin.bottom
                                                  : m_margin.left);
    } else if (key == "padding-top" || key == "padding-right" || key == "padding-bottom" || key == "padding-left") {
        const std::string_view side = key.substr(8);
        value = std::to_string(side == "top"      ? m_padding.top
                               : side == "right"  ? m_padding.right
                               : side == "bottom" ? m_padding.bottom
                                                  : m_padding.left);
    } else if (key == "enabled")
        value = isExplicitlyEnabled() ? "true" : "false";
    else if (key == "visible")
        value = isExplicitlyVisible() ? "true" : "false";
    else if (key == "phantom")
        value = isPhantom() ? "true" : "false";
    else if (key == "focusable")
        value = isFocusable() ? "true" : "false";
    else if (key == "draggable")
        value = isDraggable() ? "true" : "false";
    else
        return nullptr;
    // The key is only a view, so the node gets a string of its own; the text behind the view may
    // be gone when the style is put back.
    return CVMLNode::create(std::string(key), std::move(value));
}
