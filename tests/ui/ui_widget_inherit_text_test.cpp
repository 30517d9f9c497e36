// The style key "inherit-text": a widget built from HTML takes its element's
// text and drops its child widgets, and when the text is an interpolation in
// a loaded document the document's scripts are asked to bind it first.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_html_documents.h"
#include "ui/widget_css_test.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;

// Applies a one-line style to a widget that has a fake HTML node attached, then reads back the
// widget's text, its child count and what reached the script hook. The fixture replaces that hook
// in Lua with a recorder that appends its arguments to the global bound. Set-up starts from an
// interpolated text in a loaded document with one child widget in place, and the tests vary the
// node or the document from there.
constexpr uint32_t kDocumentId = 3;

// Knows one document by name; builds nothing.
class NamedDocuments final : public UIHtmlDocuments
{
public:
    UIWidgetPtr createWidgetFromHTML(std::string, const UIWidgetPtr&, uint32_t) override { return nullptr; }
    const std::string* documentName(uint32_t documentId) const override
    {
        // Null stands for a document that is not loaded; otherwise the pointer refers to the
        // member and is good only while this object lives.
        return loaded && documentId == kDocumentId ? &name : nullptr;
    }

    bool loaded = true;
    std::string name = "options";
};

class InheritTextTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        setHtmlDocuments(&m_documents);
        // Arguments are joined with | and each call ends with ;, so a second call would show up in
        // the comparison. Counting with select('#') keeps nil arguments in the record.
        run(R"(w = make('w') make('child', w)
            bound = ''
            w.__applyOrBindHtmlAttribute = function(self, ...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = tostring(select(i, ...)) end
                bound = bound .. table.concat(parts, '|') .. ';'
            end)");
        m_widget = widget("w");
        m_widget->setHtmlRootId(kDocumentId);
        m_node = testsupport::putOnHtml(*m_widget);
        m_node->text = "Alice";
        m_node->interpolation = true;
        m_node->markup = "<span>{{ name }}</span>";
    }

    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture goes away.
        setHtmlDocuments(nullptr);
        m_widget->setHtmlNode(nullptr);
        WidgetLuaTest::TearDown();
    }

    void applyInheritText(const std::string& value)
    {
        // The key is indented under style, so the document's first child is the node that carries
        // it.
        const auto document = CVMLDocument::parseText("style\n  inherit-text: " + value + "\n", "/styles/test.cvui");
        ASSERT_TRUE(document);
        m_widget->parseBaseStyle(document->children().front());
    }

    NamedDocuments m_documents;
    UIWidgetPtr m_widget;
    std::shared_ptr<testsupport::TestHtmlNode> m_node;
};

TEST_F(InheritTextTest, AnInterpolatedTextIsOfferedToTheDocumentsScriptsThenTaken)
{
    applyInheritText("true");
    EXPECT_EQ(evalString("bound"), "*text|Alice|false|options|<span>{{ name }}</span>;");
    EXPECT_EQ(m_widget->getText(), "Alice");
    EXPECT_EQ(m_widget->getChildCount(), 0);
}

TEST_F(InheritTextTest, WithoutAnInterpolationOrALoadedDocumentTheTextIsStillTaken)
{
    struct Case
    {
        const char* name;
        bool interpolation;
        bool loaded;
    };
    for (const Case& each : {Case{"plain text", false, true}, Case{"document unloaded", true, false}}) {
        // The pass before has dropped the children, so a new one is needed for the count of 0 to
        // prove anything.
        run("make('child', w) bound = ''");
        // Without this, the Alice left by the first pass would satisfy the second.
        m_widget->setText("");
        m_node->interpolation = each.interpolation;
        m_documents.loaded = each.loaded;
        applyInheritText("true");
        EXPECT_EQ(evalString("bound"), "") << each.name;
        EXPECT_EQ(m_widget->getText(), "Alice") << each.name;
        EXPECT_EQ(m_widget->getChildCount(), 0) << each.name;
    }
}

TEST_F(InheritTextTest, FalseOrAWidgetNotBuiltFromHtmlChangesNothing)
{
    applyInheritText("false");
    // The value false was tried with the node attached; now the value is true but the node is
    // gone. The child from set-up survives both, hence the count of 1.
    m_widget->setHtmlNode(nullptr);
    applyInheritText("true");
    EXPECT_EQ(evalString("bound"), "");
    EXPECT_EQ(m_widget->getText(), "");
    EXPECT_EQ(m_widget->getChildCount(), 1);
}

} // namespace
