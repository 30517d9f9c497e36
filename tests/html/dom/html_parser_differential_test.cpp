// The reader against libxml2's HTML reader on generated well-formed
// documents: every element closed, attributes quoted, no tag that either
// reader would imply or close on its own, only references both decode the
// same way. The element, attribute and text trees must agree (white-space-only
// texts and comments left out, neighbouring texts joined).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "html/dom/html_parser.h"

namespace {

constexpr int kDocuments = 200;

// Holds nothing but the random state, and each test document gets a new writer, so a document
// depends on its seed and not on the ones before it.
class DocumentWriter
{
public:
    explicit DocumentWriter(uint32_t seed) : m_random(seed) {}

    std::string document()
    {
        // The outer div gives both readers one root element, so text and inline elements do not
        // stand alone at the top level.
        std::string html = "<div>";
        children(html, true, 0);
        return html + "</div>";
    }

private:
    // n must not be 0. The bounds passed by the callers are written as numbers, so they have to
    // change along with the tables they index.
    size_t below(size_t n) { return m_random() % n; }

    void children(std::string& html, bool block, int depth)
    {
        static const char* const blocks[] = {"div", "section", "article", "header", "footer", "nav", "blockquote"};
        static const char* const inlines[] = {"span", "em", "strong", "b", "i", "code", "small", "label"};
        // Up to 4 children per element until depth 5, where an element stays empty. That ends the
        // recursion with at most 5 levels of elements below the outer div.
        const size_t count = depth < 5 ? below(5) : 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t kind = below(6);
            if (kind < 2) {
                text(html);
            } else if (kind == 2) {
                html += "<!-- note " + std::to_string(below(100)) + " -->";
            } else {
                // Of the 6 kinds, 0 and 1 give text, 2 a comment, 3 a block where one is allowed,
                // and the rest an inline element. The result is passed down as the new permission,
                // so no block element is ever written inside an inline one, where a reader might
                // close or move something.
                const bool asBlock = block && kind == 3;
                const std::string tag = asBlock ? blocks[below(7)] : inlines[below(8)];
                html += "<" + tag + attributes() + ">";
                children(html, asBlock, depth + 1);
                html += "</" + tag + ">";
            }
        }
    }

    std::string attributes()
    {
        static const char* const names[] = {"id", "title", "data-name", "lang", "class"};
        std::string out;
        const size_t first = below(5);
        const size_t count = below(3);
        for (size_t i = 0; i < count; ++i) {
            // Names are taken in a row from a random start, wrapping at 5: start 4 with a count of
            // 2 gives class and then id. With at most 2 names none can repeat within a tag, so the
            // test does not depend on how a reader treats duplicates.
            out += std::string(" ") + names[(first + i) % 5] + "=\"";
            value(out);
            out += "\"";
        }
        return out;
    }

    void value(std::string& out)
    {
        // The double quote appears only as a reference, because the value is written between
        // double quotes. The apostrophe can stand as it is.
        static const char* const pieces[] = {"a",    "Bc",     " ",   "it's",  "&amp;",   "&lt;",
                                             "&gt;", "&quot;", "x-1", "&#65;", "&#x263A;"};
        const size_t count = 1 + below(4);
        for (size_t i = 0; i < count; ++i)
            out += pieces[below(11)];
    }

    void text(std::string& html)
    {
        // The characters < and & appear only as references, so a text cannot open a tag or a
        // reference by accident. No piece holds a brace either; one can come only from a numeric
        // reference, which our reader keeps as plain text and not as the start of an
        // interpolation.
        static const char* const words[] = {"word", "Text", " ", "\n", "&amp;", "&lt;", "&gt;", "&quot;", "'", "1.5"};
        const size_t count = 1 + below(5);
        for (size_t i = 0; i < count; ++i) {
            if (below(4) == 0)
                html += "&#" + std::to_string(codePoint()) + ";";
            else
                html += words[below(10)];
        }
    }

    // Characters both readers write alike: no controls, C1 controls,
    // surrogates or non-characters.
    uint32_t codePoint()
    {
        static const uint32_t ranges[][2] = {{0x21, 0x7E}, {0xA1, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFD}};
        // The range is drawn before the character, so the 94 characters from 0x21 to 0x7E come up
        // as often as the whole last range. The + 1 in the next line makes the upper bound
        // inclusive.
        const auto& range = ranges[below(4)];
        return range[0] + uint32_t(below(range[1] - range[0] + 1));
    }

