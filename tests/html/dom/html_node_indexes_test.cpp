// The document's indexes by id, class and tag, and the cached positions
// among siblings after the children change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::treeFaults;

// Changes small trees by hand and compares the document's indexes and the cached sibling positions
// with the values worked out for each step. An element is entered when it is attached below the
// document and taken out when it is removed, so ids and classes given to a detached node count
// from the moment it is appended. The id index names one element per id, while the class and tag
// indexes hold lists. This lookup gives null both for a missing id and for an entry whose element
// no longer exists.
HtmlNodePtr idEntry(const HtmlNodePtr& document, const std::string& id)
{
    const auto entry = document->getIdIndex().find(id);
    return entry == document->getIdIndex().end() ? nullptr : entry->second.lock();
}

// The id is set while the element is still detached, so the later append enters it. The text tells
// apart two elements that share an id.
HtmlNodePtr element(const std::string& tag, const std::string& id, const std::string& text)
{
    HtmlNodePtr node = HtmlNode::createElement(tag);
    node->setAttr("id", id);
    node->append(HtmlNode::createText(text));
    return node;
}

TEST(HtmlIndexes, TwoElementsWithOneIdKeepTheEntryOfTheLastRegistered)
{
    // The reader registers in document order: the later element keeps it.
    const HtmlNodePtr parsed = parseHtml("<b id=a>first</b><i id=a>second</i>");
    EXPECT_EQ(idEntry(parsed, "a")->textContent(), "second");

    // Attaching walks a subtree from its last child to its first.
    const HtmlNodePtr document = HtmlNode::createElement("root");
    const HtmlNodePtr holder = HtmlNode::createElement("div");
    const HtmlNodePtr first = element("b", "a", "first");
    const HtmlNodePtr second = element("i", "a", "second");
    holder->append(first);
    holder->append(second);
    document->append(holder);
    // Attaching the holder enters second first and first after it, so first overwrites the entry
    // although it comes earlier in the document.
    EXPECT_EQ(idEntry(document, "a"), first);

    document->append(second); // moved: entered once more, and it names it now
    EXPECT_EQ(idEntry(document, "a"), second);
    // The entry names second at this point, so a removal must compare the element and not just the
    // id.
    holder->remove(first);
    EXPECT_EQ(idEntry(document, "a"), second) << "removing the other element leaves the entry";
    document->remove(second);
    EXPECT_EQ(idEntry(document, "a"), nullptr) << "removing the named one erases the key";
}

TEST(HtmlIndexes, SetAttrLeavesTheIndexesAlone)
{
    const HtmlNodePtr document = parseHtml("<div id=a class=c></div>");
    const HtmlNodePtr div = document->getChildren()[0];
    // Attribute names ignore case: what is set as "ID" is read back as "id". The index still knows
    // the element by the id it had when it was entered.
    div->setAttr("ID", "x");
    div->setAttr("Class", "d");
    EXPECT_EQ(div->getAttr("id"), "x");
    EXPECT_EQ(idEntry(document, "x"), nullptr);
    EXPECT_EQ(idEntry(document, "a"), div);
    // The class list is filled from the markup or by addClass, so setting the attribute changes
    // neither this list nor the index.
    EXPECT_EQ(div->getClasses(), std::vector<std::string>{"c"});
    EXPECT_EQ(document->getClassIndex().count("d"), 0u);
}

TEST(HtmlIndexes, TagsFoldCaseWhileClassesAndIdsKeepIt)
{
    const HtmlNodePtr document = HtmlNode::createElement("root");
    const HtmlNodePtr upper = HtmlNode::createElement("DIV");
    upper->setAttr("id", "Main");
    upper->addClass("Foo");
    upper->addClass("foo");
    upper->addClass("foo");
    document->append(upper);
    EXPECT_EQ(document->getByTag("div").size(), 1u);
    EXPECT_EQ(document->getByTag("Div").size(), 1u);
    // The index covers what lies below the document node, not that node itself.
    EXPECT_TRUE(document->getByTag("root").empty());
    EXPECT_EQ(document->getClassIndex().at("Foo").size(), 1u);
    EXPECT_EQ(document->getClassIndex().at("foo").size(), 2u) << "a repeated token is listed once per time";
    EXPECT_EQ(idEntry(document, "Main"), upper);
    EXPECT_EQ(idEntry(document, "main"), nullptr);
}

