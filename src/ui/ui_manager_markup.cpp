// Building widget trees from markup: UI files with their device and system
// variants, markup text, single nodes and bare style names.

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>

#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "script/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_markup_keys.h"

namespace {

// A '<' anywhere in the tag counts, as in "Row < UIWidget"; whether both sides hold a name is
// checked later, by importStyleFromCVML, which throws if they do not.
bool isStyleDeclaration(const std::string& tag)
{
    return tag.find('<') != std::string::npos;
}

// Fits only the top level of a document: deeper down, a leading '&' marks a binding, which
// isScriptMarkupKey covers.
bool isAliasDefinition(const std::string& tag)
{
    return !tag.empty() && tag.front() == '&';
}

// Drops the Lua keys from a node of untrusted markup and from everything
// under it: its properties, conditional styles and child widgets.
void dropScriptKeys(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        if (isScriptMarkupKey(child->tag())) {
            g_logger.warning("Markup key '{}' of '{}' runs Lua code and was refused: the markup is not trusted",
                             child->tag(), node->tag());
            node->removeChild(child);
            continue;
        }
        // Conditional styles and child widgets are nodes of their own, so keys nested in them are
        // reached only by going down.
        dropScriptKeys(child);
    }
}

} // namespace

// Goes by the first character or by the exact name: "@onClick" and "__class" match, "text" and an
// empty tag do not.
bool isScriptMarkupKey(std::string_view tag)
{
    return (!tag.empty() && (tag.front() == '!' || tag.front() == '@' || tag.front() == '&')) || tag == "__class";
}

// Registers the document's styles and aliases and returns the one node that is neither, or null if
// there is none. A second such node throws; the styles met before it stay registered, while the
// aliases are not reached.
CVMLNodePtr UIManager::importUIDocument(const CVMLDocumentPtr& document)
{
    CVMLNodePtr mainNode;
    for (const auto& node : document->children()) {
        const std::string& tag = node->tag();
        if (isAliasDefinition(tag))
            continue;
        if (isStyleDeclaration(tag)) {
            importStyleFromCVML(node);
            continue;
        }
        if (mainNode)
            throw stdext::exception("cannot have multiple main widgets in cvui files");
        mainNode = node;
    }
    registerGlobalAliases(document);
    return mainNode;
}

// Reads the base file, then the device variant, then the system variant, and builds only after
// that. Since buildWidget looks styles up by name, a variant that holds nothing but styles still
// restyles the base file's widget. The result is null when no main widget turns up or an
// stdext::exception is caught.
UIWidgetPtr UIManager::loadUI(const std::string& file, const UIWidgetPtr& parent)
{
    try {
        const std::string path = ResourceManager::guessFilePath(file, "cvui");
        const CVMLDocumentPtr document = CVMLDocument::parse(path, m_globalAliases);
        CVMLNodePtr mainNode = importUIDocument(document);

        // A variant's main widget replaces the file's; the system's wins over
        // the device's.
        try {
            // A null node means the variant has no main widget of its own, so the one found so far
            // stays. The inner try keeps a variant's failure from losing the base file.
            if (const CVMLNodePtr node = loadDeviceUI(file, g_platform.getDevice().type))
                mainNode = node;
        } catch (const stdext::exception& e) {
            g_logger.fine("No device ui found for '{}', reason: '{}'", file, e.what());
        }
        try {
            if (const CVMLNodePtr node = loadDeviceUI(file, g_platform.getDevice().os))
                mainNode = node;
        } catch (const stdext::exception& e) {
            g_logger.fine("No os ui found for '{}', reason: '{}'", file, e.what());
        }

        if (!mainNode) {
            g_logger.debug("Failed to load a widget from '{}'", file);
            return nullptr;
        }
        return createWidgetFromCVML(mainNode, parent);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load UI from '{}': {}", file, e.what());
    }
    return nullptr;
}

UIWidgetPtr UIManager::loadUIFromString(const std::string& text, const UIWidgetPtr& parent, bool trusted)
{
    try {
        std::istringstream stream(text);
        const CVMLDocumentPtr document = CVMLDocument::parse(stream, "(string)", m_globalAliases);
        // Has to come before importUIDocument, which merges declarations into m_styles: a handler
        // let through there would reach later widgets of that style, whatever markup asks for
        // them.
        if (!trusted) {
            for (const auto& node : document->children()) {
                if (!isAliasDefinition(node->tag()))
                    dropScriptKeys(node);
            }
        }
        const CVMLNodePtr mainNode = importUIDocument(document);
        if (!mainNode)
            return nullptr;
        return createWidgetFromCVML(mainNode, parent);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load UI from string: {}", e.what());
    }
    return nullptr;
}

// Finds the main node as importUIDocument does but registers nothing, because loadVariantUI has
// imported the styles by then.
CVMLNodePtr UIManager::findMainWidgetNode(const CVMLDocumentPtr& document)
{
    CVMLNodePtr mainNode;
    for (const auto& node : document->children()) {
        const std::string& tag = node->tag();
        if (!tag.empty() && (isAliasDefinition(tag) || isStyleDeclaration(tag)))
            continue;
        if (mainNode)
            throw stdext::exception("cannot have multiple main widgets in cvui files");
        mainNode = node;
    }
    return mainNode;
}

CVMLNodePtr UIManager::loadDeviceUI(const std::string& file, OperatingSystem os)
{
    return loadVariantUI(file, g_platform.getOsShortName(os), "os");
}

