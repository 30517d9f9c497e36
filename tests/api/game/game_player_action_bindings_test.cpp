// g_game's walking, thing, trade and speech names through real Lua: each
// reaches its native action, which sends its message while the session can
// act; the values the natives answer come back to the script.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/assets/thing_type_manager.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace {

using testsupport::evalString;
using testsupport::HexIs;

// Calls g_game's player actions from Lua with a connected test protocol behind them and compares
// the messages it recorded byte for byte. The fixture applies a version profile, then goes online
// with a local player, which the actions need before they send. The later tests cover the
// refusals: offline, out of a parameter's range, and too wide for a message field. In those the
// protocol must have recorded nothing at all.
constexpr uint16_t kSword = 3031;

class GamePlayerActionBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kSword);
        // The expected bytes hold under this profile. Another one may change field widths, such as
        // the one-byte amount the last test relies on. Teardown undoes it with resetVersions.
        testsupport::applyProfile(g_game, {"1098", 1098, 1098, {}});
        m_player = testsupport::goOnline(m_protocol);
    }

    void TearDown() override
    {
        run("results = nil sword = nil collectgarbage()");
        // The session is reset first, while its protocol and player are still set; then both
        // pointers are cleared, or the global g_game would keep this test's objects alive into the
        // next one.
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        g_game.enableTileThingLuaCallback(false);
        // The step limit and the tile callback flag are changed by the first test and live in
        // g_game, so they are put back to the values other tests start from.
        g_game.setWalkMaxSteps(1);
        testsupport::resetVersions(g_game);
        g_things.terminate();
        ApiTest::TearDown();
    }

    // Built with the fixture object, so it already exists when SetUp hands it to goOnline; the
    // tests read the recorded messages from it.
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol = std::make_shared<testsupport::ConnectedProtocol>();
    std::shared_ptr<LocalPlayer> m_player;
};

} // namespace

TEST_F(GamePlayerActionBindingsTest, ActionNamesSendTheirMessagesAndAnswerTheScript)
{
    // Container 0 holds one sword, which gives findItemInContainers something to find and also
    // takes the first container id, on which the answer of open depends.
    auto container = std::make_shared<Container>(0, 20, "bag", nullptr, false, true, false, 1, 0);
    const ItemPtr stored = Item::create(kSword);
    container->onAddItems({stored});
    g_game.containers().addContainer(container);
    run(R"lua(
results = {}
sword = Item.create(3031)
sword:setPosition({x = 65535, y = 64, z = 0})
results.walk = tostring(g_game.walk(2)) .. ',' .. tostring(g_game.walk(8))
g_game.forceWalk(9)
g_game.turn(1)
g_game.stop()
g_game.autoWalk({1, 2}, {x = 100, y = 100, z = 7})
g_game.talk('hi')
g_game.talkChannel(7, 9, 'hi')
g_game.talkPrivate(5, 'Bo', 'hi')
g_game.useInventoryItem(3031)
g_game.look(sword, false)
g_game.move(sword, {x = 101, y = 200, z = 7}, 2)
g_game.moveToParentContainer(sword, 1)
g_game.rotate(sword)
g_game.wrap(sword)
g_game.equipItem(sword)
g_game.equipItemId(3031, 2)
g_game.requestItemInfo(sword, 1)
g_game.buyItem(sword, 100, true, false)
g_game.sellItem(sword, 3, true)
g_game.inspectNpcTrade(sword)
g_game.sendQuickLoot(1, nil)
local creature = Creature.create()
creature:setId(7)
g_game.useWith(sword, creature)
g_game.useInventoryItemWith(3031, creature)
g_game.requestTrade(sword, creature)
results.open = g_game.open(sword, nil)
results.found = tostring(g_game.findItemInContainers(3031, -1, 0) ~= nil) .. ',' ..
                tostring(g_game.findItemInContainers(3032, -1, 0) == nil)
g_game.setWalkMaxSteps(3)
g_game.enableTileThingLuaCallback(true)
results.accessors = g_game.getWalkMaxSteps() .. ',' .. tostring(g_game.isTileThingLuaCallbackEnabled())
)lua");
    // Direction 8 fits the parameter's range yet is refused with false and sends nothing.
    // forceWalk(9) likewise leaves no message in the list below.
    EXPECT_EQ(evalString("results.walk"), "true,false");
    // open answers the id the new window will get. Id 0 is taken by the container added above, so
    // the answer is 1, which is also the last byte of the final message.
    EXPECT_EQ(evalString("results.open"), "1");
    EXPECT_EQ(evalString("results.found"), "true,true");
    EXPECT_EQ(evalString("results.accessors"), "3,true");
    // The sword lies in the first slot of a container (65535, 64, 0).
    const char* const expected[] = {
        "67",
        "70",
        "69",
        "64 02 01 07",
        "96 01 02 00 68 69",
        "96 07 09 00 02 00 68 69",
        "96 05 02 00 42 6f 02 00 68 69",
        "82 ff ff 00 00 00 d7 0b 00 00",
        "8c ff ff 40 00 00 d7 0b 00",
        "78 ff ff 40 00 00 d7 0b 00 65 00 c8 00 07 02",
        "78 ff ff 40 00 00 d7 0b 00 ff ff 40 00 fe 01",
        "85 ff ff 40 00 00 d7 0b 00",
        "8b ff ff 40 00 00 d7 0b 00",
        "77 d7 0b 00",
        "77 d7 0b 02",
        "f3 00 d7 0b 01",
        "7a d7 0b 00 64 01 00",
        "7b d7 0b 00 03 01",
        "79 d7 0b 01",
        "8f 00 00 00 00 00 00 00 00",
        "84 ff ff 40 00 00 d7 0b 00 07 00 00 00",
        "84 ff ff 00 00 00 d7 0b 00 07 00 00 00",
        "7d ff ff 40 00 00 d7 0b 00 07 00 00 00",
        "82 ff ff 40 00 00 d7 0b 00 01",
    };
    // Numbers wider than a byte go low byte first: item 3031 is 0x0bd7 and appears as "d7 0b". In
    // the first move message the target 101, 200, 7 becomes "65 00 c8 00 07", followed by the
    // count "02". Inventory uses send 65535, 0, 0 in place of a slot position.
    std::vector<testing::Matcher<const std::string&>> matchers;
    for (const char* hex : expected)
        matchers.push_back(HexIs(hex));
    // The whole sequence is compared, so the messages must come in the order of the script's
    // calls, and one extra or missing message fails the test.
    EXPECT_THAT(m_protocol->sent(), testing::ElementsAreArray(matchers));
}

