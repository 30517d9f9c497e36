#pragma once

// The checked-in list of the framework's script names, table by table in
// registration order, as the API tests read it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/binding_helpers.h"

namespace testsupport {

struct ListedTable
{
    std::string kind; // functions, singleton, more or class
    std::string name;
    std::string base;
    bool later = false;
    std::vector<std::string> names;
    std::vector<std::string> withheld;
    // Names a later change files in this table, in their place in the order.
    std::vector<std::string> laterNames;
};

// The framework's list unless another list file (the game table's) is named.
inline std::vector<ListedTable> readList(const char* file = FRAMEWORK_NAMES_FILE)
{
    std::ifstream in(file);
    EXPECT_TRUE(in) << "cannot read " << file;
    std::vector<ListedTable> tables;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;)
            parts.push_back(word);
        if (line[0] != ' ') {
            ListedTable table;
            table.kind = parts[0];
            table.later = parts.back() == "later";
            if (table.later)
                parts.pop_back();
            table.name = parts.size() > 1 ? parts[1] : std::string(api::kGlobalTable);
            table.base = parts.size() > 2 ? parts[2] : "";
            tables.push_back(table);
        } else if (parts.size() > 1 && parts[1] == "withheld") {
            tables.back().withheld.push_back(parts[0]);
        } else if (parts.size() > 1 && parts[1] == "later") {
            tables.back().laterNames.push_back(parts[0]);
        } else {
            tables.back().names.push_back(parts[0]);
        }
    }
    return tables;
}

} // namespace testsupport
