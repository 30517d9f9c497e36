// The child list of a node: moving, attaching from another parent, removing,
// destroying, clearing and cloning, with the links checked after each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::dumpChildren;
using htmltest::treeFaults;

// A parent "p" under a document with the element children named.
struct Family
{
    HtmlNodePtr document = HtmlNode::createElement("root");
    HtmlNodePtr parent = HtmlNode::createElement("p");
    // These shared pointers keep the nodes alive after they leave the tree, so a test can still
    // ask a removed child for its parent and siblings. The order here is that of creation and does
    // not follow later moves.
    std::vector<HtmlNodePtr> children;

    explicit Family(const std::vector<std::string>& names)
    {
        // The parent joins the document first, so the children are added to a tree that already
        // has its root and must reach that root's indexes.
        document->append(parent);
        for (const std::string& name : names) {
            children.push_back(HtmlNode::createElement(name));
            parent->append(children.back());
        }
    }
    std::string order() const { return dumpChildren(*parent); }
};

enum class Op { Append, Prepend, Insert };

struct MoveCase
{
    Op op;
    size_t child;
    // Read for Insert alone; the Append and Prepend rows carry a 0 as filler.
    size_t index;
    const char* expected;
};

TEST(HtmlNodeTree, MovesWithinTheParentCountTheIndexAfterTheRemoval)
{
    // The moved child is taken out before the index is applied. Inserting c at 1 in "c x y" first
    // leaves "x y" and then gives "x c y"; an index counted before the removal would leave the
    // order as it was. Index 99 lies past the end and means last, and inserting x at 1 puts it
    // back where it stood.
    const MoveCase cases[] = {
        {Op::Insert, 0, 1, "x c y"},  {Op::Insert, 0, 99, "x y c"}, {Op::Insert, 2, 0, "y c x"},
        {Op::Insert, 1, 1, "c x y"},  {Op::Append, 2, 0, "c x y"},  {Op::Append, 0, 0, "x y c"},
        {Op::Prepend, 0, 0, "c x y"}, {Op::Prepend, 2, 0, "y c x"},
    };
    for (const MoveCase& move : cases) {
        Family family({"c", "x", "y"});
        // This refers to the family's own vector, not to the parent's child list, so it stays
        // valid while the move rearranges that list.
        const HtmlNodePtr& child = family.children[move.child];
        if (move.op == Op::Append)
            family.parent->append(child);
        else if (move.op == Op::Prepend)
            family.parent->prepend(child);
        else
            family.parent->insert(child, move.index);
        EXPECT_EQ(family.order(), move.expected) << "moving " << child->getTag();
        EXPECT_EQ(treeFaults(family.document, true), "") << "moving " << child->getTag();
    }
}

TEST(HtmlNodeTree, AttachingAChildOfAnotherNodeUnlinksItThere)
{
    Family from({"a", "b", "c"});
    Family to({"x"});
    // One call has to do both halves: take b out of "a b c", joining a to c, and put it before x.
    to.parent->insert(from.children[1], 0);
    EXPECT_EQ(from.order(), "a c");
    EXPECT_EQ(to.order(), "b x");
    EXPECT_EQ(from.children[0]->getNextSibling(), from.children[2]);
    EXPECT_EQ(treeFaults(from.document, false), "");
    EXPECT_EQ(treeFaults(to.document, true), "");
    ASSERT_EQ(to.document->getByTag("b").size(), 1u) << "the new document lists it";
}

TEST(HtmlNodeTree, AttachFailsBeforeAnyChangeOnANodeNoSharedPointerOwns)
{
    Family family({"a", "b", "c"});
    // Attaching needs a shared pointer to the new parent, which a stack object cannot give. The
    // throw has to come before the child leaves its old parent, or b would end up in neither tree;
    // the checks below look at both sides.
    HtmlNode unowned;
    EXPECT_THROW(unowned.attachChild(family.children[1], 0), std::bad_weak_ptr);
    EXPECT_EQ(family.order(), "a b c");
    EXPECT_EQ(family.children[1]->getParent(), family.parent);
    EXPECT_TRUE(unowned.getChildren().empty());
    EXPECT_EQ(treeFaults(family.document, true), "");
}

