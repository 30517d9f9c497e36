// g_game's one-call requests through real Lua: every name reaches its
// native request, which sends its message with the script's values in
// order; a number out of its parameter's range is the script's error and
// sends nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/assets/thing_type_manager.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"

namespace {

using testsupport::evalString;
using testsupport::hexOf;

// Items of the assets: the market sends a tier only for the classified one
// (3000, b8 0b); 3001 (b9 0b) has none.
constexpr uint16_t kClassifiedItem = 3000;
constexpr uint16_t kPlainItem = 3001;

// Each test starts with an online session at 1412 whose protocol keeps the messages it is given,
// so a script call can be checked by the bytes it leaves behind. The scripts lean on two things
// made here: container 5 and the Lua global pos.
class GameRequestBindingsTest : public testsupport::ApiTest
{
protected:
    // The order matters: the names are registered before a script can call them, the item types
    // and the version profile exist before the session goes online, and pos is set last through
    // the Lua state that ApiTest has prepared.
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        // A classification above zero is what makes the market send a tier. browseMarket(3, 3000,
        // 5) therefore ends in 05, while browseMarket(3, 0x0102, 5) stops after the item id and
        // drops the 5.
        testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(4);
        testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
        // The version and the features are part of the expected bytes: change this list and rows
        // of the big table may send something else or nothing. Take a new request's needs into
        // account here before adding its row.
        testsupport::applyProfile(
            g_game, {"1412",
                     1412,
                     1412,
                     {Crv::kFeatureContainerPagination, Crv::kFeatureBrowseField, Crv::kFeaturePlayerMounts,
                      Crv::kFeatureStoreOpenService, Crv::kFeatureChangeMapAwareRange}});
        m_player = testsupport::goOnline(m_protocol);
        // The scripts look this container up with g_game.getContainer(5), and the requests made
        // with it carry the id as 05, as in 88 05 for openParent.
        g_game.containers().addContainer(m_container);
        // The coordinates are picked so that each byte can be told apart: 258 is 0x0102 and 772 is
        // 0x0304, so pos travels as 02 01 04 03 07, low byte first.
        run("pos = {x = 258, y = 772, z = 7}");
    }

    // g_game and g_things are globals shared with the other tests of the program, so what SetUp
    // put into them is taken out again here before the base class tears down.
    void TearDown() override
    {
        // Lua lets go first: with the globals cleared and a full collection run, objects held only
        // by scripts are released while the game and the assets still exist.
        run("results = nil pos = nil collectgarbage()");
        // The session is reset while its protocol and player are still set; only then are the two
        // pointers cleared and the versions put back.
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        testsupport::resetVersions(g_game);
        // The item types go after the session and the scripts, which may still refer to them until
        // then.
        g_things.terminate();
        ApiTest::TearDown();
    }

    // Returns the messages sent since the last call, one hex string for each in sending order, and
    // forgets them. Calling it just to throw the result away is how a test starts from an empty
    // record.
    std::vector<std::string> take()
    {
        std::vector<std::string> hex;
        for (const auto& message : m_protocol->sent())
            hex.push_back(hexOf(message));
        // Without this the next case would also see the messages of the case before it.
        m_protocol->clearSent();
        return hex;
    }

    // Shared with g_game once the session is online; the fixture's own pointer lets take() read
    // the messages directly.
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol = std::make_shared<testsupport::ConnectedProtocol>();
    std::shared_ptr<LocalPlayer> m_player;
    // The first argument, 5, is the id under which the scripts find the container.
    ContainerPtr m_container = std::make_shared<Container>(5, 20, "bag", nullptr, true, true, false, 0, 0);
};

// One row of the table: a Lua statement and the message it must produce.
struct ScriptCase
{
    const char* call;
    // The hex of the single expected message, with a space between bytes; an empty string means
    // that nothing may be sent. It is a std::string because the wheel's row is put together at run
    // time.
    std::string sent;
};

} // namespace

