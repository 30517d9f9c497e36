// The style keys a widget reads from a style node. Each reader fills in as
// its properties arrive: until then a style's keys of that kind are ignored.
//
// The base reader takes the node's keys twice: first the Lua keys ("@name"
// binds a function, "&name" a value), then every other key in document order.
// Each key goes to the first reader that knows it; unknown keys (conditional
// children, image and text keys, keys of derived widgets) are left alone.

#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/cast.h"
#include "core/stdext/string.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

std::string lowered(std::string text)
{
    stdext::tolower(text);
    return text;
}

bool isAutoWord(std::string text)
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

FourSides expandSides(const std::vector<std::string>& pieces)
{
    switch (pieces.size()) {
        case 1:
            return {pieces[0], pieces[0], pieces[0], pieces[0]};
        case 2:
            return {pieces[0], pieces[1], pieces[0], pieces[1]};
        case 3:
            return {pieces[0], pieces[1], pieces[2], pieces[1]};
        default:
            return {pieces[0], pieces[1], pieces[2], pieces[3]};
    }
}

int number(const CVMLNodePtr& node)
{
    return int(stdext::to_number(node->value()));
}

// "width" and "height": a pixel length (a bare number, "px" or "em") sizes the
// widget now, paddings added in HTML mode. Percentages, "auto" and
// "fit-content" are sizes of the HTML layout, which is not part of this build
// yet; they are left alone.
void applyPixelDimension(UIWidget& widget, bool isWidth, std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    const bool twoLetterUnit = text.size() >= 2 && (text.ends_with("px") || text.ends_with("em"));
    if (text == "auto" || text == "fit-content" || text.ends_with('%'))
        return;
    if (twoLetterUnit)
        text.resize(text.size() - 2);
    const int value = int(stdext::to_number(text));
    if (isWidth) {
        const int padding = widget.isOnHtml() ? widget.getPaddingLeft() + widget.getPaddingRight() : 0;
        widget.resize(value + padding, widget.getHeight());
    } else {
        const int padding = widget.isOnHtml() ? widget.getPaddingTop() + widget.getPaddingBottom() : 0;
        widget.resize(widget.getWidth(), value + padding);
    }
}

} // namespace

void UIWidget::parseBaseStyle(const CVMLNodePtr& styleNode)
{
    const CVMLNodeList keys = styleNode->children();
    for (const auto& node : keys) {
        if (node->tag().starts_with('@') || node->tag().starts_with('&'))
            applyScriptStyleKey(node);
    }
    for (const auto& node : keys) {
        if (node->tag().starts_with('@') || node->tag().starts_with('&'))
            continue;
        if (applyGeometryStyleKey(node) || applyLooksStyleKey(node) || applyIconStyleKey(node) ||
            applyBehaviourStyleKey(node) || applyLayoutStyleKey(node))
            continue;
        applyCssStyleKey(node);
    }
}

// ---- Lua keys -----------------------------------------------------------------

void UIWidget::applyScriptStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    const bool function = tag.front() == '@';
    // Functions are bound by the first style only, so that a later style
    // cannot replace the handlers a widget was built with.
    if (function && !hasProp(PropFirstOnStyle))
        return;
    if (!acceptsScriptKeys()) {
        g_logger.warning("Style key '{}' of widget '{}' binds Lua code and was refused: the markup is not trusted", tag,
                         m_id);
        return;
    }
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread()) {
        g_logger.warning("Style key '{}' of widget '{}' needs the script engine, which is not running here", tag, m_id);
        return;
    }

    const std::string name = tag.substr(1);
    const std::string chunkName = "@" + node->source() + ": [" + tag + "]";
    if (function) {
        g_lua.loadFunction(node->value(), chunkName);
    } else {
        std::string text = node->value();
        stdext::trim(text);
        if (text.starts_with('#'))
            g_lua.pushString(text);
        else
            g_lua.evaluateExpression(text, chunkName);
    }
    luaSetField(name);
    // An event handler set from here must not stay hidden behind an earlier
    // "no handler" answer of the event cache.
    setLuaHandlerCached(name, true);
}