// Offline every action does nothing; walk and open answer their refusals.
TEST_F(GamePlayerActionBindingsTest, OfflineTheActionsAnswerTheirRefusals)
{
    // Only the online state changes; the protocol stays attached, so an empty record shows that
    // the actions themselves held back and not that there was nowhere to send.
    g_game.setOnline(false);
    run(R"lua(
results = {}
local sword = Item.create(3031)
results.walk = tostring(g_game.walk(0))
results.open = g_game.open(sword, nil)
g_game.talk('hi')
g_game.use(sword)
g_game.forceWalk(0)
)lua");
    EXPECT_EQ(evalString("results.walk"), "false");
    // Since 0 is a valid container id, a refused open answers -1.
    EXPECT_EQ(evalString("results.open"), "-1");
    EXPECT_TRUE(m_protocol->sent().empty());
}

// A number out of the range of the parameter it is for is the script's
// error, named after the argument, and nothing is sent or changed: it is
// never cut to its low bits.
TEST_F(GamePlayerActionBindingsTest, NumbersOutOfTheirParametersRangeAreTheScriptsError)
{
    struct Case
    {
        const char* call;
        const char* error;
    };
    // Several of these numbers would become valid if cut to their low bits: 65536 + 3031 would
    // turn into the sword's own id, 263 into mode 7 and 257 into direction 1. The wrong action
    // would then go out unnoticed, so each case expects an error that names the argument and its
    // full value.
    const Case cases[] = {
        {"g_game.walk(256)", "Direction 256 is out of the range 0 to 255"},
        {"g_game.forceWalk(-1)", "Direction -1 is out of the range 0 to 255"},
        {"g_game.turn(257)", "Direction 257 is out of the range 0 to 255"},
        {"g_game.autoWalk({1, 257}, {x = 100, y = 100, z = 7})", "Direction 257 is out of the range 0 to 255"},
        {"g_game.useInventoryItem(65536 + 3031)", "Item id 68567 is out of the range 0 to 65535"},
        {"g_game.useInventoryItemWith(-1, creature)", "Item id -1 is out of the range 0 to 65535"},
        {"g_game.findItemInContainers(3031, -1, 256)", "Tier 256 is out of the range 0 to 255"},
        {"g_game.talkChannel(263, 9, 'hi')", "Message mode 263 is out of the range 0 to 255"},
        {"g_game.talkChannel(7, 65536, 'hi')", "Channel id 65536 is out of the range 0 to 65535"},
        {"g_game.talkPrivate(261, 'Bo', 'hi')", "Message mode 261 is out of the range 0 to 255"},
        {"g_game.buyItem(sword, 70000, true, false)", "Amount 70000 is out of the range 0 to 65535"},
        {"g_game.sellItem(sword, 65536, true)", "Amount 65536 is out of the range 0 to 65535"},
        {"g_game.equipItemId(65536, 1)", "Item id 65536 is out of the range 0 to 65535"},
        {"g_game.equipItemId(3031, 256)", "Count or tier 256 is out of the range 0 to 255"},
        {"g_game.requestItemInfo(sword, 256)", "Index 256 is out of the range 0 to 255"},
        {"g_game.sendQuickLoot(256, nil)", "Quick loot variant 256 is out of the range 0 to 255"},
        {"g_game.setWalkMaxSteps(256)", "Walk max steps 256 is out of the range 0 to 255"},
    };
    // These are globals because each later run is a chunk of its own, which could not see locals
    // declared here.
    run(R"lua(
sword = Item.create(3031)
sword:setPosition({x = 65535, y = 64, z = 0})
creature = Creature.create()
creature:setId(7)
)lua");
    for (const Case& c : cases) {
        // pcall turns the script error into values: results[1] is false and results[2] the
        // message. The message is matched as a substring, so text that Lua puts around it does not
        // matter.
        run(std::string("results = {pcall(function() ") + c.call + " end)}");
        EXPECT_EQ(evalString("tostring(results[1])"), "false") << c.call;
        EXPECT_THAT(evalString("tostring(results[2])"), testing::HasSubstr(c.error)) << c.call;
        // Checked after every case, so a stray message is blamed on the call that sent it.
        EXPECT_TRUE(m_protocol->sent().empty()) << c.call;
    }
    // The last case asked for 256 steps, which would have become 0 if cut to a byte; the limit
    // must still be 1.
    EXPECT_EQ(g_game.getWalkMaxSteps(), 1);
    run("creature = nil");
}