TEST(HtmlNodeTree, ANodeNeverBecomesItsOwnDescendant)
{
    Family family({"a"});
    const HtmlNodePtr& below = family.children[0];
    const std::string before = family.document->toString(true);
    // Each of the next three calls would close a loop: an ancestor under its own child, and a node
    // under itself by prepend and by insert. They are ignored without an exception, and the
    // serialised text taken before shows that nothing moved.
    below->append(family.parent);
    below->prepend(below);
    family.parent->insert(family.parent, 0);
    EXPECT_EQ(family.document->toString(true), before);
    EXPECT_EQ(family.parent->getParent(), family.document);
    EXPECT_EQ(treeFaults(family.document, true), "");
}

TEST(HtmlNodeTree, RemovalsUnlinkOnlyWhatIsThere)
{
    Family family({"a", "b", "c"});
    const HtmlNodePtr stranger = HtmlNode::createElement("s");
    // A node with another parent or none, a null pointer, and destroy on a node without a parent
    // are all accepted and change nothing.
    family.parent->remove(stranger);
    family.parent->remove(HtmlNodePtr());
    family.document->destroy();
    EXPECT_EQ(family.order(), "a b c");

    // destroy takes the node out of its parent but does not free it, since the family still holds
    // a pointer. Its neighbours must be linked to each other and the document's tag lookup must
    // forget it.
    family.children[1]->destroy();
    EXPECT_EQ(family.order(), "a c");
    EXPECT_EQ(family.children[0]->getNextSibling(), family.children[2]);
    EXPECT_EQ(family.children[2]->getPrevSibling(), family.children[0]);
    EXPECT_FALSE(family.children[1]->getParent());
    EXPECT_TRUE(family.document->getByTag("b").empty());

    family.parent->remove(family.children[2]);
    EXPECT_EQ(family.order(), "a");
    // The removed node's own links are cleared too, not just those of the siblings it leaves
    // behind.
    EXPECT_FALSE(family.children[2]->getPrevSibling());

    family.parent->clear();
    EXPECT_EQ(family.order(), "");
    EXPECT_FALSE(family.children[0]->getParent());
    EXPECT_TRUE(family.document->getByTag("a").empty());
    EXPECT_EQ(treeFaults(family.document, true), "");
}

TEST(HtmlNodeTree, ADeepCloneIsATreeOfItsOwnThatIndexesItself)
{
    Family family({"a", "b", "c"});
    family.children[1]->append(HtmlNode::createText("t"));
    // The flag and the position call give the source some state of its own, so the checks below
    // can tell a copy that starts fresh from one that took the state along.
    family.parent->setProcessed(true);
    family.parent->indexAmongElements();
    const HtmlNodePtr copy = family.parent->clone(true);

    EXPECT_EQ(dumpChildren(*copy), "a b(\"t\") c");
    EXPECT_FALSE(copy->getParent());
    EXPECT_FALSE(copy->getWidget());
    EXPECT_FALSE(copy->isProcessed());
    // -1 stands for a position that has not been worked out yet.
    EXPECT_EQ(copy->getCachedElementIndex(), -1);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->getChildren()[i], family.children[i]);
        EXPECT_EQ(copy->getChildren()[i]->getParent(), copy);
    }
    // The copy has no parent, so it acts as its own root and must answer lookups such as getByTag
    // from its own indexes, with its own nodes.
    EXPECT_EQ(treeFaults(copy, true), "");
    const auto found = copy->getByTag("b");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], copy->getChildren()[1]);
    EXPECT_EQ(dumpChildren(*family.parent->clone(false)), "");
}

TEST(HtmlNodeTree, TheWidgetSideReachesTheSameOperations)
{
    Family family({"a", "b"});
    // The same node seen through its base type. From "a b", inserting c at 1 gives "a c b" and
    // prepending b gives "b a c"; taking a out and appending it gives "b c a".
    WidgetHtmlNode& side = *family.parent;
    const HtmlNodePtr c = HtmlNode::createElement("c");
    side.insert(c, 1);
    side.prepend(family.children[1]);
    EXPECT_EQ(family.order(), "b a c");
    side.remove(family.children[0]);
    side.append(family.children[0]);
    EXPECT_EQ(family.order(), "b c a");
    c->destroy();
    EXPECT_EQ(family.order(), "b a");
    EXPECT_EQ(treeFaults(family.document, true), "");
}

} // namespace
