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
#include "game/session/game_requests.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"

namespace {

using testsupport::evalString;
using testsupport::hexOf;

// Items of the assets: the market sends a tier only for the classified one
// (3000, b8 0b); 3001 (b9 0b) has none.
constexpr uint16_t kClassifiedItem = 3000;
constexpr uint16_t kPlainItem = 3001;

class GameRequestBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(4);
        testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
        testsupport::applyProfile(
            g_game, {"1412",
                     1412,
                     1412,
                     {Crv::kFeatureContainerPagination, Crv::kFeatureBrowseField, Crv::kFeaturePlayerMounts,
                      Crv::kFeatureStoreOpenService, Crv::kFeatureChangeMapAwareRange}});
        m_player = testsupport::goOnline(m_protocol);
        g_game.addContainer(m_container);
        run("pos = {x = 258, y = 772, z = 7}");
    }

    void TearDown() override
    {
        run("results = nil pos = nil collectgarbage()");
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        testsupport::resetVersions(g_game);
        g_things.terminate();
        ApiTest::TearDown();
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> hex;
        for (const auto& message : m_protocol->sent())
            hex.push_back(hexOf(message));
        m_protocol->clearSent();
        return hex;
    }

    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol = std::make_shared<testsupport::ConnectedProtocol>();
    std::shared_ptr<LocalPlayer> m_player;
    ContainerPtr m_container = std::make_shared<Container>(5, 20, "bag", nullptr, true, true, false, 0, 0);
};

struct ScriptCase
{
    const char* call;
    std::string sent;
};

} // namespace

