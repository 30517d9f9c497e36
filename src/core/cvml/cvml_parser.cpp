/*
 * Turns markup text into a tree in one pass, with a stack that holds one open parent per depth.
 * parseLine opens or closes levels by the indentation of each line, then parseNode builds the
 * entry and adds it to the innermost level. Between entries the number of open levels is
 * m_currentDepth + 1. Children collect in the levels and reach their nodes when closeLevels runs,
 * so an open parent's own child list stays empty until then.
 */
#include "core/cvml/cvml_parser.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_syntax.h"

namespace {

// Parents with fewer children are searched directly by addChild.
constexpr size_t kIndexedFrom = 16;

bool isBlank(std::string_view line)
{
    for (const char c : line) {
        if (!stdext::is_space(c))
            return false;
    }
    return true;
}

// What the variable pass would take for a reference.
bool mayBeReference(std::string_view value)
{
    for (const char c : value) {
        if (!stdext::is_space(c))
            return c == '$';
    }
    return false;
}

} // namespace

namespace cvml {

// The text must not be empty, since its first byte is read unchecked. "size: 10 20" gives the tag
// "size" and the value "10 20". "- a: b" gives no tag and the value "a: b", but is still marked
// unique because it holds a colon.
Entry splitEntry(std::string_view text)
{
    size_t separator = std::string_view::npos;
    if (isUrlEntry(text)) {
        if (text.back() == ':')
            return {trimmed(text.substr(0, text.size() - 1)), {}, true};
        // A URL holds colons of its own: only ": " (or ":\t") after the scheme separates.
        const size_t from = text.find("://") + 3;
        separator = text.find(": ", from);
        if (separator == std::string_view::npos)
            separator = text.find(":\t", from);
    } else {
        separator = text.find(':');
    }

    Entry entry;
    entry.unique = separator != std::string_view::npos;
    if (text.front() == '-') {
        entry.value = trimmed(text.substr(1));
    } else if (entry.unique) {
        entry.tag = trimmed(text.substr(0, separator));
        entry.value = trimmed(text.substr(separator + 1));
    } else {
        entry.tag = text;
    }
    return entry;
}

} // namespace cvml

// The text and the variables are not copied and must outlive the parser; the document must not be
// null.
CVMLParser::CVMLParser(const CVMLDocumentPtr& document, std::string_view text, const CVMLVariableMap& variables) :
    m_document(document), m_text(text), m_sourceName(std::make_shared<const std::string>(document->source())),
    m_variables(variables)
{
    openLevel(m_document);
}

CVMLParser::~CVMLParser() = default;

void CVMLParser::parse()
{
    std::string_view line;
    while (getNextLine(line))
        parseLine(line);
    // Must come before the variable pass, which walks the nodes' own child lists.
    closeLevels(0);
    if (m_hasVariables)
        resolveVariablesRecursive(*m_document, m_variables, m_document.get());
}

bool CVMLParser::getNextLine(std::string_view& line)
{
    if (m_atEnd)
        return false;
    ++m_currentLine;
    const size_t remaining = m_text.size() - m_position;
    const char* const begin = m_text.data() + m_position;
    // An empty view may have a null data pointer, so memchr is not called when nothing remains.
    const auto* const feed = remaining ? static_cast<const char*>(std::memchr(begin, '\n', remaining)) : nullptr;
    if (feed) {
        line = std::string_view(begin, size_t(feed - begin));
        m_position += line.size() + 1;
    } else {
        // The read that meets the end counts as a line, empty after a final line feed.
        line = std::string_view(begin, remaining);
        m_position = m_text.size();
        m_atEnd = true;
    }
    return true;
}

