#pragma once

// The reader's name tables, its implied end tags and its attribute reader.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"

namespace htmlparse {

// Where the reader notes its repairs; without a list nothing is kept.
class RepairNotes
{
public:
    explicit RepairNotes(std::vector<HtmlRepair>* list) : m_list(list) {}
    void note(size_t offset, std::string what) const;

private:
    std::vector<HtmlRepair>* m_list;
};

// Elements that never take children.
bool isVoidElement(std::string_view tag);
// Character data directly inside goes into the element's own text.
bool isTextOnlyElement(std::string_view tag);
// script and style: their content is read as it is, up to their end tag.
bool isRawTextElement(std::string_view tag);
// Whether a start tag named name ends an open element named current.
bool impliesEndOf(std::string_view current, std::string_view name);

// Reads the attributes of a start tag from pos into element, leaving pos on
// the ">" or the "/" of "/>" that ends the tag, or at the end of the input.
void readAttributes(HtmlNode& element, std::string_view html, size_t& pos, const RepairNotes& notes);

} // namespace htmlparse
