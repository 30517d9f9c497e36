// Matching against libxml2's XPath 1.0 on seeded random trees: each tree is
// built both as an HtmlNode document and as a libxml2 document, each random
// selector is translated to XPath by the translator below, and both must
// find the same elements. Ids are unique and attribute values never empty:
// there the engine's answers are its own. The engine's result order is its
// candidate order, so both sides are compared in document order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "html/css/html_query.h"
#include "html/dom/html_tree_checks.h"

namespace {

// Each seed makes one tree and tries four selectors on it, 1200 comparisons in all.
constexpr uint32_t kCases = 300;
const char* const kTags[] = {"div", "p", "span", "a", "b"};
const char* const kAttrNames[] = {"title", "lang", "data-x"};
// The blanks and dashes tell the operators apart: for the value a, "b a" satisfies ~= but not |=,
// and "a-b" the reverse.
const char* const kTreeValues[] = {"a", "b", "a-b", "ab", "b a", "a b-c"};
// None of these has a blank or a quote, so each can be written into a selector bare or in either
// kind of quotes, and into an XPath string in single quotes. None is empty either, since
// starts-with and contains hold for an empty string.
const char* const kSelectorValues[] = {"a", "b", "ab", "a-b"};
const char* const kClasses[] = {"x", "y", "z"};

// The single source of chance for a case. The output of mt19937 is fixed by the C++ standard, so a
// seed from a failure message brings back the same draws; an added or removed draw changes
// everything that comes after it.
class Random
{
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    // Gives 0 to n - 1; n must not be zero.
    size_t below(size_t n) { return m_engine() % n; }
    // True about once in oneIn draws, so chance(3) is a third.
    bool chance(size_t oneIn) { return below(oneIn) == 0; }
    template<typename T, size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(N)];
    }

private:
    std::mt19937 m_engine;
};

// Builds the same random tree on both sides; each element is numbered by
// its "k" attribute, which no selector names.
class TreeBuilder
{
public:
    // Keeps a reference to random, which must outlive the builder; the document stays the caller's
    // to free.
    TreeBuilder(Random& random, xmlDocPtr doc) : m_random(random), m_doc(doc) {}

    void children(const HtmlNodePtr& own, xmlNodePtr xml, int depth)
    {
        // Depth starts at 0 for the root's children, so elements nest at most four levels below
        // the root. A parent gets 0 to 4 children.
        const size_t count = depth < 4 ? m_random.below(5) : 0;
        for (size_t i = 0; i < count; ++i) {
            // A quarter of the children are texts, and a sixth of the rest, an eighth overall, are
            // comments. They stand between elements, so the sibling combinators and the positions
            // must skip them on both sides.
            if (m_random.chance(4)) {
                own->append(HtmlNode::createText("t"));
                // libxml2 may merge this text into a text node just before it, so the two trees
                // can differ in their number of texts. That does no harm: the XPath steps select
                // elements only.
                xmlAddChild(xml, xmlNewDocText(m_doc, BAD_CAST "t"));
            } else if (m_random.chance(6)) {
                own->append(HtmlNode::createComment("c"));
                xmlAddChild(xml, xmlNewDocComment(m_doc, BAD_CAST "c"));
            } else {
                element(own, xml, depth);
            }
        }
    }

private:
    void element(const HtmlNodePtr& own, xmlNodePtr xml, int depth)
    {
        const std::string tag = m_random.pick(kTags);
        const HtmlNodePtr node = HtmlNode::createElement(tag);
        xmlNodePtr other = xmlNewDocNode(m_doc, nullptr, BAD_CAST tag.c_str(), nullptr);
        // Sets each attribute on both nodes at once, so the two sides can't drift apart.
        const auto attribute = [&](const std::string& name, const std::string& value) {
            node->setAttr(name, value);
            xmlNewProp(other, BAD_CAST name.c_str(), BAD_CAST value.c_str());
        };
        // The number is taken before the children are built, so the k values rise in document
        // order and sorting by them restores that order.
        attribute("k", std::to_string(m_next++));
        // m_next has already moved on, so the element with k=0 can get the id "i1". The counter
        // never repeats, which keeps the ids unique.
        if (m_random.chance(3))
            attribute("id", "i" + std::to_string(m_next));
        std::string classes;
        for (const char* name : kClasses) {
            if (m_random.chance(3)) {
                // The class goes in through addClass as well as through the class attribute set
                // below, and both must be there before the node is appended.
                node->addClass(name);
                classes += (classes.empty() ? "" : " ") + std::string(name);
            }
        }
        if (!classes.empty())
            attribute("class", classes);
        for (const char* name : kAttrNames) {
            if (m_random.chance(3))
                attribute(name, m_random.pick(kTreeValues));
        }
        own->append(node); // entered in the indexes with its id and classes
        xmlAddChild(xml, other);
        children(node, other, depth + 1);
    }

    Random& m_random;
    xmlDocPtr m_doc;
    int m_next = 0;
};

// A random selector, written as text and as XPath predicates.
class SelectorWriter
{
public:
    // The count sets the range of ids that a selector may name.
    SelectorWriter(Random& random, int elements) : m_random(random), m_elements(elements) {}

