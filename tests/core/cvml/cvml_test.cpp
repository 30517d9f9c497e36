/*
 * Checks the CVML markup in both directions: text into trees, edits and typed reads of nodes,
 * variable references, trees back into text, and files reached through the virtual file system.
 * Trees are compared as text: dumpNode flattens them, so the tables can state an expected tree as
 * a string, and parse errors are compared the same way. Trees to be fed in are described by
 * NodeShape and made real by build, while LogCapture collects what a parse or a save logs. The
 * random test writes generated trees, parses the result and compares both sides in a looser
 * canonical form. The file tests start and stop the shared g_resources around each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <physfs.h>
#include <unistd.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_emitter.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/cvml/cvml_parser.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/cast.h"
#include "core/test_support.h"

namespace fs = std::filesystem;

namespace {

// Line feeds, tabs and other control bytes made visible.
std::string visible(std::string_view text)
{
    // The backslash is doubled so that a real line feed, shown as \n, cannot be confused with a
    // backslash followed by the letter n, shown as \\n.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The cast matters where char is signed: the bytes of UTF-8 text would be negative
                // there and count as control bytes. As unsigned values they are 0x80 or more and
                // pass through unchanged.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out;
}

// One line per node: "tag", "!" when unique, " ~" when null, " <raw value>"
// when it has one, "@source" on request; "-" stands for no tag.
void dumpNode(const CVMLNode& node, int depth, bool sources, std::string& out)
{
    // The line feed goes before a node rather than after it, so a dump has no trailing one. An
    // empty out marks the first node; this works because a node writes at least its tag or "-".
    if (!out.empty())
        out += '\n';
    out.append(size_t(depth) * 2, ' ');
    out += node.tag().empty() ? "-" : visible(node.tag());
    if (node.isUnique())
        out += '!';
    if (node.isNull())
        out += " ~";
    // An empty raw value is left out, so a dump cannot tell "no value" from "empty value". The raw
    // value is shown, with its quotes and escapes as stored, not the converted one.
    if (!node.rawValue().empty())
        out += " <" + visible(node.rawValue()) + ">";
    if (sources && !node.source().empty())
        out += " @" + node.source();
    for (const auto& child : node.allChildren())
        dumpNode(*child, depth + 1, sources, out);
}

std::string dumpChildren(const CVMLNode& node, bool sources = false)
{
    // The node itself is not shown; its children start at depth 0. That suits documents, whose own
    // tag is empty.
    std::string out;
    for (const auto& child : node.allChildren())
        dumpNode(*child, 0, sources, out);
    return out;
}

// Turns a thrown message into a value that EXPECT_EQ can compare. When nothing is thrown the
// answer is "no error", so a missing exception shows up as a mismatch instead of passing
// unnoticed.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// The outcome of a parse: the tree dump, or the error text.
std::string parseOutcome(const std::string& text)
{
    // Catches CVMLException alone; another kind of exception leaves the function and fails the
    // test. The name "t.cvml" given here is the one the expected error texts quote.
    try {
        std::istringstream in(text);
        return dumpChildren(*CVMLDocument::parse(in, "t.cvml"));
    } catch (const CVMLException& error) {
        return error.what();
    }
}

// A node described in a test table.
struct NodeShape
{
    // The constructor is not explicit and has defaults throughout, so a table can write a tree as
    // nested braces: {"b"} is a plain entry, {"a", true, "1"} a unique one with a value, and the
    // fifth argument holds the children.
    NodeShape(std::string tagText = {}, bool isUnique = false, std::string valueText = {}, bool isNull = false,
              std::vector<NodeShape> childShapes = {}, std::string sourceText = {}) :
        tag(std::move(tagText)),
        unique(isUnique), value(std::move(valueText)), null(isNull), children(std::move(childShapes)),
        source(std::move(sourceText))
    {
    }

    std::string tag;
    bool unique;
    std::string value;
    bool null;
    std::vector<NodeShape> children;
    std::string source;
};

// The value is set with setValue and not through create(tag, value), which would make the node
// unique; the flag thus stays as the shape says. Children are complete before addChild sees them,
// and its merging applies here too, so two children of one tag stay apart only if no unique one is
// involved.
CVMLNodePtr build(const NodeShape& shape)
{
    auto node = CVMLNode::create(shape.tag, shape.unique);
    node->setValue(shape.value);
    node->setNull(shape.null);
    node->setSource(shape.source);
    for (const auto& child : shape.children)
        node->addChild(build(child));
    return node;
}

// The messages logged from here on, without their level prefixes.
class LogCapture : public testsupport::LogWatch
{
public:
    // Replaces the level prefix inside the message by a lower-case one taken from the entry's
    // level, so a table can check text and level in one string. Entries that are neither warnings
    // nor errors come out without a prefix.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> found;
        for (const auto& entry : entries()) {
            std::string text = entry.message;
            for (const std::string_view prefix : {"WARNING: ", "ERROR: "}) {
                if (text.starts_with(prefix))
                    text.erase(0, prefix.size());
            }
            const char* level = entry.level == Fw::LogWarning ? "warning: "
                                : entry.level == Fw::LogError ? "error: "
                                                              : "";
            found.push_back(level + text);
        }
        return found;
    }
};

// ---------------------------------------------------------------------------
// Parser

struct ParseCase
{
    const char* name;
    std::string text;
    // Either the dump of the tree or the whole error text, since parseOutcome returns one or the
    // other.
    std::string expected;
};

TEST(CvmlParserTest, ReadsTextIntoTrees)
{
    // The first colon separates, so "time: 10:30" gives the value 10:30, while in a URL tag the
    // colons of the scheme and the port are passed over. A unique entry written again keeps the
    // earlier place: "x:" with a child, "y", then "x: 2" ends as x with value 2 and no child,
    // followed by y. Of the block marks, "|" ends the value with one line feed, "|-" with none,
    // and "|+" keeps the blank lines that follow. Errors count physical lines, those inside blocks
    // included.
    const ParseCase cases[] = {
        {"separators", "a:b\nc : d\ntime: 10:30\n", "a! <b>\nc! <d>\ntime! <10:30>"},
        {"separator marks unique", "tag:\nbare\nbare", "tag!\nbare\nbare"},
        {"later unique entry replaces in place, dropping children", "x:\n  c: 1\ny\nx: 2", "x! <2>\ny"},
        {"inline lists of one tag merge", "tag: [a]\ntag: [b]", "tag!\n  - <a>\n  - <b>"},
        {"inline list pieces", "a: [a,,b]\nb: [a, , b]\nc: []", "a!\n  - <a>\n  - <b>\nb!\n  - <a>\n  -\n  - <b>\nc!"},
        {"null entries", "n: ~\n- ~", "n! ~\n- ~"},
        {"list items", "- a: b\n-\n- [x]", "-! <a: b>\n-\n-\n  - <x>"},
        {"url tags",
         "https://a.example:8080/p: 5\nhttps://b.example:8080/p\nhttps://c.example:8080/p:\n"
         "http://d.example:1/p:\tx\nhttp://e.example:1/p: a: b",
         "https://a.example:8080/p! <5>\nhttps://b.example:8080/p\nhttps://c.example:8080/p!\n"
         "http://d.example:1/p! <x>\nhttp://e.example:1/p! <a: b>"},
        {"comments take whole lines", "# c\n// c\na: x # kept\n  # indented\n\t\n", "a! <x # kept>"},
        {"nesting and dedent by levels", "a\n  b\n    c: 1\n  d: 2\n  e\n    f\n      g\nh",
         "a\n  b\n    c! <1>\n  d! <2>\n  e\n    f\n      g\nh"},
        {"empty text", "", ""},
        {"blank lines of any white space", "a\n\n \t \n\v\n  b: 1", "a\n  b! <1>"},

        {"indented first entry", "  a: 1",
         "CVML error in 't.cvml' at line 1: orphaned node detected (indentation error?): 'a'"},
        {"two levels deeper", "a\n      b",
         "CVML error in 't.cvml' at line 2: invalid indentation depth, are you indenting correctly?"},
        {"comment indented by tab", "a\n\t# c",
         "CVML error in 't.cvml' at line 2: indentation with tabs are not allowed"},
        {"tab after spaces", "a\n  \tb", "CVML error in 't.cvml' at line 2: indentation with tabs are not allowed"},
        {"comment indented by three", "a\n   # c", "CVML error in 't.cvml' at line 2: must indent every 2 spaces"},

        {"block |", "t: |\n  a\n  b\nn: 1", "t! <a\\nb\\n>\nn! <1>"},
        {"block |-", "t: |-\n  a\n  b\nn: 1", "t! <a\\nb>\nn! <1>"},
        {"block |+ keeps blank lines", "t: |+\n  a\n  b\n\n\nn: 1", "t! <a\\nb\\n\\n\\n>\nn! <1>"},
        {"block |+ to the final line feed", "t: |+\n  a\n  b\n", "t! <a\\nb\\n\\n>"},
        {"block | without final line feed", "t: |\n  a", "t! <a\\n>"},
        {"block lines keep deeper blanks, tabs and carriage returns", "t: |\n     x\n  \ty\r\n\n  z",
         "t! <   x\\n\\ty\\r\\n\\nz\\n>"},
        {"block at depth 1", "p\n  t: |\n     x\n    y\n  n: 1", "p\n  t! < x\\ny\\n>\n  n! <1>"},
        {"block ended at once", "a: |\nb: |-\nc: |+\nd: 1", "a! <\\n>\nb!\nc!\nd! <1>"},
        {"list item block", "- |-\n  a\n  b", "- <a\\nb>"},
        {"indentation error inside block", "p\n  t: |\n    x\n   y",
         "CVML error in 't.cvml' at line 4: must indent every 2 spaces"},
        {"lines count on after a block", "t: |\n  a\nb\n   c",
         "CVML error in 't.cvml' at line 4: must indent every 2 spaces"},

        {"crlf entries", "a: 1\r\nb:\r\n  - x\r\n  c: [p, q]\r\nu: http://h:1/\r\n",
         "a! <1>\nb!\n  - <x>\n  c!\n    - <p>\n    - <q>\nu! <http://h:1/>"},
        {"crlf block lines keep the carriage return", "c: |\r\n  l1\r\n  l2\r\n\r\nd: 2\r\n",
         "c! <l1\\r\\nl2\\r\\n>\nd! <2>"},
        {"crlf indentation error", "a\r\n   b\r\n", "CVML error in 't.cvml' at line 2: must indent every 2 spaces"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutcome(c.text), c.expected) << c.name;
}

TEST(CvmlParserTest, StreamEntryAndSources)
{
    // Reading one character and then ignoring up to ten runs past the end and sets eof. A stream
    // in that state must be refused and not taken for an empty document.
    std::istringstream done("a: 1");
    done.get();
    done.ignore(10);
    ASSERT_TRUE(done.eof());
    EXPECT_EQ(errorOf([&] { CVMLDocument::parse(done, "t.cvml"); }),
              "CVML error in 't.cvml': cannot read from input stream");

    // A stream read part-way gives the rest; nodes name the source and line.
    std::istringstream in("skipped\na: 1\n  b: [x]\n");
    std::string first;
    std::getline(in, first);
    const auto document = CVMLDocument::parse(in, "style.cvui");
    EXPECT_EQ(document->tag(), "");
    EXPECT_EQ(document->source(), "style.cvui");
    EXPECT_EQ(dumpChildren(*document, true), "a! <1> @style.cvui:1\n  b! @style.cvui:2\n    - <x>");
}

// Wide parents are indexed by tag; the outcome must be what addChild gives.
TEST(CvmlParserTest, WideParentsMatchAddChild)
{
    // The seed is fixed, so a failing round can be run again. With 120 entries drawn from 25 tags,
    // repeats are frequent in each parent, which puts replacing, merging and keeping side by side
    // under test.
    std::mt19937 random(7);
    const auto pick = [&](int count) { return int(random() % unsigned(count)); };
    for (int round = 0; round < 20; ++round) {
        std::string text = "p\n";
        const auto expected = CVMLDocument::create();
        const auto parent = CVMLNode::create("p");
        expected->addChild(parent);
        for (int i = 0; i < 120; ++i) {
            const std::string tag = "k" + std::to_string(pick(25));
            const std::string value = std::to_string(i);
            // Each branch below adds one line of text and shapes the node that this line should
            // produce, so the expected tree is built without the parser. A branch has to keep both
            // in step.
            auto node = CVMLNode::create(tag, false);
            switch (pick(5)) {
                case 0:
                    text += "  " + tag + "\n";
                    break;
                case 1:
                    text += "  " + tag + ":\n";
                    node->setUnique(true);
                    break;
                case 2:
                    text += "  " + tag + ": " + value + "\n";
                    // create(tag, value) yields a unique node, which is what a separator followed
                    // by a value gives in the markup.
                    node = CVMLNode::create(tag, value);
                    break;
                case 3:
                    text += "  " + tag + ": ~\n";
                    node->setUnique(true);
                    node->setNull(true);
                    break;
                default:
                    // An inline list becomes a unique node with one untagged child. When the same
                    // tag comes up with another list, both have children and addChild merges them,
                    // which the parser has to match.
                    text += "  " + tag + ": [" + value + "]\n";
                    node->setUnique(true);
                    node->writeIn(value);
            }
            // Nodes are added in the order of their lines. The order decides the outcome, because
            // a later entry can replace an earlier one or merge with it.
            parent->addChild(node);
        }
        const auto parsed = CVMLDocument::parseText(text, "wide");
        ASSERT_EQ(dumpChildren(*parsed), dumpChildren(*expected)) << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// Nodes

struct AddChildCase
{
    const char* name;
    // Given to addChild one after the other on an empty parent, so the order is part of the case.
    std::vector<NodeShape> added;
    std::string expected;
};

TEST(CvmlNodeTest, AddChildMergesByUniqueTag)
{
    // When both entries have children they are merged: a with x = 1 and y = 2, then a with y = 3
    // and z = 4, gives x = 1, y = 3, z = 4, with the value of the earlier entry and the source of
    // the later one. If either side lacks a child that is not null, the later entry replaces the
    // earlier one whole. A unique entry also removes further plain ones of its tag, as the two
    // plain a entries show.
    const AddChildCase cases[] = {
        {"untagged children are always kept", {{"", true, "a"}, {"", true, "b"}}, "-! <a>\n-! <b>"},
        {"plain entries of one tag are kept, then a unique one takes the first place",
         {{"a", false, "1"}, {"b"}, {"a", false, "2"}, {"a", true, "3"}},
         "a! <3>\nb"},
        {"a plain entry replaces a unique one and becomes unique",
         {{"a", true, "1"}, {"b"}, {"a", false, "2"}},
         "a! <2>\nb"},
        {"null entries take part", {{"a", true, "", true}, {"a", false, "x"}}, "a! <x>"},
        {"tags match byte for byte", {{"a", true, "1"}, {"A", true, "2"}}, "a! <1>\nA! <2>"},
        {"both with children: old value and flags, children merged in place, new tag source",
         {{"a", false, "old", false, {{"x", true, "1"}, {"y", true, "2"}}, "old.cvml:1"},
          {"a", true, "new", false, {{"y", true, "3"}, {"z", true, "4"}}, "new.cvml:9"}},
         "a <old> @new.cvml:9\n  x! <1>\n  y! <3>\n  z! <4>"},
        {"children of the old entry go when the new one has none",
         {{"a", true, "1", false, {{"x", true, "1"}}}, {"a", true, "2"}},
         "a! <2>"},
        {"null children do not count as children",
         {{"a", true, "1", false, {{"x", true, "", true}}}, {"a", true, "2", false, {{"y", true, "3"}}}},
         "a! <2>\n  y! <3>"},
    };
    for (const auto& c : cases) {
        const auto parent = CVMLNode::create("p");
        for (const auto& shape : c.added)
            parent->addChild(build(shape));
        // Sources are part of this dump because a merge has to take over the source of the later
        // entry, which tags and values alone would not show.
        EXPECT_EQ(dumpChildren(*parent, true), c.expected) << c.name;
    }
}

TEST(CvmlNodeTest, LookupsSkipNullChildren)
{
    // Four children: a null a, b with "2", a null untagged one and an untagged "u". Lookups by tag
    // and children() pass over the null ones, so children() has 2 entries, while getIndex counts
    // all four: index 0 is the null a and index 4 is past the end.
    const auto node = build(
        {"p", true, "", false, {{"a", true, "", true}, {"b", true, "2"}, {"", false, "", true}, {"", false, "u"}}});
    node->setSource("p.cvml:4");

    EXPECT_EQ(node->get("a"), nullptr);
    EXPECT_EQ(node->valueAt<int>("a", 7), 7);
    EXPECT_EQ(node->getIndex(0)->tag(), "a");
    // An empty tag asks for an untagged child. The null one comes first and is skipped, so "u" is
    // found.
    EXPECT_EQ(node->get("")->rawValue(), "u");
    EXPECT_EQ(node->children().size(), 2u);
    EXPECT_EQ(node->valueAt("b", "d"), "2");
    EXPECT_EQ(node->valueAt<bool>("missing", true), true);
    EXPECT_EQ(node->getIndex(4), nullptr);
    EXPECT_TRUE(node->hasChildren());
    EXPECT_FALSE(build({"q", false, "", false, {{"a", true, "", true}}})->hasChildren());

    // at and atIndex throw where get and getIndex return null, and the message names the source of
    // the node that was searched.
    EXPECT_EQ(errorOf([&] { node->at("zz"); }), "CVML error in 'p.cvml:4': child node with tag 'zz' not found");
    EXPECT_EQ(errorOf([&] { node->atIndex(-1); }), "CVML error in 'p.cvml:4': child node with index '-1' not found");
    EXPECT_EQ(errorOf([&] { node->atIndex(4); }), "CVML error in 'p.cvml:4': child node with index '4' not found");
    // The default stands in for a missing child, not for a value that does not convert: b exists
    // and "2" is no bool, so this throws. The message has no source because b was given none.
    EXPECT_EQ(errorOf([&] { node->valueAt<bool>("b", false); }),
              "CVML error: failed to cast node value '2' to type 'bool'");
}

// Lets a table choose the target type by name. An unknown name throws std::logic_error, which the
// conversion test does not catch as a CVMLException, so a misspelt type fails the test rather than
// matching an expected text.
std::string convert(const CVMLNode& node, std::string_view type)
{
    if (type == "string")
        return visible(node.value<std::string>());
    if (type == "bool")
        return node.value<bool>() ? "true" : "false";
    if (type == "int")
        return std::to_string(node.value<int>());
    if (type == "double")
        return fmt::format("{}", node.value<double>());
    if (type == "float")
        return fmt::format("{}", node.value<float>());
    if (type == "uint16")
        return std::to_string(node.value<uint16_t>());
    if (type == "uint8")
        return std::to_string(node.value<uint8_t>());
    if (type == "Point")
        return stdext::to_string(node.value<Point>());
    // Written out by its parts instead of going through stdext::to_string as the integer points
    // do.
    if (type == "PointF") {
        const auto point = node.value<PointF>();
        return fmt::format("{} {}", point.x, point.y);
    }
    if (type == "Size")
        return stdext::to_string(node.value<Size>());
    if (type == "Rect")
        return stdext::to_string(node.value<Rect>());
    if (type == "Color")
        return stdext::to_string(node.value<Color>());
    throw std::logic_error("unknown type");
}

TEST(CvmlNodeTest, ValueConversions)
{
    struct Case
    {
        std::string raw;
        const char* type;
        std::string expected;
    };
    // The type is the name the message uses, not the name used in the table: uint8 appears as
    // "unsigned char" and Point as "TPoint<int>".
    const auto fails = [](const std::string& raw, const std::string& type) {
        return fmt::format("CVML error in 'v.cvml:3': failed to cast node value '{}' to type '{}'", raw, type);
    };
    // Escapes count inside quotes alone: the raw text "a\nb" with its quotes gives a line feed,
    // while the same letters without quotes keep their backslash. An unknown escape, or a lone
    // backslash before the closing quote, stays as written. The number types differ at the edges:
    // int takes an empty text or a lone "-" as 0 but refuses " 1", whereas uint16 accepts " 7" and
    // refuses "7 " and numbers out of its range.
    const Case cases[] = {
        {"\"a\\nb\"", "string", "a\\nb"},
        {"a\\nb", "string", "a\\\\nb"},
        {"'q'", "string", "'q'"},
        {"\"\\\\n\"", "string", "\\\\n"},
        {"\"a\\\"b\\tc\\'d\\\\\"", "string", "a\"b\\tc'd\\\\"},
        {"\"\\x\\\"", "string", "\\\\x\\\\"},
        {"\"", "string", ""},
        {"", "int", "0"},
        {"-", "int", "0"},
        {"-17", "int", "-17"},
        {"12a", "int", fails("12a", "int")},
        {"1-2", "int", fails("1-2", "int")},
        {" 1", "int", fails(" 1", "int")},
        {"-.5", "double", "-0.5"},
        {"", "double", "0"},
        {"5.", "double", fails("5.", "double")},
        {".5", "double", fails(".5", "double")},
        {"2.25", "float", "2.25"},
        {"1.2.3", "float", fails("1.2.3", "float")},
        {"true", "bool", "true"},
        {"True", "bool", fails("True", "bool")},
        {"200", "uint8", "200"},
        {"300", "uint8", fails("300", "unsigned char")},
        {"a", "uint8", fails("a", "unsigned char")},
        {" 7", "uint16", "7"},
        {"65536", "uint16", fails("65536", "unsigned short")},
        {"-1", "uint16", fails("-1", "unsigned short")},
        {"7 ", "uint16", fails("7 ", "unsigned short")},
        {"10 20", "Point", "10 20"},
        {"10 20 ", "Point", fails("10 20 ", "TPoint<int>")},
        {"10", "Point", fails("10", "TPoint<int>")},
        {"1.5 -2", "PointF", "1.5 -2"},
        {"3 4", "Size", "3 4"},
        {"1 2 3 4", "Rect", "1 2 3 4"},
        {"red", "Color", "#ff0000ff"},
        {"nocolor", "Color", fails("nocolor", "Color")},
    };
    for (const auto& c : cases) {
        const auto node = CVMLNode::create("v", c.raw);
        // Set after creation because the failure texts must name it; fails() expects 'v.cvml:3'.
        node->setSource("v.cvml:3");
        std::string outcome;
        try {
            outcome = convert(*node, c.type);
        } catch (const CVMLException& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.expected) << c.type << " from '" << c.raw << "'";
    }
}

TEST(CvmlNodeTest, ListEditsCopiesAndWrites)
{
    const auto parent = CVMLNode::create("p");
    const auto a = CVMLNode::create("a", "1");
    const auto b = CVMLNode::create("b", "2");
    parent->addChild(a);
    parent->addChild(b);

    // Identity, not equality, decides.
    EXPECT_FALSE(parent->replaceChild(CVMLNode::create("a", "1"), b));
    // replaceChild swaps a node by position and does not merge by tag, so two unique b entries now
    // stand side by side, which addChild would not leave.
    EXPECT_TRUE(parent->replaceChild(a, CVMLNode::create("b", "3")));
    EXPECT_EQ(dumpChildren(*parent), "b! <3>\nb! <2>");
    // a left the list with the replacement above, so there is nothing to remove, and the answer is
    // false.
    EXPECT_FALSE(parent->removeChild(a));
    EXPECT_TRUE(parent->removeChild(b));
    EXPECT_EQ(dumpChildren(*parent), "b! <3>");

    // writeAt replaces the value under an existing tag and adds the tag when it is new. writeIn
    // adds an untagged child, and those are not merged, so the same item can be there twice.
    parent->writeAt("b", std::string("4"));
    parent->writeAt("flag", true);
    parent->writeIn("item");
    parent->writeIn("item");
    EXPECT_EQ(dumpChildren(*parent), "b! <4>\nflag! <true>\n- <item>\n- <item>");

    // Clones are deep and independent.
    const auto tree = build({"t", true, "v", false, {{"c", true, "1", false, {{"d", true, "2"}}}}, "t.cvml:1"});
    // The change is made two levels down, where a clone that shared its grandchildren would show
    // it in the source tree as well.
    const auto clone = tree->clone();
    clone->at("c")->at("d")->setValue("changed");
    EXPECT_EQ(tree->at("c")->at("d")->rawValue(), "2");
    EXPECT_EQ(clone->source(), "t.cvml:1");

    // The target starts with another tag, no unique flag and a child of its own. An equal dump
    // proves that copy replaces all of these and drops the earlier child instead of merging it.
    const auto copy = CVMLNode::create("x");
    copy->addChild(CVMLNode::create("gone", "1"));
    copy->copy(tree);
    std::string copied, original;
    dumpNode(*copy, 0, true, copied);
    dumpNode(*tree, 0, true, original);
    EXPECT_EQ(copied, original);

    // Merging keeps this node's value and flags, takes the other's tag and source.
    const auto target = build({"keep", false, "mine", false, {{"c", true, "0"}}});
    // Child c exists on both sides: the target's c = 0 has no children, so it is replaced whole by
    // c = 1 together with its child d.
    target->merge(tree);
    std::string merged;
    dumpNode(*target, 0, true, merged);
    EXPECT_EQ(merged, "t <mine> @t.cvml:1\n  c! <1>\n    d! <2>");

    // Clearing takes the children away and leaves the tag.
    parent->clear();
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_EQ(parent->tag(), "p");
}

TEST(CvmlNodeTest, ExceptionTexts)
{
    const auto named = CVMLDocument::create();
    named->setSource("f.cvml");
    const auto node = CVMLNode::create("n");
    const std::pair<std::string, std::string> cases[] = {
        {CVMLException(CVMLDocument::create(), "m", 3).what(), "CVML error: m"},
        {CVMLException(CVMLDocumentPtr(), "m", 3).what(), "CVML error: m"},
        {CVMLException(named, "m", -1).what(), "CVML error in 'f.cvml': m"},
        {CVMLException(named, "m", 0).what(), "CVML error in 'f.cvml' at line 0: m"},
        {CVMLException(node, "m").what(), "CVML error: m"},
        {CVMLException(named, "m").what(), "CVML error in 'f.cvml': m"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, expected);
    // Handlers written for stdext::exception must catch CVML errors as well.
    EXPECT_THROW(throw CVMLException(node, "m"), stdext::exception);
}

// ---------------------------------------------------------------------------
// Variables

TEST(CvmlVariablesTest, ScopesReferencesAndProblems)
{
    struct Case
    {
        const char* name;
        std::string text;
        // The map handed to the parse by the caller; definitions in the text take precedence over
        // it.
        CVMLVariableMap variables;
        std::string expected;
        // The complete log of the parse in order, so an unexpected extra message fails the case
        // too.
        std::vector<std::string> logged;
        // What globalAliases holds afterwards: definitions of the top level whose value could be
        // settled. Nested definitions and the caller's variables are not among them.
        std::map<std::string, std::string> aliases;
    };
    // The circular case: a is defined as $b while b is unknown, and defining b as $a leads back to
    // the still unknown b, hence the same error twice. v then finds a, b and a again, and the
    // circle is reported. References that cannot be settled keep their text, as do the definitions
    // themselves: "&a: $b" still reads $b in the tree even when v gets the final x.
    const Case cases[] = {
        {"a definition holds for siblings above it",
         "color: $c\n&c: red",
         {},
         "color! <red>\n&c! <red>",
         {},
         {{"c", "red"}}},
        {"a reference ahead is undefined when defined, followed when used",
         "&a: $b\n&b: x\nv: $a",
         {},
         "&a! <$b>\n&b! <x>\nv! <x>",
         {"error: Undefined CVML variable: b"},
         {{"b", "x"}}},
        {"circular references",
         "&a: $b\n&b: $a\nv: $a",
         {},
         "&a! <$b>\n&b! <$a>\nv! <$a>",
         {"error: Undefined CVML variable: b", "error: Undefined CVML variable: b",
          "error: Circular CVML variable reference: a"},
         {}},
        {"quotes are dropped from definitions",
         "&title: 'Hello'\n&q: \"x\"\ntext: $title\nq: $q",
         {},
         "&title! <'Hello'>\n&q! <\"x\">\ntext! <Hello>\nq! <x>",
         {},
         {{"title", "Hello"}, {"q", "x"}}},
        {"nested definitions stay inside",
         "p\n  &n: 1\n  a: $n\nb: $n",
         {},
         "p\n  &n! <1>\n  a! <1>\nb! <$n>",
         {"error: Undefined CVML variable: n"},
         {}},
        {"a second top-level definition of a name overrides the alias",
         "&x: 1\n& x: 2\nv: $x",
         {},
         "&x! <1>\n& x! <2>\nv! <2>",
         {"warning: Overriding global CVML variable: x"},
         {{"x", "2"}}},
        {"no name, no reference",
         "&x: 5\na: $\nb: $&\nc: $ x\nd: $&x",
         {},
         "&x! <5>\na! <$>\nb! <$&>\nc! <5>\nd! <5>",
         {},
         {{"x", "5"}}},
        {"null definitions define nothing",
         "&x: ~\nv: $x",
         {},
         "&x! ~\nv! <$x>",
         {"error: Undefined CVML variable: x"},
         {}},
        {"malformed and bare definitions become unique",
         "&\n&e",
         {},
         "&!\n&e!",
         {"error: Malformed CVML variable: &"},
         {{"e", ""}}},
        {"caller variables are followed through the map in force",
         "a: $link\n&base: red\nb: [$base, $link]",
         {{"base", "blue"}, {"link", "$base"}},
         "a! <red>\n&base! <red>\nb!\n  - <red>\n  - <red>",
         {},
         {{"base", "red"}}},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before the parse, so that it holds the messages of this
        // case.
        const LogCapture log;
        const auto document = CVMLDocument::parseText(c.text, "v.cvml", c.variables);
        EXPECT_EQ(dumpChildren(*document), c.expected) << c.name;
        EXPECT_EQ(log.messages(), c.logged) << c.name;
        const auto& aliases = document->globalAliases();
        // Copied into a std::map so that the comparison does not depend on the container that
        // globalAliases returns.
        EXPECT_EQ((std::map<std::string, std::string>(aliases.begin(), aliases.end())), c.aliases) << c.name;
    }

    // The entry for other trees: a subtree resolved with the caller's map.
    const auto widget = CVMLDocument::parseText("w\n  color: $c\n  &c: $theme", "s.cvui")->at("w");
    // The first parse knows no theme and cannot settle it. A second pass with the caller's map
    // turns color into dark, while the definition keeps the text $theme, so the subtree could be
    // resolved again with another map.
    CVMLParser::resolveVariables(widget, {{"theme", "dark"}});
    EXPECT_EQ(dumpChildren(*widget), "color! <dark>\n&c! <$theme>");
}

TEST(CvmlVariablesTest, RepeatedDefinitionsMeanWhatRepeatedKeysMean)
{
    // Written without a separator, a definition reaches the variable pass as
    // often as it was written; the later one takes the earlier one's place.
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"at the top level", "&a\n&a\nv: $a", "&a! @r.cvml:2\nv! @r.cvml:3", {}},
        {"in a nested block", "p\n  &a\n  &a\n  v: $a", "p @r.cvml:1\n  &a! @r.cvml:3\n  v! @r.cvml:4", {}},
        {"the later children, in the earlier place",
         "&a\n  x: 1\nb: 2\n&a\n  y: 2\n&a\n  z: 3",
         "&a! @r.cvml:6\n  z! <3> @r.cvml:7\nb! <2> @r.cvml:3",
         {}},
        {"a plain key of the same name is another entry",
         "&a\na\n&a\na",
         "&a! @r.cvml:3\na @r.cvml:2\na @r.cvml:4",
         {}},
        {"malformed ones too", "&\n&", "&! @r.cvml:2", {"error: Malformed CVML variable: &"}},
        {"under a null entry nothing is resolved",
         "p: ~\n  &a\n  &a",
         "p! ~ @r.cvml:1\n  &a @r.cvml:2\n  &a @r.cvml:3",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture log;
        const auto document = CVMLDocument::parseText(c.text, "r.cvml");
        EXPECT_EQ(dumpChildren(*document, true), c.expected);
        EXPECT_EQ(log.messages(), c.logged);

        // The resolved tree must also be writable: two definitions left side by side would make
        // the emitter refuse. The comparison leaves out the sources, since line numbers may change
        // when the text is written anew.
        std::string text;
        ASSERT_NO_THROW(text = document->emit());
        EXPECT_EQ(dumpChildren(*CVMLDocument::parseText(text, "r.cvml")), dumpChildren(*document)) << visible(text);
    }

    // Definitions made in code may carry values: the variable takes the later
    // one, and the tree and its text agree with it.
    const auto document = CVMLDocument::create();
    // The definitions are created without the unique flag, and setValue does not add it, so
    // addChild keeps both. Joining them is left to resolveVariables, which is the step under test.
    for (const std::string value : {"1", "2"}) {
        const auto definition = CVMLNode::create("&a", false);
        definition->setValue(value);
        document->addChild(definition);
    }
    document->addChild(CVMLNode::create("v", "$a"));
    CVMLParser::resolveVariables(document, {});
    EXPECT_EQ(dumpChildren(*document), "&a! <2>\nv! <2>");
    // The reference is written as the value it was resolved to, so parsing the text again does not
    // depend on the definition.
    EXPECT_EQ(document->emit(), "&a: 2\nv: 2\n");
    EXPECT_EQ(dumpChildren(*CVMLDocument::parseText(document->emit(), "r.cvml")), dumpChildren(*document));
}

// ---------------------------------------------------------------------------
// Emitter

TEST(CvmlEmitterTest, Layout)
{
    struct Case
    {
        const char* name;
        NodeShape tree;
        std::string expected;
    };
    // The end of a multi-line value chooses its form: "a\nb\n" is written with "|", "a\nb" with
    // "|-", and "a\n\n" falls back to quotes, as does a multi-line value on a node with children.
    // A null node loses its value: the x of the untagged one is not written.
    const Case cases[] = {
        {"unique tag without value", {"tag", true}, "tag:"},
        {"plain tag", {"tag"}, "tag"},
        {"null tagged", {"tag", false, "", true}, "tag: ~"},
        {"null untagged", {"", false, "x", true}, "- ~"},
        {"untagged without value", {""}, "-"},
        {"block |", {"tag", true, "a\nb\n"}, "tag: |\n  a\n  b"},
        {"block |-", {"tag", true, "a\nb"}, "tag: |-\n  a\n  b"},
        {"single line feed", {"tag", true, "\n"}, "tag: |\n  "},
        {"trailing empty lines are quoted", {"tag", true, "a\n\n"}, "tag: \"a\\n\\n\""},
        {"multi-line value with children is quoted",
         {"tag", true, "a\nb", false, {{"c", true, "1"}}},
         "tag: \"a\\nb\"\n  c: 1"},
        {"quoted raw value written bare when it reads back", {"tag", true, "\"x: y\""}, "tag: x: y"},
        {"quoted raw value keeps its edge blanks", {"tag", true, "\" x \""}, "tag: \" x \""},
        {"definitions as written", {"&name", true, "value"}, "&name: value"},
        {"nested block",
         {"p", false, "", false, {{"t", true, "a\n  b\n"}, {"", false, "i"}}},
         "p\n  t: |\n    a\n      b\n  - i"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVMLEmitter::emitNode(build(c.tree), 0), c.expected) << c.name;

    const auto document = CVMLDocument::create();
    document->writeAt("a", std::string("1"));
    document->addChild(build({"b", false, "", false, {{"", false, "x"}}}));
    EXPECT_EQ(document->emit(), "a: 1\nb\n  - x\n");
    // Depth -1 writes the children of a document at the left edge without a final line feed. emit
    // adds that line feed, which is why an empty document gives "\n" and not an empty text.
    EXPECT_EQ(CVMLEmitter::emitNode(document, -1), "a: 1\nb\n  - x");
    EXPECT_EQ(CVMLDocument::create()->emit(), "\n");
}

TEST(CvmlEmitterTest, QuotesValuesThatWouldReadBackDifferently)
{
    // Quotes appear where the bare text would mean something else: "~" would be a null mark, "[a,
    // b]" a list, "|" the start of a block and "$x" a reference, and blanks at the edges would be
    // lost. Near misses stay bare: "~x", "[a" without its closing bracket, and "a$".
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "v: plain"},
        {"a: b", "v: a: b"},
        {"~", "v: \"~\""},
        {"~x", "v: ~x"},
        {"[a, b]", "v: \"[a, b]\""},
        {"[a", "v: [a"},
        {"|", "v: \"|\""},
        {"|-", "v: \"|-\""},
        {"|+", "v: \"|+\""},
        {"$x", "v: \"$x\""},
        {"a$", "v: a$"},
        {"- x", "v: - x"},
        {"#x", "v: #x"},
        {"// x", "v: // x"},
        {" lead", "v: \" lead\""},
        {"trail\t", "v: \"trail\\t\""},
        {"cr\r", "v: \"cr\r\""},
        {"\"q\"", "v: \"\\\"q\\\"\""},
        {"\"", "v: \"\\\"\""},
        {"say \"hi\"", "v: say \"hi\""},
        {"a\\b", "v: a\\b"},
        {"a\\nb", "v: a\\nb"},
        {"é日本", "v: é日本"},
        {"line\n  indented\n", "v: |\n  line\n    indented"},
        {"a\n \nb", "v: \"a\\n \\nb\""},
        {"\"a\nb\"", "v: \"\\\"a\\nb\\\"\""},
        {"\n$x", "v: \"\\n$x\""},
        {"[a\nb]", "v: \"[a\\nb]\""},
    };
    for (const auto& [value, expected] : cases) {
        const auto node = CVMLNode::create("v", "");
        node->setValue(value);
        // The raw value is written as its text, so quote it for the text to be the value itself.
        if (value.starts_with('"') && value.ends_with('"')) {
            // A value that is itself in quotes would lose them when read, so it is wrapped once
            // more: the three characters "q" become a raw value with outer quotes and \" for each
            // inner one. Backslashes are doubled for the same reason.
            std::string raw = "\"";
            for (const char c : value)
                raw += c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\\\") : std::string(1, c);
            node->setValue(raw + "\"");
        }
        const std::string text = node->emit();
        EXPECT_EQ(text, expected) << visible(value);
        const auto read = CVMLDocument::parseText(text, "q")->at("v");
        // The text alone could match and still mean something else, so it is parsed and the
        // converted value is compared with the one that went in.
        EXPECT_EQ(read->value<std::string>(), value) << visible(value);
    }
}

TEST(CvmlEmitterTest, RefusesTagsThatWouldNotReadBack)
{
    struct Case
    {
        NodeShape tree;
        std::string expected;
    };
    const auto refused = [](const std::string& tag, const std::string& reason) {
        return fmt::format("CVML error: cannot emit tag '{}': {}", tag, reason);
    };
    // The repeated a entries are plain, yet one with a value or a null mark reads back as unique
    // and would displace its sibling, so a tree of them is refused. Bare repeated tags such as r
    // come back as they are and are accepted. A plain "a:" is refused because its colon would be
    // taken as the separator, while the unique URL tag ending in a colon gets a second one and
    // survives.
    const Case cases[] = {
        {{"a:b", true, "1"}, refused("a:b", "its ':' would be read as the separator")},
        {{"a:"}, refused("a:", "its ':' would be read as the separator")},
        {{"-a", true}, refused("-a", "a tag beginning with '-' reads as a list item")},
        {{"#a", true}, refused("#a", "a tag beginning with '#' or '//' reads as a comment")},
        {{"//a", true}, refused("//a", "a tag beginning with '#' or '//' reads as a comment")},
        {{" a", true}, refused(" a", "a tag cannot begin or end with white space")},
        {{"a\r", true}, refused("a\r", "a tag cannot begin or end with white space")},
        {{"a\nb", true}, refused("a\nb", "a tag cannot hold a line feed")},
        {{"http://h/x: y", true, "1"}, refused("http://h/x: y", "its ':' would be read as the separator")},
        {{"http://h/x:"}, refused("http://h/x:", "its ':' would be read as the separator")},
        {{"http://h/x:\ty"}, refused("http://h/x:\ty", "its ':' would be read as the separator")},
        {{"p", false, "", false, {{"a", false, "1"}, {"b"}, {"a", false, "2"}}},
         refused("a", "a sibling of the same tag would replace it when read back")},
        {{"p", false, "", false, {{"a"}, {"a", false, "", true}}},
         refused("a", "a sibling of the same tag would replace it when read back")},
        // Definitions read back unique, except under a null entry.
        {{"p", false, "", false, {{"&a"}, {"b"}, {"&a"}}},
         refused("&a", "a sibling of the same tag would replace it when read back")},
        {{"n", false, "", true, {{"&a"}, {"&a"}}}, "n: ~\n  &a\n  &a"},
        // Accepted: URL tags with ports, a unique one ending in ':', bare repeated tags.
        {{"http://h:80/x", false, "", false, {{"https://h:1/y:", true}, {"r"}, {"r"}}},
         "http://h:80/x\n  https://h:1/y::\n  r\n  r"},
    };
    // A successful emit is thrown as a runtime_error carrying the text, so errorOf returns either
    // that text or the refusal, and one table covers both outcomes.
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { throw std::runtime_error(build(c.tree)->emit()); }), c.expected) << visible(c.tree.tag);

    // Wide sibling lists are checked too, and the message names the node's source.
    const auto document = CVMLDocument::create();
    for (int i = 0; i < 40; ++i)
        document->addChild(CVMLNode::create("k" + std::to_string(i)));
    // The null mark makes this entry read back as unique, which is what turns the second k3 into a
    // conflict; two plain k3 entries without values would be accepted.
    auto late = CVMLNode::create("k3");
    late->setNull(true);
    late->setSource("w.cvml:41");
    // addChild would have replaced the namesake; replaceChild puts it beside it.
    document->addChild(CVMLNode::create("k40", "x"));
    // k0 to k39 fill the indexes 0 to 39, so the placeholder k40 is at index 40 and gives up its
    // place to the second k3.
    ASSERT_TRUE(document->replaceChild(document->getIndex(40), late));
    EXPECT_EQ(
        errorOf([&] { document->emit(); }),
        "CVML error in 'w.cvml:41': cannot emit tag 'k3': a sibling of the same tag would replace it when read back");

    const auto definitions = CVMLDocument::create();
    // The remainder 3 occurs at i = 3 and i = 23, so two definitions &d stand far apart among 40
    // siblings. They carry no value and no unique flag; being definitions is enough for the
    // refusal.
    for (int i = 0; i < 40; ++i)
        definitions->addChild(CVMLNode::create(i % 20 == 3 ? "&d" : "k" + std::to_string(i)));
    EXPECT_EQ(errorOf([&] { definitions->emit(); }),
              "CVML error: cannot emit tag '&d': a sibling of the same tag would replace it when read back");
}

// Random trees through emit and parse. What the markup carries must come back:
// tags, null marks, value texts and the child structure; the unique flag as
// the parser sets it (a value, a null mark or a separator make an entry
// unique, and a '&' definition is marked unique by the variable pass).
class TreeGenerator
{
public:
    // The trees depend on the order in which random numbers are drawn, so an added or removed draw
    // changes the trees that follow.
    explicit TreeGenerator(unsigned seed) : m_random(seed) {}

    // Gives 0 to count - 1. The count must be above zero, since it is the divisor.
    int pick(int count) { return int(m_random() % unsigned(count)); }
    bool chance(int percent) { return pick(100) < percent; }

    std::string value()
    {
        // The pieces are marks and blanks that mean something to the parser, along with byte
        // values that are no text. Joined at random they give combinations that a table of cases
        // would hardly list.
        static const std::vector<std::string> pieces = {"a",    "Zz",
                                                        "0",    "-1",
                                                        "1.5",  " ",
                                                        "  ",   "\t",
                                                        "\n",   "\n\n",
                                                        "\r",   "\r\n",
                                                        "\v",   "\"",
                                                        "'",    "\\",
                                                        "\\n",  "\\\\n",
                                                        "\\\"", "\\t",
                                                        ":",    ": ",
                                                        ",",    "[",
                                                        "]",    "[a, b]",
                                                        "~",    "|",
                                                        "|-",   "|+",
                                                        "$",    "$x",
                                                        "$&x",  "$k0",
                                                        "$k1",  "$&k2",
                                                        "&",    "-",
                                                        "- ",   "#",
                                                        "//",   "http://h:1/",
                                                        "é",    "日本",
                                                        "\xff", std::string(1, '\0'),
                                                        "\x01"};
        std::string text;
        // Takes 0 to 5 pieces, so empty values occur as well.
        for (int count = pick(6); count > 0; --count)
            text += pieces[size_t(pick(int(pieces.size())))];
        // In quotes, the pieces with backslashes are read as escapes, so the raw value and the
        // converted one differ.
        if (chance(15))
            text = "\"" + text + "\"";
        return text;
    }

    std::string tag(bool nasty, int index)
    {
        // One to three pieces from a short list, so siblings can end up with the same tag, and
        // many of the results cannot be written at all.
        if (nasty && chance(15)) {
            static const std::vector<std::string> pieces = {"a",  "b",  ":",       ": ", "-", "#", "//", " ",  "\t",
                                                            "\n", "\r", "http://", "&",  "$", "~", "|",  "\"", "é"};
            std::string text;
            for (int count = 1 + pick(3); count > 0; --count)
                text += pieces[size_t(pick(int(pieces.size())))];
            return text;
        }
        // The empty prefix is listed twice to make ordinary names more frequent than the odd ones.
        static const std::vector<std::string> prefixes = {"",
                                                          "",
                                                          "&",
                                                          "http://h.example:8080/p",
                                                          "https://x:1/",
                                                          "~",
                                                          "[",
                                                          "|",
                                                          "$",
                                                          "é",
                                                          "a b",
                                                          "a\tb",
                                                          "\"",
                                                          "\\",
                                                          "'",
                                                          ".",
                                                          "a#",
                                                          "a//",
                                                          "&$"};
        // The index is the position among the siblings, at most 5, so tags made here differ
        // between siblings whatever prefix was drawn.
        return prefixes[size_t(pick(int(prefixes.size())))] + "k" + std::to_string(index);
    }

    // Clean trees use tags that can be written and repeat only plain valueless
    // entries; odd trees also draw unwritable tags and repeat any entry.
    CVMLNodePtr tree(int depth, bool nasty, int index)
    {
        CVMLNodePtr node;
        bool plain = false;
        // About 20 in 100 nodes are untagged, 15 in 100 of the rest share the tag r, and the
        // others get a tag of their own.
        if (chance(20)) {
            node = CVMLNode::create("", chance(50));
        } else if (chance(15)) {
            node = CVMLNode::create("r", nasty && chance(50));
            // In a clean tree the shared tag r may repeat. Such a node must have neither value nor
            // null mark, because either would make it read back as unique and displace the other r
            // entries.
            plain = !nasty;
        } else {
            node = CVMLNode::create(tag(nasty, index), chance(50));
        }
        if (!plain) {
            if (chance(10))
                node->setNull(true);
            if (chance(75))
                node->setValue(value());
        }
        // Depths 0 to 3 are produced, and a node above the last level is given up to four
        // children.
        if (depth < 3) {
            for (int count = pick(5), i = 0; i < count; ++i)
                node->addChild(tree(depth + 1, nasty, i));
        }
        return node;
    }

private:
    std::mt19937 m_random;
};

// Writes a node in the form it should have after a round trip, so that a generated tree and its
// parsed copy can be compared as strings. Unlike dumpNode it leaves out the unique flag of
// untagged nodes and shows an empty value as <>.
void canonical(const CVMLNode& node, int depth, bool resolved, std::string& out)
{
    out.append(size_t(depth) * 2, ' ');
    if (node.tag().empty()) {
        out += '-';
    } else {
        out += visible(node.tag());
        // resolved tells whether the variable pass reaches this node. That pass marks definitions
        // as unique, but it does not go below a null entry, so a bare "&a" counts as unique under
        // a normal parent and not under a null one.
        const bool definition = resolved && node.tag().starts_with('&') && !node.isNull();
        // A value or a null mark counts like the flag itself: a generated node may have them
        // without being unique, but its parsed copy will be.
        if (node.isUnique() || node.isNull() || !node.rawValue().empty() || definition)
            out += '!';
    }
    // Uses the converted value because the emitter may add or drop quotes: the raw text "x: y" in
    // quotes and the bare x: y are the same value. The text of a null node is left out since the
    // emitter does not write it.
    out += node.isNull() ? " ~" : " <" + visible(node.value<std::string>()) + ">";
    out += '\n';
    for (const auto& child : node.allChildren())
        canonical(*child, depth + 1, resolved && !node.isNull(), out);
}

std::string canonicalChildren(const CVMLNode& node)
{
    std::string out;
    for (const auto& child : node.allChildren())
        canonical(*child, 0, true, out);
    return out;
}

std::set<std::string> tagsOf(const CVMLNode& node)
{
    // The tag of the node itself goes in first; for a document that is the empty tag, which the
    // check of the refusals skips.
    std::set<std::string> tags{node.tag()};
    for (const auto& child : node.allChildren())
        tags.merge(tagsOf(*child));
    return tags;
}

TEST(CvmlEmitterTest, RandomTreesReadBackUnchanged)
{
    // Definitions with '$' texts log undefined variables; not of interest here.
    struct QuietLog
    {
        // The member is initialised before the constructor body runs, so it holds the former
        // level. The destructor puts it back even when an ASSERT leaves the test early.
        Fw::LogLevel level = g_logger.getLevel();
        QuietLog() { g_logger.setLevel(Fw::LogFatal); }
        ~QuietLog() { g_logger.setLevel(level); }
    } quiet;

    TreeGenerator generate(20240611);
    int roundTrips = 0;
    int refusals = 0;
    constexpr int kTrees = 2400;
    for (int i = 0; i < kTrees; ++i) {
        // Every third tree is an odd one: 800 of the 2400, which leaves 1600 clean ones.
        const bool nasty = i % 3 == 0;
        const auto document = CVMLDocument::create();
        for (int count = 1 + generate.pick(6), k = 0; k < count; ++k)
            document->addChild(generate.tree(0, nasty, k));

        std::string text;
        try {
            text = document->emit();
        } catch (const CVMLException& error) {
            // A clean tree must be writable, so a refusal is acceptable for odd trees alone.
            ASSERT_TRUE(nasty) << error.what();
            const std::string what = error.what();
            const auto tags = tagsOf(*document);
            // The message must quote a tag that occurs in this tree. The empty tag is passed over
            // because untagged nodes have no tag to complain about.
            EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
                return !tag.empty() && what.find("cannot emit tag '" + tag + "': ") != std::string::npos;
            })) << visible(what);
            ++refusals;
            continue;
        }

        const auto read = CVMLDocument::parseText(text, "rt");
        // ASSERT stops at the first difference, and the message shows the number of the tree and
        // its markup with control bytes made visible.
        ASSERT_EQ(canonicalChildren(*read), canonicalChildren(*document)) << "tree " << i << ":\n" << visible(text);

        // A single node at depth 0 reads back as the one entry of a document.
        const auto first = document->getIndex(0);
        // emit on a single node has to write an entry that stands on its own, without the document
        // around it and without taking anything else along.
        const std::string entry = first->emit();
        const auto alone = CVMLDocument::parseText(entry, "rt");
        ASSERT_EQ(alone->childCount(), 1) << visible(entry);
        std::string expected, actual;
        canonical(*first, 0, true, expected);
        canonical(*alone->getIndex(0), 0, true, actual);
        ASSERT_EQ(actual, expected) << "tree " << i << ":\n" << visible(entry);
        ++roundTrips;
    }
    // Every clean tree was written (the others are one in three); trees with
    // odd tags go both ways.
    EXPECT_GT(roundTrips, kTrees - kTrees / 3 + 20);
    // More than 2400 / 6 = 400 of the 800 odd trees must be refused. The check before it asks for
    // more than 1620 round trips, that is the 1600 clean trees and over 20 odd ones, so both
    // outcomes are known to have been exercised.
    EXPECT_GT(refusals, kTrees / 6);
}

// ---------------------------------------------------------------------------
// Files

class CvmlFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown terminates the file system after each test, so it normally has to be started
        // again here; the check avoids a second init when it is already running.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // Writing and searching use the same directory, so a file saved through g_resources can be
        // parsed again by its virtual path.
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
    }

    // Runs before the fixture's members are destroyed, so the file system is shut down while m_dir
    // still exists.
    void TearDown() override { g_resources.terminate(); }

    void writeFile(const std::string& name, const std::string& content)
    {
        // Goes to the directory on disk directly and not through g_resources, so reading is tested
        // without relying on its writing side.
        testsupport::writeFileMakingParents(m_dir / name, content);
    }

    testsupport::TempDir m_dir{"corvanth-cvml"};
};

TEST_F(CvmlFileTest, ParsesFilesOfTheVirtualFileSystem)
{
    writeFile("ui/style.cvui", "&accent: #ff8800\nButton\r\n  color: $accent\n  size: 10 20\n");
    writeFile("ui/bad.cvui", "a\n   b\n");
    writeFile("ui/empty.cvui", "");

    const auto style = CVMLDocument::parse("/ui/style.cvui");
    EXPECT_EQ(style->source(), "/ui/style.cvui");
    EXPECT_EQ(dumpChildren(*style, true), "&accent! <#ff8800> @/ui/style.cvui:1\nButton @/ui/style.cvui:2\n"
                                          "  color! <#ff8800> @/ui/style.cvui:3\n  size! <10 20> @/ui/style.cvui:4");
    // The default {} would be a different point, so a lost or unreadable size cannot pass.
    EXPECT_EQ(style->at("Button")->valueAt<Point>("size", {}), Point(10, 20));
    EXPECT_EQ(style->globalAliases().at("accent"), "#ff8800");

    // Without a running script a relative name is taken from the root.
    EXPECT_EQ(CVMLDocument::parse("ui/style.cvui")->source(), "/ui/style.cvui");

    EXPECT_EQ(errorOf([] { CVMLDocument::parse("/ui/bad.cvui"); }),
              "CVML error in '/ui/bad.cvui' at line 2: must indent every 2 spaces");
    // An empty file is an error, unlike an empty text given as a fresh stream, which yields a
    // document without children.
    EXPECT_EQ(errorOf([] { CVMLDocument::parse("/ui/empty.cvui"); }),
              "CVML error in '/ui/empty.cvui': cannot read from input stream");
    // Only the start of the message is pinned. It has no "CVML error" in front, as the failure
    // comes before there is any markup to parse.
    EXPECT_THAT(errorOf([] { CVMLDocument::parse("/ui/none.cvui"); }),
                testing::StartsWith("unable to open file '/ui/none.cvui'"));
}

TEST_F(CvmlFileTest, SettingsWrittenByScriptsSurviveSaveAndLoad)
{
    // Each text would change if it were written bare: blanks at the edges would go, a leading $
    // would be a reference, brackets a list, and line feeds would end the entry. The backslash and
    // n in the first one are two characters and must not come back as a line feed.
    const std::map<std::string, std::string> texts = {
        {"chat", "  hi: \"there\" \\n #1  "},
        {"server", "$Gold: [EU] ~"},
        {"motd", "line one\n  line two\n"},
        {"list", "[a, b]"},
        {"empty", ""},
    };
    const auto settings = CVMLDocument::create();
    for (const auto& [key, text] : texts)
        settings->writeAt(key, text);
    const auto history = CVMLNode::create("history", true);
    // As list items these have traps of their own: "- first" looks like an item within an item,
    // and the empty text must keep its place between "|" and "~".
    for (const std::string item : {"- first", "|", "", "~", "# not a comment"})
        history->writeIn(item);
    settings->addChild(history);

    ASSERT_TRUE(settings->save("settings.cvml"));
    // A successful save also makes the file name the source of the document; the failed save
    // further down must leave this name as it is.
    EXPECT_EQ(settings->source(), "settings.cvml");

    const auto loaded = CVMLDocument::parse("/settings.cvml");
    // The default differs from all the texts, the empty one included, so a key that was lost
    // cannot be taken for an empty value.
    for (const auto& [key, text] : texts)
        EXPECT_EQ(loaded->valueAt<std::string>(key, "missing"), text) << key;
    std::vector<std::string> items;
    for (const auto& item : loaded->at("history")->allChildren())
        items.push_back(item->value<std::string>());
    EXPECT_THAT(items, testing::ElementsAre("- first", "|", "", "~", "# not a comment"));

    // A tree the markup cannot carry is not written.
    const LogCapture log;
    // The colon and blank in this tag would be read as the separator, so the emitter refuses the
    // whole document.
    settings->writeAt("bad: tag", std::string("x"));
    // save reports the refusal by its result and one logged error instead of letting the exception
    // out, and it leaves no file behind, not even an empty one.
    EXPECT_FALSE(settings->save("other.cvml"));
    EXPECT_EQ(settings->source(), "settings.cvml");
    EXPECT_FALSE(fs::exists(m_dir / "other.cvml"));
    EXPECT_THAT(log.messages(), testing::ElementsAre(testing::StartsWith("error: Unable to save 'other.cvml'")));
}

} // namespace
