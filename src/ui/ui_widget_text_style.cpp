// The text and font keys of a style. TrueType keys are gathered first so
// that a face, its size and its outline make one font; the other keys then
// apply in the order they are written.

#include <sstream>
#include <string>

#include "core/app/logger.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_keywords.h"
#include "ui/ui_widget.h"

namespace {

// A font-size value of 14 means a scale of 1.4.
constexpr float kFontSizePerScale = 10.0f;

struct TrueTypeKeys
{
    // Stays empty when the style gives no TrueType face, and applyTrueTypeStyle then sets no font
    // at all; the defaults below stand for the keys a style leaves out.
    std::string file;
    int size = FontManager::kDefaultFontSize;
    int strokeWidth = 0;
    Color strokeColor = Color::black;
};

// "width colour": the width as an integer (0 when the first word is none),
// the colour only when a second word follows.
void readStroke(const std::string& value, TrueTypeKeys& keys)
{
    std::istringstream stream(value);
    int width = 0;
    // "2 red" stores 2 and leaves "red" for the read below. "red" alone stores 0 and puts the
    // stream in its fail state.
    stream >> width;
    keys.strokeWidth = width;
    // After a width that did not read, the stream reads nothing more.
    std::string color;
    // With no second word the colour stays as an earlier key left it: ttf-stroke-color: red
    // followed by ttf-stroke: 2 gives a red stroke of width 2.
    if (stream >> color)
        keys.strokeColor = Color(color);
}

// A word not named here, "normal" included, becomes 0.
int wordBreakOf(const std::string& word)
{
    if (word == "break-all")
        return 1;
    return word == "keep-all" ? 2 : 0;
}

int overflowWrapOf(const std::string& word)
{
    if (word == "anywhere")
        return 2;
    return word == "break-word" ? 1 : 0;
}

// Unlike the two functions above, an unknown word falls back to the middle value: "manual" or a
// misspelling gives 1, and 0 needs an explicit "none".
int hyphensOf(const std::string& word)
{
    if (word == "none")
        return 0;
    return word == "auto" ? 2 : 1;
}

// Truncates, so 0.5 gives 127 and 1.0 gives 255. The mask keeps the low eight bits of a channel
// above 1. Used for the log line only; the font gets the Color itself.
int byteOf(float channel)
{
    return int(channel * 255.0f) & 0xFF;
}

} // namespace

void UIWidget::parseTextStyle(const CVMLNodePtr& styleNode)
{
    applyTrueTypeStyle(styleNode);
    // A ttf-font key wins over a font key wherever the two stand in the style.
    const bool trueType = styleNode->get("ttf-font") != nullptr;
    for (const auto& node : styleNode->children()) {
        if (node->tag() == "font") {
            if (!trueType)
                setFont(node->value());
        } else {
            // The result is ignored on purpose: the TrueType keys come through here as well and
            // are answered with false, having been applied above.
            applyTextStyleKey(node);
        }
    }
}

// The single keys and the stroke shorthand write the same fields, so the last one written wins:
// ttf-stroke-width: 1 and then stroke: 3 blue gives a blue stroke of 3.
void UIWidget::applyTrueTypeStyle(const CVMLNodePtr& styleNode)
{
    TrueTypeKeys keys;
    for (const auto& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "ttf-font")
            keys.file = node->value();
        else if (tag == "ttf-font-size")
            keys.size = node->value<int>();
        else if (tag == "ttf-stroke-width")
            keys.strokeWidth = node->value<int>();
        else if (tag == "ttf-stroke-color")
            keys.strokeColor = node->value<Color>();
        else if (tag == "ttf-stroke" || tag == "stroke")
            readStroke(node->value(), keys);
    }
    // Size and stroke keys without a face have no effect.
    if (keys.file.empty())
        return;
    g_logger.debug("ParseTextStyle: setting TTF font '{}' size {} stroke {} rgba({},{},{},{})", keys.file, keys.size,
                   keys.strokeWidth, byteOf(keys.strokeColor.rF()), byteOf(keys.strokeColor.gF()),
                   byteOf(keys.strokeColor.bF()), byteOf(keys.strokeColor.aF()));
    setTTFFont(keys.file, keys.size, keys.strokeWidth, keys.strokeColor);
}

// Returns whether the tag is one of the keys handled here, not whether its value made sense.
bool UIWidget::applyTextStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "text") {
        setText(node->value(), false);
    } else if (tag == "text-align") {
        setTextAlign(Fw::translateAlignment(node->value()));
    } else if (tag == "text-offset") {
        setTextOffset(node->value<Point>());
    } else if (tag == "text-wrap") {
        setTextWrap(node->value<bool>());
    } else if (tag == "text-auto-resize") {
        setTextAutoResize(node->value<bool>());
    } else if (tag == "text-horizontal-auto-resize") {
        setTextHorizontalAutoResize(node->value<bool>());
    } else if (tag == "text-vertical-auto-resize") {
        setTextVerticalAutoResize(node->value<bool>());
    } else if (tag == "text-only-upper-case") {
        setProp(PropTextOnlyUpperCase, node->value<bool>());
        // Sets the present text again so that it passes through setText under the new property;
        // the copy keeps the argument from referring to m_text itself.
        setText(std::string(m_text), false);
    } else if (tag == "font-scale") {
        setFontScale(node->value<float>());
    } else if (tag == "font-size") {
        // A size of 0 or less leaves the scale as it was; 15 gives 1.5.
        if (const int64_t size = stdext::to_number(node->value()); size > 0)
            setFontScale(float(size) / kFontSizePerScale);
    } else if (tag == "word-break") {
        // This key and the next three only store their value in m_wrapOptions, without going
        // through a setter.
        m_wrapOptions.wordBreak = wordBreakOf(node->value());
    } else if (tag == "overflow-wrap") {
        m_wrapOptions.overflowWrap = overflowWrapOf(node->value());
    } else if (tag == "hyphens") {
        m_wrapOptions.hyphens = hyphensOf(node->value());
    } else if (tag == "text-lang") {
        m_wrapOptions.lang = node->value();
    } else if (tag == "text-overflow-length") {
        setTextOverflowLength(node->value<uint16_t>());
    } else if (tag == "text-overflow-character") {
        setTextOverflowCharacter(node->value());
    } else {
        return false;
    }
    return true;
}
