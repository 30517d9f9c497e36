#include "html/css/stylesheet.h"

#include <string_view>
#include <utility>

#include "html/css/css_scan.h"
#include "html/dom/html_bytes.h"

namespace css {
namespace {

constexpr std::string_view kImportant = "!important";
// Each level of at-rules reads its body again, so a sheet of nested at-rules
// costs its length times their depth; deeper blocks are dropped whole.
constexpr size_t kMaxAtRuleDepth = 32;

size_t skipBlanks(std::string_view text, size_t pos)
{
    while (pos < text.size() && htmlbytes::isCssBlank(text[pos]))
        ++pos;
    return pos;
}

// A block's body from just after its "{" to the "}" that closes it, braces
// inside quoted strings not counted. An unclosed block, or one that ends
// inside a string, runs to the end of the text.
struct BlockBody
{
    std::string_view body;
    size_t next = 0;
    bool closed = false;
};

BlockBody readBlock(std::string_view text, size_t start)
{
    int depth = 1;
    size_t at = start;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = scan::skipQuoted(text, at);
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return {text.substr(start, at - start), at + 1, true};
        ++at;
    }
    return {text.substr(start), text.size(), false};
}

// Appends the blocks of text to out; stops where the syntax gives no more.
void extractInto(std::string_view text, std::vector<detail::RawBlock>& out)
{
    size_t pos = 0;
    while ((pos = skipBlanks(text, pos)) < text.size()) {
        detail::RawBlock block;
        size_t open = 0;
        if (text[pos] == '@') {
            const size_t end = text.find_first_of(";{", pos);
            if (end == std::string_view::npos)
                return;
            if (text[end] == ';') {
                pos = end + 1; // an import or a character set: nothing to apply
                continue;
            }
            block.atRule = true;
            block.prelude = scan::trimBlanks(text.substr(pos, end - pos));
            open = end;
        } else {
            open = text.find('{', pos);
            if (open == std::string_view::npos)
                return;
            block.selector = std::string(text.substr(pos, open - pos));
        }
        const BlockBody read = readBlock(text, open + 1);
        block.body = std::string(read.body);
        out.push_back(std::move(block));
        if (!read.closed)
            return;
        pos = read.next;
    }
}

// Bracket depths of a value; a closer without its opener stays in the value
// as text and leaves the depth at zero, so the declarations after it are
// still read.
struct Depths
{
    int round = 0;
    int square = 0;
    int curly = 0;

    void step(char c)
    {
        switch (c) {
            case '(':
                ++round;
                break;
            case ')':
                round -= round > 0;
                break;
            case '[':
                ++square;
                break;
            case ']':
                square -= square > 0;
                break;
            case '{':
                ++curly;
                break;
            case '}':
                curly -= curly > 0;
                break;
            default:
                break;
        }
    }
    bool atTop() const { return round == 0 && square == 0 && curly == 0; }
};

// The end of a value from pos: the first ";" outside strings and brackets.
size_t valueEnd(std::string_view text, size_t pos)
{
    Depths depths;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"' || c == '\'') {
            pos = scan::skipQuoted(text, pos);
            continue;
        }
        if (c == ';' && depths.atTop())
            return pos;
        depths.step(c);
        ++pos;
    }
    return pos;
}

// Skips past the next ";" at or after pos; npos when there is none.
size_t afterNextSemicolon(std::string_view text, size_t pos)
{
    const size_t semicolon = text.find(';', pos);
    return semicolon == std::string_view::npos ? semicolon : semicolon + 1;
}

bool endsWithImportant(const std::string& value)
{
    return value.size() >= kImportant.size() &&
           scan::lowered(std::string_view(value).substr(value.size() - kImportant.size())) == kImportant;
}

Declaration makeDeclaration(std::string name, std::string value)
{
    Declaration declaration;
    detail::trim_inplace(value);
    if (endsWithImportant(value)) {
        value.erase(value.rfind('!'));
        detail::trim_inplace(value);
        declaration.important = true;
    }
    if (name.size() > 1 && name.compare(0, 2, "--") == 0) {
        name.erase(0, 2);
        detail::trim_inplace(name); // "-- gap" names "gap", like "--gap"
    }
    declaration.property = std::move(name);
    declaration.value = std::move(value);
    return declaration;
}

Rule makeRule(const std::vector<std::string>& list, const std::string& body, int32_t order)
{
    Rule rule;
    for (const std::string& selector : list) {
        std::vector<PseudoInfo> pseudos;
        detail::collect_pseudos(selector, pseudos, false);
        std::string filter = detail::strip_pseudos_for_filter(selector);
        detail::trim_inplace(filter);
        rule.selectors.push_back(filter.empty() ? "*" : std::move(filter));
        rule.pseudos.push_back(std::move(pseudos));
    }
    rule.declarations = detail::parse_decls(body);
    rule.order = order;
    return rule;
}

// Walks the blocks depth first, an at-rule's content in its place; the
// counter runs over all levels.
std::vector<Rule> walkBlocks(std::vector<detail::RawBlock> top)
{
    std::vector<Rule> rules;
    std::vector<std::pair<std::vector<detail::RawBlock>, size_t>> stack;
    stack.emplace_back(std::move(top), 0);
    int32_t counter = 0;
    while (!stack.empty()) {
        auto& [blocks, index] = stack.back();
        if (index == blocks.size()) {
            stack.pop_back();
            continue;
        }
        const detail::RawBlock block = std::move(blocks[index++]);
        if (block.atRule) {
            if (stack.size() <= kMaxAtRuleDepth)
                stack.emplace_back(detail::extract_blocks(block.body), 0);
            continue;
        }
        const std::vector<std::string> list = detail::split_selector_list(block.selector);
        if (!list.empty())
            rules.push_back(makeRule(list, block.body, counter++));
    }
    return rules;
}

} // namespace

std::vector<Rule> parse(const std::string& text)
{
    return walkBlocks(detail::extract_blocks(detail::remove_comments(text)));
}

std::vector<Declaration> parseDeclarationList(const std::string& text)
{
    return detail::parse_decls(text);
}

namespace detail {

void trim_inplace(std::string& text)
{
    text = scan::trimBlanks(text);
}

std::string remove_comments(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find("/*", pos);
        if (open == std::string::npos)
            break;
        result.append(text, pos, open - pos);
        const size_t close = text.find("*/", open + 2);
        if (close == std::string::npos)
            return result; // an unclosed comment runs to the end
        pos = close + 2;
    }
    result.append(text, pos);
    return result;
}

std::vector<RawBlock> extract_blocks(const std::string& text)
{
    std::vector<RawBlock> blocks;
    extractInto(text, blocks);
    return blocks;
}

std::vector<Declaration> parse_decls(const std::string& text)
{
    std::vector<Declaration> declarations;
    size_t pos = 0;
    while ((pos = skipBlanks(text, pos)) < text.size()) {
        const size_t end = text.find_first_of(":;{}", pos);
        if (end == std::string::npos)
            break; // a name without anything after it
        std::string name = scan::lowered(scan::trimBlanks(std::string_view(text).substr(pos, end - pos)));
        if (name.empty() || text[end] != ':') {
            pos = afterNextSemicolon(text, end);
            if (pos == std::string::npos)
                break;
            continue;
        }
        const size_t stop = valueEnd(text, end + 1);
        declarations.push_back(makeDeclaration(std::move(name), text.substr(end + 1, stop - end - 1)));
        pos = stop + 1;
    }
    return declarations;
}

} // namespace detail
} // namespace css
