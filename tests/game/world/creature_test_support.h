/*
 * Turns what a creature does into text that a test can compare. SetUp builds the types and starts
 * the script engine before it pushes the creature, then a Lua recorder on each event appends one
 * line to a global table. events() reads that table and empties it, so each check covers only what
 * happened since the one before.
 */
#pragma once

// What the creature tests share: a creature pushed to a real script engine
// as the global "creature", with a handler on each of its events that
// records the event and its arguments, and the outfit types it may wear.

#include <gtest/gtest.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "game/map_test_support.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace testsupport {

constexpr uint16_t kLook = 128;
constexpr uint16_t kMountLook = 129;
constexpr uint16_t kItemLook = 7;
constexpr uint16_t kLitLook = 130;

class CreatureTest : public ::testing::Test, protected FreshWorld
{
protected:
    // The classes must be registered before the creature is pushed, and the global must exist
    // before the script hangs its recorders on it.
    void SetUp() override
    {
        startFreshWorld();
        TypeBuilder(ThingCategoryCreature, kLook);
        TypeBuilder(ThingCategoryCreature, kMountLook).type()->setPatterns(1, 1, 2);
        TypeBuilder(ThingCategoryCreature, kLitLook).light(4);
        TypeBuilder(ThingCategoryItem, kItemLook);
        m_engine.start();
        registerCreatureClasses();
        push_luavalue(m_creature);
        g_lua.setGlobal("creature");
        // select('#', ...) counts nil arguments too, so none is lost. A table with an x is written
        // as x:y:z, any other as type/auxType/wings, with nil for missing wings.
        runLua(R"lua(
events = {}
local function record(name)
    return function(self, ...)
        local parts = {name}
        for i = 1, select('#', ...) do
            local value = select(i, ...)
            if type(value) == 'table' and value.x then
                value = value.x .. ':' .. value.y .. ':' .. value.z
            elseif type(value) == 'table' then
                value = value.type .. '/' .. value.auxType .. '/' .. tostring(value.wings)
            end
            table.insert(parts, tostring(value))
        end
        table.insert(events, table.concat(parts, ' '))
    end
end
for _, name in ipairs({'onChangeName', 'onHealthPercentChange', 'onDeath', 'onSpeedChange', 'onBaseSpeedChange',
                       'onTypeChange', 'onSkullChange', 'onShieldChange', 'onIconChange', 'onEmblemChange',
                       'onOutfitChange', 'onCreate', 'onAppear', 'onDisappear', 'onWalk', 'onPositionChange',
                       'onIconsChange'}) do
    creature[name] = record(name)
end
)lua");
    }
    void TearDown() override
    {
        // Lua's references to the creature are dropped and collected while the engine still runs.
        runLua("creature = nil events = nil collectgarbage()");
        m_engine.stop();
        // The coefficients are shared by all creatures and would carry over into the next test.
        Creature::setSpeedFormula(0, 0, 0);
        stopFreshWorld();
    }

    // The events raised since the last call, joined by commas.
    static std::string events()
    {
        const std::string text = evalString("table.concat(events, ',')");
        runLua("events = {}");
        return text;
    }

    // Without a category the creature has to work it out from the ids.
    static Outfit look(uint16_t id, uint16_t auxId = 0, ThingCategory category = ThingInvalidCategory)
    {
        Outfit outfit;
        outfit.setCategory(category);
        outfit.setId(id);
        outfit.setAuxId(auxId);
        return outfit;
    }

    LuaEngineSession m_engine;
    CreaturePtr m_creature = std::make_shared<Creature>();
};

} // namespace testsupport
