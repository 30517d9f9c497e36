// Scripts' editing of a document through its widgets (html, insert, append,
// prepend, remove) and the ids of the widgets built for its elements, on real
// parsed nodes. A small document service of the test's own builds plain
// widgets as the document manager does: each under its parent at the
// parent's insert position, its id checked before its node joins the
// document, the node attached after.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"
#include "ui/problem_log.h"
#include "ui/ui_html_documents.h"
#include "ui/ui_widget.h"

namespace {

constexpr uint32_t kDocumentId = 7;

class FragmentDocuments final : public UIHtmlDocuments
{
public:
    UIWidgetPtr createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t documentId) override
    {
        ++calls;
        if (!names.contains(documentId))
            return nullptr;
        const HtmlNodePtr fragment = parseHtml(html);
        const auto parentNode = std::static_pointer_cast<HtmlNode>(parent->getHtmlNode());
        UIWidgetPtr last;
        for (const HtmlNodePtr& node : std::vector<HtmlNodePtr>(fragment->getChildren())) {
            if (!node->isElement())
                continue;
            last = build(node, parent, documentId);
            parentNode->insert(node, size_t(parent->getChildIndex(last) - 1));
        }
        return last;
    }

    const std::string* documentName(uint32_t documentId) const override
    {
        const auto found = names.find(documentId);
        return found == names.end() ? nullptr : &found->second;
    }

    std::map<uint32_t, std::string> names{{kDocumentId, "shop"}};
    int calls = 0;

private:
    // The widget factory's part: the insert position is consumed by the first
    // widget built under the parent.
    static UIWidgetPtr build(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t documentId)
    {
        const auto widget = std::make_shared<UIWidget>();
        if (const int32_t at = parent->getChildInsertIndex(); at > 0) {
            parent->setChildInsertIndex(-1);
            parent->insertChild(at, widget);
        } else {
            parent->addChild(widget);
        }
        widget->setHtmlNode(node);
        node->setWidget(widget);
        widget->setHtmlRootId(documentId);
        widget->ensureUniqueId();
        for (const HtmlNodePtr& child : node->getChildren()) {
            if (child->isElement())
                build(child, widget, documentId);
        }
        return widget;
    }
};

class WidgetHtmlEditingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setHtmlDocuments(&m_documents);
        m_document = parseHtml("<div id=host></div>");
        m_host = hostOf(m_document->getChildren().front());
    }

    void TearDown() override
    {
        m_host->destroy();
        setHtmlDocuments(nullptr);
        g_dispatcher.poll();
    }

    static UIWidgetPtr hostOf(const HtmlNodePtr& node)
    {
        auto widget = std::make_shared<UIWidget>();
        widget->setHtmlNode(node);
        node->setWidget(widget);
        widget->setHtmlRootId(kDocumentId);
        widget->ensureUniqueId();
        return widget;
    }

    static int htmlNumber(const UIWidgetPtr& widget) { return std::stoi(widget->getHtmlId().substr(5)); }

    std::string childIds() const
    {
        std::string ids;
        for (const auto& child : m_host->getChildren())
            ids += (ids.empty() ? "" : ",") + child->getId();
        return ids;
    }

    // The node order must follow the widget order.
    std::string nodeIds() const
    {
        std::string ids;
        for (const auto& node : m_document->getChildren().front()->getChildren())
            ids += (ids.empty() ? "" : ",") + node->getAttr("id");
        return ids;
    }

    FragmentDocuments m_documents;
    HtmlNodePtr m_document;
    UIWidgetPtr m_host;
    testsupport::ProblemLog m_log;
};

TEST_F(WidgetHtmlEditingTest, TheElementTheDocumentGivesAnIdToKeepsItTheOtherIsRenamedWithAWarning)
{
    // Built as a load builds: every node is in the document before its widget.
    m_document = parseHtml("<div id=host><p id=x></p><p id=x></p><p></p></div>");
    m_host->destroy();
    const HtmlNodePtr hostNode = m_document->getChildren().front();
    m_host = hostOf(hostNode);
    std::vector<UIWidgetPtr> widgets;
    for (const HtmlNodePtr& node : hostNode->getChildren()) {
        widgets.push_back(std::make_shared<UIWidget>());
        widgets.back()->setId("given");
        m_host->addChild(widgets.back());
        widgets.back()->setHtmlNode(node);
        widgets.back()->setHtmlRootId(kDocumentId);
        widgets.back()->ensureUniqueId();
    }
    // The index gives an id to the last element entered under it.
    const std::string renamed = widgets[0]->getHtmlId();
    EXPECT_EQ(widgets[0]->getId(), renamed);
    EXPECT_EQ(widgets[1]->getId(), "x");
    EXPECT_EQ(m_log.take(), "[shop] Duplicate id 'x' detected. Widget id reassigned to '" + renamed + "'.\n");
    // The element without an id still takes a number; its widget id stays.
    EXPECT_EQ(htmlNumber(widgets[2]), htmlNumber(widgets[1]) + 1);
    EXPECT_EQ(htmlNumber(widgets[1]), htmlNumber(widgets[0]) + 1);
    EXPECT_EQ(widgets[2]->getId(), "given");

    // Without the document loaded the rename is silent.
    m_documents.names.clear();
    widgets[1]->ensureUniqueId();
    widgets[0]->ensureUniqueId();
    EXPECT_EQ(m_log.take(), "");
    EXPECT_EQ(widgets[0]->getHtmlId(), renamed) << "generated once";
}

