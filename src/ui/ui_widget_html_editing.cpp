// Scripts editing a loaded HTML document through its widgets, and the ids of
// the widgets built for its elements.

#include <fmt/format.h>

#include "core/app/logger.h"
#include "ui/ui_html_documents.h"
#include "ui/ui_widget.h"

namespace {

constexpr int32_t kInsertAtEnd = -1;
constexpr int32_t kFirstPosition = 1;

} // namespace

const std::string* UIWidget::htmlDocumentName() const
{
    const UIHtmlDocuments* documents = htmlDocuments();
    return documents ? documents->documentName(m_htmlRootId) : nullptr;
}

void UIWidget::ensureUniqueId()
{
    if (!m_htmlNode)
        return;
    // Generated once: inherited styles name it as their origin.
    if (m_htmlId.empty()) {
        static uint64_t s_lastUniqueId = 0;
        m_htmlId = fmt::format("html_{}", ++s_lastUniqueId);
    }
    const std::string idAttr = m_htmlNode->getAttr("id");
    if (idAttr.empty())
        return;
    const UIWidgetPtr parent = getParent();
    if (!parent || !parent->m_htmlNode || parent->m_htmlNode->documentGivesIdTo(idAttr, *m_htmlNode)) {
        setId(idAttr);
        return;
    }
    setId(m_htmlId);
    // A node built before it joins the document is checked again when it is
    // attached; until then the index cannot know its id.
    if (!parent->m_htmlNode->sharesDocumentWith(*m_htmlNode))
        return;
    if (const std::string* name = htmlDocumentName())
        g_logger.warning("[{}] Duplicate id '{}' detected. Widget id reassigned to '{}'.", *name, idAttr, m_htmlId);
}

UIWidgetPtr UIWidget::buildFromHtml(const std::string& text)
{
    const UIWidgetPtr self = static_self_cast<UIWidget>();
    UIHtmlDocuments* documents = htmlDocuments();
    UIWidgetPtr built = documents ? documents->createWidgetFromHTML(text, self, m_htmlRootId) : nullptr;
    // One-shot also when nothing was built to consume it.
    m_childInsertIndex = kInsertAtEnd;
    return built;
}

UIWidgetPtr UIWidget::html(const std::string& text)
{
    const UIWidgetPtr self = static_self_cast<UIWidget>();
    if (!m_htmlNode) {
        destroyChildren();
        return nullptr;
    }
    // Nothing is lost when nothing could be built in its place.
    if (!htmlDocumentName())
        return nullptr;
    destroyChildren();
    return buildFromHtml(text);
}

UIWidgetPtr UIWidget::insert(int32_t position, const std::string& text)
{
    if (!m_htmlNode)
        return nullptr;
    m_childInsertIndex = position;
    return buildFromHtml(text);
}

UIWidgetPtr UIWidget::append(const std::string& text)
{
    if (!m_htmlNode)
        return nullptr;
    return buildFromHtml(text);
}

UIWidgetPtr UIWidget::prepend(const std::string& text)
{
    return insert(kFirstPosition, text);
}

uint64_t UIWidget::remove(const std::string& selectors)
{
    if (!m_htmlNode)
        return 0;
    const std::vector<UIWidgetPtr> matches = querySelectorAll(selectors);
    for (const UIWidgetPtr& match : matches) {
        // A match inside an earlier match went with it.
        if (!match->isDestroyed())
            match->destroy();
    }
    return matches.size();
}