    // The selector text and the XPath of its subject's matches.
    std::pair<std::string, std::string> selector()
    {
        static const char* const kCombinators[] = {" ", " > ", " + ", " ~ "};
        const size_t compounds = 1 + m_random.below(3);
        std::vector<std::pair<std::string, std::string>> parts;
        for (size_t i = 0; i < compounds; ++i)
            parts.push_back(compound(true));
        // links[i] joins parts[i] to parts[i + 1]. The same number picks the combinator text here
        // and the axis in chain, so the two tables must keep the same order.
        std::vector<size_t> links;
        for (size_t i = 0; i + 1 < compounds; ++i)
            links.push_back(m_random.below(4));
        // Left to right in text; the XPath nests from the subject leftwards.
        std::string text = parts[0].first;
        for (size_t i = 1; i < compounds; ++i)
            text += kCombinators[links[i - 1]] + parts[i].first;
        // Starting below /root leaves the root out as a subject, as a query leaves out its own
        // node. The compounds further left can still reach it through the parent and ancestor
        // axes.
        return {text, "/root//*[" + chain(parts, links, compounds - 1) + "]"};
    }

private:
    // The XPath test of compound i and, through the axis of each
    // combinator, of the compounds left of it.
    static std::string chain(const std::vector<std::pair<std::string, std::string>>& parts,
                             const std::vector<size_t>& links, size_t i)
    {
        // On this reverse axis [1] is the nearest preceding element, and the compound's test is
        // applied to that one afterwards. With the test placed before [1], "+" would find the
        // nearest matching sibling instead of the adjacent one.
        static const char* const kAxes[] = {"ancestor::*", "parent::*", "preceding-sibling::*[1]",
                                            "preceding-sibling::*"};
        std::string predicate = parts[i].second;
        // For "p > .x" the subject .x is part 1, and its predicate ends in "and parent::*[...]"
        // with the test of p inside; part 0 ends the recursion.
        if (i > 0)
            predicate += std::string(" and ") + kAxes[links[i - 1]] + "[" + chain(parts, links, i - 1) + "]";
        return predicate;
    }

    // Collects the text and the tests side by side, the tag first because a compound has to begin
    // with it. withNegation is false for the inside of a :not, so negations don't nest.
    std::pair<std::string, std::string> compound(bool withNegation)
    {
        std::string text;
        // Gives the join at least one term: a compound that draws nothing becomes "*" with the
        // test "(true())".
        std::vector<std::string> tests{"true()"};
        if (m_random.chance(2)) {
            const std::string tag = m_random.pick(kTags);
            text += tag;
            tests.push_back("local-name()='" + tag + "'");
        } else if (m_random.chance(2)) {
            text += "*";
        }
        if (m_random.chance(6)) {
            // Gives i1 up to one past the count, so some ids belong to no element and both sides
            // must find nothing. The added one also keeps below() from getting zero.
            const std::string id = "i" + std::to_string(1 + m_random.below(m_elements + 1));
            text += "#" + id;
            tests.push_back("@id='" + id + "'");
        }
        if (m_random.chance(3)) {
            const std::string name = m_random.pick(kClasses);
            text += "." + name;
            tests.push_back(hasWord("@class", name));
        }
        if (m_random.chance(3))
            attributeCondition(text, tests);
        if (m_random.chance(3))
            structural(text, tests);
        if (withNegation && m_random.chance(5)) {
            // The inner compound may be a bare "*", and then :not(*) must match nothing, as
            // not((true())) does.
            const auto [negatedText, negatedTest] = compound(false);
            text += ":not(" + negatedText + ")";
            tests.push_back("not(" + negatedTest + ")");
        }
        std::string joined;
        for (const std::string& test : tests)
            joined += (joined.empty() ? "" : " and ") + test;
        return {text.empty() ? "*" : text, "(" + joined + ")"};
    }

    // The padding blanks make the search match whole words: " b a " contains " a ", but " ab "
    // does not. An absent attribute turns into blanks alone and contains no word.
    static std::string hasWord(const std::string& attr, const std::string& word)
    {
        return "contains(concat(' ', normalize-space(" + attr + "), ' '), ' " + word + " ')";
    }

    void attributeCondition(std::string& text, std::vector<std::string>& tests)
    {
        const std::string name = m_random.pick(kAttrNames);
        const std::string v = m_random.pick(kSelectorValues);
        const std::string a = "@" + name;
        const std::string quoted = "'" + v + "'";
        // XPath 1.0 has no ends-with, so $= compares the tail: for "b a" and the value "a" the
        // tail starts at 3 - 1 + 1 = 3. If the value is longer than the attribute, the start falls
        // below 1 and the whole, shorter string is compared, which can't be equal.
        const std::pair<const char*, std::string> forms[] = {
            {"", a},
            {"=", a + "=" + quoted},
            {"~=", hasWord(a, v)},
            {"^=", "starts-with(" + a + "," + quoted + ")"},
            {"$=", "substring(" + a + ", string-length(" + a + ") - " + std::to_string(v.size()) + " + 1)=" + quoted},
            {"*=", "contains(" + a + "," + quoted + ")"},
            {"|=", "(" + a + "=" + quoted + " or starts-with(" + a + ",'" + v + "-'))"},
        };
        // The bound must equal the number of forms above.
        const auto& [op, test] = forms[m_random.below(7)];
        const char* const quotes[] = {"", "'", "\""};
        // The presence form has an empty operator and gets neither quotes nor a value.
        const char* quote = *op ? quotes[m_random.below(3)] : "";
        text += "[" + name + (*op ? std::string(op) + quote + v + quote : "") + "]";
        tests.push_back(test);
    }

