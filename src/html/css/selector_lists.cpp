/*
 * Works on raw selector text, character by character, without building a parsed selector.
 * Collecting and filtering share one scan: quoted strings and attribute selectors are stepped over
 * whole, and a pseudo-class is read as a name with an optional argument. Both are recursive, since
 * the argument of a list pseudo-class is split at its commas and the pieces go through the same
 * function again. Collecting records event names, filtering keeps structural ones, and a
 * pseudo-class that is neither leaves no trace in either result. Nothing is carried from one call
 * to the next, so they may run in any order.
 */
#include "html/css/selector_lists.h"

#include <array>
#include <string_view>

#include "html/css/css_scan.h"

namespace css::detail {

namespace {

using scan::matchingBracket;
using scan::skipQuoted;

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Compares exactly, so the name must already be in lower case, as readPseudo leaves it.
bool isEventPseudo(const std::string& name)
{
    static const std::array<std::string_view, 10> kEventPseudos = {
        "hover",   "focus",    "active",  "focus-visible", "focus-within",
        "checked", "disabled", "enabled", "pressed",       "dragging",
    };
    for (const std::string_view event : kEventPseudos) {
        if (name == event)
            return true;
    }
    return false;
}

bool isListPseudo(const std::string& name)
{
    return name == "not" || name == "is" || name == "has" || name == "where";
}

bool isNthPseudo(const std::string& name)
{
    for (const std::string_view prefix : {"nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type"}) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

bool isKeptStructuralName(const std::string& name)
{
    static const std::array<std::string_view, 9> kStructural = {
        "first-child",  "last-child", "only-child", "only-of-type", "first-of-type",
        "last-of-type", "empty",      "root",       "scope",
    };
    for (const std::string_view kept : kStructural) {
        if (name == kept)
            return true;
    }
    return isListPseudo(name) || isNthPseudo(name);
}

// A pseudo-class after the colon at pos: its lower-cased name and, when "("
// follows the name, its argument; end is where scanning goes on.
struct PseudoAt
{
    std::string name;
    bool functional = false;
    // Points into the scanned text, so a PseudoAt must not outlive that text.
    std::string_view argument;
    size_t end = 0;
};

PseudoAt readPseudo(std::string_view text, size_t colon)
{
    PseudoAt pseudo;
    const size_t nameStart = colon + 1;
    const size_t nameEnd = scan::nameEnd(text, nameStart);
    pseudo.name = scan::lowered(text.substr(nameStart, nameEnd - nameStart));
    pseudo.end = nameEnd;
    if (nameEnd < text.size() && text[nameEnd] == '(') {
        // In "a:not(.b) c" the colon is at 1, nameEnd is 5 and close is 8, so the argument is the
        // 2 characters from 6, ".b", and scanning goes on at 9.
        const size_t close = matchingBracket(text, nameEnd + 1, '(', ')');
        pseudo.functional = true;
        pseudo.argument = text.substr(nameEnd + 1, close - nameEnd - 1);
        // Without a closing ")" the argument takes the rest of the text, and end must not step
        // past it.
        pseudo.end = close < text.size() ? close + 1 : close;
    }
    return pseudo;
}

// The end of an attribute selector opened at pos: just after its "]".
size_t attributeEnd(std::string_view text, size_t pos)
{
    const size_t close = matchingBracket(text, pos + 1, '[', ']');
    return close < text.size() ? close + 1 : close;
}

// Calls back into strip_pseudos_for_filter for the pieces. Each round works on the inside of one
// pair of parentheses, so the text shrinks and the recursion ends.
std::string filterOfList(std::string_view argument)
{
    std::string joined;
    for (const std::string& piece : split_selector_list(std::string(argument))) {
        const std::string filtered = scan::trimBlanks(strip_pseudos_for_filter(piece));
        // A piece that held nothing but event pseudo-classes comes back as "*". Keeping it would
        // turn ":not(:hover)" into ":not(*)", which matches no element; dropped, the whole ":not"
        // disappears from the filter.
        if (filtered.empty() || filtered == "*")
            continue;
        joined += (joined.empty() ? "" : ",") + filtered;
    }
    return scan::trimBlanks(joined);
}

// What the filter keeps of one pseudo-class.
std::string filterOf(const PseudoAt& pseudo)
{
    if (!pseudo.functional)
        return isKeptStructuralName(pseudo.name) ? ":" + pseudo.name : std::string();
    if (isListPseudo(pseudo.name)) {
        const std::string joined = filterOfList(pseudo.argument);
        return joined.empty() ? std::string() : ":" + pseudo.name + "(" + joined + ")";
    }
    // The argument is a formula and not a list of selectors, so it is copied unchanged.
    if (isNthPseudo(pseudo.name))
        return ":" + pseudo.name + "(" + std::string(pseudo.argument) + ")";
    return {};
}

} // namespace

// Each kind of bracket has its own depth, and a comma splits when all three are zero: "a,
// b(c,d),," gives "a" and "b(c,d)". A closer without an opener takes its depth below zero, so the
// commas after it stay in the piece.
std::vector<std::string> split_selector_list(const std::string& list)
{
    std::vector<std::string> pieces;
    std::string piece;
    int brackets = 0;
    int parentheses = 0;
    int braces = 0;
    const auto finishPiece = [&pieces, &piece] {
        std::string trimmed = scan::trimBlanks(piece);
        if (!trimmed.empty())
            pieces.push_back(std::move(trimmed));
        piece.clear();
    };
    for (size_t at = 0; at < list.size();) {
        const char c = list[at];
        if (isQuote(c)) {
            // Copied whole, so that commas and brackets inside the string reach neither the depths
            // nor the split.
            const size_t end = skipQuoted(list, at);
            piece.append(list, at, end - at);
            at = end;
            continue;
        }
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
        parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
        braces += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (c == ',' && brackets == 0 && parentheses == 0 && braces == 0)
            finishPiece();
        else
            piece += c;
        ++at;
    }
    // The last piece has no comma after it to finish it.
    finishPiece();
    return pieces;
}

void collect_pseudos(const std::string& selector, std::vector<PseudoInfo>& out, bool negated)
{
    const std::string_view text = selector;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (isQuote(c)) {
            at = skipQuoted(text, at);
        } else if (c == '[') {
            // Skipped whole, so a colon inside an attribute value is not taken for a pseudo-class.
            at = attributeEnd(text, at);
        } else if (c == ':' && at + 1 < text.size() && text[at + 1] == ':') {
            at = scan::nameEnd(text, at + 2); // a pseudo-element: nothing to record
        } else if (c == ':') {
            const PseudoAt pseudo = readPseudo(text, at);
            if (pseudo.functional && isListPseudo(pseudo.name)) {
                // Once set, the mark stays set for everything nested deeper; the other list
                // pseudo-classes hand on what they were given. "a:hover:not(:is(:focus))" called
                // with negated false records hover as false and focus as true.
                const bool mark = pseudo.name == "not" ? true : negated;
                for (const std::string& piece : split_selector_list(std::string(pseudo.argument)))
                    collect_pseudos(piece, out, mark);
            } else if (isEventPseudo(pseudo.name)) {
                out.push_back({pseudo.name, negated});
            }
            at = pseudo.end;
        } else {
            ++at;
        }
    }
}

// "a:hover > b:first-child" becomes "a > b:first-child": the event name goes, while combinators
// and blanks pass through as ordinary characters.
std::string strip_pseudos_for_filter(const std::string& selector)
{
    const std::string_view text = selector;
    std::string filter;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (isQuote(c) || c == '[') {
            const size_t end = c == '[' ? attributeEnd(text, at) : skipQuoted(text, at);
            filter.append(text.substr(at, end - at));
            at = end;
        } else if (c == ':' && at + 1 < text.size() && text[at + 1] == ':') {
            at += 2; // the pseudo-element's name stays, as ordinary text
        } else if (c == ':') {
            const PseudoAt pseudo = readPseudo(text, at);
            filter += filterOf(pseudo);
            at = pseudo.end;
        } else {
            filter += c;
            ++at;
        }
    }
    filter = scan::trimBlanks(filter);
    return filter.empty() ? "*" : filter;
}

} // namespace css::detail
