// The published names against the checked-in list: a missing, surplus,
// misspelled or reordered name fails, as does a table made too early, too
// late or with the wrong base.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "api/api_test_support.h"
#include "api/binding_helpers.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

struct ListedTable
{
    std::string kind; // functions, singleton, more or class
    std::string name;
    std::string base;
    bool later = false;
    std::vector<std::string> names;
    std::vector<std::string> withheld;
};

std::vector<ListedTable> readList()
{
    std::ifstream in(FRAMEWORK_NAMES_FILE);
    EXPECT_TRUE(in) << "cannot read " << FRAMEWORK_NAMES_FILE;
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
        } else {
            tables.back().names.push_back(parts[0]);
        }
    }
    return tables;
}

// What the registration must have recorded, in order.
std::vector<api::BoundName> expectedRecord(const std::vector<ListedTable>& tables)
{
    std::vector<api::BoundName> record;
    for (const auto& table : tables) {
        if (table.later)
            continue;
        if (table.kind == "singleton" || table.kind == "class")
            record.push_back({table.name, ""});
        for (const auto& name : table.names)
            record.push_back({table.name, name});
    }
    return record;
}

std::string describe(const std::vector<api::BoundName>& names)
{
    std::string text;
    for (const auto& entry : names)
        text += entry.table + (entry.name.empty() ? "" : "." + entry.name) + "\n";
    return text;
}

class FrameworkNamesTest : public testsupport::ApiTest
{
protected:
    // The keys of a global table, the class tables' own name fields left out.
    static std::set<std::string> keysOf(const std::string& table)
    {
        run("__keys = {} for k in pairs(" + table + ") do __keys[#__keys + 1] = k end table.sort(__keys)");
        const auto keys = eval<std::vector<std::string>>("__keys");
        std::set<std::string> result(keys.begin(), keys.end());
        result.erase("__name");
        result.erase("__baseName");
        return result;
    }
};

TEST_F(FrameworkNamesTest, RegistrationRecordsExactlyTheListedNamesInOrder)
{
    const auto expected = expectedRecord(readList());
    ASSERT_GT(expected.size(), 300u);
    EXPECT_EQ(describe(api::boundNames()), describe(expected));
}

TEST_F(FrameworkNamesTest, EveryBoundTableHoldsExactlyItsListedNames)
{
    std::map<std::string, std::set<std::string>> listed;
    for (const auto& table : readList()) {
        if (!table.later && table.kind != "functions")
            listed[table.name].insert(table.names.begin(), table.names.end());
    }
    for (const auto& [table, names] : listed) {
        ASSERT_TRUE(evalBool("type(" + table + ") == 'table'")) << table;
        EXPECT_EQ(keysOf(table), names) << table;
        for (const auto& name : names)
            EXPECT_TRUE(evalBool("type(" + table + "." + name + ") == 'function'")) << table << "." << name;
    }
}

TEST_F(FrameworkNamesTest, GlobalFunctionsAreFunctions)
{
    for (const auto& table : readList()) {
        if (table.kind != "functions")
            continue;
        ASSERT_EQ(table.names.size(), 13u);
        for (const auto& name : table.names)
            EXPECT_TRUE(evalBool("type(" + name + ") == 'function'")) << name;
    }
}

TEST_F(FrameworkNamesTest, ClassTablesHaveTheirBaseAndFieldTables)
{
    for (const auto& table : readList()) {
        if (table.kind != "class" || table.later)
            continue;
        EXPECT_EQ(evalString(table.name + ".__baseName"), table.base) << table.name;
        EXPECT_EQ(evalString(table.name + "_mt.__name"), table.name);
        EXPECT_TRUE(evalBool("type(" + table.name + "_fieldmethods) == 'table'")) << table.name;
    }
}

TEST_F(FrameworkNamesTest, TablesLeftForLaterAndWithheldNamesAreAbsent)
{
    for (const auto& table : readList()) {
        if (table.later) {
            EXPECT_TRUE(evalBool(table.name + " == nil")) << table.name << " is made by a later change";
        }
        for (const auto& name : table.withheld)
            EXPECT_TRUE(evalBool(table.name + "." + name + " == nil")) << table.name << "." << name;
    }
}

TEST_F(FrameworkNamesTest, AppHoldsBothBlocksInOneTable)
{
    EXPECT_EQ(keysOf("g_app").size(), 41u);
    EXPECT_EQ(keysOf("g_atlas"), std::set<std::string>{"getStats"});
}

} // namespace
