// Widget style keys: each input line "key: value" is a key of one style node,
// applied (base keys, then image keys) to a widget that has a sibling and a
// parent with the anchor layout.
// A style either applies or stops with a style error; afterwards the values
// the keys keep in range stay in range (every CSS number finite and within
// the limit), and applying the same style again to
// the same widget fails the same way and, once the layouts have run, leaves
// the same values.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "fuzz_check.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_widget.h"

namespace {

CVMLNodePtr styleOf(const std::string& text)
{
    const auto style = CVMLNode::create("style");
    for (const std::string& line : stdext::split(text, "\n")) {
        const size_t colon = line.find(':');
        std::string tag = line.substr(0, colon);
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        stdext::trim(tag);
        stdext::trim(value);
        if (!tag.empty())
            style->addChild(CVMLNode::create(tag, value));
    }
    return style;
}

// What the style keys leave behind, as far as it can be compared.
auto snapshot(const UIWidget& w)
{
    const auto color = [](const Color& c) { return c.rgba(); };
    return std::make_tuple(
        std::make_tuple(w.getRect(), w.getMinSize(), w.getMaxSize(), w.isFixedSize(), w.getMarginTop(),
                        w.getMarginRight(), w.getMarginBottom(), w.getMarginLeft(), w.getPaddingTop(),
                        w.getPaddingRight(), w.getPaddingBottom(), w.getPaddingLeft(),
                        w.hasAutoMargin(UIWidget::kEdgeTop), w.hasAutoMargin(UIWidget::kEdgeLeft)),
        std::make_tuple(color(w.getColor()), color(w.getBackgroundColor()), w.getBackgroundRect(),
                        w.getBorderTopWidth(), w.getBorderLeftWidth(), color(w.getBorderTopColor()), w.getOpacity(),
                        w.getIconRect(), w.getIconAlign(), w.getBackgroundDrawOrder(), w.getTextDrawOrder()),
        std::make_tuple(w.isExplicitlyEnabled(), w.isExplicitlyVisible(), w.isPhantom(), w.isFocusable(), w.isChecked(),
                        w.isOn(), w.getAutoFocusPolicy()),
        std::make_tuple(w.getDisplay(), w.getPositionType(), w.getFloat(), w.getClear(), w.getJustifyItems(),
                        w.getFlexDirection(), w.getFlexWrap(), w.getRowGap(), w.getColumnGap(), w.getFlexOrder(),
                        w.getFlexGrow(), w.getFlexShrink(), w.getFlexBasis(), w.getAlignSelf(), w.getOverflow(),
                        w.getOffset("top"), w.getOffset("left"), w.getLineHeight(), w.getCssWidth(), w.getCssHeight()),
        std::make_tuple(w.getImageSource(), w.getImageRect(), w.getImageClip(), color(w.getImageColor()),
                        w.getImageBorderTop(), w.getImageBorderRight(), w.getImageBorderBottom(),
                        w.getImageBorderLeft(), w.isImageFixedRatio(), w.isImageSmooth(), w.isImageAutoResize(),
                        w.getImageTextureWidth(), w.getImageTextureHeight()));
}

bool withinLimit(double number)
{
    return std::isfinite(number) && std::fabs(number) <= css::kNumberLimit;
}

// Every number of a CSS value is finite and within the limit; a pixel size
// holds at most the paddings more.
void checkCssNumbers(const UIWidget& w)
{
    fuzz::check(withinLimit(w.getFlexGrow()) && withinLimit(w.getFlexShrink()), "a flex factor beyond the limit");
    fuzz::check(withinLimit(w.getFlexBasis().amount), "a flex basis beyond the limit");
    fuzz::check(withinLimit(w.getRowGap()) && withinLimit(w.getColumnGap()) && withinLimit(w.getFlexOrder()),
                "a gap or order beyond the limit");
    for (const char* edge : {"top", "right", "bottom", "left"})
        fuzz::check(withinLimit(w.getOffset(edge).value), "an offset beyond the limit");
    fuzz::check(withinLimit(w.getLineHeight().value) && withinLimit(w.getLineHeight().resolved),
                "a line height beyond the limit");
    for (const CssLength* length : {&w.getCssWidth(), &w.getCssHeight()}) {
        const bool pixels = length->unit == Unit::Px || length->unit == Unit::Em;
        fuzz::check(withinLimit(length->resolved), "a resolved size beyond the limit");
        fuzz::check(pixels || withinLimit(length->value), "a relative size beyond the limit");
    }
}

void checkRanges(const UIWidget& w)
{
    checkCssNumbers(w);
    fuzz::check(w.getOpacity() >= 0.0f && w.getOpacity() <= 1.0f, "opacity left 0..1");
    fuzz::check(w.getBackgroundDrawOrder() <= 4 && w.getBorderDrawOrder() <= 4 && w.getIconDrawOrder() <= 4 &&
                    w.getImageDrawOrder() <= 4 && w.getTextDrawOrder() <= 4,
                "a draw order above 4");
    fuzz::check(w.getRowGap() >= 0 && w.getColumnGap() >= 0, "a negative gap");
    fuzz::check(w.getFlexGrow() >= 0.0f && w.getFlexShrink() >= 0.0f, "a negative or NaN grow or shrink");
    fuzz::check(!w.hasAutoMargin(UIWidget::kEdgeTop) || w.getMarginTop() == 0, "an auto margin that is not 0");
    fuzz::check(!w.hasAutoMargin(UIWidget::kEdgeLeft) || w.getMarginLeft() == 0, "an auto margin that is not 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const std::string text(fuzz::textOf(data, size));
    const CVMLNodePtr style = styleOf(text);

    const auto parent = std::make_shared<UIWidget>();
    parent->setId("parent");
    parent->resize(100, 100);
    const auto sibling = std::make_shared<UIWidget>();
    sibling->setId("sibling");
    parent->addChild(sibling);
    const auto widget = std::make_shared<UIWidget>();
    widget->setId("widget");
    parent->addChild(widget);

    // The tree settles first (the parent's resize binds its children into it
    // in the deferred phase); each application is then followed by the
    // deferred phase, where the parent's layout places the widget again after
    // a key has resized or moved it.
    g_dispatcher.poll();
    const auto apply = [&] {
        widget->parseBaseStyle(style);
        widget->parseImageStyle(style);
    };
    const bool failedFirst = fuzz::fails(apply);
    g_dispatcher.poll();
    checkRanges(*widget);
    const auto first = snapshot(*widget);
    const bool failedAgain = fuzz::fails(apply);
    g_dispatcher.poll();
    fuzz::check(failedFirst == failedAgain, "a style failed once and applied once");
    checkRanges(*widget);
    fuzz::check(snapshot(*widget) == first, "applying a style again changed what it set");

    parent->destroy();
    g_dispatcher.poll();
    return 0;
}
