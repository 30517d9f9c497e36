/*
 * Turns HTML text into styled widgets and keeps each parsed document under its id until it is
 * destroyed. Whole files and fragments share one path: readNode walks the top nodes, gathering
 * stylesheets and building widgets, then applies the sheets to the document tree, and last lets
 * each widget take over its node's styles and attributes. That order matters, since the last step
 * reads what the sheets left on the nodes. Lua handlers run during builds and teardown and may
 * call back in, so records are registered before a build, looked up again after one, and removed
 * before widgets are destroyed.
 */
#include "html/document/html_manager.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/resources/resource_manager.h"
#include "core/stdext/string.h"
#include "html/css/cascade.h"
#include "html/dom/html_parser.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

HtmlManager g_html;

namespace {

// Every global stylesheet, in the order they were added, for the whole
// process.
std::vector<css::StyleSheet>& globalStyles()
{
    // Created on first use, so it does not depend on the order in which globals are constructed.
    // terminate leaves it alone: the sheets outlive the manager's documents.
    static std::vector<css::StyleSheet> s_styles;
    return s_styles;
}

css::StyleSheet readStyleSheet(const std::string& path)
{
    // Only the file read can throw here; the parser accepts whatever text it gets.
    return css::StyleSheet{css::parse(g_resources.readFileContents(path))};
}

HtmlNodePtr htmlNodeOf(const UIWidgetPtr& widget)
{
    // A null widget and a widget without a node both give null, so callers need just one test.
    return widget ? std::static_pointer_cast<HtmlNode>(widget->getHtmlNode()) : nullptr;
}

// A fragment's top element inherits what the element it goes under hands
// down, as if it had been there when the stylesheets were applied.
void inheritFromParent(const UIWidgetPtr& parent, const HtmlNodePtr& child)
{
    const HtmlNodePtr parentNode = htmlNodeOf(parent);
    if (!parentNode)
        return;
    // The child also takes the table itself, so a fragment built under it later finds the same
    // values to inherit.
    child->getPropagatedStyles() = parentNode->getPropagatedStyles();
    const std::string fromId = parent->getHtmlId();
    for (const auto& [group, values] : parentNode->getPropagatedStyles()) {
        for (const auto& [property, value] : values) {
            // A value the node holds of its own wins over an inherited one.
            if (const StyleValue* current = css::findStyleValue(*child, group, property);
                current && css::isStrongValue(*current))
                continue;
            StyleValue& inherited = child->getStyles()[group][property];
            // Reset first, so nothing the old value carried besides its text survives under the
            // new one.
            inherited = StyleValue();
            inherited.value = value;
            // The id travels with the value and ends up in the table of origins that the widget's
            // scripts receive once its attributes are applied.
            inherited.inheritedFrom = fromId;
            css::setChildrenStyles(fromId, child.get(), group, property, value);
        }
    }
}

std::map<std::string, std::string> attributeTable(const HtmlNode& node)
{
    std::map<std::string, std::string> table;
    for (const auto& [name, value] : node.getAttributes())
        table[name] = value;
    return table;
}

// The state of one build: what the walk over the top nodes collects.
struct BuildPass
{
    // The insert position is read here, before any widget is built, because buildContent changes
    // it on the parent and finally clears it.
    BuildPass(DataRoot& root, const UIWidgetPtr& under, const std::string& module, uint32_t documentId) :
        record(root), parent(under), moduleName(module), id(documentId), fragment(root.fragment != nullptr),
        saved(under->getChildInsertIndex())
    {
    }

    // The references point at readNode's arguments, so a pass must not outlive that call.
    DataRoot& record;
    const UIWidgetPtr& parent;
    const std::string& moduleName;
    uint32_t id;
    bool fragment;
    // The parent's pending insert position, -1 for none.
    int32_t saved;
    std::string scriptText;
    std::string scriptHtml;
    // Every widget of the build, nested ones included, filled by createWidgetFromNode; topNodes
    // holds just the direct children of "html" that gave a widget, and result the last of those
    // widgets.
    std::vector<UIWidgetPtr> widgets;
    std::vector<HtmlNodePtr> topNodes;
    UIWidgetPtr result;

