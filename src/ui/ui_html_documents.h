#pragma once

// What the widget tree asks of the HTML document manager, which lies in a
// layer above it: building widgets from HTML text inside a loaded document,
// and a document's name for warnings. The HTML layer installs its manager
// at start-up and removes it when it ends; without one, every widget acts
// as if its document were not loaded.

#include <cstdint>
#include <memory>
#include <string>

class UIWidget;

class UIHtmlDocuments
{
public:
    // The widget of the fragment's last top-level element, or null (also
    // when no document has that id).
    virtual std::shared_ptr<UIWidget> createWidgetFromHTML(std::string html, const std::shared_ptr<UIWidget>& parent,
                                                           uint32_t documentId) = 0;
    // The loaded document's name, or null when no document has that id.
    virtual const std::string* documentName(uint32_t documentId) const = 0;

protected:
    ~UIHtmlDocuments() = default;
};

// The installed manager, or null.
UIHtmlDocuments* htmlDocuments();
void setHtmlDocuments(UIHtmlDocuments* documents);