CVMLNodePtr UIManager::loadDeviceUI(const std::string& file, DeviceType device)
{
    return loadVariantUI(file, g_platform.getDeviceShortName(device), "device");
}

CVMLNodePtr UIManager::loadVariantUI(const std::string& file, std::string_view shortName, std::string_view kind)
{
    const std::string path = ResourceManager::guessFilePath(getDeviceUIName(file, shortName), "cvui");
    const CVMLDocumentPtr document = CVMLDocument::parse(path, m_globalAliases);
    if (!document)
        return nullptr;
    g_logger.info("Found {} style '{}' for '{}'", kind, shortName, file);
    // Runs before the search for the main node, so the variant's styles stay registered even if
    // two main widgets make the next call throw.
    importStyleFromCVML(document);
    return findMainWidgetNode(document);
}

UIWidgetPtr UIManager::createWidgetFromCVML(const CVMLNodePtr& node, const UIWidgetPtr& parent)
{
    // A screen that fails part-way is taken down whole: no half-built
    // widgets stay attached, with handlers that never got their setup.
    UIWidgetPtr built;
    BuildPath path;
    try {
        return buildWidget(node, parent, built, path);
    } catch (...) {
        // Null here means the failure came before the outermost widget was made, for example on an
        // undefined style name, and there is nothing to take down.
        if (built)
            built->destroy();
        throw;
    }
}

// A style met again inside its own child declarations would be built
// without end; the chain from its first meeting names the loop.
void UIManager::refuseStyleLoop(const BuildPath& path, const CVMLNodePtr& style)
{
    // Compares registered style nodes, and only steps taken through a style's own child
    // declarations. If Panel declares a Row and Row declares a Panel, the second Panel finds the
    // first step and the chain reads "Panel -> Row -> Panel". A Panel that markup merely nests in
    // another Panel has a step with intoStyle false and passes.
    const auto loop =
        std::ranges::find_if(path, [&](const BuildStep& step) { return step.intoStyle && step.style == style; });
    if (loop == path.end())
        return;
    std::string chain;
    for (auto step = loop; step != path.end(); ++step)
        chain += step->style->tag() + " -> ";
    chain += style->tag();
    throw stdext::exception("style '{}' recursively contains itself: {}", style->tag(), chain);
}

UIWidgetPtr UIManager::buildWidget(const CVMLNodePtr& node, const UIWidgetPtr& parent, UIWidgetPtr& built,
                                   BuildPath& path)
{
    const CVMLNodePtr styleNode = getStyle(node->tag());
    if (!styleNode)
        throw stdext::exception("'{}' is not a defined style", node->tag());
    refuseStyleLoop(path, styleNode);

    // The registered style serves other widgets too, so the merge below and the removals in
    // buildChildren work on a clone.
    const CVMLNodePtr style = styleNode->clone();
    // The style's own declarations, told apart from those merging adds.
    const StyleOrigin origin{styleNode, style->children()};
    style->merge(node);

    // The class is inherited: importStyleFromCVML starts each style from a clone of its base, and
    // getStyle writes "__class" into the styles it makes for "UI" names.
    const std::string className = style->at("__class")->value<std::string>();
    const auto widget = g_lua.callGlobalField<UIWidgetPtr>(className, "create");
    if (!widget)
        throw stdext::exception("unable to create widget of type '{}'", className);
    // Handed out before any further step can throw, so that createWidgetFromCVML has something to
    // destroy.
    built = widget;

    if (parent) {
        // A pending position is used once: the next widget appends again.
        if (const int32_t index = parent->getChildInsertIndex(); index >= 0) {
            parent->setChildInsertIndex(-1);
            parent->insertChild(index, widget);
        } else {
            parent->addChild(widget);
        }
    }

    // The widget is already in its parent when onCreate runs, but has neither style nor children
    // yet; onSetup, after buildChildren, sees both.
    widget->callLuaField("onCreate");
    widget->applyStyle(style);
    widget->setStyleNode(style);
    widget->updateStyle();

    buildChildren(widget, style, origin, path);
    widget->callLuaField("onSetup");
    return widget;
}

// Each child is built whole, down to its own setup, before the next. A
// child that throws leaves its step on the path: the whole build is dropped.
void UIManager::buildChildren(const UIWidgetPtr& widget, const CVMLNodePtr& style, const StyleOrigin& origin,
                              BuildPath& path)
{
    for (const auto& child : style->children()) {
        // Unique nodes are left in the style; each other node becomes a child widget, its tag
        // taken as a style name.
        if (child->isUnique())
            continue;
        // Looks for the node itself in the list taken before the merge, so a child added by the
        // markup is not counted as the style's own.
        const bool declaredByStyle = std::ranges::find(origin.declared, child) != origin.declared.end();
        path.push_back({origin.style, declaredByStyle});
        UIWidgetPtr builtChild;
        buildWidget(child, widget, builtChild, path);
        path.pop_back();
        style->removeChild(child);
    }
}

// Wraps the bare name in an empty node, so it takes the same path as markup, with nothing to merge
// over the style.
UIWidgetPtr UIManager::createWidget(std::string_view styleName, const UIWidgetPtr& parent)
{
    try {
        return createWidgetFromCVML(CVMLNode::create(std::string(styleName)), parent);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to create widget from style '{}': {}", styleName, e.what());
    }
    return nullptr;
}
