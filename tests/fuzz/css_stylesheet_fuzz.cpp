// Style sheet text on any bytes: nothing throws; every declaration, of a
// sheet and of a bare list, has a trimmed, lower-cased name and a trimmed
// value; rules are numbered 0, 1, 2 ...; and the rules whose texts can be
// written as CSS again, written back as a sheet, read back as the same rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "html/css/stylesheet.h"
#include "html/dom/html_bytes.h"

namespace {

bool isTrimmed(const std::string& text)
{
    return text.empty() || (!htmlbytes::isCssBlank(text.front()) && !htmlbytes::isCssBlank(text.back()));
}

void checkDeclarations(const std::vector<css::Declaration>& declarations)
{
    for (const css::Declaration& declaration : declarations) {
        fuzz::check(isTrimmed(declaration.property) && isTrimmed(declaration.value), "a text not trimmed");
        fuzz::check(declaration.property.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
                    "a property not lower-cased");
    }
}

void checkRules(const std::vector<css::Rule>& rules)
{
    for (size_t i = 0; i < rules.size(); ++i) {
        const css::Rule& rule = rules[i];
        fuzz::check(rule.order == int32_t(i), "rules not numbered in order");
        fuzz::check(!rule.selectors.empty() && rule.selectors.size() == rule.pseudos.size(),
                    "selectors and pseudo-class lists do not pair");
        for (const std::string& selector : rule.selectors)
            fuzz::check(!selector.empty() && isTrimmed(selector), "an empty or untrimmed selector");
        checkDeclarations(rule.declarations);
    }
}

// Selectors of plain compounds and combinators only: appending pseudo-classes
// to them cannot change what they are.
bool isPlainSelector(const std::string& selector)
{
    for (const char c : selector) {
        const bool plain = htmlbytes::isSelectorNameChar(c) || static_cast<unsigned char>(c) >= 0x80 ||
                           std::string_view(".#* >+~").find(c) != std::string_view::npos;
        if (!plain)
            return false;
    }
    return true;
}

// A value written between a colon and a semicolon reads back as itself when
// its strings close, its brackets close and no comment can start in it.
bool isClosedValue(const std::string& value)
{
    int round = 0, square = 0, curly = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '"' || c == '\'') {
            while (++at < value.size() && value[at] != c)
                at += value[at] == '\\';
            if (at >= value.size())
                return false;
        } else if (c == '(' || c == ')') {
            round = c == '(' ? round + 1 : round - (round > 0);
        } else if (c == '[' || c == ']') {
            square = c == '[' ? square + 1 : square - (square > 0);
        } else if (c == '{' || c == '}') {
            curly += c == '{' ? 1 : -1;
            if (curly < 0)
                return false;
        }
    }
    return round == 0 && square == 0 && curly == 0;
}

bool isWritable(const css::Rule& rule)
{
    for (const std::string& selector : rule.selectors) {
        if (!isPlainSelector(selector))
            return false;
    }
    for (const css::Declaration& declaration : rule.declarations) {
        const std::string& name = declaration.property;
        if (name.find_first_of("\"'") != std::string::npos || name.find("/*") != std::string::npos ||
            declaration.value.find("/*") != std::string::npos || !isClosedValue(declaration.value))
            return false;
    }
    return true;
}

std::string written(const css::Rule& rule)
{
    std::string out;
    for (size_t i = 0; i < rule.selectors.size(); ++i) {
        out += (i ? ", " : "") + rule.selectors[i];
        for (const css::PseudoInfo& pseudo : rule.pseudos[i])
            out += pseudo.negated ? ":not(:" + pseudo.name + ")" : ":" + pseudo.name;
    }
    out += " {";
    for (const css::Declaration& declaration : rule.declarations) {
        const std::string& name = declaration.property;
        // The reader takes two hyphens off a custom property's name.
        out += (name.empty() || name.compare(0, 2, "--") == 0 ? "--" : "") + name + ": " + declaration.value;
        out += declaration.important ? " !important; " : "; ";
    }
    return out + "}\n";
}

void checkWrittenBack(const std::vector<css::Rule>& rules)
{
    std::vector<css::Rule> kept;
    std::string sheet;
    for (const css::Rule& rule : rules) {
        if (!isWritable(rule))
            continue;
        kept.push_back(rule);
        kept.back().order = int32_t(kept.size() - 1);
        sheet += written(rule);
    }
    fuzz::check(css::parse(sheet) == kept, "a sheet written back reads as other rules:\n" + sheet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<css::Rule> rules = css::parse(text);
        checkRules(rules);
        checkWrittenBack(rules);
        checkDeclarations(css::parseDeclarationList(text));
    } catch (const std::exception& error) {
        fuzz::fail(std::string("threw: ") + error.what());
    }
    return 0;
}