// ---- geometry ----------------------------------------------------------------

void UIWidget::applyMarginSide(uint8_t edge, const std::string& value)
{
    const bool isAuto = isAutoWord(value);
    const int margin = isAuto ? 0 : int(stdext::to_number(value));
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
        default:
            setMarginLeft(margin);
            flag = &m_autoMargin.left;
            break;
    }
    *flag = isAuto;
}

bool UIWidget::hasAutoMargin(uint8_t edge) const
{
    return ((edge & kEdgeTop) && m_autoMargin.top) || ((edge & kEdgeRight) && m_autoMargin.right) ||
           ((edge & kEdgeBottom) && m_autoMargin.bottom) || ((edge & kEdgeLeft) && m_autoMargin.left);
}

bool UIWidget::applyGeometryStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "x")
        move(node->value<int>(), getY());
    else if (tag == "y")
        move(getX(), node->value<int>());
    else if (tag == "pos") {
        const Point pos = node->value<Point>();
        move(pos.x, pos.y);
    } else if (tag == "size") {
        // In HTML mode the HTML layout owns the size.
        if (!isOnHtml()) {
            const Size size = node->value<Size>();
            resize(size.width(), size.height());
        }
    } else if (tag == "width" || tag == "height")
        applyPixelDimension(*this, tag == "width", node->value());
    else if (tag == "rect")
        setRect(node->value<Rect>());
    else if (tag == "min-width")
        setMinWidth(number(node));
    else if (tag == "max-width")
        setMaxWidth(number(node));
    else if (tag == "min-height")
        setMinHeight(number(node));
    else if (tag == "max-height")
        setMaxHeight(number(node));
    else if (tag == "min-size")
        setMinSize(node->value<Size>());
    else if (tag == "max-size")
        setMaxSize(node->value<Size>());
    else if (tag == "fixed-size")
        setFixedSize(node->value<bool>());
    else if (tag == "margin-top")
        applyMarginSide(kEdgeTop, node->value());
    else if (tag == "margin-right")
        applyMarginSide(kEdgeRight, node->value());
    else if (tag == "margin-bottom")
        applyMarginSide(kEdgeBottom, node->value());
    else if (tag == "margin-left")
        applyMarginSide(kEdgeLeft, node->value());
    else if (tag == "margin") {
        std::vector<std::string> pieces;
        for (std::string piece : stdext::split(node->value(), " ")) {
            stdext::trim(piece);
            if (!piece.empty())
                pieces.push_back(std::move(piece));
        }
        if (!pieces.empty()) {
            const FourSides sides = expandSides(pieces);
            applyMarginSide(kEdgeTop, sides.top);
            applyMarginSide(kEdgeBottom, sides.bottom);
            applyMarginSide(kEdgeRight, sides.right);
            applyMarginSide(kEdgeLeft, sides.left);
        }
    } else if (tag == "padding-top")
        setPaddingTop(number(node));
    else if (tag == "padding-right")
        setPaddingRight(number(node));
    else if (tag == "padding-bottom")
        setPaddingBottom(number(node));
    else if (tag == "padding-left")
        setPaddingLeft(number(node));
    else if (tag == "padding") {
        const std::vector<std::string> pieces = stdext::split(node->value(), " ");
        if (!pieces.empty() && pieces.size() <= 4) {
            const FourSides sides = expandSides(pieces);
            setPaddingTop(int(stdext::to_number(sides.top)));
            setPaddingRight(int(stdext::to_number(sides.right)));
            setPaddingBottom(int(stdext::to_number(sides.bottom)));
            setPaddingLeft(int(stdext::to_number(sides.left)));
        }
    } else
        return false;
    return true;
}

// ---- looks -------------------------------------------------------------------

