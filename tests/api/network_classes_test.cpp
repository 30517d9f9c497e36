// InputMessage, OutputMessage and Connection from Lua: the script runs every
// name and checks the values and errors it sees.

#include <gtest/gtest.h>

#include <memory>

#include "api/api_test_support.h"
#include "net/connection.h"

namespace {

class NetworkClassesTest : public testsupport::ApiTest
{
};

TEST_F(NetworkClassesTest, ScriptsReadWriteAndAskForTheAddress)
{
    g_lua.pushObject(std::make_shared<Connection>());
    g_lua.setGlobal("CONN");
    run(testsupport::readFile(std::filesystem::path(FRAMEWORK_NAMES_FILE).parent_path() / "lua" / "network.lua"));
    run("CONN = nil collectgarbage() collectgarbage()");
}

} // namespace
