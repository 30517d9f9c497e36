// Selector text to the model: the tokens of a complex selector, the steps
// built from them, and the parts of one compound.

#include <algorithm>
#include <string_view>

#include "html/css/css_scan.h"
#include "html/css/selector.h"
#include "html/dom/html_bytes.h"

namespace {

using htmlbytes::isSelectorSpace;

bool isCombinator(char c)
{
    return c == '>' || c == '+' || c == '~';
}

// Splits at white space and combinators outside parentheses and brackets.
// Quotes are not special, and a closer without an opener leaves its depth
// below zero, which keeps everything after it in one token.
std::vector<std::string> tokenise(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    int parentheses = 0;
    int brackets = 0;
    const auto push = [&tokens, &token] {
        if (!token.empty())
            tokens.push_back(std::move(token));
        token.clear();
    };
    for (const char c : text) {
        parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == '(' || c == ')' || c == '[' || c == ']' || parentheses != 0 || brackets != 0) {
            token += c;
        } else if (isCombinator(c)) {
            push();
            tokens.emplace_back(1, c);
        } else if (isSelectorSpace(c)) {
            push();
        } else {
            token += c;
        }
    }
    push();
    return tokens;
}

Combinator combinatorOf(char c)
{
    switch (c) {
        case '>':
            return Combinator::Child;
        case '+':
            return Combinator::Adjacent;
        case '~':
            return Combinator::Sibling;
        default:
            return Combinator::Descendant;
    }
}

bool isAttrNameEnd(char c)
{
    return isSelectorSpace(c) || std::string_view("$*=]^|~").find(c) != std::string_view::npos;
}

bool isAttrOperatorStart(char c)
{
    return std::string_view("=~|^$*").find(c) != std::string_view::npos;
}

AttrOp operatorOf(std::string_view text)
{
    static constexpr std::pair<std::string_view, AttrOp> kOperators[] = {
        {"=", AttrOp::Equals},  {"~=", AttrOp::Includes},  {"^=", AttrOp::Prefix},
        {"$=", AttrOp::Suffix}, {"*=", AttrOp::Substring}, {"|=", AttrOp::DashMatch},
    };
    for (const auto& [written, op] : kOperators) {
        if (text == written)
            return op;
    }
    return AttrOp::Exists;
}

size_t skipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && isSelectorSpace(text[at]))
        ++at;
    return at;
}

// The value after an operator: quoted (no escapes, unclosed to the end) or
// up to the next "]" without its trailing white space.
std::string readAttrValue(std::string_view text, size_t& at)
{
    at = skipSpace(text, at);
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const size_t close = text.find(text[at], at + 1);
        const size_t end = close == std::string_view::npos ? text.size() : close;
        std::string value(text.substr(at + 1, end - at - 1));
        at = close == std::string_view::npos ? text.size() : close + 1;
        return value;
    }
    const size_t end = std::min(text.find(']', at), text.size());
    size_t valueEnd = end;
    while (valueEnd > at && isSelectorSpace(text[valueEnd - 1]))
        --valueEnd;
    std::string value(text.substr(at, valueEnd - at));
    at = end;
    return value;
}

// An attribute condition from just after its "["; at ends after its "]".
AttrSelector readAttr(std::string_view text, size_t& at)
{
    AttrSelector attr;
    at = skipSpace(text, at);
    const size_t nameStart = at;
    while (at < text.size() && !isAttrNameEnd(text[at]))
        ++at;
    attr.name = css::scan::lowered(text.substr(nameStart, at - nameStart));
    at = skipSpace(text, at);
    if (at < text.size() && isAttrOperatorStart(text[at])) {
        size_t length = 0;
        if (at + 1 < text.size() && text[at + 1] == '=')
            length = 2;
        else if (text[at] == '=')
            length = 1;
        attr.op = length ? operatorOf(text.substr(at, length)) : AttrOp::Exists;
        at += length;
        std::string value = readAttrValue(text, at);
        if (attr.op != AttrOp::Exists)
            attr.value = std::move(value);
    }
    const size_t close = text.find(']', at);
    at = close == std::string_view::npos ? text.size() : close + 1;
    return attr;
}

// A pseudo-class from just after its ":": the name and, when "(" follows,
// the argument up to the matching ")" (to the end when there is none).
std::string readPseudo(std::string_view text, size_t& at)
{
    const size_t start = at;
    at = css::scan::nameEnd(text, at);
    if (at < text.size() && text[at] == '(') {
        int depth = 0;
        for (; at < text.size(); ++at) {
            depth += text[at] == '(' ? 1 : text[at] == ')' ? -1 : 0;
            if (depth == 0) {
                ++at;
                break;
            }
        }
    }
    return std::string(text.substr(start, at - start));
}

} // namespace

SimpleSelector Selector::parseCompound(const std::string& text)
{
    SimpleSelector simple;
    size_t at = 0;
    if (!text.empty() && text[0] == '*') {
        at = 1;
    } else if (!text.empty() && htmlbytes::isLetter(text[0])) {
        at = css::scan::nameEnd(text, 0);
        simple.tag = css::scan::lowered(std::string_view(text).substr(0, at));
    }
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '.' || c == '#') {
            const size_t end = css::scan::nameEnd(text, at);
            std::string name = text.substr(at, end - at);
            at = end;
            if (c == '#')
                simple.id = std::move(name);
            else if (!name.empty())
                simple.classes.push_back(std::move(name));
        } else if (c == '[') {
            simple.attrs.push_back(readAttr(text, at));
        } else if (c == ':') {
            simple.pseudos.push_back(readPseudo(text, at));
        }
    }
    return simple;
}

Selector Selector::parse(const std::string& text)
{
    // Each compound with the combinator written before it; of two
    // combinators in a row the later one counts.
    std::vector<std::pair<SimpleSelector, char>> compounds;
    char pending = ' ';
    for (const std::string& token : tokenise(text)) {
        if (token.size() == 1 && isCombinator(token[0])) {
            pending = token[0];
            continue;
        }
        compounds.emplace_back(parseCompound(token), pending);
        pending = ' ';
    }
    Selector selector;
    selector.steps.reserve(compounds.size());
    for (auto it = compounds.rbegin(); it != compounds.rend(); ++it)
        selector.steps.push_back({std::move(it->first), combinatorOf(it->second)});
    return selector;
}

std::vector<std::string> Selector::splitSelectorList(const std::string& list)
{
    std::vector<std::string> pieces;
    std::string piece;
    int parentheses = 0;
    int brackets = 0;
    for (const char c : list) {
        parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ',' && parentheses == 0 && brackets == 0) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}