TEST(HtmlIndexes, EntriesAreHintsThatMayRepeatOrEmpty)
{
    const HtmlNodePtr document = parseHtml("<ul><li class=k>a</li></ul>");
    const HtmlNodePtr list = document->getChildren()[0];
    const HtmlNodePtr item = list->getChildren()[0];
    // The list is already a child here. Its subtree is entered a second time, so the one li is
    // listed twice and code that walks the index must cope with repeats.
    document->append(list); // attached again without a removal
    EXPECT_EQ(document->getByTag("li").size(), 2u);
    EXPECT_EQ(document->getByTag("li")[0], item);

    document->remove(list);
    // A single removal takes out both entries of the li.
    EXPECT_TRUE(document->getByTag("li").empty());
    ASSERT_EQ(document->getClassIndex().count("k"), 1u) << "the class key stays";
    EXPECT_TRUE(document->getClassIndex().at("k").empty());
    EXPECT_TRUE(document->getByTag("nothing").empty());
}

struct PositionCase
{
    const char* change;
    // Positions count from 1 and skip text nodes; 0 stands for an element that has left its
    // parent.
    std::vector<int32_t> elementPositions; // of the three first elements a, b, c
    // Counted among siblings with the same tag: at the start a is li 1, b is p 1 and c is li 2.
    std::vector<int32_t> typePositions;
};

// Children: "t" text, a (li), b (p), c (li). The positions are read before the
// change, so that each one is cached, and again after it.
TEST(HtmlIndexes, CachedPositionsFollowEveryChangeOfTheSiblings)
{
    // At the start the element positions are 1, 2, 3. Inserting at 2 counts the text as child 0
    // and a as child 1, so the new li lands between a and b: a stays 1, b becomes 3 and c becomes
    // 4, the third li. Moving c to the front gives c, text, a, b, so c is 1, a is 2 and b is 3,
    // and among the li elements c is 1 and a is 2.
    const PositionCase cases[] = {
        {"prepend li", {2, 3, 4}, {2, 1, 3}},   {"insert li at 2", {1, 3, 4}, {1, 1, 3}},
        {"remove a", {0, 1, 2}, {0, 1, 1}},     {"append p", {1, 2, 3}, {1, 1, 2}},
        {"move c first", {2, 3, 1}, {2, 1, 1}},
    };
    for (const PositionCase& test : cases) {
        const HtmlNodePtr document = parseHtml("<ol>t<li>a</li><p>b</p><li>c</li></ol>");
        const HtmlNodePtr list = document->getChildren()[0];
        // Begins behind the text node. These pointers also keep a alive after it is removed, so
        // that its position can still be asked for.
        const std::vector<HtmlNodePtr> nodes(list->getChildren().begin() + 1, list->getChildren().end());
        for (const HtmlNodePtr& node : nodes) {
            // The results are dropped on purpose: the calls fill the caches, and without them a
            // stale position could not show up after the change.
            node->indexAmongElements();
            node->indexAmongType();
        }
        const std::string change = test.change;
        if (change == "prepend li")
            list->prepend(HtmlNode::createElement("li"));
        else if (change == "insert li at 2")
            list->insert(HtmlNode::createElement("li"), 2);
        else if (change == "remove a")
            list->remove(nodes[0]);
        else if (change == "append p")
            list->append(HtmlNode::createElement("p"));
        else
            list->insert(nodes[2], 0);
        // Read through the same nodes as before the change, in the order a, b, c, even where their
        // order in the list is now different.
        std::vector<int32_t> elementPositions;
        std::vector<int32_t> typePositions;
        for (const HtmlNodePtr& node : nodes) {
            elementPositions.push_back(node->indexAmongElements());
            typePositions.push_back(node->indexAmongType());
        }
        EXPECT_EQ(elementPositions, test.elementPositions) << change;
        EXPECT_EQ(typePositions, test.typePositions) << change;
        EXPECT_EQ(treeFaults(document, true), "") << change;
    }
}

} // namespace