    void readTopNode(const HtmlNodePtr& node);
    void buildContent(const HtmlNodePtr& html);
    void attachTopNodes();
    void finishWidgets();
    void undo();
};

// Sheets are only collected here and applied after the walk, so a "style" element placed after
// "html" still styles it. Of several scripts the last one is kept, and a tag not named here is
// passed over.
void BuildPass::readTopNode(const HtmlNodePtr& node)
{
    const std::string& tag = node->getTag();
    if (tag == "style") {
        record.styleSheets.push_back(css::StyleSheet{css::parse(node->textContent())});
    } else if (tag == "link") {
        if (node->hasAttr("href"))
            record.styleSheets.push_back(readStyleSheet("/modules/" + moduleName + "/" + node->getAttr("href")));
    } else if (tag == "script") {
        scriptText = node->getText();
        scriptHtml = node->toString(true);
    } else if (tag == "html") {
        buildContent(node);
    }
}

// Each top element goes to the next place after the one before it, so the
// widgets stay in the order of their nodes.
void BuildPass::buildContent(const HtmlNodePtr& html)
{
    const std::vector<HtmlNodePtr> children = html->getChildren();
    for (const HtmlNodePtr& child : children) {
        if (fragment)
            inheritFromParent(parent, child);
        // Counting topNodes rather than children leaves no gap for a node that gave no widget.
        // From a saved position of 3, the first widget goes to 3 and the next to 4.
        if (saved >= 0)
            parent->setChildInsertIndex(saved == 0 ? 0 : saved + int32_t(topNodes.size()));
        if (UIWidgetPtr widget = html::createWidgetFromNode(child, parent, id, moduleName, widgets)) {
            result = std::move(widget);
            topNodes.push_back(child);
        }
    }
    // The position holds for this build alone; left set, it would also steer the next child added
    // to the parent.
    if (saved >= 0)
        parent->setChildInsertIndex(-1);
}

void BuildPass::attachTopNodes()
{
    const HtmlNodePtr parentNode = htmlNodeOf(parent);
    if (!parentNode)
        return;
    for (size_t i = 0; i < topNodes.size(); ++i) {
        // The saved position counts from one and the node list from zero: with 3 saved, two top
        // nodes are inserted at 2 and 3.
        if (saved <= 0)
            parentNode->append(topNodes[i]);
        else
            parentNode->insert(topNodes[i], size_t(saved - 1) + i);
    }
}

void BuildPass::finishWidgets()
{
    for (const UIWidgetPtr& widget : widgets) {
        // The Lua hooks called for earlier widgets may have destroyed this one; the test is
        // repeated below because applying attributes calls hooks too.
        if (widget->isDestroyed())
            continue;
        const HtmlNodePtr node = htmlNodeOf(widget);
        if (!node)
            continue;
        html::applyAttributesAndStyles(widget.get(), node.get(), record.radioGroups, moduleName);
        if (widget->isDestroyed())
            continue;
        widget->scheduleHtmlTask(PropHtmlApplyAnchorAlignment);
        // Called last, so the handler sees the widget with its styles and attributes in place.
        widget->callLuaField("onCreateByHTML", node->getTag(), attributeTable(*node), moduleName, node->toString(true));
    }
}

// A build that fails part-way is taken down whole.
void BuildPass::undo()
{
    for (const UIWidgetPtr& widget : widgets) {
        // Destroying one widget may already have taken others of the list with it.
        if (!widget->isDestroyed())
            widget->destroy();
    }
    if (saved >= 0)
        parent->setChildInsertIndex(-1);
}

} // namespace

void HtmlManager::init()
{
    setHtmlDocuments(this);
}

void HtmlManager::terminate()
{
    // The ids are copied because destroy erases from the map being walked, and sorted because the
    // map has no order: documents go in the order they were loaded.
    std::vector<uint32_t> ids;
    for (const auto& [id, record] : m_roots)
        ids.push_back(id);
    std::ranges::sort(ids);
    for (const uint32_t id : ids)
        destroy(id);
    // Another service may have been installed since init; that one is left in place.
    if (htmlDocuments() == this)
        setHtmlDocuments(nullptr);
}

uint32_t HtmlManager::load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent)
{
    DataRoot record;
    record.root = parseHtml(g_resources.readFileContents("/modules/" + moduleName + "/" + fileName));
    record.moduleName = moduleName;
    if (record.root->getChildren().empty())
        return 0;
    if (!parent)
        parent = g_ui.getRootWidget();

    // The id is taken after the empty check, so a file without nodes uses none up, and counting
    // starts at 1, which keeps 0 free to mean failure.
    const uint32_t id = ++m_lastId;
    // Stored before the build, so that handlers running during it can find the document by its id.
    // Loading further documents meanwhile does not move the record, as an unordered_map keeps its
    // elements in place.
    DataRoot& stored = m_roots[id] = std::move(record);
    try {
        readNode(stored, parent, moduleName, fileName, false, id);
    } catch (...) {
        m_roots.erase(id);
        throw;
    }
    return id;
}

