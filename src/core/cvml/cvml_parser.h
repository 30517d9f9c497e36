#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cvml/cvml_declarations.h"

// Reads markup text into a document: one parser per parse. The text is read
// line by line; each line that is not blank or a comment is one entry whose
// indentation (two spaces per level) says which entry it belongs under.
class CVMLParser
{
public:
    CVMLParser(const CVMLDocumentPtr& document, std::string_view text, const CVMLVariableMap& variables);
    ~CVMLParser();

    CVMLParser(const CVMLParser&) = delete;
    CVMLParser& operator=(const CVMLParser&) = delete;

    // Reads the whole text, then resolves the markup variables. Throws
    // CVMLException at the first syntax error.
    void parse();

    // Resolves the '&name' definitions and '$name' references of the
    // subtree. Problems are logged; the entries concerned keep their text.
    static void resolveVariables(const CVMLNodePtr& node, const CVMLVariableMap& variables);

private:
    // How many entries of one tag a wide parent holds, so that adding an
    // entry does not search the whole child list.
    struct TagCount
    {
        uint32_t count = 0;
        bool unique = false;
    };
    using TagIndex = std::unordered_map<std::string_view, TagCount>;

    // A parent that receives entries at one depth; the document is level 0.
    // Its children are collected here while the level is open and handed to
    // the node in one piece when it closes; the list keeps its capacity for
    // the next parent at this depth.
    struct Level
    {
        CVMLNodePtr node;
        CVMLNodeList children;
        std::unique_ptr<TagIndex> index;
        bool indexed = false;
    };

    bool getNextLine(std::string_view& line);
    int getLineDepth(std::string_view line, bool multiLine) const;
    void parseLine(std::string_view line);
    void parseNode(std::string_view text);
    std::string readBlock(std::string_view indicator);
    void openLevel(const CVMLNodePtr& node);
    void closeLevels(size_t count);
    void addToParent(Level& level, const CVMLNodePtr& node);
    [[noreturn]] void fail(std::string_view message) const;

    // Definitions of the node's children go into a copy of the map they
    // receive; only those directly under the document become global aliases.
    static void resolveVariablesRecursive(CVMLNode& node, const CVMLVariableMap& variables, CVMLDocument* document);

    int m_currentDepth = 0;
    int m_currentLine = 0;
    CVMLDocumentPtr m_document;
    std::vector<Level> m_levels;
    size_t m_openLevels = 0;
    CVMLNodePtr m_previousNode;
    std::string_view m_text;
    size_t m_position = 0;
    bool m_atEnd = false;
    std::shared_ptr<const std::string> m_sourceName;
    const CVMLVariableMap& m_variables;
    // A definition or a reference was read: the variable pass has work to do.
    bool m_hasVariables = false;
};
