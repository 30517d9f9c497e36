#pragma once

// The selector engine's model: one complex selector (no commas) parsed into
// its compounds, right to left, each with the combinator that links it to the
// compound on its left. Parsing never fails: every text gives a Selector,
// possibly one without steps, which matches nothing; bytes that fit no rule
// are skipped. There are no escapes, and no specificity is kept.

#include <cstdint>
#include <string>
#include <vector>

#include "html/dom/html_node.h"

enum class Combinator : int32_t {
    Descendant = 0, // white space: any ancestor
    Child = 1,      // ">": the parent
    Adjacent = 2,   // "+": the nearest preceding element sibling
    Sibling = 3,    // "~": any preceding element sibling
};

enum class AttrOp : int32_t {
    Exists = 0,    // [a]
    Equals = 1,    // [a=v]
    Includes = 2,  // [a~=v]
    Prefix = 3,    // [a^=v]
    Suffix = 4,    // [a$=v]
    Substring = 5, // [a*=v]
    DashMatch = 6, // [a|=v]
};

struct AttrSelector
{
    std::string name;  // lower case
    std::string value; // as written; empty for Exists
    AttrOp op = AttrOp::Exists;

    bool operator==(const AttrSelector&) const = default;
};

// One compound; every part must hold. Empty parts set no condition.
struct SimpleSelector
{
    std::string tag; // lower case
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttrSelector> attrs;
    // The text after each ":" (name, and "(" argument ")" for a functional
    // one), case kept; an entry may be empty.
    std::vector<std::string> pseudos;

    bool operator==(const SimpleSelector&) const = default;
};

struct SelectorStep
{
    SimpleSelector simple;
    // How the node that must match the next step is reached from the node
    // that matched this one; unused on the last step.
    Combinator combinator = Combinator::Descendant;

    bool operator==(const SelectorStep&) const = default;
};

class Selector
{
public:
    // The first step is the subject, the compound written last.
    std::vector<SelectorStep> steps;

    static Selector parse(const std::string& text);
    static SimpleSelector parseCompound(const std::string& text);

    // A query's selector list cut at the commas outside parentheses and
    // brackets (quotes are not special); the pieces keep their blanks, and
    // empty ones are dropped.
    static std::vector<std::string> splitSelectorList(const std::string& list);

    // Whether a 1-based position passes the argument of an nth pseudo-class
    // ("odd", "even", "3", "2n+1", "-n+3" and the like); white space and
    // letter case do not count, and anything unreadable gives false.
    static bool matchesNth(int position, const std::string& expression);

    // Whether the node passes every part of the compound (false for null).
    static bool matchesSimple(const HtmlNodePtr& node, const SimpleSelector& simple);

    bool operator==(const Selector&) const = default;
};
