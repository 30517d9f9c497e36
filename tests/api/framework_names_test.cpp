// The published names against the checked-in list: a missing, surplus,
// misspelled or reordered name fails, as does a table made too early, too
// late or with the wrong base.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "api/api_test_support.h"
#include "api/binding_helpers.h"
#include "api/framework_names_list.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;
using testsupport::ListedTable;
using testsupport::readList;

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
        for (const auto& name : table.laterNames)
            EXPECT_TRUE(evalBool(table.name + "." + name + " == nil")) << table.name << "." << name << " comes later";
    }
}

TEST_F(FrameworkNamesTest, SoundTablesListEveryNameInTheirPlace)
{
    // Bound now and filed later, g_sounds lists all of its names; the two
    // source kinds without names of their own are tables of their own.
    for (const auto& table : readList()) {
        if (table.name == "g_sounds") {
            EXPECT_EQ(table.names.size() + table.laterNames.size(), 21u);
            EXPECT_EQ(keysOf("g_sounds").size(), table.names.size());
        }
        if (table.name == "CombinedSoundSource" || table.name == "StreamSoundSource") {
            EXPECT_FALSE(table.later) << table.name;
            EXPECT_EQ(table.base, "SoundSource");
            EXPECT_TRUE(keysOf(table.name).empty()) << table.name;
        }
    }
}

TEST_F(FrameworkNamesTest, AppHoldsBothBlocksInOneTable)
{
    EXPECT_EQ(keysOf("g_app").size(), 41u);
    EXPECT_EQ(keysOf("g_atlas"), std::set<std::string>{"getStats"});
}

// The game table, published on top of the framework's: only its own names are
// recorded, in order, and every table it makes holds its listed names and no
// more, with its base.
class GameNamesTest : public FrameworkNamesTest
{
protected:
    void SetUp() override
    {
        FrameworkNamesTest::SetUp();
        api::clearBoundNames();
        api::registerGameFunctions();
    }

    // Widgets finish their destruction on the dispatcher, while the game
    // classes still exist in this test's Lua state.
    void TearDown() override
    {
        g_dispatcher.poll();
        FrameworkNamesTest::TearDown();
    }
};

TEST_F(GameNamesTest, RegistrationRecordsExactlyTheListedNamesInOrder)
{
    const auto expected = expectedRecord(readList(GAME_NAMES_FILE));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(describe(api::boundNames()), describe(expected));
}

TEST_F(GameNamesTest, ClassTablesHoldTheirNamesAndBases)
{
    for (const auto& table : readList(GAME_NAMES_FILE)) {
        if (table.kind == "functions") {
            for (const auto& name : table.names)
                EXPECT_TRUE(evalBool("type(" + name + ") == 'function'")) << name;
            continue;
        }
        if (table.kind == "singleton") {
            EXPECT_EQ(keysOf(table.name), std::set<std::string>(table.names.begin(), table.names.end())) << table.name;
            continue;
        }
        if (table.kind == "more") {
            // Filed in a framework table, which keeps every name it had.
            std::set<std::string> expected(table.names.begin(), table.names.end());
            for (const auto& framework : readList()) {
                if (framework.name == table.name)
                    expected.insert(framework.names.begin(), framework.names.end());
            }
            EXPECT_EQ(keysOf(table.name), expected) << table.name;
            continue;
        }
        ASSERT_EQ(table.kind, "class") << table.name;
        if (table.later) {
            EXPECT_TRUE(evalBool(table.name + " == nil")) << table.name << " is made by a later change";
            continue;
        }
        EXPECT_EQ(evalString(table.name + ".__baseName"), table.base) << table.name;
        EXPECT_EQ(keysOf(table.name), std::set<std::string>(table.names.begin(), table.names.end())) << table.name;
    }
}

TEST_F(GameNamesTest, GameWidgetsAreMadeThroughTheirClasses)
{
    // A style of either class builds its widget through the class's create;
    // the widget answers the framework's names and its own.
    run(R"(
        local rect = g_ui.loadUIFromString("UIProgressRect\n  id: countdown\n  size: 40 40\n", g_ui.getRootWidget())
        rect:setDuration(1500)
        __rectDuration = rect:getDuration()
        __rectId = rect:getId()
        local graph = UIGraph.create()
        graph:setTitle('frames per second')
        graph:setShowInfo(false)
        __graphs = graph:createGraph() + graph:createGraph()
        __graphCount = graph:getGraphsCount()
        rect:destroy()
        graph:destroy()
    )");
    EXPECT_EQ(eval<int>("__rectDuration"), 1500);
    EXPECT_EQ(evalString("__rectId"), "countdown");
    EXPECT_EQ(eval<int>("__graphs"), 3);
    EXPECT_EQ(eval<int>("__graphCount"), 2);
}

} // namespace