TEST_F(WidgetHtmlEditingTest, FragmentElementsTakeTheirIdsWhenTheyJoinTheDocument)
{
    const UIWidgetPtr item = m_host->append("<ul id=list><li id=first></li></ul>");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getId(), "list");
    EXPECT_EQ(item->getChildren().front()->getId(), "first");
    EXPECT_EQ(m_log.take(), "") << "an id not yet in the document is no duplicate";
    EXPECT_EQ(m_host->querySelector("#first"), item->getChildren().front());

    // Moving the element keeps every html id, the receiver's included.
    const std::string hostId = m_host->getHtmlId();
    const std::string itemId = item->getHtmlId();
    const std::string innerId = item->getChildren().front()->getHtmlId();
    const UIWidgetPtr other = m_host->append("<section id=other></section>");
    m_host->removeChild(item);
    other->addChild(item);
    other->removeChild(item);
    m_host->addChild(item);
    EXPECT_EQ(m_host->getHtmlId(), hostId);
    EXPECT_EQ(item->getHtmlId(), itemId);
    EXPECT_EQ(item->getChildren().front()->getHtmlId(), innerId);
    EXPECT_EQ(item->getId(), "list");
    EXPECT_EQ(m_log.take(), "");
}

TEST_F(WidgetHtmlEditingTest, InsertPositionsAreOneShot)
{
    for (const char* id : {"a", "b", "c", "d", "e"})
        m_host->append(std::string("<p id=") + id + "></p>");
    EXPECT_EQ(m_host->insert(3, "<p id=n></p>")->getId(), "n");
    m_host->append("<p id=z></p>");
    EXPECT_EQ(childIds(), "a,b,n,c,d,e,z");
    // A position that built nothing is not left for the next call.
    EXPECT_EQ(m_host->insert(2, "just text"), nullptr);
    EXPECT_EQ(m_host->getChildInsertIndex(), -1);
    m_host->append("<p id=y></p>");
    m_host->prepend("<p id=f></p>");
    EXPECT_EQ(childIds(), "f,a,b,n,c,d,e,z,y");
    EXPECT_EQ(nodeIds(), childIds());
}

TEST_F(WidgetHtmlEditingTest, HtmlReplacesTheChildrenOnlyWhereItCanBuild)
{
    m_host->append("<p id=a></p><p id=b></p>");
    const UIWidgetPtr built = m_host->html("<i id=c></i><b id=d></b>");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->getId(), "d") << "the last top-level element's widget";
    EXPECT_EQ(childIds(), "c,d");

    // The document is gone: nothing is built and nothing is lost.
    m_documents.names.clear();
    EXPECT_EQ(m_host->html("<p id=e></p>"), nullptr);
    EXPECT_EQ(childIds(), "c,d");
    EXPECT_EQ(m_host->append("<p id=e></p>"), nullptr);
    EXPECT_EQ(m_host->getChildInsertIndex(), -1);

    // A widget not built from HTML builds nothing but still loses its children.
    const auto plain = std::make_shared<UIWidget>();
    plain->addChild(std::make_shared<UIWidget>());
    const int callsBefore = m_documents.calls;
    EXPECT_EQ(plain->html("<p></p>"), nullptr);
    EXPECT_EQ(plain->getChildCount(), 0);
    plain->addChild(std::make_shared<UIWidget>());
    EXPECT_EQ(plain->insert(1, "<p></p>"), nullptr);
    EXPECT_EQ(plain->prepend("<p></p>"), nullptr);
    EXPECT_EQ(plain->append("<p></p>"), nullptr);
    EXPECT_EQ(plain->getChildInsertIndex(), -1);
    EXPECT_EQ(plain->remove("*"), 0u);
    EXPECT_EQ(plain->getChildCount(), 1);
    EXPECT_EQ(m_documents.calls, callsBefore);
    plain->destroy();
}

TEST_F(WidgetHtmlEditingTest, RemoveDestroysTheMatchesAndCountsThem)
{
    m_host->append("<p id=a class=x><i id=b class=x></i></p><p id=c></p><p id=d class=x></p>");
    EXPECT_EQ(m_host->remove(".nothing"), 0u);
    EXPECT_EQ(childIds(), "a,c,d");
    const UIWidgetPtr inner = m_host->querySelector("#b");
    EXPECT_EQ(m_host->remove(".x"), 3u);
    EXPECT_EQ(childIds(), "c");
    EXPECT_TRUE(inner->isDestroyed());
    EXPECT_EQ(m_log.take(), "") << "a match inside an earlier one is destroyed once";
}

} // namespace
