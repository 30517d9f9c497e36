// g_game's VIP names through real Lua: the list read as a table keyed by id
// with six-element entries, the requests reaching the server with their
// arguments, and numbers that do not fit their fields refused as script
// errors with nothing sent and nothing changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::evalString;

// Every test starts online with two entries, Ann under id 1 and Bob under 0xF0000001. The
// connected protocol records what is sent, so a test can compare both the messages and the list
// afterwards.
class VipBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_gameConfig.setLastSupportedVersion(testsupport::kNewestProfileVersion);
        testsupport::applyProfile(g_game, testsupport::kVersionProfiles.back());
        // Groups are part of what the tests edit: the expected edit message ends with a group
        // count of 1 and the group id 3.
        g_game.enableFeature(Crv::kFeatureVipGroups);
        m_protocol = std::make_shared<testsupport::ConnectedProtocol>();
        m_player = testsupport::goOnline(m_protocol);
        g_game.vipList().processVipAdd(1, "Ann", 1, "healer", 7, true, {2, 9});
        // This id is 4026531841, above the signed 32-bit maximum of 2147483647, so a conversion
        // through a signed int would show up as a negative key.
        g_game.vipList().processVipAdd(0xF0000001, "Bob", 0, "", 0, false, {});
    }

    void TearDown() override
    {
        run("results = nil");
        // The game state is reset while the protocol is still set; after that the protocol is
        // dropped and the versions and the configuration go back to their defaults.
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        testsupport::resetVersions(g_game);
        g_gameConfig = GameConfig{};
        ApiTest::TearDown();
    }

    // Gives the sent message bodies as hex text in the order they went out, so that a mismatch
    // prints readable bytes.
    std::vector<std::string> sentHex() const
    {
        std::vector<std::string> list;
        for (const auto& body : m_protocol->sent())
            list.push_back(testsupport::hexOf(body));
        return list;
    }

    // The test shares ownership of the protocol with the game, which keeps the recorded messages
    // readable for as long as the fixture lives.
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol;
    std::shared_ptr<LocalPlayer> m_player;
};

std::string hex(const Bytes& bytes)
{
    return testsupport::hexOf(bytes.bytes());
}

} // namespace

