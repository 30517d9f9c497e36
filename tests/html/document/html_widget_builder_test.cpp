// Widgets from HTML nodes in real documents: the style each tag asks for,
// templates and options handed to the scripts, radio groups, the keys under
// which attributes reach the scripts, inline styles that may not run Lua or
// stop the widget's other declarations, and the name-value lists of
// attributes.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/test_support.h"
#include "html/document/html_document_test.h"
#include "html/document/html_widget_builder.h"

namespace {

using testsupport::LogWatch;

// Loads small documents and checks what each node or attribute turned into: a widget with a style,
// a recorded hook call, a log message or nothing. The Lua hooks only record, so templates and
// options handed to them add no widgets here. Tests that compare hook calls across several loads
// need the call list emptied in between, and tests that read the log must start watching before
// the load. The last test needs no document and calls the list parser directly.
class HtmlWidgetBuilderTest : public testsupport::HtmlDocumentTest
{
};

TEST_F(HtmlWidgetBuilderTest, EachTagAsksForItsStyleAndEveryWidgetAlignsTopLeft)
{
    const uint32_t id = load("<html><div id=body>"
                             "<input id=box type=checkbox><input id=edit type=text><hr id=line>"
                             "<button id=press>go</button><table id=grid></table><em id=plain></em>"
                             "</div></html>");
    // An input is told apart by its type: checkbox gives HtmlCheckBox and text gives TextEdit. The
    // button's style bears the tag's own name, while the div, the table and the em all end as
    // UIHTML.
    const std::map<std::string, std::string> expected = {
        {"box", "HtmlCheckBox"}, {"edit", "TextEdit"}, {"line", "HorizontalSeparator"},
        {"press", "button"},     {"grid", "UIHTML"},   {"plain", "UIHTML"},
        {"body", "UIHTML"},
    };
    for (const auto& [element, style] : expected) {
        const UIWidgetPtr widget = widgetById(id, element);
        ASSERT_TRUE(widget) << element;
        EXPECT_EQ(widget->getStyleName(), style) << element;
        EXPECT_EQ(widget->getTextAlign(), Fw::AlignTopLeft) << element;
        EXPECT_EQ(widget->getHtmlRootId(), id);
        // The link must hold both ways: from the widget to its node and from that node back to the
        // same widget.
        EXPECT_EQ(nodeOf(widget)->getWidget(), widget);
    }
    // A text node: its text, top left, neither focus nor the mouse.
    const UIWidgetPtr text = widgetById(id, "press")->getChildren().front();
    EXPECT_EQ(text->getText(), "go");
    EXPECT_EQ(text->getTextAlign(), Fw::AlignTopLeft);
    EXPECT_FALSE(text->isFocusable());
    EXPECT_TRUE(text->isPhantom());
}

TEST_F(HtmlWidgetBuilderTest, SelectOptionsAndTemplatesGoToTheScripts)
{
    const uint32_t id = load("<html><div id=list><p *for=\"item in items\" *for-finished=\"done\" title=t>x</p></div>"
                             "<select id=pick><option value=1>One</option></select>"
                             "<p id=top *for=\"a in b\"></p></html>");
    EXPECT_EQ(widgetById(id, "list")->getChildCount(), 0) << "a template makes no widget";
    // The markup handed over no longer has the two starred attributes, so a script that builds
    // from it does not meet the loop again; the title stays in it.
    EXPECT_EQ(callsOf("__childFor"), "__childFor \"mod\" \"item in items\" \"<p title=\\\"t\\\">x</p>\" 0 \"done\"");
    EXPECT_EQ(widgetById(id, "pick")->getStyleName(), "HtmlComboBox");
    EXPECT_EQ(widgetById(id, "pick")->getChildCount(), 0);
    // The option's text comes first and its value attribute second.
    EXPECT_EQ(callsOf("addOptionFromHtml"), "addOptionFromHtml \"One\" \"1\"");
    // Under a widget not built from HTML, "*for" is an attribute like others,
    // and one the scripts never get.
    ASSERT_TRUE(widgetById(id, "top"));
    // This covers the title of the template as well: it travels inside the markup and is not
    // forwarded from here.
    EXPECT_EQ(callsOf("__applyOrBindHtmlAttribute"), "");
}

TEST_F(HtmlWidgetBuilderTest, RadiosOfOneNameShareOneGroupAcrossFragments)
{
    const uint32_t id = load("<html><div id=host><input type=radio name=size><input type=radio name=size>"
                             "<input type=radio></div></html>");
    EXPECT_EQ(eval<int>("#groups"), 1);
    // Two of the three radios are added, both to group 1. The third has no name and therefore
    // joins no group.
    EXPECT_EQ(callsOf("addWidget"), "addWidget 1 \"HtmlCheckBox\"\naddWidget 1 \"HtmlCheckBox\"");
    const UIWidgetPtr host = widgetById(id, "host");
    // The name is looked up in the document's groups, so a radio from a fragment finds the group
    // made during the load.
    g_html.createWidgetFromHTML("<input type=radio name=size>", host, id);
    EXPECT_EQ(eval<int>("#groups"), 1);
    // A group made for a fragment is the document's too: later fragments
    // join it, and it goes with the document.
    g_html.createWidgetFromHTML("<input type=radio name=shape>", host, id);
    g_html.createWidgetFromHTML("<input type=radio name=shape>", host, id);
    EXPECT_EQ(eval<int>("#groups"), 2);
    // One entry for each name, size and shape, however many radios share it.
    EXPECT_EQ(g_html.getRoot(id)->radioGroups.size(), 2u);
    g_html.destroy(id);
    // The Lua table still refers to the groups, which is why they can be asked after the document
    // is gone.
    EXPECT_TRUE(eval<bool>("groups[2]:isDestroyed()"));
    EXPECT_TRUE(eval<bool>("groups[1]:isDestroyed()"));
}

TEST_F(HtmlWidgetBuilderTest, AttributesReachTheScriptsUnderTheirKeys)
{
    struct Case
    {
        std::string element;
        std::string forwarded; // the __applyOrBindHtmlAttribute keys and values, in order
    };
    // A leading star stays in front of the key even where the key is renamed, so "*if" arrives as
    // "*condition-if". What value becomes depends on the input: text for a text field, unchanged
    // for a checkbox. In the last row nothing is forwarded: id, anchor, style and names starting
    // with "on" are kept from this hook.
    const Case cases[] = {
        {"<div *if=shown *style=Wide title=t></div>", "*condition-if=shown *mergeStyle=Wide title=t"},
        {"<input type=text value=v *value=w>", "type=text text=v *text=w"},
        {"<input type=checkbox value=v>", "type=checkbox value=v"},
        {"<img src=a.png width=20 alt=x>", "image-source=a.png image-width=20 alt=x"},
        {"<div id=x anchor=a style=\"color: red\" onclick=go() onmouse=x></div>", ""},
    };
    // Reads the key and value out of each recorded forward and skips the lines of other hooks. It
    // also empties the list, so each case sees the calls of its own load.
    run("function forwarded() local t = {} for _, line in ipairs(calls) do "
        "local key, value = line:match('^__applyOrBindHtmlAttribute \"([^\"]*)\" \"([^\"]*)\"') "
        "if key then t[#t + 1] = key .. '=' .. value end end calls = {} return table.concat(t, ' ') end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        load("<html>" + c.element + "</html>");
        EXPECT_EQ(eval<std::string>("forwarded()"), c.forwarded);
    }
    // The rest of a forward: whether the key inherits, the module, the element.
    load("<html><b title=t></b></html>");
    EXPECT_EQ(callsOf("__applyOrBindHtmlAttribute"),
              "__applyOrBindHtmlAttribute \"title\" \"t\" false \"mod\" \"<b title=\\\"t\\\" />\"");
}

TEST_F(HtmlWidgetBuilderTest, ClassAndLayoutAttributesBecomeWidgetStyles)
{
    const uint32_t id = load("<html><div id=a class=\" Wide  missing \" layout=\"type: verticalBox; spacing: 3\">"
                             "</div></html>");
    const UIWidgetPtr widget = widgetById(id, "a");
    // The width comes from the Wide style. Extra blanks around the class names do no harm, and a
    // name without a style does not stop the one that has it.
    EXPECT_EQ(widget->getWidth(), 77);
    ASSERT_TRUE(widget->getLayout());
    EXPECT_EQ(callsOf("__applyOrBindHtmlAttribute"), "") << "neither is forwarded";
}

TEST_F(HtmlWidgetBuilderTest, StyleKeysThatRunLuaAreDropped)
{
    // Watching must begin before the load, since the messages are written while the document is
    // built.
    const LogWatch log;
    const uint32_t id = load("<html><div id=a style=\"!text: 'ran'; @onClick: ran = true; __class: UIWidget; "
                             "opacity: 0.5\" layout=\"type: verticalBox; !spacing: 9\"></div></html>");
    const UIWidgetPtr widget = widgetById(id, "a");
    // Had "!text" been evaluated, the widget would show the word ran.
    EXPECT_EQ(widget->getText(), "");
    EXPECT_FALSE(eval<bool>("ran ~= nil"));
    EXPECT_FLOAT_EQ(widget->getOpacity(), 0.5f) << "the other declarations apply";
    for (const char* key : {"!text", "@onClick", "__class", "!spacing"})
        EXPECT_EQ(log.count(std::string("HTML key '") + key + "' of document 'mod' runs Lua code and was dropped"), 1)
            << key;
}

TEST_F(HtmlWidgetBuilderTest, AnUnreadableDeclarationIsSkippedAndNamed)
{
    const LogWatch log;
    const uint32_t id = load("<html><div id=a style=\"display: flexy; opacity: 0.25\"></div><p id=b></p></html>");
    // The bad display value stands first, so this shows that reading goes on behind it within the
    // same style attribute.
    EXPECT_FLOAT_EQ(widgetById(id, "a")->getOpacity(), 0.25f);
    ASSERT_TRUE(widgetById(id, "b")) << "the document is built whole";
    EXPECT_EQ(log.count("in '/modules/mod/'"), 1) << testing::PrintToString(log.messages());
    EXPECT_EQ(log.count("Invalid display value 'flexy'"), 1);
}

TEST_F(HtmlWidgetBuilderTest, InlineStylesAreKeptOnTheNode)
{
    const uint32_t id = load("<html><div id=a style=\"color: red; margin: 4px\"></div></html>");
    const HtmlInlineStyle expected = {{"color", "red"}, {"margin", "4px"}};
    // Keys and values are stored separately and without the blank after the colon: "margin: 4px"
    // becomes margin and 4px.
    EXPECT_EQ(nodeOf(widgetById(id, "a"))->getInlineStyle(), expected);
    EXPECT_TRUE(nodeOf(widgetById(id, "a"))->isProcessed());
}

TEST_F(HtmlWidgetBuilderTest, AttributeListsSplitEachPieceAtItsFirstColon)
{
    struct Case
    {
        std::string text;
        std::map<std::string, std::string> entries;
    };
    // The first row keeps the later colon of the address in its value. In the second, a is first
    // b, the empty piece and the c without a colon are dropped, and the last piece turns a into f.
    // In the third, x lacks a value and y a key, so both go; the case of Color and the
    // "!important" stay.
    const Case cases[] = {
        {"background: url(http://host/a.png)", {{"background", "url(http://host/a.png)"}}},
        {" a : b ;; c; d:e ; a: f", {{"a", "f"}, {"d", "e"}}},
        {"x:; :y; Color: Red !important", {{"Color", "Red !important"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser writes into the caller's map, so each case starts with a new one.
        std::map<std::string, std::string> out;
        html::parseAttrPropList(c.text, out);
        EXPECT_EQ(out, c.entries);
    }
}

} // namespace
