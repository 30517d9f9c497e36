// The cascade over small parsed documents: which value wins among rules,
// the weak ranks of "*" and of inherited values, the origins inheritance
// records, the state groups of event pseudo-classes, and the nodes and
// rules it leaves alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "html/css/styled_document.h"

namespace {

using testsupport::describeStyle;
using testsupport::StyledDocument;

// One stylesheet applied to a single p, with the text describeStyle must then give for one
// property of that p.
struct RankCase
{
    const char* css;
    // The value is followed by "!" when it is important and by "*" when it came from the universal
    // selector, so "gray ! *" is both.
    const char* expected; // the p's "styles" value of the property
    // Rows that leave this out test color. The margin row names its own, to show that ranking also
    // covers a property that does not inherit.
    const char* property = "color";
};

// Among p rules the first important value stays, even against a later important one. Among "*"
// rules a later important value still replaces an earlier one, so the last important "*" wins.
TEST(CascadeTest, LaterRulesWinButAnImportantOwnValueIsFinalAndTheUniversalRankIsWeak)
{
    // For example, an important gray from "*" survives a later plain red on p, but gives way to a
    // later important red, which leaves "red !".
    const std::vector<RankCase> cases = {
        {"p{color:red} p{color:blue}", "blue"},
        {"p{color:red !important} p{color:blue}", "red !"},
        {"p{color:red !important} p{color:blue !important}", "red !"},
        {"p{color:red} *{color:gray}", "red"},
        {"*{color:gray} p{color:red}", "red"},
        {"p{color:red} *{color:gray !important}", "gray ! *"},
        {"*{color:gray !important} p{color:red}", "gray ! *"},
        {"*{color:gray !important} p{color:red !important}", "red !"},
        {"*{color:gray} *{color:black}", "black *"},
        {"*{color:gray !important} *{color:black}", "gray ! *"},
        {"*{color:gray !important} *{color:black !important}", "black ! *"},
        {"p{margin:1px !important} *{margin:2px !important}", "1px !", "margin"},
    };
    for (const RankCase& c : cases) {
        // A new document for each row, since values left by one stylesheet would compete with
        // those of the next.
        const StyledDocument doc("<p id=p>x</p>");
        doc.applyCss(c.css);
        EXPECT_EQ(describeStyle(doc.element("p"), "styles", c.property), c.expected) << c.css;
    }
}

struct InheritCase
{
    const char* css;
    // A node is named by its element's id, or as "text of" an id for the text inside it. "red <d"
    // means red inherited from the element with id d, and an empty string means no value.
    std::vector<std::pair<const char*, const char*>> expected; // node -> its "styles" color
};

// A value set on a nearer ancestor holds against one from further up, whichever rule comes first.
// An inherited value beats a plain "*" value, and "*" values are not handed down to text.
TEST(CascadeTest, InheritableValuesReachTheSubtreeWithTheDeclaringElementAsOrigin)
{
    const char* html = "<div id=d><section id=sec><p id=p>t</p></section><span id=s>u</span></div>";
    // Order matters for an important "*". After div's red it replaces the color on p, but the text
    // keeps "red <d". Before it, the div itself already holds "gray ! *", which a plain red cannot
    // replace, so the text gets nothing.
    const std::vector<InheritCase> cases = {
        {"div{color:red}", {{"sec", "red <d"}, {"p", "red <d"}, {"text of p", "red <d"}, {"text of s", "red <d"}}},
        {"div{color:red} p{color:blue}", {{"p", "blue"}, {"text of p", "blue <p"}, {"text of s", "red <d"}}},
        {"p{color:blue} div{color:red}", {{"p", "blue"}, {"text of p", "blue <p"}, {"sec", "red <d"}}},
        {"div{color:red} *{color:gray}", {{"p", "red <d"}, {"text of p", "red <d"}}},
        {"div{color:red} *{color:gray !important}", {{"p", "gray ! *"}, {"text of p", "red <d"}}},
        {"*{color:gray} div{color:red}", {{"p", "red <d"}, {"text of p", "red <d"}}},
        {"*{color:gray !important} div{color:red}", {{"p", "gray ! *"}, {"text of p", ""}}},
        {"section{color:blue !important} div{color:red}", {{"sec", "blue !"}, {"p", "blue <sec"}, {"s", "red <d"}}},
        {"div{margin:1px}", {{"p", ""}, {"text of p", ""}}},
    };
    for (const InheritCase& c : cases) {
        const StyledDocument doc(html);
        doc.applyCss(c.css);
        for (const auto& [name, expected] : c.expected)
            EXPECT_EQ(describeStyle(doc.node(name), "styles", "color"), expected) << c.css << " at " << name;
    }
}

TEST(CascadeTest, AStarredPropertyInheritsUnderItsOwnNameAndEmptyValuesAreWritten)
{
    const StyledDocument doc("<div id=d><p id=p>t</p></div>");
    // The second p rule has no value after the colon, yet it must replace the 1px of the first.
    doc.applyCss("div{*color:red} p{margin:1px} p{margin:}");
    EXPECT_EQ(describeStyle(doc.element("p"), "styles", "*color"), "red <d");
    EXPECT_EQ(doc.element("d").getPropagatedStyles()["styles"]["*color"], "red");
    // Presence is checked separately because describeStyle gives an empty string for a missing
    // property too.
    ASSERT_TRUE(doc.element("p").getStyles()["styles"].contains("margin"));
    EXPECT_EQ(doc.element("p").getStyles()["styles"]["margin"].value, "");
}

// Each element keeps the values it passes on apart from its own styles, including those it
// declared itself, and separately for each state group.
TEST(CascadeTest, TheHandedDownValuesAreKeptPerGroupOnEveryElementOfThePath)
{
    const StyledDocument doc("<table id=t><tr id=r><td id=c>x</td></tr></table>");
    doc.applyCss("td{font-size:20px; margin:2px} table:hover{color:red}");
    EXPECT_EQ(describeStyle(doc.node("text of c"), "styles", "font-size"), "20px <c");
    EXPECT_EQ(describeStyle(doc.node("text of c"), "styles", "margin"), "");
    EXPECT_EQ(describeStyle(doc.node("text of c"), "$hover", "color"), "red <t");
    EXPECT_EQ(doc.element("c").getPropagatedStyles()["styles"]["font-size"], "20px");
    EXPECT_FALSE(doc.element("c").getPropagatedStyles()["styles"].contains("margin"));
    // The hover color is declared on the table alone, yet the row and the cell must hold it as
    // well for it to get down to the cell's text.
    for (const char* id : {"t", "r", "c"})
        EXPECT_EQ(doc.element(id).getPropagatedStyles()["$hover"]["color"], "red") << id;
}

struct StateCase
{
    const char* css;
    const char* node;
    // "styles" is the group for rules without a state. A state's group is its name after "$", with
    // "!" added for a negated one, as in "$!focus".
    const char* group;
    const char* expected;
};

// A rule with a state leaves "styles" untouched, and its value inherits within the state's own
// group, so the text of a has "red <a" under "$hover".
TEST(CascadeTest, EventPseudoClassesWriteStateGroupsPerSelectorOfTheList)
{
    const std::vector<StateCase> cases = {
        {"a:hover{color:red}", "a", "$hover", "red"},
        {"a:hover{color:red}", "a", "styles", ""},
        {"a:hover{color:red}", "text of a", "$hover", "red <a"},
        {"a:not(:focus){color:red}", "a", "$!focus", "red"},
        {"a:not(:focus){color:red}", "a", "$focus", ""},
        {"a:hover:focus{color:red}", "a", "$focus", "red"},
        {"a:hover:focus{color:red}", "a", "styles", ""},
        // Each selector of a list brings its own states, and only to the
        // nodes it matches itself.
        {"a, b:hover{color:red}", "a", "styles", "red"},
        {"a, b:hover{color:red}", "a", "$hover", ""},
        {"a, b:hover{color:red}", "b", "$hover", "red"},
        {"a, b:hover{color:red}", "b", "styles", ""},
        {"a:hover, a{color:red}", "a", "$hover", "red"},
        {"a:hover, a{color:red}", "a", "styles", "red"},
        {"a:active, b:checked{color:red}", "a", "$checked", ""},
        {"a:active, b:checked{color:red}", "b", "$checked", "red"},
    };
    for (const StateCase& c : cases) {
        const StyledDocument doc("<a id=a>x</a><b id=b>y</b>");
        // The same color is written whichever selector matched, so the group it lands in is what
        // tells the rows apart.
        doc.applyCss(c.css);
        EXPECT_EQ(describeStyle(doc.node(c.node), c.group, "color"), c.expected)
            << c.css << " at " << c.node << " in " << c.group;
    }
}

TEST(CascadeTest, NodesWithoutWidgetOrAlreadyStyledAreLeftAlone)
{
    const StyledDocument doc("<div id=d><p id=styled>x</p><p id=bare>y</p></div>");
    // Both marks must be set before applyCss, which looks at them while it matches rules.
    doc.element("styled").setProcessed(true);
    doc.element("bare").setWidget(nullptr);
    doc.applyCss("p{margin:1px} div{color:red}");
    EXPECT_EQ(describeStyle(doc.element("styled"), "styles", "margin"), "");
    EXPECT_EQ(describeStyle(doc.element("bare"), "styles", "margin"), "");
    // The processed p is skipped by the p rule but still receives the div's color from above.
    EXPECT_EQ(describeStyle(doc.element("styled"), "styles", "color"), "red <d") << "inheritance is no rule";
}

// The last argument of applyCss turns the warning on. The same stylesheet is applied both ways, so
// the flag is the only difference.
TEST(CascadeTest, ARuleThatMatchesNothingWarnsOnlyWhenAsked)
{
    std::string warnings;
    // Polled before the callback is set, so that messages still queued from earlier tests are not
    // collected here, and again before each comparison so that new ones have arrived.
    g_dispatcher.poll();
    g_logger.setOnLog([&warnings](Fw::LogLevel level, std::string_view message, int64_t) {
        if (level == Fw::LogWarning)
            warnings += std::string(message) + "\n";
    });
    const StyledDocument doc("<p id=p>x</p>");
    doc.applyCss("q, r:hover{color:red} p{color:blue}", false);
    g_dispatcher.poll();
    EXPECT_EQ(warnings, "");
    doc.applyCss("q, r:hover{color:red} p{color:blue}", true);
    g_dispatcher.poll();
    // The callback holds a reference to the local string, so it must be removed before the test
    // returns. A fatal assertion placed above this line could leave it behind.
    g_logger.setOnLog(nullptr);
    // One warning covers the whole selector list, with the states left out: "q, r:hover" is
    // reported as "q,r". The p rule matched and adds nothing.
    EXPECT_EQ(warnings, "[test.css][style] selector(q,r) no element was found.\n");
    EXPECT_EQ(describeStyle(doc.element("p"), "styles", "color"), "blue");
}

TEST(CascadeTest, OnlyTheInheritablePropertiesInherit)
{
    // One leading star is ignored in the lookup, so "*color" counts as color.
    for (const char* name :
         {"color",        "cursor",      "direction",      "font",         "font-family",    "font-scale",
          "font-size",    "font-style",  "font-variant",   "font-weight",  "letter-spacing", "line-height",
          "text-align",   "text-indent", "text-transform", "unicode-bidi", "white-space",    "word-spacing",
          "writing-mode", "hyphens",     "text-lang",      "*color",       "*font-size"})
        EXPECT_TRUE(css::isInheritable(name)) << name;
    // The match is otherwise exact: case and spaces count, a second star is not removed, and a
    // star alone names no property.
    for (const char* name : {"margin", "padding", "background-color", "width", "**color", "Color", " color", "", "*"})
        EXPECT_FALSE(css::isInheritable(name)) << name;
}

} // namespace