// A value that fits the script's number but not its field in the message is
// refused by the message's builder; inside the script's call that is the
// script's error, and nothing goes (nor is the use told to the scripts).
TEST_F(GamePlayerActionBindingsTest, AFieldTooNarrowForTheValueIsTheScriptsError)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* call;
        const char* error;
    };
    // The first amount, 300, fits the 16-bit parameter but not a byte. In the second case every id
    // from 0 to 255 is taken, so the next free index is 256, one more than a byte holds. What
    // prepare does is not undone between cases, so the one that fills the containers comes last.
    const Case cases[] = {
        {"an amount of 300 without 16-bit amounts", [] {}, "g_game.buyItem(sword, 300, true, false)",
         "sendBuyItem: amount 300 does not fit its u8 field"},
        {"a use while containers 0 to 255 are open",
         [] {
             for (int id = 0; id < 256; ++id)
                 g_game.containers().addContainer(
                     std::make_shared<Container>(uint8_t(id), 20, "bag", nullptr, false, true, false, 0, 0));
         },
         "g_game.use(sword)", "sendUseItem: index 256 does not fit its u8 field"},
    };
    // The onUse handler notes each use told to scripts, so an empty `told` at the end shows that
    // the failed use never got as far as the handler.
    run(R"lua(
sword = Item.create(3031)
sword:setPosition({x = 65535, y = 64, z = 0})
told = {}
g_game.onUse = function() table.insert(told, 'onUse') end
)lua");
    for (const Case& c : cases) {
        c.prepare();
        run(std::string("results = {pcall(function() ") + c.call + " end)}");
        EXPECT_EQ(evalString("tostring(results[1])"), "false") << c.name;
        EXPECT_THAT(evalString("tostring(results[2])"), testing::HasSubstr(c.error)) << c.name;
        EXPECT_TRUE(m_protocol->sent().empty()) << c.name;
    }
    EXPECT_EQ(evalString("#told"), "0");
    run("told = nil g_game.onUse = nil");
}
