#pragma once

// What the tests of the session's g_game entries share: a world session with
// two items the scripts and the event recorder know by name, "sword" (a
// common item) and "shield" (a stackable one), and name() for any other
// object a test hands to the scripts.

#include <memory>
#include <string>

#include "game/protocol_world_test_support.h"

namespace testsupport {

class NamedItemsTest : public ::testing::Test, protected ProtocolWorld
{
protected:
    void SetUp() override
    {
        startWorld();
        m_sword = Item::create(ids::kCommon);
        m_shield = Item::create(ids::kStackable);
        name("sword", m_sword);
        name("shield", m_shield);
    }

    void TearDown() override { stopWorld(); }

    // The object as a script global, written by the recorder as its name.
    void name(const std::string& global, const std::shared_ptr<LuaObject>& object)
    {
        g_lua.pushObject(object);
        g_lua.setGlobal(global);
        run("objectNames." + global + " = " + global);
    }

    ItemPtr m_sword;
    ItemPtr m_shield;
};

} // namespace testsupport