int CVMLParser::getLineDepth(std::string_view line, bool multiLine) const
{
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ')
        ++spaces;
    // Blank lines return before the indentation checks, so tabs or odd spaces in them raise no
    // error. Comment lines do go through the checks.
    if (spaces == line.size() || (stdext::is_space(line[spaces]) && isBlank(line.substr(spaces))))
        return 0;

    const int depth = int(spaces / 2);
    // Deeper lines of a block keep their characters, tabs and odd blanks included.
    if (multiLine && depth > m_currentDepth)
        return depth;
    if (line[spaces] == '\t')
        fail("indentation with tabs are not allowed");
    if (spaces % 2 != 0)
        fail("must indent every 2 spaces");
    return depth;
}

void CVMLParser::parseLine(std::string_view line)
{
    const int depth = getLineDepth(line, false);
    const std::string_view text = cvml::trimmed(line);
    if (text.empty() || cvml::isComment(text))
        return;

    if (depth == m_currentDepth + 1) {
        // One step deeper makes the entry read last the parent.
        openLevel(m_previousNode);
    } else if (depth < m_currentDepth) {
        // Going from depth 3 to 1 keeps two levels, those that take entries at depths 0 and 1.
        closeLevels(size_t(depth) + 1);
    } else if (depth > m_currentDepth) {
        fail("invalid indentation depth, are you indenting correctly?");
    }
    m_currentDepth = depth;
    parseNode(text);
}

void CVMLParser::parseNode(std::string_view text)
{
    const cvml::Entry entry = cvml::splitEntry(text);
    // Taken before readBlock moves m_currentLine on, so an entry with a block is recorded at its
    // own line.
    const int line = m_currentLine;
    // The reference holds throughout because nothing called below opens a level; openLevel may
    // reallocate the vector.
    Level& level = m_levels[m_openLevels - 1];
    // Only an indented first entry has no parent.
    if (!level.node)
        fail(fmt::format("orphaned node detected (indentation error?): '{}'", entry.tag));

    if (entry.tag.starts_with('&'))
        m_hasVariables = true;
    auto node = CVMLNode::create(std::string(entry.tag), false);
    node->m_unique = entry.unique;
    node->m_sourceName = m_sourceName;
    node->m_sourceLine = line;

    // Declared out here because value goes on viewing it. Block text passes the same tests as an
    // inline value, so a "|-" block holding just "~" makes a null node.
    std::string block;
    std::string_view value = entry.value;
    if (value == "|" || value == "|-" || value == "|+") {
        block = readBlock(value);
        value = block;
    }

    if (value == "~") {
        node->m_null = true;
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        const std::string_view items = value.substr(1, value.size() - 2);
        node->m_children.reserve(size_t(std::count(items.begin(), items.end(), ',')) + 1);
        size_t begin = 0;
        // For "[a,, b]" the pieces are "a", an empty one that is dropped, and " b", trimmed to
        // "b". After the last piece begin is one past the size, which ends the loop.
        while (begin <= items.size()) {
            size_t end = items.find(',', begin);
            if (end == std::string_view::npos)
                end = items.size();
            // Empty pieces are dropped; a blank one is an item with an empty value.
            if (end > begin) {
                auto item = CVMLNode::create();
                item->m_value = cvml::trimmed(items.substr(begin, end - begin));
                m_hasVariables = m_hasVariables || item->m_value.starts_with('$');
                node->m_children.push_back(std::move(item));
            }
            begin = end + 1;
        }
    } else {
        node->m_value = value;
        m_hasVariables = m_hasVariables || mayBeReference(value);
    }

    addToParent(level, node);
    // A merge in addToParent keeps this object in the list, so indented lines that follow land
    // under the entry in the tree.
    m_previousNode = std::move(node);
}

