#pragma once

// What the CSS box tests share: an HTML element for a widget in HTML mode
// that keeps the styles the widget hands it, and lengths as short texts.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ui/ui_widget.h"
#include "ui/widget_html_node.h"

namespace testsupport {

// Puts a widget in HTML mode. The cascaded values are what the test gives;
// what the widget keeps goes to kept[group][name].
class TestHtmlNode final : public WidgetHtmlNode
{
public:
    void append(const WidgetHtmlNodePtr&) override {}
    void insert(const WidgetHtmlNodePtr&, size_t) override {}
    void prepend(const WidgetHtmlNodePtr&) override {}
    void remove(const WidgetHtmlNodePtr&) override {}
    void clear() override {}
    void destroy() override {}
    std::string getStyle(std::string_view name) const override
    {
        const auto found = cascaded.find(std::string(name));
        return found == cascaded.end() ? std::string() : found->second;
    }
    void setStyle(std::string_view group, std::string_view name, std::string value) override
    {
        kept[std::string(group)][std::string(name)] = std::move(value);
    }
    UIWidgetPtr querySelectorWidget(const std::string&) override { return nullptr; }
    std::vector<UIWidgetPtr> querySelectorAllWidgets(const std::string&) override { return {}; }
    std::string getAttr(std::string_view) const override { return {}; }
    bool documentGivesIdTo(const std::string&, const WidgetHtmlNode&) const override { return false; }
    bool sharesDocumentWith(const WidgetHtmlNode&) const override { return false; }
    bool startsWithInterpolation() const override { return interpolation; }
    std::string textContent() const override { return text; }
    std::string toString(bool withChildren) const override { return withChildren ? markup : std::string(); }

    std::map<std::string, std::string> cascaded;
    // The element's text, whether it starts with a "{{ }}" interpolation,
    // and its markup.
    std::string text;
    bool interpolation = false;
    std::string markup;
    std::map<std::string, std::map<std::string, std::string>> kept;
};

inline std::shared_ptr<TestHtmlNode> putOnHtml(UIWidget& widget)
{
    auto node = std::make_shared<TestHtmlNode>();
    widget.setHtmlNode(node);
    return node;
}

// A widget in HTML mode that counts its layout updates and whose two HTML
// tasks run what the test gives them (nothing by default) after counting.
class RecordingWidget : public UIWidget
{
public:
    RecordingWidget() { putOnHtml(*this); }

    void onLayoutUpdate() override { ++layoutUpdates; }
    void updateSize() override
    {
        UIWidget::updateSize();
        sizePasses.push_back(getSizeVersionCounter());
        if (onSize)
            onSize();
    }
    void applyAnchorAlignment() override
    {
        UIWidget::applyAnchorAlignment();
        if (onAnchors)
            onAnchors();
    }

    int layoutUpdates = 0;
    // The size pass of each size update.
    std::vector<int32_t> sizePasses;
    std::function<void()> onSize;
    std::function<void()> onAnchors;
};

inline std::shared_ptr<RecordingWidget> recordingChild(const UIWidgetPtr& parent, const std::string& id)
{
    auto widget = std::make_shared<RecordingWidget>();
    widget->setId(id);
    if (parent)
        parent->addChild(widget);
    return widget;
}

// "<unit> <value> <resolved>", with " stale" while it needs an update.
inline std::string text(const CssLength& length)
{
    static constexpr const char* kUnits[] = {"auto", "fit-content", "px", "em", "percent"};
    return fmt::format("{} {} {}{}", kUnits[size_t(length.unit)], length.value, length.resolved,
                       length.needsUpdate ? " stale" : "");
}

} // namespace testsupport
