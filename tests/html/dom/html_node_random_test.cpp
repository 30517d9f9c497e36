// Seeded random sequences of tree changes on small trees, with the trees
// checked after every step. A failure names the seed and the step.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::nodesOf;
using htmltest::treeFaults;

// Changes to a document and a pool of 14 elements and a text.
class RandomTreeSequence
{
public:
    // The text node comes on top of this number, so the pool has 15 entries. With so few, the same
    // nodes soon meet again as child, parent and ancestor of one another.
    static constexpr size_t kPoolSize = 14;

    explicit RandomTreeSequence(uint32_t seed) : m_random(seed)
    {
        const char* tags[] = {"div", "li", "span", "p"};
        // The tag repeats every 4 nodes and the class pattern every 3, so the two do not run in
        // step: node 0 is an "even" div and node 4 an "odd" one.
        for (size_t i = 0; i < kPoolSize; ++i) {
            HtmlNodePtr node = HtmlNode::createElement(tags[i % 4]);
            node->addClass(i % 3 ? "odd" : "even");
            m_pool.push_back(std::move(node));
        }
        m_pool.push_back(HtmlNode::createText("text"));
    }

    // One change; returns what it did.
    std::string step()
    {
        // Held by value, not by reference, because the clone step may overwrite the very pool slot
        // it came from.
        const HtmlNodePtr node = pick();
        // Three draws in four take a pool node, which may be the same node, one of its descendants
        // or the text. Such changes are meant to be tried, and the tree has to stay whole whether
        // it accepts or ignores them.
        const HtmlNodePtr target = m_random() % 4 ? pick() : m_document;
        switch (m_random() % 10) {
            case 0:
            case 1:
                // The remainder is taken by size + 1, so the index runs from 0 to the size and
                // includes the place after the last child.
                target->attachChild(node, m_random() % (target->getChildren().size() + 1));
                return "attach " + node->getTag() + " to " + target->getTag();
            case 2:
                // Drawn without looking at the child list, so up to 5 can lie past its end.
                target->insert(node, m_random() % 6);
                return "insert";
            case 3:
                target->prepend(node);
                return "prepend";
            case 4:
                if (const HtmlNodePtr parent = node->getParent())
                    parent->remove(node);
                return "remove";
            case 5:
                node->destroy();
                return "destroy";
            case 6:
                // Clearing empties a whole child list, so it runs in one of four draws of this
                // case, about one step in 40. The step is reported as "clear" either way.
                if (m_random() % 4 == 0)
                    target->clear();
                return "clear";
            case 7:
                // The clone takes a random slot, not that of its source. The node it replaces may
                // live on inside a tree, no longer reachable through the pool but still covered by
                // the checks of that tree.
                m_pool[m_random() % m_pool.size()] = node->clone(true);
                return "clone";
            case 8:
                // Three values shared by all nodes make repeated ids and classes common, and "ID"
                // also exercises the folding of names.
                node->setAttr(m_random() % 2 ? "ID" : "class", "v" + std::to_string(m_random() % 3));
                return "setAttr";
            default:
                // Asking for positions may leave them cached in the nodes, so a later change that
                // fails to reset them can show up in the checks.
                for (const auto& [each, depth] : nodesOf(m_document)) {
                    each->indexAmongElements();
                    each->indexAmongType();
                }
                return "read positions";
        }
    }

    // Empty while every tree holds together and the document lists its elements.
    std::string faults() const
    {
        if (std::string fault = treeFaults(m_document, true); !fault.empty())
            return "document: " + fault;
        // Detached nodes head trees of their own. The set checks a tree once however many pool
        // nodes sit in it; the document may come up again here, this time without the stricter
        // flag.
        std::set<HtmlNodePtr> tops;
        for (const HtmlNodePtr& node : m_pool)
            tops.insert(node->documentRoot());
        for (const HtmlNodePtr& top : tops) {
            if (std::string fault = treeFaults(top, false); !fault.empty())
                return "tree of " + top->getTag() + ": " + fault;
        }
        return {};
    }

private:
    HtmlNodePtr pick() { return m_pool[m_random() % m_pool.size()]; }

    std::mt19937 m_random;
    HtmlNodePtr m_document = HtmlNode::createElement("root");
    std::vector<HtmlNodePtr> m_pool;
};

TEST(HtmlNodeRandomSequence, EveryStepLeavesTheTreesWhole)
{
    constexpr uint32_t kSeeds = 20;
    constexpr int kSteps = 300;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        RandomTreeSequence sequence(seed);
        for (int step = 0; step < kSteps; ++step) {
            const std::string done = sequence.step();
            const std::string faults = sequence.faults();
            // ASSERT stops at the first broken step, since every later one would start from a
            // damaged tree. In full this is 20 times 300, or 6000 checked steps.
            ASSERT_EQ(faults, "") << "seed " << seed << ", step " << step << " (" << done << ")";
        }
    }
}

} // namespace