UIWidgetPtr HtmlManager::readNode(DataRoot& root, const UIWidgetPtr& parent, const std::string& moduleName,
                                  const std::string& fileName, bool checkRuleExist, uint32_t id)
{
    const HtmlNodePtr start = root.fragment ? root.fragment : root.root;
    if (!parent || start->getChildren().empty())
        return nullptr;

    BuildPass pass(root, parent, moduleName, id);
    try {
        const std::vector<HtmlNodePtr> topNodes = start->getChildren();
        for (const HtmlNodePtr& node : topNodes)
            pass.readTopNode(node);
    } catch (...) {
        pass.undo();
        throw;
    }
    // A document that gives no widget is still kept: load ignores this result and returns the id.
    if (!pass.result)
        return nullptr;

    // The script goes to the last top widget, before stylesheets and attributes are applied.
    if (!pass.scriptText.empty())
        pass.result->callLuaField("__scriptHtml", moduleName, pass.scriptText, pass.scriptHtml);
    // The sheets are applied from the document's root, so a fragment's nodes must hang in that
    // tree first or no rule would reach them.
    if (pass.fragment)
        pass.attachTopNodes();
    // Global sheets go first and the document's own after them, which settles the source order
    // between the two.
    for (const css::StyleSheet& sheet : globalStyles())
        css::applyStyleSheet(root.root.get(), fileName, sheet, false);
    for (const css::StyleSheet& sheet : root.styleSheets)
        css::applyStyleSheet(root.root.get(), fileName, sheet, checkRuleExist);
    pass.finishWidgets();
    if (pass.fragment)
        pass.result->refreshHtml(pass.saved >= 0);
    return pass.result;
}

UIWidgetPtr HtmlManager::createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t id)
{
    const DataRoot* stored = getRoot(id);
    if (!stored)
        return nullptr;
    stdext::trimSpacesAndNewlines(html);
    if (!html.starts_with("<html>"))
        html = "<html>" + html + "</html>";

    // The copy shares the node tree with the stored document, so attached nodes land in the real
    // one. It also starts with the document's radio groups, which lets a fragment's radios join a
    // group that already exists.
    DataRoot copy = *stored;
    copy.fragment = parseHtml(html);
    const std::string moduleName = copy.moduleName;
    UIWidgetPtr result = readNode(copy, parent, moduleName, "", false, id);
    // The fragment's radios stay in the groups of the document, which frees
    // them; its stylesheets are not kept.
    if (DataRoot* record = getRoot(id)) {
        for (auto& [name, group] : copy.radioGroups)
            record->radioGroups.try_emplace(name, std::move(group));
    }
    return result;
}

const std::string* HtmlManager::documentName(uint32_t id) const
{
    const auto found = m_roots.find(id);
    return found == m_roots.end() ? nullptr : &found->second.moduleName;
}

// The pointer stays valid while other documents are loaded, but not past the destroy of this one.
DataRoot* HtmlManager::getRoot(uint32_t id)
{
    const auto found = m_roots.find(id);
    return found == m_roots.end() ? nullptr : &found->second;
}

UIWidgetPtr HtmlManager::getRootWidget(uint32_t id)
{
    const DataRoot* record = getRoot(id);
    if (!record)
        return nullptr;
    const HtmlNodePtr html = record->root->querySelector("html");
    if (!html)
        return nullptr;
    for (const HtmlNodePtr& child : html->getChildren()) {
        // Text nodes are skipped, but the search ends at the first element, even if it has no
        // widget.
        if (child->isElement())
            return child->getWidget();
    }
    return nullptr;
}

void HtmlManager::destroy(uint32_t id)
{
    const auto found = m_roots.find(id);
    if (found == m_roots.end())
        return;
    // Taken out first: a widget's destroy handler may ask for the document.
    const DataRoot record = std::move(found->second);
    m_roots.erase(found);

    // Gathered before the first destroy, since handlers may change the node list while widgets go
    // down.
    std::vector<UIWidgetPtr> widgets;
    if (const HtmlNodePtr html = record.root->querySelector("html")) {
        for (const HtmlNodePtr& child : html->getChildren()) {
            if (child->getWidget())
                widgets.push_back(child->getWidget());
        }
    }
    for (const UIWidgetPtr& widget : widgets)
        widget->destroy();
    for (const auto& [name, group] : record.radioGroups) {
        if (group)
            group->destroy();
    }
}

void HtmlManager::addGlobalStyle(const std::string& path)
{
    // The file is read before the list grows, so a failed read leaves the list unchanged.
    globalStyles().push_back(readStyleSheet(path));
}