namespace {

// "border": a width and a colour in any order, style words ignored.
void applyBorderShorthand(UIWidget& widget, const CVMLNodePtr& node)
{
    std::vector<std::string> pieces;
    for (std::string piece : stdext::split(node->value(), " ")) {
        stdext::trim(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    if (pieces.size() == 1) {
        const std::string word = lowered(pieces.front());
        if (word == "none" || word == "hidden") {
            widget.setBorderWidth(0);
            widget.setBorderColor(Color::alpha);
            return;
        }
    }

    static constexpr std::string_view kStyleWords[] = {"solid", "dashed", "dotted", "double", "groove",
                                                       "ridge", "inset",  "outset", "hidden", "none"};
    int width = -1;
    bool hasColor = false;
    Color color;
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
        if (word == "thin")
            width = 1;
        else if (word == "medium")
            width = 2;
        else if (word == "thick")
            width = 3;
        else if (word.find_first_of("0123456789") != std::string::npos)
            width = int(stdext::to_number(word));
    }
    if (width < 0 || !hasColor)
        throw CVMLException(node, "border param must include width and color");
    widget.setBorderWidth(width);
    widget.setBorderColor(color);
}

} // namespace

bool UIWidget::applyLooksStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "color")
        setColor(node->value<Color>());
    else if (tag == "opacity")
        setOpacity(node->value<float>());
    else if (tag == "rotation")
        setRotation(node->value<float>());
    else if (tag == "shader")
        setShader(node->value());
    // Draw orders keep the low byte of the integer; the setters cap it at 4.
    else if (tag == "background-draw-order")
        setBackgroundDrawOrder(uint8_t(node->value<int>()));
    else if (tag == "border-draw-order")
        setBorderDrawOrder(uint8_t(node->value<int>()));
    else if (tag == "icon-draw-order")
        setIconDrawOrder(uint8_t(node->value<int>()));
    else if (tag == "image-draw-order")
        setImageDrawOrder(uint8_t(node->value<int>()));
    else if (tag == "text-draw-order")
        setTextDrawOrder(uint8_t(node->value<int>()));
    else if (tag == "background" || tag == "background-color")
        setBackgroundColor(node->value<Color>());
    else if (tag == "background-offset-x")
        setBackgroundOffsetX(node->value<int>());
    else if (tag == "background-offset-y")
        setBackgroundOffsetY(node->value<int>());
    else if (tag == "background-offset")
        setBackgroundOffset(node->value<Point>());
    else if (tag == "background-width")
        setBackgroundWidth(node->value<int>());
    else if (tag == "background-height")
        setBackgroundHeight(node->value<int>());
    else if (tag == "background-size")
        setBackgroundSize(node->value<Size>());
    else if (tag == "background-rect")
        setBackgroundRect(node->value<Rect>());
    else if (tag == "border")
        applyBorderShorthand(*this, node);
    else if (tag == "border-width")
        setBorderWidth(number(node));
    else if (tag == "border-width-top" || tag == "border-top-width")
        setBorderWidthTop(number(node));
    else if (tag == "border-width-right" || tag == "border-right-width")
        setBorderWidthRight(number(node));
    else if (tag == "border-width-bottom" || tag == "border-bottom-width")
        setBorderWidthBottom(number(node));
    else if (tag == "border-width-left" || tag == "border-left-width")
        setBorderWidthLeft(number(node));
    else if (tag == "border-color")
        setBorderColor(node->value<Color>());
    else if (tag == "border-color-top")
        setBorderColorTop(node->value<Color>());
    else if (tag == "border-color-right")
        setBorderColorRight(node->value<Color>());
    else if (tag == "border-color-bottom")
        setBorderColorBottom(node->value<Color>());
    else if (tag == "border-color-left")
        setBorderColorLeft(node->value<Color>());
    else
        return false;
    return true;
}