    std::mt19937 m_random;
};

bool allSpace(const std::string& text)
{
    // An empty string counts as white space too, since nothing is found in it.
    return text.find_first_not_of(" \t\n\f\r") == std::string::npos;
}

// A tree as a line of text: elements with their attributes and children,
// texts joined and quoted.
class TreeLine
{
public:
    // Text is held back until a tag is opened or closed, so that texts separated by a dropped
    // comment join: "a", a comment and "b" give [ab]. Flushing before the tag is written keeps the
    // text on the correct side of it. Callers go through open, the attributes, endAttributes, the
    // children and close, in that order.
    void open(const std::string& tag) { flush(), m_line += "<" + tag; }
    void attribute(const std::string& name, const std::string& value) { m_line += " " + name + "=" + value; }
    void endAttributes() { m_line += ">"; }
    void close() { flush(), m_line += "</>"; }
    // A white-space-only text node is left out before texts are joined: the
    // readers keep different ones.
    void text(const std::string& text)
    {
        if (!allSpace(text))
            m_text += text;
    }
    // Flushes first, because text after the last element is still waiting.
    std::string finish() { return flush(), m_line; }

private:
    void flush()
    {
        if (!m_text.empty())
            m_line += "[" + m_text + "]";
        m_text.clear();
    }

    std::string m_line;
    std::string m_text;
};

void lineOf(const HtmlNode& node, TreeLine& line)
{
    // Other node types fall through without a flush, so the texts around a comment still join. An
    // element's own text is not written; the generated documents use no tag, such as script or
    // option, that has one.
    if (node.getType() == HtmlNodeType::Text) {
        line.text(node.getText());
    } else if (node.isElement()) {
        line.open(node.getTag());
        for (const auto& [name, value] : node.getAttributes())
            line.attribute(name, value);
        line.endAttributes();
        for (const HtmlNodePtr& child : node.getChildren())
            lineOf(*child, line);
        line.close();
    }
}

std::string xmlText(const xmlChar* text)
{
    // libxml2 gives a null pointer for an attribute without a value, which must compare equal to
    // our empty string.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void lineOf(xmlDocPtr document, xmlNodePtr node, TreeLine& line)
{
    if (node->type == XML_TEXT_NODE) {
        line.text(xmlText(node->content));
    } else if (node->type == XML_ELEMENT_NODE) {
        line.open(xmlText(node->name));
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
            // The value is a list of nodes in libxml2. The last argument asks for a single string
            // with entities replaced, which the caller owns and must release with xmlFree; the
            // line has its own copy by then.
            xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
            line.attribute(xmlText(attribute->name), xmlText(value));
            xmlFree(value);
        }
        line.endAttributes();
        for (xmlNodePtr child = node->children; child; child = child->next)
            lineOf(document, child, line);
        line.close();
    }
}

std::string referenceLine(const std::string& html)
{
    // NOIMPLIED keeps libxml2 from adding html and body elements that our tree would not have. The
    // others silence its messages and forbid network access.
    const int options = HTML_PARSE_NOIMPLIED | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    // The encoding is named because the fragment declares none, and a guess could decode the bytes
    // differently.
    htmlDocPtr document = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
    if (!document)
        return "(libxml2 read nothing)";
    TreeLine line;
    for (xmlNodePtr node = document->children; node; node = node->next)
        lineOf(document, node, line);
    // Safe only after the walk, since the nodes belong to the document; the line keeps copies of
    // their strings.
    xmlFreeDoc(document);
    return line.finish();
}

std::string ownLine(const std::string& html)
{
    TreeLine line;
    const HtmlNodePtr document = parseHtml(html);
    // Starts below our document node, just as the libxml2 walk does, so neither line shows a root
    // of its own.
    for (const HtmlNodePtr& node : document->getChildren())
        lineOf(*node, line);
    return line.finish();
}

TEST(HtmlParserDifferential, AgreesWithLibxml2OnWellFormedDocuments)
{
    for (uint32_t seed = 1; seed <= kDocuments; ++seed) {
        const std::string html = DocumentWriter(seed).document();
        // The first mismatch ends the test and prints the whole document, which can then be read
        // again without the generator.
        ASSERT_EQ(ownLine(html), referenceLine(html)) << "seed " << seed << ": " << html;
    }
    // Frees libxml2's global state, so it must come after the last document has been released.
    xmlCleanupParser();
}

} // namespace
