/*
 * Builds nodes, looks up and changes their children, copies subtrees and converts raw value text
 * to typed values. addChild leads to addChildTo, which either appends the child or lets it take
 * over an existing entry; copy, clone and merge add children the same way, so the tag rules hold
 * in copied trees too. Values stay raw text until value<T>() is called, and a conversion that
 * fails ends in failCast, whose exception carries the node's source. Parents hold their children
 * by shared pointer, and a node has no link back to its parent.
 */
#include "core/cvml/cvml_node.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <fmt/format.h>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_emitter.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_syntax.h"
#include "core/stdext/cast.h"
#include "core/stdext/demangle.h"

namespace {

std::string exceptionText(const std::string& source, std::string_view message)
{
    std::string text = "CVML error";
    if (!source.empty())
        text += fmt::format(" in '{}'", source);
    text += ": ";
    text += message;
    return text;
}

template<typename T>
[[noreturn]] void failCast(const CVMLNode& node)
{
    throw CVMLException(
        node, fmt::format("failed to cast node value '{}' to type '{}'", node.rawValue(), stdext::demangle_type<T>()));
}

// Stream extraction of the whole text: nothing may be left over, trailing
// white space included.
template<typename T>
bool extractWhole(const std::string& text, T& value)
{
    std::istringstream in(text);
    in >> value;
    // eofbit alone means that the extraction worked and used up the text, as with "12". "12x" and
    // "12 " stop short and leave the state good, while an empty text sets failbit as well, so all
    // three are refused.
    return in.rdstate() == std::ios::eofbit;
}

// Digits with at most one inner '.', and '-' only in front.
bool isDecimalNumber(std::string_view text)
{
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // "1.5" passes; ".5", "5." and "1.2.3" do not.
            if (point || i == 0 || i + 1 == text.size())
                return false;
            point = true;
        } else if (!stdext::is_digit(c) && !(c == '-' && i == 0)) {
            return false;
        }
    }
    // Empty text gets here too, and the float and double conversions then read it as zero.
    return true;
}

// An unsigned number read by stream extraction. The stream would take "-1"
// as the largest value; a negative number is no unsigned one.
bool extractUnsigned(const std::string& text, unsigned long limit, unsigned long& value)
{
    // Extraction skips leading white space, so " -1" must be caught as well as "-1".
    const std::string_view number = cvml::trimmed(text);
    if (number.starts_with('-'))
        return false;
    // Extraction into a uint8_t would take a single character and turn "7" into 55. Numbers above
    // 65535 fail in the stream itself; the limit then serves the narrower type, so 256 fails
    // against 255.
    unsigned short shortValue = 0;
    if (!extractWhole(text, shortValue) || shortValue > limit)
        return false;
    value = shortValue;
    return true;
}

} // namespace

namespace cvml {

std::string unquote(std::string_view raw)
{
    if (!isQuoted(raw))
        return std::string(raw);
    // A lone '"' counts as quoted, being both first and last byte. The size test keeps size() - 2
    // from wrapping and yields an empty text.
    const std::string_view inner = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string_view();
    std::string text;
    text.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '\\' || i + 1 == inner.size()) {
            text += c;
            continue;
        }
        switch (inner[i + 1]) {
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 't':
                text += '\t';
                break;
            case 'n':
                text += '\n';
                break;
            case '\'':
                text += '\'';
                break;
            default:
                // Not an escape: the backslash stays and the next byte is read normally.
                text += c;
                continue;
        }
        // Steps over the second byte of a resolved escape so that it is not read again: the bytes
        // a, \, \, n give a, \, n and no line feed.
        ++i;
    }
    return text;
}

} // namespace cvml

CVMLException::CVMLException(const CVMLNode& node, std::string_view message) :
    stdext::exception(std::string_view()), m_message(exceptionText(node.source(), message))
{
}

CVMLException::CVMLException(const CVMLNodePtr& node, std::string_view message) :
    stdext::exception(std::string_view()), m_message(exceptionText(node ? node->source() : std::string(), message))
{
}

CVMLException::CVMLException(const CVMLDocumentPtr& document, std::string_view message, int line) :
    stdext::exception(std::string_view())
{
    const std::string source = document ? document->source() : std::string();
    m_message = "CVML error";
    if (!source.empty()) {
        m_message += fmt::format(" in '{}'", source);
        if (line >= 0)
            m_message += fmt::format(" at line {}", line);
    }
    m_message += ": ";
    m_message += message;
}