TEST_F(GameRequestBindingsTest, EveryRequestNameSendsItsMessage)
{
    std::string wheelPoints = "62 01 00";
    for (int slot = 1; slot < 36; ++slot)
        wheelPoints += " 00 00";
    wheelPoints += " 01 02 00 01 03 00 01 04 00 01 05 00 00";
    const ScriptCase cases[] = {
        {"gamerequests::openParent(g_game, g_game.getContainer(5))", "88 05"},
        {"gamerequests::close(g_game, g_game.getContainer(5))", "87 05"},
        {"gamerequests::refreshContainer(g_game, g_game.getContainer(5))", "ca 05"},
        {"gamerequests::refreshContainer(g_game, nil)", ""},
        {"gamerequests::openPrivateChannel(g_game, 'Bo')", "9a 02 00 42 6f"},
        {"gamerequests::requestChannels(g_game)", "97"},
        {"gamerequests::joinChannel(g_game, 0x0203)", "98 03 02"},
        {"gamerequests::leaveChannel(g_game, 0x0203)", "99 03 02"},
        {"gamerequests::closeNpcChannel(g_game)", "9e"},
        {"gamerequests::openOwnChannel(g_game)", "aa"},
        {"gamerequests::inviteToOwnChannel(g_game, 'Bo')", "ab 02 00 42 6f"},
        {"gamerequests::excludeFromOwnChannel(g_game, 'Bo')", "ac 02 00 42 6f"},
        {"gamerequests::partyInvite(g_game, 0x01020304)", "a3 04 03 02 01"},
        {"gamerequests::partyJoin(g_game, 0x01020304)", "a4 04 03 02 01"},
        {"gamerequests::partyRevokeInvitation(g_game, 0x01020304)", "a5 04 03 02 01"},
        {"gamerequests::partyPassLeadership(g_game, 0x01020304)", "a6 04 03 02 01"},
        {"gamerequests::partyLeave(g_game)", "a7"},
        {"gamerequests::partyShareExperience(g_game, true)", "a8 01"},
        {"gamerequests::sendPartyAnalyzerReset(g_game)", "2b 00"},
        {"gamerequests::sendPartyAnalyzerPriceType(g_game)", "2b 01"},
        {"gamerequests::sendPartyAnalyzerPriceValue(g_game)", "2b 02"},
        {"gamerequests::requestOutfit(g_game)", "d2"},
        {"gamerequests::changeOutfit(g_game, {type = 128})", "d3 00 80 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"gamerequests::closeNpcTrade(g_game)", "7c"},
        {"gamerequests::inspectTrade(g_game, true, 2)", "7e 01 02"},
        {"gamerequests::acceptTrade(g_game)", "7f"},
        {"gamerequests::rejectTrade(g_game)", "80"},
        {"gamerequests::openRuleViolation(g_game, 'Bo')", "9b 02 00 42 6f"},
        {"gamerequests::closeRuleViolation(g_game, 'Bo')", "9c 02 00 42 6f"},
        {"gamerequests::cancelRuleViolation(g_game)", "9d"},
        {"gamerequests::reportBug(g_game, 'hi')", "e6 03 02 00 68 69"},
        {"gamerequests::reportRuleViolation(g_game, 'Bo', 1, 2, 'c', 's', 0x0304, true)",
         "e7 02 00 42 6f 01 02 01 00 63 01 00 73 04 03 01"},
        {"gamerequests::editText(g_game, 0x01020304, 'hi')", "89 04 03 02 01 02 00 68 69"},
        {"gamerequests::editList(g_game, 0x01020304, 5, 'hi')", "8a 05 04 03 02 01 02 00 68 69"},
        {"gamerequests::requestQuestLog(g_game)", "f0"},
        {"gamerequests::requestQuestLine(g_game, 0x0102)", "f1 02 01"},
        {"gamerequests::mount(g_game, true)", "d4 01"},
        {"gamerequests::changeMapAwareRange(g_game, 9, 10)", "33 09 0a"},
        {"gamerequests::answerModalDialog(g_game, 0x01020304, 5, 6)", "f9 04 03 02 01 05 06"},
        {"gamerequests::browseField(g_game, pos)", "cb 02 01 04 03 07"},
        {"gamerequests::seekInContainer(g_game, 3, 0x0102)", "cc 03 02 01"},
        {"gamerequests::buyStoreOffer(g_game, 0x01020304, 1, 'a', 2, 'b')", "fc 04 03 02 01 01 01 00 61"},
        {"gamerequests::buyStoreOffer(g_game, 0x01020304, 5, 'a', 2, 'b')", "fc 04 03 02 01 05 01 00 61 02 01 00 62"},
        {"gamerequests::sendRequestStoreSearch(g_game, 'ab', 5, 6)", "fb 05 02 00 61 62 05 06"},
        {"gamerequests::sendRequestStoreOfferById(g_game, 0x01020304, 5, 6)", "fb 04 04 03 02 01 05 06"},
        {"gamerequests::sendRequestStorePremiumBoost(g_game)", "fb 01 01"},
        {"gamerequests::sendRequestUsefulThings(g_game, 5)", "fb 03 05"},
        {"gamerequests::sendRequestStoreHome(g_game)", "fb 00"},
        {"gamerequests::requestTransactionHistory(g_game, 0x01020304, 5)", "fe 04 03 02 01 05"},
        {"gamerequests::requestStoreOffers(g_game, 'a', 'b', 5, 6)", "fb 02 01 00 61 01 00 62 05 06"},
        {"gamerequests::openStore(g_game, 1, 'ab')", "fa 01 02 00 61 62"},
        {"gamerequests::transferCoins(g_game, 'Bo', 0xFFFFFFFF)", "ef 02 00 42 6f ff ff ff ff"},
        {"gamerequests::openTransactionHistory(g_game, 5)", "fd 05"},
        {"gamerequests::leaveMarket(g_game)", "f4"},
        {"gamerequests::browseMarket(g_game, 3, 0x0102, 5)", "f5 03 02 01"},
        {"gamerequests::browseMarket(g_game, 3, 3000, 5)", "f5 03 b8 0b 05"},
        {"gamerequests::createMarketOffer(g_game, 2, 3001, 7, 0x0304, 0x0506070809, 1)",
         "f6 02 b9 0b 04 03 09 08 07 06 05 00 00 00 01"},
        {"gamerequests::createMarketOffer(g_game, 0, 3000, 4, 0x0304, 0x0506070809, 1)",
         "f6 00 b8 0b 04 04 03 09 08 07 06 05 00 00 00 01"},
        {"gamerequests::cancelMarketOffer(g_game, 0x01020304, 0x0506)", "f7 04 03 02 01 06 05"},
        {"gamerequests::acceptMarketOffer(g_game, 0x01020304, 0x0506, 0x0708)", "f8 04 03 02 01 06 05 08 07"},
        {"gamerequests::preyAction(g_game, 1, 4, 0x0203)", "eb 01 04 03 02"},
        {"gamerequests::preyRequest(g_game)", "ed"},
        {"gamerequests::bountyTaskAction(g_game, 3, 3)", "5f 02 02"},
        {"gamerequests::weeklyTaskAction(g_game, 0, 9)", "5f 09 03"},
        {"gamerequests::taskHuntingShopRequest(g_game)", "5f 0a"},
        {"gamerequests::taskHuntingShopPurchase(g_game, 4)", "5f 0b 04 00"},
        {"gamerequests::bountyTalismanUpgrade(g_game, 3)", "5f 07 03"},
        {"gamerequests::bountyPreferredAction(g_game, 2, 5, 6)", "5f 0f 05 00 06 00"},
        {"gamerequests::vaelsignFightAction(g_game, 0x0102)", "ba 02 01"},
        {"gamerequests::openPortableForgeRequest(g_game)", "ed"},
        {"gamerequests::forgeRequest(g_game, 0, true, 0x0102, 3, 0x0405, false, true)",
         "bf 00 01 02 01 03 05 04 00 01"},
        {"gamerequests::forgeRequest(g_game, 1, true, 0x0102, 3, 0x0405, false, false)",
         "bf 01 01 02 01 03 05 04 00 00"},
        {"gamerequests::forgeRequest(g_game, 0, false, 0x0102, 3, 0x0405, true, false)",
         "bf 00 00 02 01 03 05 04 01 00"},
        {"gamerequests::sendForgeBrowseHistoryRequest(g_game, 5)", "c0 05"},
        {"gamerequests::applyImbuement(g_game, 1, 0x02030405, true)", "d5 01 05 04 03 02 01"},
        {"gamerequests::clearImbuement(g_game, 1)", "d6 01"},
        {"gamerequests::closeImbuingWindow(g_game)", "d7"},
        {"gamerequests::selectImbuementItem(g_game, 0x0102, pos, 3)", "b2 01 02 01 04 03 07 02 01 03"},
        {"gamerequests::selectImbuementScroll(g_game)", "b2 02"},
        {"gamerequests::stashWithdraw(g_game, 0x0102, 0x03040506, 7)", "28 03 02 01 06 05 04 03 07"},
        {"gamerequests::stashStowItem(g_game, pos, 0x0102, 0x0304, 5, 0)", "28 00 02 01 04 03 07 02 01 05 04 03 00 00"},
        {"gamerequests::requestHighscore(g_game, 1, 2, 0x03040506, 'w', 7, 8, 0x090a, 11)",
         "b1 01 02 06 05 04 03 01 00 77 07 08 0a 09 0b"},
        {"gamerequests::imbuementDurations(g_game, true)", "60 01"},
        {"gamerequests::requestBless(g_game)", "cf"},
        {"gamerequests::requestQuickLootBlackWhiteList(g_game, 1, 2, {0x0304, 0x0506})", "91 01 02 00 04 03 06 05"},
        {"gamerequests::requestQuickLootBlackWhiteList(g_game, 1, 5, {0x0304, 0x0506})", "91 01 05 00 04 03 06 05"},
        {"gamerequests::openContainerQuickLoot(g_game, 0, 2, pos, 0x0304, 5, true)",
         "90 00 02 02 01 04 03 07 04 03 05"},
        {"gamerequests::openContainerQuickLoot(g_game, 3, 2, pos, 0x0304, 5, true)", "90 03 01"},
        {"gamerequests::sendGmTeleport(g_game, pos)", "73 02 01 04 03 07"},
        {"gamerequests::inspectionNormalObject(g_game, pos)", "cd 00 02 01 04 03 07"},
        {"gamerequests::inspectionObject(g_game, 3, 0x0102, 4)", "cd 03 02 01 04"},
        {"gamerequests::inspectCharacter(g_game, 0x01020304, 5)", "ce 05 04 03 02 01"},
        {"gamerequests::requestBestiary(g_game)", "e1"},
        {"gamerequests::requestBestiaryOverview(g_game, '', true, {0x0102, 0x0304})", "e2 01 02 00 02 01 04 03"},
        {"gamerequests::requestBestiarySearch(g_game, 0x0102)", "e3 02 01"},
        {"g_game.BuyCharmRune(1, 2, 0x0304)", "e4 01 02 04 03"},
        {"g_game.requestCharacterInfo(0x01020304, 3, 0x0506, 0x0708)", "e5 04 03 02 01 03 06 05 08 07"},
        {"gamerequests::requestWarlordexInfo(g_game)", "ae"},
        {"gamerequests::requestBossSlootInfo(g_game)", "af"},
        {"gamerequests::requestBossSlotAction(g_game, 1, 0x02030405)", "b0 01 05 04 03 02"},
        {"gamerequests::sendStatusTrackerBestiary(g_game, 0x0102, true)", "2a 02 01 01"},
        {"g_game.sendEncyclopediaHouseAuction(8, 0x01020304, 5, 6, 'x')", "ad 08"},
        {"g_game.sendEncyclopediaHouseAuction(3, 0x01020304, 0x05060708, 0x0a0b0c0d0e0f10, 'xy')",
         "ad 03 04 03 02 01 08 07 06 05 02 00 78 79 10 0f 0e 0d 0c 0b 0a 00"},
        {"gamerequests::sendOpenRewardWall(g_game)", "d8"},
        {"gamerequests::requestOpenRewardHistory(g_game)", "d9"},
        {"gamerequests::requestGetRewardDaily(g_game, 1, {[0x0304] = 5, [0x0102] = 6})", "da 01 02 02 01 06 04 03 05"},
        {"gamerequests::sendRequestTrackerQuestLog(g_game, {0x0102, 0x0304}, true, false, 5)",
         "d0 02 02 01 04 03 01 00 05"},
        {"gamerequests::openWheel(g_game, 0x01020304)", "61 04 03 02 01"},
        {"gamerequests::sendApplyWheelPoints(g_game, {1}, 2, 3, 4, 5)", wheelPoints},
        {"gamerequests::gemAction(g_game, 0, 0x0102, 3)", "e7 00 02 01"},
        {"gamerequests::gemAction(g_game, 4, 5, 6)", "e7 04 05 06"},
        {"gamerequests::sendWeaponProficiencyAction(g_game, 0, 0x0102)", "b3 00 02 01"},
        {"gamerequests::sendWeaponProficiencyApply(g_game, 0x0102, {3, 4}, {5, 6})", "b3 03 02 01 02 03 05 04 06"},
        {"gamerequests::sendStartOfflineTraining(g_game, 2)", "74 02"},
        {"gamerequests::sendTutorialChangeVocation(g_game, 2)", "6e 02"},
        {"gamerequests::sendSondralOptions(g_game, true, false, true, false, false, true, {'A'}, {}, {'B', 'C'}, {})",
         ""},
    };
    for (const ScriptCase& c : cases) {
        take();
        run(c.call);
        EXPECT_EQ(take(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent}) << c.call;
    }
    // Allowed by the login, the locating-spell options go.
    g_game.setCanSondralOptions(true);
    run("gamerequests::sendSondralOptions(g_game, true, false, true, false, false, true, {'A'}, {}, {'B', 'C'}, {})");
    EXPECT_EQ(take(),
              std::vector<std::string>{"ca 01 00 01 00 00 01 01 00 01 00 41 00 00 02 00 01 00 42 01 00 43 00 00"});
}

// A number out of its parameter's range is the script's error, named after
// the argument, and nothing is sent: it is never cut to its low bits.
TEST_F(GameRequestBindingsTest, NumbersOutOfTheirParametersRangeAreTheScriptsError)
{
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"gamerequests::joinChannel(g_game, 65536)", "Channel id 65536 is out of the range 0 to 65535"},
        {"gamerequests::leaveChannel(g_game, -1)", "Channel id -1 is out of the range 0 to 65535"},
        {"gamerequests::partyInvite(g_game, 4294967296)", "Creature id 4294967296 is out of the range 0 to 4294967295"},
        {"gamerequests::inspectTrade(g_game, true, 256)", "Trade index 256 is out of the range 0 to 255"},
        {"gamerequests::transferCoins(g_game, 'Bo', 4294967296)",
         "Amount 4294967296 is out of the range 0 to 4294967295"},
        {"gamerequests::bountyTalismanUpgrade(g_game, 259)", "Path index 259 is out of the range 0 to 255"},
        {"gamerequests::requestBestiaryOverview(g_game, '', true, {1, 65536})",
         "Race id 65536 is out of the range 0 to 65535"},
        {"gamerequests::sendWeaponProficiencyApply(g_game, 1, {256}, {1})", "Value 256 is out of the range 0 to 255"},
        {"gamerequests::requestGetRewardDaily(g_game, 1, {[70000] = 1})",
         "Item id 70000 is out of the range 0 to 65535"},
        {"gamerequests::requestGetRewardDaily(g_game, 1, {[7] = 300})", "Count 300 is out of the range 0 to 255"},
        {"gamerequests::createMarketOffer(g_game, 1, 2, 0, 3, -1, 0)", "createMarketOffer"},
    };
    for (const auto& c : cases) {
        run(std::string("results = {pcall(function() ") + c.call + " end)}");
        EXPECT_EQ(evalString("tostring(results[1])"), "false") << c.call;
        EXPECT_THAT(evalString("tostring(results[2])"), testing::HasSubstr(c.error)) << c.call;
        EXPECT_EQ(take(), std::vector<std::string>{}) << c.call;
    }
}

// A value that fits its parameter but not its field in the message is
// refused by the builder: the script's error, and nothing goes.
TEST_F(GameRequestBindingsTest, AFieldTooNarrowForTheValueIsTheScriptsError)
{
    run("results = {pcall(function() gamerequests::sendForgeBrowseHistoryRequest(g_game, 256) end)}");
    EXPECT_EQ(evalString("tostring(results[1])"), "false");
    EXPECT_THAT(evalString("tostring(results[2])"),
                testing::HasSubstr("sendForgeBrowseHistoryRequest: page 256 does not fit its u8 field"));
    EXPECT_EQ(take(), std::vector<std::string>{});
}
