#pragma once

// Parsed selectors as short text for the tables of the selector tests: the
// steps subject first, each compound followed by the combinator that links
// it to the next ("p.x > div"), attribute conditions as [name op 'value'] and
// pseudo-class entries in braces (":{hover}", ":{}" for an empty one).

#include <string>

#include "html/css/selector.h"

namespace htmltest {

inline const char* operatorName(AttrOp op)
{
    static const char* const kNames[] = {"exists", "=", "~=", "^=", "$=", "*=", "|="};
    return kNames[int(op)];
}

inline std::string describe(const SimpleSelector& simple)
{
    std::string out = simple.tag;
    if (!simple.id.empty())
        out += "#" + simple.id;
    for (const std::string& name : simple.classes)
        out += "." + name;
    for (const AttrSelector& attr : simple.attrs) {
        out += "[" + attr.name + " " + operatorName(attr.op);
        out += attr.op == AttrOp::Exists ? "]" : " '" + attr.value + "']";
    }
    for (const std::string& pseudo : simple.pseudos)
        out += ":{" + pseudo + "}";
    return out.empty() ? "*" : out;
}

inline std::string describe(const Selector& selector)
{
    static const char* const kCombinators[] = {" ", " > ", " + ", " ~ "};
    std::string out;
    for (size_t i = 0; i < selector.steps.size(); ++i) {
        out += describe(selector.steps[i].simple);
        if (i + 1 < selector.steps.size())
            out += kCombinators[int(selector.steps[i].combinator)];
    }
    return out;
}

} // namespace htmltest
