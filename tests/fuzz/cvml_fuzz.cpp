// Markup: any text that parses emits without error, and the emitted text
// parses into the same tree and emits into the same text again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "fuzz_check.h"

namespace {

// What markup carries: tags, null marks, value texts (quotes and escapes
// resolved), the child structure, and the unique flag of tagged entries
// (list items are never merged, so theirs means nothing). Lengths keep texts
// holding line feeds apart.
void describe(const CVMLNode& node, int depth, std::string& out)
{
    out += std::to_string(depth);
    out += node.tag().empty() ? " -" : " " + std::to_string(node.tag().size()) + ":" + node.tag();
    if (!node.tag().empty() && node.isUnique())
        out += '!';
    if (node.isNull()) {
        out += " ~";
    } else {
        const std::string value = node.value<std::string>();
        out += " " + std::to_string(value.size()) + ":" + value;
    }
    out += '\n';
    for (const auto& child : node.allChildren())
        describe(*child, depth + 1, out);
}

std::string describeDocument(const CVMLDocument& document)
{
    std::string out;
    for (const auto& child : document.allChildren())
        describe(*child, 0, out);
    return out;
}

std::string emitOrAbort(const CVMLDocument& document, std::string_view stage)
{
    try {
        return document.emit();
    } catch (const CVMLException& error) {
        fuzz::fail(std::string(stage) + ": " + error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    CVMLDocumentPtr document;
    try {
        document = CVMLDocument::parseText(fuzz::textOf(data, size), "fuzz.cvml");
    } catch (const CVMLException&) {
        return 0;
    }

    const std::string text = emitOrAbort(*document, "a parsed tree does not emit");
    CVMLDocumentPtr again;
    try {
        again = CVMLDocument::parseText(text, "emitted.cvml");
    } catch (const CVMLException& error) {
        fuzz::fail(std::string("the emitted text does not parse: ") + error.what());
    }
    fuzz::check(describeDocument(*again) == describeDocument(*document), "the emitted text reads back differently");
    fuzz::check(emitOrAbort(*again, "a read-back tree does not emit") == text, "the read-back tree emits differently");
    return 0;
}