    void structural(std::string& text, std::vector<std::string>& tests)
    {
        const std::string position = "(count(preceding-sibling::*) + 1)";
        switch (m_random.below(4)) {
            // Every element but the root has an element as parent, so parent::* makes the root
            // fail here when a left compound reaches it.
            case 0:
                text += ":first-child";
                tests.push_back("parent::* and not(preceding-sibling::*)");
                return;
            case 1:
                text += ":last-child";
                tests.push_back("parent::* and not(following-sibling::*)");
                return;
            case 2:
                text += ":only-child";
                tests.push_back("parent::* and not(preceding-sibling::*) and not(following-sibling::*)");
                return;
            default:
                break;
        }
        // The step runs from -3 to 3 and the offset from -3 to 5, which covers zero and negative
        // steps and offsets that no position can meet.
        const int a = int(m_random.below(7)) - 3;
        const int b = int(m_random.below(9)) - 3;
        text += ":nth-child(" + std::to_string(a) + "n" + (b < 0 ? "" : "+") + std::to_string(b) + ")";
        const std::string distance = "(" + position + " - (" + std::to_string(b) + "))";
        // An element matches if position = a*n + b for some n >= 0, so the distance must be a
        // multiple of a with a quotient that isn't negative. With -2n+5, position 3 has distance
        // -2 and quotient 1 and matches; position 7 has distance 2 and quotient -1 and doesn't. A
        // zero step can't be divided by and is compared directly.
        if (a == 0)
            tests.push_back(position + "=" + std::to_string(b));
        else
            tests.push_back(distance + " mod " + std::to_string(a) + "=0 and " + distance + " div " +
                            std::to_string(a) + ">=0");
    }

    Random& m_random;
    int m_elements;
};

// The k numbers of the matches, in document order.
std::vector<int> ownMatches(const HtmlNodePtr& document, const std::string& selector)
{
    std::vector<int> numbers;
    // Duplicates are kept, so a node answered twice shows up as a difference.
    for (const HtmlNodePtr& node : document->querySelectorAll(selector))
        numbers.push_back(std::stoi(node->getAttr("k")));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<int> xpathMatches(xmlDocPtr doc, const std::string& xpath)
{
    std::vector<int> numbers;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    // A null result means that the expression itself was not accepted, a mistake in the
    // translator. It is reported apart from a mismatch, and the context still has to be freed.
    if (!result) {
        xmlXPathFreeContext(context);
        ADD_FAILURE() << "XPath did not evaluate: " << xpath;
        return numbers;
    }
    // The node set may be null when nothing matched, hence the test in the loop.
    const xmlNodeSetPtr nodes = result->nodesetval;
    for (int i = 0; nodes && i < nodes->nodeNr; ++i) {
        // xmlGetProp hands over a copy that the caller must free. The root, which has no k, can't
        // be among the results, as the expressions select below it.
        xmlChar* k = xmlGetProp(nodes->nodeTab[i], BAD_CAST "k");
        numbers.push_back(std::stoi(reinterpret_cast<const char*>(k)));
        xmlFree(k);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST(SelectorDifferential, MatchesAsLibxml2XPathOnRandomTrees)
{
    for (uint32_t seed = 1; seed <= kCases; ++seed) {
        // The tree and its selectors draw from the same engine, so a case depends on its seed
        // alone and on none of the cases before it.
        Random random(seed);
        // The document is a plain element with the same tag as the libxml2 root, so that a "*" on
        // the left can match it on both sides.
        const HtmlNodePtr document = HtmlNode::createElement("root");
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
        xmlDocSetRootElement(doc, root);
        TreeBuilder(random, doc).children(document, root, 0);
        // Checks the tree before any query, so that a broken tree isn't taken for a matching
        // error.
        ASSERT_EQ(htmltest::treeFaults(document, true), "");

        const int elements = int(htmltest::nodesOf(document).size());
        SelectorWriter writer(random, elements);
        for (int query = 0; query < 4; ++query) {
            const auto [selector, xpath] = writer.selector();
            ASSERT_EQ(ownMatches(document, selector), xpathMatches(doc, xpath))
                << "seed " << seed << ": " << selector << "\n  as " << xpath << "\n  on "
                << htmltest::dumpChildren(*document);
        }
        // Frees the nodes and attributes along with the document, as all of them were attached to
        // it.
        xmlFreeDoc(doc);
    }
    // Releases libxml2's global state, so it belongs after the last case and not in the loop.
    xmlCleanupParser();
}

} // namespace
