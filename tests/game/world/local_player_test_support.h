#pragma once

// What the local player's walking tests share: a row of grounds around the
// start on a settable clock, the player placed there with a pace of 700 ms
// a step, script handlers that record its events, and the session online
// with a protocol that records what it sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace testsupport {

// The messages the session sent, in order.
class RecordingProtocol : public ProtocolGame
{
public:
    bool isConnected() const override { return connected; }
    void sendStop() override { sent.push_back("stop"); }
    void sendAutoWalk(const std::vector<Crv::Direction>& path) override
    {
        sent.push_back("route " + std::to_string(path.size()));
    }
    void sendFollow(uint32_t id, uint32_t /*sequence*/) override { sent.push_back("follow " + std::to_string(id)); }
    void sendAttack(uint32_t id, uint32_t /*sequence*/) override { sent.push_back("attack " + std::to_string(id)); }

    bool connected = true;
    std::vector<std::string> sent;
};

class LocalPlayerWalkTest : public ::testing::Test, protected FreshWorld
{
protected:
    static constexpr uint16_t kGround = 1;
    // 150 ground speed at speed 220, rounded up to the 50 ms beat.
    static constexpr int kStep = 700;
    static constexpr uint16_t kSpeed = 220;
    const Position kStart{100, 100, 7};

    void SetUp() override
    {
        startFreshWorld();
        m_engine.start();
        registerCreatureClasses();
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<LocalPlayer, Player>();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150);
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(860);
        g_map.init();
        for (int dx = -3; dx <= 8; ++dx) {
            for (int dy = -3; dy <= 3; ++dy)
                g_map.addThing(makeThing<Item>(kGround), Position(kStart.x + dx, kStart.y + dy, 7));
        }
        // Made on the test's clock: its walk timer starts now.
        m_player = std::make_shared<LocalPlayer>();
        m_player->setId(1);
        m_player->setSpeed(kSpeed);
        g_map.addThing(m_player, kStart);
        g_game.setLocalPlayer(m_player);
        g_game.setProtocolGame(m_protocol);
        g_game.setOnline(true);
        push_luavalue(m_player);
        g_lua.setGlobal("player");
        runLua(R"lua(
events = {}
for _, name in ipairs({'onWalkFinish', 'onCancelWalk', 'onAutoWalkFail'}) do
    player[name] = function(self, ...)
        local parts = {name}
        for _, value in ipairs({...}) do table.insert(parts, tostring(value)) end
        table.insert(events, table.concat(parts, ' '))
    end
end
g_game = {onAutoWalk = function(p, path) table.insert(events, 'onAutoWalk ' .. #path) end}
)lua");
        // A fresh player's walk timer starts now: let one step's time pass.
        advance(kStep);
        runLua("events = {}");
    }

    void TearDown() override
    {
        m_player->stopAutoWalk();
        m_player->stopWalk();
        m_player->cancelAdjustInvalidPosEvent();
        runLua("player = nil events = nil g_game = nil");
        g_game.setOnline(false);
        g_game.setProtocolGame(nullptr);
        g_game.setWalkMaxSteps(0);
        g_game.setPing(-1);
        g_game.combat().setFollowingCreature(nullptr);
        g_map.clean();
        // Pending step events hold their creature until they run.
        advance(2000);
        advance(2000);
        g_game.setLocalPlayer(nullptr);
        m_player.reset();
        m_engine.stop();
        stopFreshWorld();
    }

    // Moves the clock on and runs what has come due.
    void advance(int millis)
    {
        m_now += millis;
        setClock(m_now);
        g_dispatcher.poll();
    }

    // Runs the clock on in small steps, as the walk updates come.
    void advanceInSteps(int millis)
    {
        for (int done = 0; done < millis; done += 10)
            advance(std::min(10, millis - done));
    }

    // The server's move of the player by one square: placed first, then told.
    void serverMove(const Position& from, const Position& to)
    {
        m_player->setPosition(to);
        m_player->walk(from, to);
    }

    static std::string events() { return evalString("table.concat(events, ', ')"); }

    Position east(int squares) const { return Position(kStart.x + squares, kStart.y, kStart.z); }

    LuaEngineSession m_engine;
    int64_t m_now = 1'000'000;
    LocalPlayerPtr m_player;
    std::shared_ptr<RecordingProtocol> m_protocol = std::make_shared<RecordingProtocol>();
};

} // namespace testsupport
