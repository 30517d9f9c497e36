#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "core/cvml/cvml_node.h"

// The root of a markup tree; its children are the top-level entries of a file.
class CVMLDocument : public CVMLNode
{
public:
    explicit CVMLDocument(ConstructionKey key) : CVMLNode(key) {}
    ~CVMLDocument() override;

    // An empty document tagged "doc".
    static CVMLDocumentPtr create();

    // Reads the rest of the stream. Syntax errors throw CVMLException; a
    // stream that cannot be read (already at its end, or failed) too.
    static CVMLDocumentPtr parse(std::istream& in, const std::string& source, const CVMLVariableMap& variables = {});
    // Reads a file of the virtual file system; a name without a leading "/"
    // is taken from the calling script's directory. An empty file is an error.
    static CVMLDocumentPtr parse(const std::string& fileName, const CVMLVariableMap& variables = {});
    // Reads markup held in memory; an empty text gives an empty document.
    static CVMLDocumentPtr parseText(std::string_view text, const std::string& source,
                                     const CVMLVariableMap& variables = {});

    // Variables defined at the top level of the document (and added in code).
    CVMLVariableMap& globalAliases() { return m_globalAliases; }
    const CVMLVariableMap& globalAliases() const { return m_globalAliases; }
    void addGlobalAlias(const std::string& name, const std::string& value) { m_globalAliases[name] = value; }

    // The top-level entries as markup, ending with a line feed.
    std::string emit() const override;
    // Writes the markup into the write directory and makes the file name the
    // document's source. A tree that cannot be written is logged and gives
    // false, as does a failed write.
    bool save(const std::string& fileName);

private:
    CVMLVariableMap m_globalAliases;
};