CVMLException::~CVMLException() = default;

CVMLNode::~CVMLNode() = default;

// make_shared needs a public constructor; the protected key type keeps other code from calling it
// directly.
CVMLNodePtr CVMLNode::create(std::string tag, bool unique)
{
    auto node = std::make_shared<CVMLNode>(ConstructionKey());
    node->m_tag = std::move(tag);
    node->m_unique = unique;
    return node;
}

CVMLNodePtr CVMLNode::create(std::string tag, std::string value)
{
    auto node = create(std::move(tag), true);
    node->m_value = std::move(value);
    return node;
}

// A node whose only child is "a: ~" reports false, and addChildTo then does not merge its list.
bool CVMLNode::hasChildren() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const CVMLNodePtr& child) { return !child->m_null; });
}

CVMLNodeList CVMLNode::children() const
{
    CVMLNodeList list;
    list.reserve(m_children.size());
    for (const auto& child : m_children) {
        if (!child->m_null)
            list.push_back(child);
    }
    return list;
}

CVMLNodePtr CVMLNode::get(std::string_view tag) const
{
    for (const auto& child : m_children) {
        if (!child->m_null && child->m_tag == tag)
            return child;
    }
    return nullptr;
}

// Positions count null children, so they match childCount() and allChildren() but can differ from
// those in children().
CVMLNodePtr CVMLNode::getIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    return m_children[size_t(index)];
}

CVMLNodePtr CVMLNode::at(std::string_view tag) const
{
    auto child = get(tag);
    if (!child)
        throw CVMLException(*this, fmt::format("child node with tag '{}' not found", tag));
    return child;
}

CVMLNodePtr CVMLNode::atIndex(int index) const
{
    auto child = getIndex(index);
    if (!child)
        throw CVMLException(*this, fmt::format("child node with index '{}' not found", index));
    return child;
}

std::string CVMLNode::source() const
{
    if (!m_sourceName)
        return {};
    if (m_sourceLine < 0)
        return *m_sourceName;
    return fmt::format("{}:{}", *m_sourceName, m_sourceLine);
}

// The whole text becomes the name and the line is unset, so "menu:12" comes back from source()
// unchanged.
void CVMLNode::setSource(std::string source)
{
    m_sourceName = source.empty() ? nullptr : std::make_shared<const std::string>(std::move(source));
    m_sourceLine = -1;
}

void CVMLNode::addChild(const CVMLNodePtr& child)
{
    addChildTo(m_children, child);
}

// Works on a bare list because the parser collects children outside the node while a level is
// open. The list keeps the very object passed in, even after a merge, so the caller's pointer
// stays part of the tree. Adding a unique b to a, b, b, where no entry is unique, leaves a, b.
void CVMLNode::addChildTo(CVMLNodeList& list, const CVMLNodePtr& child)
{
    if (!child->m_tag.empty()) {
        // Null entries match as well, so "tag: 1" takes the place of an earlier "tag: ~".
        const auto found = std::find_if(list.begin(), list.end(), [&](const CVMLNodePtr& entry) {
            return entry->m_tag == child->m_tag && (entry->m_unique || child->m_unique);
        });
        if (found != list.end()) {
            const CVMLNodePtr old = *found;
            child->m_unique = true;
            if (old->hasChildren() && child->hasChildren()) {
                // The old entry's value and flags with both child lists, under the new tag and source.
                const auto merged = old->clone();
                merged->merge(child);
                child->copy(merged);
            }
            // The old entry's place; every other entry of the tag goes.
            *std::find(list.begin(), list.end(), old) = child;
            // The new child has the same tag, so it is told apart by pointer or it would be erased
            // too.
            std::erase_if(list,
                          [&](const CVMLNodePtr& entry) { return entry != child && entry->m_tag == child->m_tag; });
            return;
        }
    }
    list.push_back(child);
}

bool CVMLNode::replaceChild(const CVMLNodePtr& oldChild, const CVMLNodePtr& newChild)
{
    // The new child goes straight into the slot without the tag rules of addChild, so the caller
    // has to keep tags from clashing.
    const auto found = std::find(m_children.begin(), m_children.end(), oldChild);
    if (found == m_children.end())
        return false;
    *found = newChild;
    return true;
}

bool CVMLNode::removeChild(const CVMLNodePtr& child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end())
        return false;
    m_children.erase(found);
    return true;
}

