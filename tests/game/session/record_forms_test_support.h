#pragma once

// What the tests of the records' script forms share: a fresh Lua state with
// describe() and keysOf(t), the sorted keys of a table joined by commas, and
// the keys of a record's table as pushed.

#include <string>

#include "script/lua_test_support.h"

namespace testsupport {

class RecordFormsTest : public ::testing::Test, protected LuaValues
{
protected:
    void SetUp() override
    {
        startLuaValues();
        run(R"lua(
function keysOf(t)
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = tostring(k) end
    table.sort(keys)
    return table.concat(keys, ',')
end
)lua");
    }

    void TearDown() override { stopLuaValues(); }

    // Pushes the value as the global "pushed" and lists its keys.
    template<typename T>
    static std::string keysPushed(const T& value)
    {
        push_luavalue(value);
        g_lua.setGlobal("pushed");
        return evalString("keysOf(pushed)");
    }
};

} // namespace testsupport
