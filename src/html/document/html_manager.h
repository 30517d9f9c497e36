#pragma once

// The HTML document manager behind g_html: it loads a module's HTML file,
// keeps the parsed document under a numeric id, builds its widgets under a
// parent widget, styles them with the global and the document's
// stylesheets, and builds further widgets from HTML fragments inside a
// loaded document for the widgets' HTML editing.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/css/stylesheet.h"
#include "html/document/html_widget_builder.h"
#include "html/dom/html_node.h"
#include "ui/ui_html_documents.h"

// One loaded document.
struct DataRoot
{
    HtmlNodePtr root;
    // The fragment being built; set only in the working copy of a fragment
    // build, never in a stored document.
    HtmlNodePtr fragment;
    std::string moduleName;
    // Of the document's "style" and "link" elements, in document order.
    std::vector<css::StyleSheet> styleSheets;
    // One group object per radio "name", the fragments' radios included.
    html::RadioGroups radioGroups;
};

class HtmlManager final : public UIHtmlDocuments
{
public:
    // Installs the manager as the widget tree's document service.
    void init();
    // Destroys every document with its widgets and uninstalls the manager;
    // the ids already given stay used.
    void terminate();

    // The new document's id, or 0 when the file holds no node. A file or a
    // linked stylesheet that cannot be read throws, and leaves no document
    // and no widget behind.
    uint32_t load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent);
    UIWidgetPtr createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t id) override;
    const std::string* documentName(uint32_t id) const override;
    DataRoot* getRoot(uint32_t id);
    // The widget of the first element inside the document's html element.
    UIWidgetPtr getRootWidget(uint32_t id);
    void destroy(uint32_t id);
    // A stylesheet file for every document and fragment built from now on.
    void addGlobalStyle(const std::string& path);

private:
    UIWidgetPtr readNode(DataRoot& root, const UIWidgetPtr& parent, const std::string& moduleName,
                         const std::string& fileName, bool checkRuleExist, uint32_t id);
    std::unordered_map<uint32_t, DataRoot> m_roots;
    uint32_t m_lastId = 0;
};

extern HtmlManager g_html;