void CVMLNode::copy(const CVMLNodePtr& other)
{
    // Taken first: the other node may be this one.
    const CVMLNodeList otherChildren = other->m_children;
    m_tag = other->m_tag;
    m_value = other->m_value;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
    m_unique = other->m_unique;
    m_null = other->m_null;
    m_children.clear();
    // Cloning keeps the two trees from sharing nodes, so a later change to one does not show in
    // the other.
    for (const auto& child : otherChildren)
        addChild(child->clone());
}

// The result is a plain CVMLNode even when called on a derived type. The source name is shared, as
// its text is const.
CVMLNodePtr CVMLNode::clone() const
{
    auto node = create(m_tag, m_unique);
    node->m_value = m_value;
    node->m_sourceName = m_sourceName;
    node->m_sourceLine = m_sourceLine;
    node->m_null = m_null;
    for (const auto& child : m_children)
        node->addChild(child->clone());
    return node;
}

// The value and the unique and null flags of this node stay. Children x: 1, y: 2 merged with x: 3,
// z: 4 become x: 3, y: 2, z: 4.
void CVMLNode::merge(const CVMLNodePtr& other)
{
    // Copied because merging a node with itself would otherwise grow the list during the walk.
    const CVMLNodeList otherChildren = other->m_children;
    for (const auto& child : otherChildren)
        addChild(child->clone());
    m_tag = other->m_tag;
    m_sourceName = other->m_sourceName;
    m_sourceLine = other->m_sourceLine;
}

std::string CVMLNode::emit() const
{
    return CVMLEmitter::emitNode(*this, 0);
}

template<>
std::string CVMLNode::value<std::string>() const
{
    return cvml::unquote(m_value);
}

// Compares the raw text, so "1", "TRUE", an empty value and a quoted true all throw.
template<>
bool CVMLNode::value<bool>() const
{
    if (m_value == "true")
        return true;
    if (m_value == "false")
        return false;
    failCast<bool>(*this);
}

template<>
int CVMLNode::value<int>() const
{
    // The cast's own exception is replaced by one that names the node's source, so callers handle
    // a single type.
    try {
        return stdext::safe_cast<int, std::string>(m_value);
    } catch (const stdext::cast_exception&) {
        failCast<int>(*this);
    }
}

template<>
double CVMLNode::value<double>() const
{
    // Refuses forms that atof would accept, such as "1e3" or "+1".
    if (!isDecimalNumber(m_value))
        failCast<double>(*this);
    return m_value.empty() ? 0.0 : std::atof(m_value.c_str());
}

template<>
float CVMLNode::value<float>() const
{
    if (!isDecimalNumber(m_value))
        failCast<float>(*this);
    return m_value.empty() ? 0.0f : float(std::atof(m_value.c_str()));
}

template<>
uint16_t CVMLNode::value<uint16_t>() const
{
    unsigned long number = 0;
    if (!extractUnsigned(m_value, UINT16_MAX, number))
        failCast<uint16_t>(*this);
    return uint16_t(number);
}

// "255" converts; "256" passes the stream and then fails the limit.
template<>
uint8_t CVMLNode::value<uint8_t>() const
{
    unsigned long number = 0;
    if (!extractUnsigned(m_value, UINT8_MAX, number))
        failCast<uint8_t>(*this);
    return uint8_t(number);
}

template<>
TPoint<int> CVMLNode::value<TPoint<int>>() const
{
    TPoint<int> point;
    if (!stdext::cast(m_value, point))
        failCast<TPoint<int>>(*this);
    return point;
}

template<>
TPoint<float> CVMLNode::value<TPoint<float>>() const
{
    TPoint<float> point;
    // Anything left after the point, even a blank, makes the conversion throw.
    if (!extractWhole(m_value, point))
        failCast<TPoint<float>>(*this);
    return point;
}

template<>
TSize<int> CVMLNode::value<TSize<int>>() const
{
    TSize<int> size;
    if (!stdext::cast(m_value, size))
        failCast<TSize<int>>(*this);
    return size;
}

template<>
TRect<int> CVMLNode::value<TRect<int>>() const
{
    TRect<int> rect;
    if (!stdext::cast(m_value, rect))
        failCast<TRect<int>>(*this);
    return rect;
}

template<>
Color CVMLNode::value<Color>() const
{
    Color color;
    // The cast reports failure by its result, so a colour it could not fill is not returned.
    if (!stdext::cast(m_value, color))
        failCast<Color>(*this);
    return color;
}
