#pragma once

// What the map and world tests share: thing types registered in g_things by
// a small builder, things of each kind made from them, a creature whose
// outfit type the test chooses, and the game settings restored afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/item.h"
#include "game/world/missile.h"
#include "script/lua_interface.h"

namespace testsupport {

// A creature drawn as the given outfit type (none when null).
class TestCreature : public Creature
{
public:
    explicit TestCreature(uint32_t id, ThingTypePtr outfit = nullptr) : m_outfitType(std::move(outfit)) { setId(id); }
    ThingType* getThingType() const override { return m_outfitType.get(); }
    // Dresses the creature as the server would, without the outfit events.
    void wear(const Outfit& outfit) { m_outfit = outfit; }

private:
    ThingTypePtr m_outfitType;
};

// The script classes a creature's events push it as.
inline void registerCreatureClasses()
{
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<TestCreature, Creature>();
}

template<typename T>
std::shared_ptr<T> makeThing(uint16_t id)
{
    auto thing = std::make_shared<T>();
    thing->setId(id);
    return thing;
}

// A tile of its own (on no map) holding items of the ids, in stack order.
inline TilePtr tileWith(const Position& position, const std::vector<uint16_t>& itemIds)
{
    auto tile = std::make_shared<Tile>(position);
    for (const uint16_t id : itemIds)
        tile->addThing(makeThing<Item>(id), -1);
    return tile;
}

// Fresh type tables and a clock the test sets; the session's and the
// configuration's map values back to their defaults at the end. The world
// tests' fixtures start and stop it; WorldTest does only that.
class FreshWorld
{
protected:
    void startFreshWorld()
    {
        g_things.init();
        setClock(1'000'000);
    }

    void stopFreshWorld()
    {
        g_things.terminate();
        g_game.setClientVersion(0);
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
            g_game.disableFeature(Crv::GameFeature(feature));
        g_game.enableTileThingLuaCallback(false);
        g_game.setLocalPlayer(nullptr);
        g_gameConfig = GameConfig{};
    }

    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};
};

class WorldTest : public ::testing::Test, protected FreshWorld
{
protected:
    void SetUp() override { startFreshWorld(); }
    void TearDown() override { stopFreshWorld(); }
};

} // namespace testsupport