bool UIWidget::applyIconStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "icon" || tag == "icon-source")
        setIcon(stdext::resolve_path(node->value(), node->source()));
    else if (tag == "icon-color")
        setIconColor(node->value<Color>());
    else if (tag == "icon-offset-x")
        setIconOffsetX(node->value<int>());
    else if (tag == "icon-offset-y")
        setIconOffsetY(node->value<int>());
    else if (tag == "icon-offset")
        setIconOffset(node->value<Point>());
    else if (tag == "icon-width")
        setIconWidth(node->value<int>());
    else if (tag == "icon-height")
        setIconHeight(node->value<int>());
    else if (tag == "icon-size")
        setIconSize(node->value<Size>());
    else if (tag == "icon-rect")
        setIconRect(node->value<Rect>());
    else if (tag == "icon-clip")
        setIconClip(node->value<Rect>());
    else if (tag == "icon-align")
        setIconAlign(Fw::translateAlignment(node->value()));
    else
        return false;
    return true;
}

// ---- behaviour and state ---------------------------------------------------------

bool UIWidget::applyBehaviourStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "enabled")
        setEnabled(node->value<bool>());
    else if (tag == "visible")
        setVisible(node->value<bool>());
    else if (tag == "visibility")
        setVisible(node->value() == "visible");
    else if (tag == "checked")
        setChecked(node->value<bool>());
    else if (tag == "on")
        setOn(node->value<bool>());
    else if (tag == "draggable")
        setDraggable(node->value<bool>());
    else if (tag == "focusable")
        setFocusable(node->value<bool>());
    else if (tag == "auto-focus")
        setAutoFocusPolicy(Fw::translateAutoFocusPolicy(node->value()));
    else if (tag == "phantom")
        setPhantom(node->value<bool>());
    else if (tag == "pointer-events")
        setPhantom(node->value() == "none");
    else if (tag == "clipping")
        setClipping(node->value<bool>());
    else if (tag == "click-sound")
        addSound(kUiSoundClick, node->value<int>());
    else if (tag == "display-sound")
        addSound(kUiSoundDisplay, node->value<int>());
    else if (tag == "events") {
        for (const std::string& word : stdext::split(node->value(), " ")) {
            if (word == "text-click")
                setEventListener(EVENT_TEXT_CLICK);
            else if (word == "text-hover")
                setEventListener(EVENT_TEXT_HOVER);
        }
    } else
        return false;
    return true;
}

// ---- layout, anchors and HTML text -------------------------------------------------

void UIWidget::applyAnchorStyleKey(const CVMLNodePtr& node)
{
    const auto parent = getParent();
    if (!parent) {
        if (hasProp(PropFirstOnStyle))
            throw CVMLException(node, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = parent->getLayout();
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw CVMLException(node, "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string what = node->tag().substr(std::string_view("anchors.").size());
    const std::string value = node->value();
    if (what == "fill") {
        fill(value);
        return;
    }
    if (what == "centerIn") {
        centerIn(value);
        return;
    }
    const Fw::AnchorEdge anchoredEdge = Fw::translateAnchorEdge(what);
    if (value == "none") {
        addAnchor(anchoredEdge, "none", Fw::AnchorNone);
        return;
    }
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw CVMLException(node, "invalid anchor description");
    const Fw::AnchorEdge hookedEdge = Fw::translateAnchorEdge(parts[1]);
    if (anchoredEdge == Fw::AnchorNone)
        throw CVMLException(node, "invalid anchor edge");
    if (hookedEdge == Fw::AnchorNone)
        throw CVMLException(node, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}

bool UIWidget::applyLayoutStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "layout") {
        const std::string type = node->rawValue().empty() ? node->valueAt("type", "") : node->value();
        if (!type.empty()) {
            const auto self = static_self_cast<UIWidget>();
            UILayoutPtr layout;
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
            setLayout(layout);
        }
        if (node->hasChildren()) {
            if (m_layout)
                m_layout->applyStyle(node);
            else
                g_logger.warning("Widget '{}' has no layout to take the layout keys of {}", m_id, node->source());
        }
    } else if (tag.starts_with("anchors."))
        applyAnchorStyleKey(node);
    else if (tag == "inherit-text") {
        // Texts bound to an HTML element come with the HTML layer, which is not
        // part of this build yet.
    } else
        return false;
    return true;
}

namespace {

std::string colorText(const Color& color)
{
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
    return CVMLNode::create(std::string(key), std::move(value));
}
