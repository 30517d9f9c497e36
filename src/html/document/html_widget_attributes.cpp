// The second pass of a document build: what a widget takes over from its
// node once the stylesheets have reached the nodes.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/app/logger.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "html/css/cascade.h"
#include "html/css/presentational_hints.h"
#include "html/document/html_widget_builder.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"
#include "ui/ui_css_tables.h"
#include "ui/ui_manager.h"
#include "ui/ui_markup_keys.h"
#include "ui/ui_widget.h"

namespace html {

namespace {

using StyleMap = std::map<std::string, StyleValue>;

// A key from an attribute or a declaration that would run Lua is refused:
// a page's markup and styles are never trusted with code.
bool refusedKey(const std::string& key, const std::string& moduleName)
{
    if (!isScriptMarkupKey(key))
        return false;
    g_logger.warning("HTML key '{}' of document '{}' runs Lua code and was dropped", key, moduleName);
    return true;
}

StyleValue ownValue(const std::string& text)
{
    // The origin stays empty, which marks the value as the node's own and keeps it out of
    // reportInheritedOrigins.
    StyleValue value;
    value.value = text;
    return value;
}

// One declaration as a style key. The module's folder as its source names
// the document when its value cannot be read, and anchors relative paths.
void addDeclaration(const CVMLNodePtr& parent, const std::string& property, const std::string& value,
                    const std::string& moduleName)
{
    if (refusedKey(property, moduleName))
        return;
    const CVMLNodePtr key = CVMLNode::create(property, value);
    key->setSource("/modules/" + moduleName + "/");
    parent->addChild(key);
}

void applyInlineStyle(UIWidget* widget, HtmlNode* node)
{
    if (const std::string text = node->getAttr("style"); !text.empty())
        parseAttrPropList(text, node->getInlineStyle());
    for (const auto& [name, value] : node->getInlineStyle()) {
        // Only the descendants are served here; the node itself gets its inline values when
        // applyCascadedStyle lays them over the sheet values.
        if (css::isInheritable(name))
            css::setChildrenStyles(widget->getHtmlId(), node, "styles", name, value);
    }
}

// The node's cascaded styles as a widget style: state groups first (each a
// conditional style), then the plain values with the inline ones on top.
// Answers the plain values.
StyleMap applyCascadedStyle(UIWidget* widget, HtmlNode* node, const std::string& moduleName)
{
    const CVMLNodePtr style = CVMLNode::create();
    StyleMap base;
    std::vector<std::string> groups;
    for (const auto& [group, values] : node->getStyles())
        groups.push_back(group);
    // Sorting gives the state groups the same order on every run, whatever order the node's table
    // yields them in.
    std::ranges::sort(groups);
    for (const std::string& group : groups) {
        const StyleMap& values = node->getStyles().at(group);
        if (group == "styles") {
            for (const auto& [property, value] : values)
                base[property] = value;
            continue;
        }
        // The group name becomes a style key too, so it passes the same test as a property; a
        // refused group is dropped with all its values.
        if (refusedKey(group, moduleName))
            continue;
        const CVMLNodePtr state = CVMLNode::create(group);
        for (const auto& [property, value] : values)
            addDeclaration(state, property, value.value, moduleName);
        style->addChild(state);
    }
    // Inline values, hints among them, beat every stylesheet value.
    for (const auto& [property, value] : node->getInlineStyle())
        base[property] = ownValue(value);
    for (const auto& [property, value] : base)
        addDeclaration(style, property, value.value, moduleName);
    // Aliases are resolved on the complete style, state groups included, before the widget sees
    // any of it.
    g_ui.resolveStyleAliases(style);
    widget->mergeStyle(style);
    return base;
}

void joinRadioGroup(HtmlNode* node, RadioGroups& radioGroups)
{
    // The "name" ties radios together: inputs with the same name in one document, fragments
    // included, share one group object, made when the first of them is met.
    if (node->getTag() != "input" || node->getAttr("type") != "radio")
        return;
    const std::string name = node->getAttr("name");
    if (name.empty())
        return;
    UIWidgetPtr& group = radioGroups[name];
    if (!group) {
        try {
            // A script error here is logged and costs the radio its group, not the document its
            // build.
            group = g_lua.callGlobalField<UIWidgetPtr>("UIRadioGroup", "create");
        } catch (const std::exception& e) {
            g_logger.error("Unable to create the radio group '{}': {}", name, e.what());
        }
    }
    if (!group) {
        // The lookup above has already added an empty entry. Removing it keeps null groups out of
        // the table and lets the next radio of that name try again.
        radioGroups.erase(name);
        return;
    }
    group->callLuaField("addWidget", node->getWidget());
}

void applyLayoutAttribute(UIWidget* widget, const std::string& value, const std::string& moduleName)
{
    std::map<std::string, std::string> entries;
    parseAttrPropList(value, entries);
    const CVMLNodePtr layout = CVMLNode::create("layout");
    // The entries pass through addDeclaration like any style property, so keys that run Lua are
    // refused here as well.
    for (const auto& [name, entry] : entries)
        addDeclaration(layout, name, entry, moduleName);
    const CVMLNodePtr style = CVMLNode::create();
    style->addChild(layout);
    widget->mergeStyle(style);
}

void applyClassAttribute(UIWidget* widget, const std::string& value)
{
    // The names are looked up among the UI styles, not in the CSS sheets, and merged in the order
    // written; a name without a style is skipped.
    for (const std::string& name : stdext::split(value, " ")) {
        if (const CVMLNodePtr style = g_ui.getStyle(name))
            widget->mergeStyle(style);
    }
}

// The key under which an attribute reaches the scripts.
std::string attributeKey(const UIWidget* widget, const HtmlNode* node, const std::string& name)
{
    std::string key = name == "*style" ? "*mergeStyle" : name == "*if" ? "*condition-if" : name;
    const std::string styleName = widget->getStyleName();
    // These widgets keep "value" as a key of its own. On others it is the text shown: value="Go"
    // arrives as "text" there, but stays "value" on a CheckBox.
    const bool keepsValue = styleName == "CheckBox" || styleName == "ComboBox" || styleName == "HtmlCheckBox" ||
                            styleName == "HtmlComboBox";
    if (!keepsValue && key == "*value")
        key = "*text";
    else if (!keepsValue && key == "value")
        key = "text";
    // Done after the renaming above, so the image table is asked for the final key, and an
    // attribute it does not know keeps that key.
    if (node->getTag() == "img") {
        if (const std::string_view translated = css::imageAttributeStyleKey(key); !translated.empty())
            key = std::string(translated);
    }
    return key;
}

bool skippedAttribute(const std::string& key, const std::string& name, const std::unordered_set<std::string>& consumed)
{
    // The fixed names are tested on the translated key, but the consumed set on the name as
    // written in the markup. "style" is left out because applyInlineStyle has already read it.
    return key.starts_with("on") || key.starts_with("*for") || consumed.contains(name) || key == "anchor" ||
           key == "style" || key == "id";
}

void applyAttributes(UIWidget* widget, HtmlNode* node, const std::unordered_set<std::string>& consumed,
                     const std::string& moduleName)
{
    // A copy: the hooks may change the node's attributes.
    const std::vector<HtmlAttributes::Entry> attributes(node->getAttributes().begin(), node->getAttributes().end());
    for (const auto& [name, value] : attributes) {
        const std::string key = attributeKey(widget, node, name);
        if (skippedAttribute(key, name, consumed))
            continue;
        // Runs after the cascaded style was merged, so "layout" and "class" are merged on top of
        // it. The remaining attributes are left to the widget's Lua hook, which is also told
        // whether the key is inheritable.
        if (key == "layout")
            applyLayoutAttribute(widget, value, moduleName);
        else if (key == "class")
            applyClassAttribute(widget, value);
        else
            widget->callLuaField("__applyOrBindHtmlAttribute", key, value, css::isInheritable(key), moduleName,
                                 node->toString(true));
    }
}

void reportInheritedOrigins(UIWidget* widget, const StyleMap& base)
{
    std::map<std::string, std::string> origins;
    for (const auto& [property, value] : base) {
        if (css::isInheritable(property) && !value.inheritedFrom.empty())
            origins[property] = value.inheritedFrom;
    }
    // Called even when nothing was inherited, with an empty table, so scripts can rely on it as
    // the end of the widget's attribute pass.
    widget->callLuaField("__onHtmlProcessFinished", origins);
}

} // namespace

// The order of the steps counts. Presentational hints join the node's inline values, so they must
// be in place before applyCascadedStyle reads those, and the attributes they used up are then
// skipped by applyAttributes. The origins come from the plain values that the cascade step
// returns, and the node is marked processed only when every step has run.
void applyAttributesAndStyles(UIWidget* widget, HtmlNode* node, RadioGroups& radioGroups, const std::string& moduleName)
{
    applyInlineStyle(widget, node);
    const std::unordered_set<std::string> consumed = css::applyPresentationalHints(widget, node);
    // An empty node text leaves the widget's present text alone instead of clearing it.
    if (!node->getText().empty())
        widget->setText(node->getText());
    const StyleMap base = applyCascadedStyle(widget, node, moduleName);
    joinRadioGroup(node, radioGroups);
    applyAttributes(widget, node, consumed, moduleName);
    reportInheritedOrigins(widget, base);
    node->setProcessed(true);
}

} // namespace html
