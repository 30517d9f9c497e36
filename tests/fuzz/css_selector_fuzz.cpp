// Selector text on any bytes: nothing throws; the query splitter's pieces,
// put back with the commas between them, give the input; the style sheet's
// filter names no event pseudo-class; the parsed model
// keeps only name bytes and lower-case tag and attribute names; and the An+B
// test agrees with the arithmetic model on a formula built from the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "html/css/selector.h"
#include "html/css/selector_lists.h"
#include "html/dom/html_bytes.h"

namespace {

// The pieces, in order, with only commas between them (one at least) and
// around them; each piece splits to itself alone.
void checkQuerySplit(const std::string& text)
{
    const std::vector<std::string> pieces = Selector::splitSelectorList(text);
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const size_t commas = at;
        while (at < text.size() && text[at] == ',')
            ++at; // a piece never starts with a comma that splits
        fuzz::check(i == 0 || at > commas, "two pieces without a comma between them");
        fuzz::check(!pieces[i].empty() && text.compare(at, pieces[i].size(), pieces[i]) == 0,
                    "a piece is not the input's next text");
        fuzz::check(Selector::splitSelectorList(pieces[i]) == std::vector<std::string>{pieces[i]},
                    "a piece splits again");
        at += pieces[i].size();
    }
    fuzz::check(text.find_first_not_of(',', at) == std::string::npos, "input left after the last piece");
}

void checkStyleSheetForms(const std::string& text)
{
    for (const std::string& piece : css::detail::split_selector_list(text)) {
        fuzz::check(!piece.empty() && !htmlbytes::isCssBlank(piece.front()) && !htmlbytes::isCssBlank(piece.back()),
                    "a style sheet piece is empty or not trimmed");
        const std::string filter = css::detail::strip_pseudos_for_filter(piece);
        std::vector<css::PseudoInfo> left;
        css::detail::collect_pseudos(filter, left, false);
        fuzz::check(left.empty(), "the filter still names an event pseudo-class");
    }
}

bool isLowerName(const std::string& name)
{
    for (const char c : name) {
        if (!htmlbytes::isSelectorNameChar(c) || (c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

bool isName(const std::string& name)
{
    for (const char c : name) {
        if (!htmlbytes::isSelectorNameChar(c))
            return false;
    }
    return true;
}

void checkModel(const std::string& text)
{
    const Selector selector = Selector::parse(text);
    fuzz::check(selector.steps.size() <= text.size(), "more steps than bytes");
    for (const SelectorStep& step : selector.steps) {
        const SimpleSelector& simple = step.simple;
        fuzz::check(isLowerName(simple.tag) && isName(simple.id), "a tag or id with other bytes");
        for (const std::string& name : simple.classes)
            fuzz::check(!name.empty() && isName(name), "an empty class or one with other bytes");
        for (const AttrSelector& attr : simple.attrs) {
            fuzz::check(attr.name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
                        "an attribute name not lower-cased");
            fuzz::check(attr.op != AttrOp::Exists || attr.value.empty(), "a value on a presence test");
        }
    }
}

bool modelMatches(int position, int a, int b)
{
    for (int n = 0; n <= 300; ++n) {
        if (a * n + b == position)
            return true;
    }
    return false;
}

// A formula of the form the screens write, from the first three bytes.
void checkNth(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const int a = int(data[0] % 11) - 5;
    const int b = int(data[1] % 21) - 10;
    const int position = 1 + data[2] % 60;
    const std::string formula = std::to_string(a) + "n" + (b < 0 ? "" : "+") + std::to_string(b);
    fuzz::check(Selector::matchesNth(position, formula) == modelMatches(position, a, b),
                "An+B disagrees with the arithmetic model");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        checkQuerySplit(text);
        checkStyleSheetForms(text);
        checkModel(text);
        Selector::matchesNth(int(size), text);
        checkNth(data, size);
    } catch (const std::exception& error) {
        fuzz::fail(std::string("threw: ") + error.what());
    }
    return 0;
}
