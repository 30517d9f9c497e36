/*
 * Builds a markup tree from a stream, a resource file or a text in memory, and writes one back.
 * Both parse overloads gather the whole text first and hand it to parseText, where CVMLParser
 * fills a fresh document. Input that cannot be read throws, while save turns a tree that cannot be
 * emitted into a logged false.
 */
#include "core/cvml/cvml_document.h"

#include <istream>

#include "core/app/logger.h"
#include "core/cvml/cvml_emitter.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_parser.h"
#include "core/resources/resource_manager.h"

namespace {

// Replaces the "doc" tag that create sets with an empty one. The readers also make such a document
// just to give an exception its source.
CVMLDocumentPtr makeParsedDocument(const std::string& source)
{
    auto document = CVMLDocument::create();
    document->setTag({});
    document->setSource(source);
    return document;
}

} // namespace

CVMLDocument::~CVMLDocument() = default;

CVMLDocumentPtr CVMLDocument::create()
{
    auto document = std::make_shared<CVMLDocument>(ConstructionKey());
    document->setTag("doc");
    return document;
}

CVMLDocumentPtr CVMLDocument::parse(std::istream& in, const std::string& source, const CVMLVariableMap& variables)
{
    if (!in.good())
        throw CVMLException(makeParsedDocument(source), "cannot read from input stream", -1);

    // The parser works on the whole text at once.
    std::string text;
    char buffer[65536];
    std::streambuf* const input = in.rdbuf();
    for (std::streamsize count; input && (count = input->sgetn(buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(count));
    // Reading through the buffer bypasses the stream's own state, so the end is marked by hand; a
    // second parse of the same stream then throws.
    in.setstate(std::ios::eofbit);
    return parseText(text, source, variables);
}

CVMLDocumentPtr CVMLDocument::parse(const std::string& fileName, const CVMLVariableMap& variables)
{
    // Resolved first, so that the document and its errors carry the full path.
    const std::string path = g_resources.resolvePath(fileName);
    const std::string text = g_resources.readFileContents(path);
    // An empty file gives a stream that is at its end before anything is read.
    if (text.empty())
        throw CVMLException(makeParsedDocument(path), "cannot read from input stream", -1);
    return parseText(text, path, variables);
}

CVMLDocumentPtr CVMLDocument::parseText(std::string_view text, const std::string& source,
                                        const CVMLVariableMap& variables)
{
    auto document = makeParsedDocument(source);
    CVMLParser parser(document, text, variables);
    parser.parse();
    return document;
}

std::string CVMLDocument::emit() const
{
    // Depth -1 leaves out the root's own line and puts its children at depth 0.
    return CVMLEmitter::emitNode(*this, -1) + "\n";
}

bool CVMLDocument::save(const std::string& fileName)
{
    std::string text;
    try {
        // Emitted before anything changes: a refused tree leaves both the source and the file as
        // they were.
        text = emit();
    } catch (const CVMLException& error) {
        g_logger.error("Unable to save '{}': {}", fileName, error.what());
        return false;
    }
    setSource(fileName);
    return g_resources.writeFileContents(fileName, text);
}
