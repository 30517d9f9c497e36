#include "core/cvml/cvml_emitter.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/cvml/cvml_syntax.h"

namespace {

// Sibling lists up to this size are checked pair by pair.
constexpr size_t kPairwiseSiblings = 16;

// The parser marks an entry unique when it is written with a separator, and a
// value or a null mark always is.
bool readsBackUnique(const CVMLNode& node)
{
    return node.isUnique() || node.isNull() || !node.rawValue().empty();
}

// Among siblings, a definition counts as unique as well where the variable
// pass marks it so on reading back: anywhere outside a null entry.
bool readsBackAsKey(const CVMLNode& node, bool variablesResolved)
{
    return readsBackUnique(node) || (variablesResolved && node.tag().starts_with('&'));
}

[[noreturn]] void refuseTag(const CVMLNode& node, std::string_view reason)
{
    throw CVMLException(node, fmt::format("cannot emit tag '{}': {}", node.tag(), reason));
}

void checkTagText(const CVMLNode& node)
{
    const std::string& tag = node.tag();
    if (tag.find('\n') != std::string::npos)
        refuseTag(node, "a tag cannot hold a line feed");
    if (stdext::is_space(tag.front()) || stdext::is_space(tag.back()))
        refuseTag(node, "a tag cannot begin or end with white space");
    if (tag.front() == '-')
        refuseTag(node, "a tag beginning with '-' reads as a list item");
    if (cvml::isComment(tag))
        refuseTag(node, "a tag beginning with '#' or '//' reads as a comment");
}

// The entry's first line must split where the emitter put the separator.
void checkTagReadsBack(const CVMLNode& node, std::string_view line, bool unique)
{
    const cvml::Entry entry = cvml::splitEntry(cvml::trimmed(line));
    if (entry.tag != node.tag() || entry.unique != unique)
        refuseTag(node, "its ':' would be read as the separator");
}

// Reading back keeps one of two same-tag siblings when either is unique.
void checkSiblings(const CVMLNodeList& children, bool variablesResolved)
{
    if (children.size() <= kPairwiseSiblings) {
        for (size_t i = 1; i < children.size(); ++i) {
            const CVMLNode& child = *children[i];
            if (child.tag().empty())
                continue;
            for (size_t j = 0; j < i; ++j) {
                const CVMLNode& earlier = *children[j];
                if (earlier.tag() == child.tag() &&
                    (readsBackAsKey(earlier, variablesResolved) || readsBackAsKey(child, variablesResolved)))
                    refuseTag(child, "a sibling of the same tag would replace it when read back");
            }
        }
        return;
    }

    struct Seen
    {
        bool any = false;
        bool unique = false;
    };
    std::unordered_map<std::string_view, Seen> seen;
    for (const auto& child : children) {
        if (child->tag().empty())
            continue;
        Seen& tag = seen[child->tag()];
        const bool unique = readsBackAsKey(*child, variablesResolved);
        if (tag.any && (tag.unique || unique))
            refuseTag(*child, "a sibling of the same tag would replace it when read back");
        tag.any = true;
        tag.unique = tag.unique || unique;
    }
}

// Written as it is, the value would read back unchanged.
bool fitsBare(std::string_view value)
{
    if (stdext::is_space(value.front()) || stdext::is_space(value.back()))
        return false;
    if (value.find('\n') != std::string_view::npos)
        return false;
    // The null mark and the block indicators.
    if (value == "~" || value == "|" || value == "|-" || value == "|+")
        return false;
    // An inline list, a variable reference, a quoted text.
    if ((value.front() == '[' && value.back() == ']') || value.front() == '$' || cvml::isQuoted(value))
        return false;
    return true;
}

// As a "|" or "|-" block, the value would read back unchanged. Trailing empty
// lines ("|+") are left to quoting: their count changes at the end of a file.
bool fitsBlock(std::string_view value, bool hasChildList)
{
    // The children's lines would be taken into the block.
    if (hasChildList || value.find('\n') == std::string_view::npos || value.ends_with("\n\n"))
        return false;
    if ((value.front() == '[' && value.back() == ']') || cvml::isQuoted(value))
        return false;
    const std::string_view content = cvml::trimmed(value);
    if (content.starts_with('$'))
        return false;
    // A line of blanks reads back as an empty line.
    size_t begin = 0;
    while (begin < value.size()) {
        size_t end = value.find('\n', begin);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string_view line = value.substr(begin, end - begin);
        if (!line.empty() && cvml::trimmed(line).empty())
            return false;
        begin = end + 1;
    }
    return true;
}

void writeBlock(std::string& out, std::string_view value, int depth)
{
    const bool finalFeed = value.back() == '\n';
    out += finalFeed ? "|" : "|-";
    if (finalFeed)
        value.remove_suffix(1);
    const size_t indentation = size_t(depth + 1) * 2;
    size_t begin = 0;
    while (true) {
        size_t end = value.find('\n', begin);
        if (end == std::string_view::npos)
            end = value.size();
        out += '\n';
        out.append(indentation, ' ');
        out.append(value.substr(begin, end - begin));
        if (end == value.size())
            break;
        begin = end + 1;
    }
}

void writeEntry(std::string& out, const CVMLNode& node, int depth)
{
    out.append(size_t(depth) * 2, ' ');
    const size_t lineStart = out.size();
    const std::string& tag = node.tag();
    const bool unique = readsBackUnique(node);
    if (tag.empty()) {
        out += '-';
    } else {
        checkTagText(node);
        out += tag;
        if (unique)
            out += ':';
    }

    if (node.isNull()) {
        out += " ~";
    } else if (!node.rawValue().empty()) {
        // The text the value stands for, written so that it reads back the same.
        std::string unquoted;
        std::string_view value = node.rawValue();
        if (cvml::isQuoted(value)) {
            unquoted = cvml::unquote(value);
            value = unquoted;
        }
        if (!value.empty()) {
            out += ' ';
            // After a URL tag a final ':' would be taken as the end of the tag.
            if (fitsBare(value) && !(cvml::isUrlEntry(tag) && value.back() == ':'))
                out += value;
            else if (fitsBlock(value, !node.allChildren().empty()))
                writeBlock(out, value, depth);
            else
                out += cvml::quoted(value);
        }
    }

    if (!tag.empty()) {
        const size_t lineEnd = out.find('\n', lineStart);
        checkTagReadsBack(node, std::string_view(out).substr(lineStart, lineEnd - lineStart), unique);
    }
}

// The text reads back as a document whose variable pass passes over the
// subtrees of null entries.
void emitInto(std::string& out, const CVMLNode& node, int depth, bool variablesResolved)
{
    if (depth >= 0)
        writeEntry(out, node, depth);
    const CVMLNodeList& children = node.allChildren();
    if (children.empty())
        return;
    const bool childrenResolved = variablesResolved && (depth < 0 || !node.isNull());
    checkSiblings(children, childrenResolved);
    const int childDepth = depth < 0 ? 0 : depth + 1;
    bool first = depth < 0;
    for (const auto& child : children) {
        if (!first)
            out += '\n';
        first = false;
        emitInto(out, *child, childDepth, childrenResolved);
    }
}

// Close to the length of the text, so that a large one is not moved while it grows.
size_t estimateSize(const CVMLNode& node, size_t depth)
{
    size_t size = depth * 2 + node.tag().size() + node.rawValue().size() + 4;
    for (const auto& child : node.allChildren())
        size += estimateSize(*child, depth + 1);
    return size;
}

} // namespace

std::string CVMLEmitter::emitNode(const CVMLNode& node, int depth)
{
    std::string out;
    out.reserve(estimateSize(node, size_t(std::max(depth, 0))));
    emitInto(out, node, depth, true);
    return out;
}

std::string cvml::quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}
