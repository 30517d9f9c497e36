// A widget's CSS box on the real element it was built from: the lengths it
// keeps in the element's styles, cascaded lookups through the table parts,
// and the layout work it schedules on the real logic dispatcher.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/app/event_dispatcher.h"
#include "html/dom/html_node.h"
#include "ui/ui_widget.h"

namespace {

// Pairs HTML nodes with widgets and checks that sizes set on a widget land in its node's styles,
// and that a style lookup from a cell climbs no further than its table. The fixture holds a body
// widget under which each test hangs its elements, so destroying that one widget ends the test's
// tree.
struct Element
{
    HtmlNodePtr node;
    UIWidgetPtr widget;
};

// The node is set before the widget joins its parent; the helper itself links only the widgets.
Element element(const std::string& tag, const UIWidgetPtr& parent = nullptr)
{
    Element e{HtmlNode::createElement(tag), std::make_shared<UIWidget>()};
    e.widget->setHtmlNode(e.node);
    if (parent)
        parent->addChild(e.widget);
    return e;
}

class HtmlWidgetBoxTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The dispatcher is global, so what is still queued after the destroy runs here, not in
        // the next test.
        m_body.widget->destroy();
        g_dispatcher.poll();
    }

    Element m_body = element("body");
};

TEST_F(HtmlWidgetBoxTest, LengthsAreKeptInTheElementsStylesAsTheyWereApplied)
{
    const Element div = element("div", m_body.widget);
    div.widget->setDisplay(DisplayType::Block);
    // Outer spaces are dropped and the unit is lower-cased, but the number stays as written:
    // 12.7px is kept while the widget's height becomes 13.
    div.widget->setWidth(" 50% ");
    div.widget->setHeight("12.7PX");
    EXPECT_EQ(div.node->getStyle("width"), "50%");
    EXPECT_EQ(div.node->getStyle("height"), "12.7px");
    const StyleValue& kept = div.node->getStyles()["styles"]["width"];
    EXPECT_FALSE(kept.important || kept.universal);
    EXPECT_EQ(div.widget->getHeight(), 13);
    div.node->getInlineStyle()["width"] = "10px";
    div.widget->setWidth("auto");
    EXPECT_EQ(div.node->getStyles()["styles"]["width"].value, "auto") << "the earlier entry is replaced";

    // Three size changes leave one pending flag, and the poll runs a single update for them.
    EXPECT_TRUE(div.widget->hasProp(PropHtmlUpdateSize));
    g_dispatcher.poll();
    EXPECT_EQ(div.widget->getHtmlTaskCalls().sizeUpdates, 1);
}

TEST_F(HtmlWidgetBoxTest, ACellTakesAPropertyFromItsTableButNotFromBeyond)
{
    const Element table = element("table", m_body.widget);
    const Element row = element("tr", table.widget);
    const Element cell = element("td", row.widget);
    table.widget->setDisplay(DisplayType::Table);
    row.widget->setDisplay(DisplayType::TableRow);
    // The body's 9px lies beyond the table, so the cell finds nothing until the table has 2px; its
    // own 4px then wins over that.
    m_body.node->setStyle("styles", "border-spacing", "9px");
    EXPECT_EQ(cell.widget->resolveCascadedStyle("border-spacing"), "");
    table.node->getInlineStyle()["border-spacing"] = "2px";
    EXPECT_EQ(cell.widget->resolveCascadedStyle("border-spacing"), "2px");
    cell.node->setStyle("styles", "border-spacing", "4px");
    EXPECT_EQ(cell.widget->resolveCascadedStyle("border-spacing"), "4px");
}

} // namespace