TEST_F(GameRequestBindingsTest, EveryRequestNameSendsItsMessage)
{
    // The opcode 62 and the first slot: the script passes {1}, so slot 0 holds 1 as the two bytes
    // 01 00.
    std::string wheelPoints = "62 01 00";
    // Starts at 1 because slot 0 is already written. The 35 rounds add a zero pair each, which
    // makes 36 slots in the message although the script's list has one entry: missing entries go
    // as 0.
    for (int slot = 1; slot < 36; ++slot)
        wheelPoints += " 00 00";
    // The last four arguments, 2 to 5, each follow a 01 byte and take two bytes, so 2 becomes 01
    // 02 00; a single 00 closes the message.
    wheelPoints += " 01 02 00 01 03 00 01 04 00 01 05 00 00";
    // Arguments such as 0x01020304 have a different value in every byte, so a wrong order or width
    // shows in the hex: it goes as 04 03 02 01. A string is a two-byte length and its characters,
    // 'Bo' being 02 00 42 6f. Some rows come in pairs because one argument decides which others
    // are sent: createMarketOffer drops the tier 7 for item 3001 but sends tier 04 for 3000, and
    // buyStoreOffer sends its last two arguments for type 5 but not for type 1.
    const ScriptCase cases[] = {
        {"g_game.openParent(g_game.getContainer(5))", "88 05"},
        {"g_game.close(g_game.getContainer(5))", "87 05"},
        {"g_game.refreshContainer(g_game.getContainer(5))", "ca 05"},
        {"g_game.refreshContainer(nil)", ""},
        {"g_game.openPrivateChannel('Bo')", "9a 02 00 42 6f"},
        {"g_game.requestChannels()", "97"},
        {"g_game.joinChannel(0x0203)", "98 03 02"},
        {"g_game.leaveChannel(0x0203)", "99 03 02"},
        {"g_game.closeNpcChannel()", "9e"},
        {"g_game.openOwnChannel()", "aa"},
        {"g_game.inviteToOwnChannel('Bo')", "ab 02 00 42 6f"},
        {"g_game.excludeFromOwnChannel('Bo')", "ac 02 00 42 6f"},
        {"g_game.partyInvite(0x01020304)", "a3 04 03 02 01"},
        {"g_game.partyJoin(0x01020304)", "a4 04 03 02 01"},
        {"g_game.partyRevokeInvitation(0x01020304)", "a5 04 03 02 01"},
        {"g_game.partyPassLeadership(0x01020304)", "a6 04 03 02 01"},
        {"g_game.partyLeave()", "a7"},
        {"g_game.partyShareExperience(true)", "a8 01"},
        {"g_game.sendPartyAnalyzerReset()", "2b 00"},
        {"g_game.sendPartyAnalyzerPriceType()", "2b 01"},
        {"g_game.sendPartyAnalyzerPriceValue()", "2b 02"},
        {"g_game.requestOutfit()", "d2"},
        {"g_game.changeOutfit({type = 128})", "d3 00 80 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"g_game.closeNpcTrade()", "7c"},
        {"g_game.inspectTrade(true, 2)", "7e 01 02"},
        {"g_game.acceptTrade()", "7f"},
        {"g_game.rejectTrade()", "80"},
        {"g_game.openRuleViolation('Bo')", "9b 02 00 42 6f"},
        {"g_game.closeRuleViolation('Bo')", "9c 02 00 42 6f"},
        {"g_game.cancelRuleViolation()", "9d"},
        {"g_game.reportBug('hi')", "e6 03 02 00 68 69"},
        {"g_game.reportRuleViolation('Bo', 1, 2, 'c', 's', 0x0304, true)",
         "e7 02 00 42 6f 01 02 01 00 63 01 00 73 04 03 01"},
        {"g_game.editText(0x01020304, 'hi')", "89 04 03 02 01 02 00 68 69"},
        {"g_game.editList(0x01020304, 5, 'hi')", "8a 05 04 03 02 01 02 00 68 69"},
        {"g_game.requestQuestLog()", "f0"},
        {"g_game.requestQuestLine(0x0102)", "f1 02 01"},
        {"g_game.mount(true)", "d4 01"},
        {"g_game.changeMapAwareRange(9, 10)", "33 09 0a"},
        {"g_game.answerModalDialog(0x01020304, 5, 6)", "f9 04 03 02 01 05 06"},
        {"g_game.browseField(pos)", "cb 02 01 04 03 07"},
        {"g_game.seekInContainer(3, 0x0102)", "cc 03 02 01"},
        {"g_game.buyStoreOffer(0x01020304, 1, 'a', 2, 'b')", "fc 04 03 02 01 01 01 00 61"},
        {"g_game.buyStoreOffer(0x01020304, 5, 'a', 2, 'b')", "fc 04 03 02 01 05 01 00 61 02 01 00 62"},
        {"g_game.sendRequestStoreSearch('ab', 5, 6)", "fb 05 02 00 61 62 05 06"},
        {"g_game.sendRequestStoreOfferById(0x01020304, 5, 6)", "fb 04 04 03 02 01 05 06"},
        {"g_game.sendRequestStorePremiumBoost()", "fb 01 01"},
        {"g_game.sendRequestUsefulThings(5)", "fb 03 05"},
        {"g_game.sendRequestStoreHome()", "fb 00"},
        {"g_game.requestTransactionHistory(0x01020304, 5)", "fe 04 03 02 01 05"},
        {"g_game.requestStoreOffers('a', 'b', 5, 6)", "fb 02 01 00 61 01 00 62 05 06"},
        {"g_game.openStore(1, 'ab')", "fa 01 02 00 61 62"},
        {"g_game.transferCoins('Bo', 0xFFFFFFFF)", "ef 02 00 42 6f ff ff ff ff"},
        {"g_game.openTransactionHistory(5)", "fd 05"},
        {"g_game.leaveMarket()", "f4"},
        {"g_game.browseMarket(3, 0x0102, 5)", "f5 03 02 01"},
        {"g_game.browseMarket(3, 3000, 5)", "f5 03 b8 0b 05"},
        {"g_game.createMarketOffer(2, 3001, 7, 0x0304, 0x0506070809, 1)",
         "f6 02 b9 0b 04 03 09 08 07 06 05 00 00 00 01"},
        {"g_game.createMarketOffer(0, 3000, 4, 0x0304, 0x0506070809, 1)",
         "f6 00 b8 0b 04 04 03 09 08 07 06 05 00 00 00 01"},
        {"g_game.cancelMarketOffer(0x01020304, 0x0506)", "f7 04 03 02 01 06 05"},
        {"g_game.acceptMarketOffer(0x01020304, 0x0506, 0x0708)", "f8 04 03 02 01 06 05 08 07"},
        {"g_game.preyAction(1, 4, 0x0203)", "eb 01 04 03 02"},
        {"g_game.preyRequest()", "ed"},
        {"g_game.bountyTaskAction(3, 3)", "5f 02 02"},
        {"g_game.weeklyTaskAction(0, 9)", "5f 09 03"},
        {"g_game.taskHuntingShopRequest()", "5f 0a"},
        {"g_game.taskHuntingShopPurchase(4)", "5f 0b 04 00"},
        {"g_game.bountyTalismanUpgrade(3)", "5f 07 03"},
        {"g_game.bountyPreferredAction(2, 5, 6)", "5f 0f 05 00 06 00"},
        {"g_game.vaelsignFightAction(0x0102)", "ba 02 01"},
        {"g_game.openPortableForgeRequest()", "ed"},
        {"g_game.forgeRequest(0, true, 0x0102, 3, 0x0405, false, true)", "bf 00 01 02 01 03 05 04 00 01"},
        {"g_game.forgeRequest(1, true, 0x0102, 3, 0x0405, false, false)", "bf 01 01 02 01 03 05 04 00 00"},
        {"g_game.forgeRequest(0, false, 0x0102, 3, 0x0405, true, false)", "bf 00 00 02 01 03 05 04 01 00"},
        {"g_game.sendForgeBrowseHistoryRequest(5)", "c0 05"},
        {"g_game.applyImbuement(1, 0x02030405, true)", "d5 01 05 04 03 02 01"},
        {"g_game.clearImbuement(1)", "d6 01"},
        {"g_game.closeImbuingWindow()", "d7"},
        {"g_game.selectImbuementItem(0x0102, pos, 3)", "b2 01 02 01 04 03 07 02 01 03"},
        {"g_game.selectImbuementScroll()", "b2 02"},
        {"g_game.stashWithdraw(0x0102, 0x03040506, 7)", "28 03 02 01 06 05 04 03 07"},
        {"g_game.stashStowItem(pos, 0x0102, 0x0304, 5, 0)", "28 00 02 01 04 03 07 02 01 05 04 03 00 00"},
        {"g_game.requestHighscore(1, 2, 0x03040506, 'w', 7, 8, 0x090a, 11)",
         "b1 01 02 06 05 04 03 01 00 77 07 08 0a 09 0b"},
        {"g_game.imbuementDurations(true)", "60 01"},
        {"g_game.requestBless()", "cf"},
        {"g_game.requestQuickLootBlackWhiteList(1, 2, {0x0304, 0x0506})", "91 01 02 00 04 03 06 05"},
        {"g_game.requestQuickLootBlackWhiteList(1, 5, {0x0304, 0x0506})", "91 01 05 00 04 03 06 05"},
        {"g_game.openContainerQuickLoot(0, 2, pos, 0x0304, 5, true)", "90 00 02 02 01 04 03 07 04 03 05"},
        {"g_game.openContainerQuickLoot(3, 2, pos, 0x0304, 5, true)", "90 03 01"},
        {"g_game.sendGmTeleport(pos)", "73 02 01 04 03 07"},
        {"g_game.inspectionNormalObject(pos)", "cd 00 02 01 04 03 07"},
        {"g_game.inspectionObject(3, 0x0102, 4)", "cd 03 02 01 04"},
        {"g_game.inspectCharacter(0x01020304, 5)", "ce 05 04 03 02 01"},
        {"g_game.requestBestiary()", "e1"},
        {"g_game.requestBestiaryOverview('', true, {0x0102, 0x0304})", "e2 01 02 00 02 01 04 03"},
        {"g_game.requestBestiarySearch(0x0102)", "e3 02 01"},
        {"g_game.BuyCharmRune(1, 2, 0x0304)", "e4 01 02 04 03"},
        {"g_game.requestCharacterInfo(0x01020304, 3, 0x0506, 0x0708)", "e5 04 03 02 01 03 06 05 08 07"},
        {"g_game.requestWarlordexInfo()", "ae"},
        {"g_game.requestBossSlootInfo()", "af"},
        {"g_game.requestBossSlotAction(1, 0x02030405)", "b0 01 05 04 03 02"},
        {"g_game.sendStatusTrackerBestiary(0x0102, true)", "2a 02 01 01"},
        {"g_game.sendEncyclopediaHouseAuction(8, 0x01020304, 5, 6, 'x')", "ad 08"},
        {"g_game.sendEncyclopediaHouseAuction(3, 0x01020304, 0x05060708, 0x0a0b0c0d0e0f10, 'xy')",
         "ad 03 04 03 02 01 08 07 06 05 02 00 78 79 10 0f 0e 0d 0c 0b 0a 00"},
        {"g_game.sendOpenRewardWall()", "d8"},
        {"g_game.requestOpenRewardHistory()", "d9"},
        {"g_game.requestGetRewardDaily(1, {[0x0304] = 5, [0x0102] = 6})", "da 01 02 02 01 06 04 03 05"},
        {"g_game.sendRequestTrackerQuestLog({0x0102, 0x0304}, true, false, 5)", "d0 02 02 01 04 03 01 00 05"},
        {"g_game.openWheel(0x01020304)", "61 04 03 02 01"},
        {"g_game.sendApplyWheelPoints({1}, 2, 3, 4, 5)", wheelPoints},
        {"g_game.gemAction(0, 0x0102, 3)", "e7 00 02 01"},
        {"g_game.gemAction(4, 5, 6)", "e7 04 05 06"},
        {"g_game.sendWeaponProficiencyAction(0, 0x0102)", "b3 00 02 01"},
        {"g_game.sendWeaponProficiencyApply(0x0102, {3, 4}, {5, 6})", "b3 03 02 01 02 03 05 04 06"},
        {"g_game.sendStartOfflineTraining(2)", "74 02"},
        {"g_game.sendTutorialChangeVocation(2)", "6e 02"},
        {"g_game.sendSondralOptions(true, false, true, false, false, true, {'A'}, {}, {'B', 'C'}, {})", ""},
    };
    // The rows share one session and run in order, so a call that changes the session's state can
    // affect the rows after it.
    for (const ScriptCase& c : cases) {
        // Drops whatever is still recorded, so the check below sees this row's messages alone.
        take();
        run(c.call);
        // An empty expectation becomes an empty list, not a list with one empty string. A row thus
        // passes with exactly one message of the right bytes, or with none at all; a second
        // message fails it too. The call is printed to tell which row broke.
        EXPECT_EQ(take(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent}) << c.call;
    }
    // Allowed by the login, the locating-spell options go.
    g_game.setCanSondralOptions(true);
    // The same call as the table's last row, which sent nothing; only the permission set just
    // above differs.
    run("g_game.sendSondralOptions(true, false, true, false, false, true, {'A'}, {}, {'B', 'C'}, {})");
    // After the opcode ca come the six flags as 01 00 01 00 00 01. Each list is a two-byte count
    // and its strings: {'A'} is 01 00 then 01 00 41, the empty list is 00 00, {'B', 'C'} is 02 00
    // with two strings, and the last list is 00 00 again.
    EXPECT_EQ(take(),
              std::vector<std::string>{"ca 01 00 01 00 00 01 01 00 01 00 41 00 00 02 00 01 00 42 01 00 43 00 00"});
}

// A number out of its parameter's range is the script's error, named after
// the argument, and nothing is sent: it is never cut to its low bits.
TEST_F(GameRequestBindingsTest, NumbersOutOfTheirParametersRangeAreTheScriptsError)
{
    // The limits are tried one step outside where possible: 65536 for two bytes, 4294967296 for
    // four, 256 for one, and -1 below. 259 would become 3 if cut to a byte, a path index the
    // request accepts. List entries, map keys and map values are checked as well: {1, 65536} fails
    // although its first entry fits.
    const struct
    {
        const char* call;
        // Searched for inside the script's error, so text around it does not matter. The last row
        // asks only that the error names createMarketOffer.
        const char* error;
    } cases[] = {
        {"g_game.joinChannel(65536)", "Channel id 65536 is out of the range 0 to 65535"},
        {"g_game.leaveChannel(-1)", "Channel id -1 is out of the range 0 to 65535"},
        {"g_game.partyInvite(4294967296)", "Creature id 4294967296 is out of the range 0 to 4294967295"},
        {"g_game.inspectTrade(true, 256)", "Trade index 256 is out of the range 0 to 255"},
        {"g_game.transferCoins('Bo', 4294967296)", "Amount 4294967296 is out of the range 0 to 4294967295"},
        {"g_game.bountyTalismanUpgrade(259)", "Path index 259 is out of the range 0 to 255"},
        {"g_game.requestBestiaryOverview('', true, {1, 65536})", "Race id 65536 is out of the range 0 to 65535"},
        {"g_game.sendWeaponProficiencyApply(1, {256}, {1})", "Value 256 is out of the range 0 to 255"},
        {"g_game.requestGetRewardDaily(1, {[70000] = 1})", "Item id 70000 is out of the range 0 to 65535"},
        {"g_game.requestGetRewardDaily(1, {[7] = 300})", "Count 300 is out of the range 0 to 255"},
        {"g_game.createMarketOffer(1, 2, 0, 3, -1, 0)", "createMarketOffer"},
    };
    for (const auto& c : cases) {
        // pcall turns the error into a value: results[1] is false and results[2] is the message.
        // The call is wrapped in a function so that everything in it runs under pcall; without
        // that the error would end the chunk before results is set.
        run(std::string("results = {pcall(function() ") + c.call + " end)}");
        EXPECT_EQ(evalString("tostring(results[1])"), "false") << c.call;
        EXPECT_THAT(evalString("tostring(results[2])"), testing::HasSubstr(c.error)) << c.call;
        // No take() comes before the call, so the first row also depends on SetUp leaving no
        // message recorded.
        EXPECT_EQ(take(), std::vector<std::string>{}) << c.call;
    }
}

// A value that fits its parameter but not its field in the message is
// refused by the builder: the script's error, and nothing goes.
TEST_F(GameRequestBindingsTest, AFieldTooNarrowForTheValueIsTheScriptsError)
{
    // 256 is the first value past a byte. It gets through the parameter's own check, so the
    // refusal comes later, while the message is being built; the same request with 5 goes out as
    // c0 05.
    run("results = {pcall(function() g_game.sendForgeBrowseHistoryRequest(256) end)}");
    EXPECT_EQ(evalString("tostring(results[1])"), "false");
    EXPECT_THAT(evalString("tostring(results[2])"),
                testing::HasSubstr("sendForgeBrowseHistoryRequest: page 256 does not fit its u8 field"));
    // The opcode is not sent alone either: a message whose building fails is dropped whole.
    EXPECT_EQ(take(), std::vector<std::string>{});
}