std::string CVMLParser::readBlock(std::string_view indicator)
{
    const int depth = m_currentDepth;
    // At depth 0 two spaces are cut, so "    x" becomes "  x". A line deeper than the entry has at
    // least this many spaces, which keeps substr in range.
    const size_t indentation = size_t(depth + 1) * 2;
    std::string text;
    while (!m_atEnd) {
        // Kept so that the line ending the block can be read again as an entry; the end flag and
        // the line count go back with it.
        const size_t position = m_position;
        std::string_view line;
        getNextLine(line);
        if (getLineDepth(line, true) > depth) {
            text.append(line.substr(indentation));
        } else if (!isBlank(line)) {
            // The first line back at the entry's depth or above is the next entry.
            m_position = position;
            m_atEnd = false;
            --m_currentLine;
            break;
        }
        text += '\n';
    }

    // For "x" and two blank lines the text is "x\n\n\n": "|+" keeps it, "|-" leaves "x" and "|"
    // leaves "x\n". An empty block under "|" becomes a single line feed.
    if (indicator != "|+") {
        const size_t end = text.find_last_not_of('\n');
        text.erase(end == std::string::npos ? 0 : end + 1);
        if (indicator == "|")
            text += '\n';
    }
    return text;
}

void CVMLParser::openLevel(const CVMLNodePtr& node)
{
    // Closed slots stay in the vector for reuse, so its size is not the number of open levels.
    if (m_openLevels == m_levels.size())
        m_levels.emplace_back();
    Level& level = m_levels[m_openLevels++];
    level.node = node;
    level.children.clear();
    level.indexed = false;
    // Inline list items or merged children the node already holds come first.
    if (node && !node->m_children.empty()) {
        for (auto& child : node->m_children)
            level.children.push_back(std::move(child));
        node->m_children.clear();
    }
}

void CVMLParser::closeLevels(size_t count)
{
    while (m_openLevels > count) {
        Level& level = m_levels[--m_openLevels];
        if (level.node) {
            CVMLNodeList& children = level.node->m_children;
            children.reserve(level.children.size());
            for (auto& child : level.children)
                children.push_back(std::move(child));
        }
        // The pointers were moved out above; clearing keeps the capacity.
        level.children.clear();
        level.node.reset();
    }
}

void CVMLParser::addToParent(Level& level, const CVMLNodePtr& node)
{
    CVMLNodeList& children = level.children;
    // Untagged items cannot clash, so they need no search and no index entry.
    if (node->m_tag.empty()) {
        children.push_back(node);
        return;
    }
    // The index is built once, when a tagged entry meets a list of 16 or more, and kept up to date
    // until the level closes.
    if (!level.indexed) {
        if (children.size() < kIndexedFrom) {
            CVMLNode::addChildTo(children, node);
            return;
        }
        if (!level.index)
            level.index = std::make_unique<TagIndex>();
        // Old keys may view tags of nodes from an earlier parent at this depth that no longer
        // exist.
        level.index->clear();
        level.indexed = true;
        for (const auto& child : children) {
            if (child->m_tag.empty())
                continue;
            TagCount& count = (*level.index)[child->m_tag];
            ++count.count;
            count.unique = count.unique || child->m_unique;
        }
    }

    // A list built by addChild holds either one entry of a tag or only
    // entries that are not unique, so the counts decide what addChild would do.
    TagIndex& index = *level.index;
    const auto found = index.find(node->m_tag);
    if (found == index.end()) {
        children.push_back(node);
        index.emplace(node->m_tag, TagCount{1, node->m_unique});
    } else if (!node->m_unique && !found->second.unique) {
        // Neither side is unique, so addChild would find no match and append; its search is
        // skipped.
        children.push_back(node);
        ++found->second.count;
    } else {
        CVMLNode::addChildTo(children, node);
        // The key viewed the tag of a node that may have left the list.
        index.erase(found);
        // One entry of the tag is left. Its flag is read after addChildTo, which can change it.
        index.emplace(node->m_tag, TagCount{1, node->m_unique});
    }
}

// Reports the line read last, which inside a block is the block's line and not its entry's.
void CVMLParser::fail(std::string_view message) const
{
    throw CVMLException(m_document, message, m_currentLine);
}