TEST_F(VipBindingsTest, ScriptsReadTheListKeyedById)
{
    // pairs visits keys in no fixed order, so the formatted entries are sorted before they are
    // joined. The trailing #entry proves that each entry is a plain sequence of six elements.
    run(R"lua(
        local parts = {}
        for id, entry in pairs(g_game.getVips()) do
            parts[#parts + 1] = string.format('%d=%s,%d,%s,%d,%s,{%s},%d', id, entry[1], entry[2], entry[3],
                entry[4], tostring(entry[5]), table.concat(entry[6], ' '), #entry)
        end
        table.sort(parts)
        results = table.concat(parts, ';')
    )lua");
    EXPECT_EQ(evalString("results"), "1=Ann,1,healer,7,true,{2 9},6;4026531841=Bob,0,,0,false,{},6");
}

TEST_F(VipBindingsTest, RequestsReachTheServer)
{
    run(R"lua(
        g_game.addVip('Cid')
        g_game.editVip(1, 'medic', 4294967295, false, {3})
        g_game.editVipGroups(2, 9, 'mates')
        g_game.removeVip(4026531841)
        g_game.removeVip(5)
    )lua");
    // Five calls give four messages: id 5 is not in the list, so removing it sends nothing. The
    // icon 4294967295 is the largest that fits and goes out as 0xFFFFFFFF.
    EXPECT_EQ(sentHex(), (std::vector<std::string>{
                             hex(Bytes().u8(0xDC).string("Cid")),
                             hex(Bytes().u8(0xDE).u32(1).string("medic").u32(0xFFFFFFFF).u8(0).u8(1).u8(3)),
                             hex(Bytes().u8(0xDF).u8(2).u8(9).string("mates")),
                             hex(Bytes().u8(0xDD).u32(0xF0000001)),
                         }));
    const auto vips = g_game.vipList().getVips();
    // Bob is gone as soon as his removal is sent, whereas adding Cid puts nothing in the list by
    // itself. The size is asserted first because at(1) throws when Ann is missing.
    ASSERT_EQ(vips.size(), 1u);
    EXPECT_EQ(vips.at(1), (GameVipList::VipEntry{"Ann", 1, "medic", 0xFFFFFFFF, false, {3}}));
}

TEST_F(VipBindingsTest, NumbersPastTheirFieldsAreScriptErrors)
{
    // Several numbers would hit something real if they were cut to their field: 4294967297 wraps
    // to 1, which is Ann's id, and 257 wraps to 1 in a byte.
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"g_game.removeVip(-1)", "VIP id -1 is out of the range 0 to 4294967295"},
        {"g_game.removeVip(4294967297)", "VIP id 4294967297 is out of the range 0 to 4294967295"},
        {"g_game.editVip(4294967296, '', 0, false, {})", "VIP id 4294967296 is out of the range 0 to 4294967295"},
        {"g_game.editVip(1, '', -2, false, {})", "VIP icon -2 is out of the range 0 to 4294967295"},
        {"g_game.editVip(1, '', 0, false, {1, 256})", "VIP group 256 is out of the range 0 to 255"},
        {"g_game.editVipGroups(257, 1, 'x')", "VIP group edit 257 is out of the range 0 to 255"},
        {"g_game.editVipGroups(1, -1, 'x')", "VIP group -1 is out of the range 0 to 255"},
        {"g_game.removeVip('one')", ""},
        {"g_game.editVip(1, '', 0, false, 5)", ""},
    };
    // One snapshot serves all cases, so a change made by any call also shows in the cases after
    // it.
    const auto before = g_game.vipList().getVips();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // pcall turns the expected error into a result to inspect; without it the error would
        // leave the script before results was set.
        run(std::string("local ok, err = pcall(function() ") + c.call +
            " end) results = tostring(ok) .. ' ' .. tostring(err)");
        const std::string result = evalString("results");
        EXPECT_THAT(result, ::testing::StartsWith("false "));
        EXPECT_THAT(result, ::testing::HasSubstr(c.error));
        EXPECT_EQ(m_protocol->sent(), std::vector<std::string>{});
        EXPECT_EQ(g_game.vipList().getVips(), before);
    }
}

// An edit whose message cannot go leaves the entry as the server has it. A
// refusal (here: no room for the padded frame behind a 65516-byte
// description) is the script's error; a message past the buffer's end is
// only logged, as for every request, and the script goes on.
TEST_F(VipBindingsTest, AnEditThatCannotGoLeavesTheEntry)
{
    // The first message is 65516 + 13 = 65529 bytes: 1 for the opcode, 4 for the id, 2 for the
    // string's length, 4 for the icon, 1 for the flag and 1 for the group count.
    const struct
    {
        int length;
        const char* result;
    } cases[] = {
        {65516, "false C++ call failed: sendEditVip: a message of 65529 bytes leaves no room for the 6 bytes its frame "
                "appends"},
        {65530, "true nil"},
    };
    const auto before = g_game.vipList().getVips();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The description is built inside Lua, so only its length appears in the script text.
        // pcall gets the function and its arguments directly, with no wrapper.
        run("local ok, err = pcall(g_game.editVip, 1, string.rep('x', " + std::to_string(c.length) +
            "), 0, false, {}) results = tostring(ok) .. ' ' .. tostring(err)");
        // Only the start is compared, so whatever Lua adds after the error text does not matter.
        EXPECT_THAT(evalString("results"), ::testing::StartsWith(c.result));
        EXPECT_EQ(m_protocol->sent(), std::vector<std::string>{});
        // In the second case the script sees success, yet the entry must still be the old one,
        // because nothing reached the server.
        EXPECT_EQ(g_game.vipList().getVips(), before);
    }
}
