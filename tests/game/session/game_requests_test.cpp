// The session's one-call requests: every request sends its one message with
// its values in order while the session can act and nothing at all while it
// cannot; the task board's action mapping, the party analyser's and the
// imbuing window's fixed actions, the container shortcuts, the id checks,
// the locating-spell flag and the market leave's event come on top.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "game/assets/thing_type_manager.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/session/session_features.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_requests.h"
#include "game/session_test_support.h"
#include "game/thing_type_builder.h"
#include "game/world/local_player.h"
#include "game/world/outfit.h"

namespace {

using testsupport::hexOf;

// Items of the assets: the market sends a tier only for a classified one.
constexpr uint16_t kClassifiedItem = 3000;
// Two-byte values travel low byte first, so 3000, which is 0x0BB8, appears in a message as b8 0b.
constexpr const char* kClassifiedItemHex = "b8 0b";
constexpr uint16_t kPlainItem = 3001;
// 3001 is 0x0BB9, low byte first. It must change together with kPlainItem, since nothing derives
// one from the other.
constexpr const char* kPlainItemHex = "b9 0b";

// One request and the exact bytes it must produce. The hex is lower case with spaces between
// bytes: first the byte that selects the message, then the values with their low byte first. A
// text is a two-byte length and its characters, so "Bo" reads 02 00 42 6f.
struct RequestCase
{
    // Printed when the comparison fails; with dozens of cases in one loop it is what tells which
    // request broke.
    const char* name;
    std::function<void()> request;
    // The hex of the one message sent; empty for none.
    std::string sent;
};

// Puts a session online for each test with a protocol that keeps its messages instead of leaving
// them to a server. A test calls a request and then take(), which hands over the recorded bytes
// and empties the record, so the next call sees only newer messages. The session, the item types
// and the Lua state are globals, which is why SetUp and TearDown have to build and undo them
// around every test.
class GameRequestsTest : public testsupport::GameSessionTest
{
protected:
    // The base fixture comes first, then the Lua classes, then the item types, and start() last,
    // because going online needs the protocol class registered and the requests look up the item
    // types.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        testsupport::registerSessionClasses();
        g_lua.registerClass<testsupport::ConnectedProtocol, testsupport::SentMessages<ProtocolGame>>();
        g_things.init();
        // The classification makes the market requests include the tier: createMarketOffer with
        // tier 4 sends b8 0b 04, the id and then the tier.
        testsupport::TypeBuilder(ThingCategoryItem, kClassifiedItem).type()->setClassification(4);
        // Created without setting a classification, so the market leaves its tier out.
        // createMarketOffer is given tier 7 for this item, and no 07 appears in the expected
        // bytes.
        testsupport::TypeBuilder(ThingCategoryItem, kPlainItem);
        start();
    }

    // Undoes SetUp from the top down: the session state goes first, then the protocol and player
    // it refers to, then the item types, and the base fixture last.
    void TearDown() override
    {
        // The session outlives each test as a global, so flags and containers left by one test
        // would otherwise be met by the next.
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        g_things.terminate();
        GameSessionTest::TearDown();
    }

    // Online at 1412 with the features the requests' messages look at.
    void start()
    {
        // start() also runs again inside a test, once per case of the offline test, so it cannot
        // count on a fresh session.
        g_game.resetGameStates();
        // The feature list shapes the bytes expected below. It does not name the feature that
        // widens the outfit type, so an outfit id takes a single byte here: 0x80 is sent as 80,
        // and 256 is refused in the last test.
        testsupport::applyProfile(
            g_game, {"1412",
                     1412,
                     1412,
                     {Crv::kFeatureContainerPagination, Crv::kFeatureBrowseField, Crv::kFeaturePlayerMounts,
                      Crv::kFeatureStoreOpenService, Crv::kFeatureChangeMapAwareRange}});
        // A new protocol for each start, so messages recorded by an earlier session cannot show up
        // in this one.
        m_protocol = std::make_shared<testsupport::ConnectedProtocol>();
        m_player = testsupport::goOnline(m_protocol);
        // Going online may raise events of its own. Dropping them here lets the tests compare the
        // whole event list with exactly what their requests caused.
        m_events.clear();
    }

    // The hex of every message sent since the last call.
    std::vector<std::string> take()
    {
        // Messages are returned as a list, one entry each and in sending order, so a request that
        // sends two messages is told apart from one that sends a longer one.
        std::vector<std::string> hex;
        for (const auto& message : m_protocol->sent())
            hex.push_back(hexOf(message));
        // Without this the next comparison would also contain the messages already checked.
        m_protocol->clearSent();
        return hex;
    }

    // Runs each case against the same online session, one after another. A request that changed
    // the session would therefore affect the cases after it.
    void expectCases(const std::vector<RequestCase>& cases)
    {
        for (const RequestCase& c : cases) {
            // Discards whatever was sent before this case, so the comparison below holds only what
            // this request sent.
            take();
            c.request();
            // An empty expectation becomes an empty list, not a list with one empty text. Only
            // that form means that no message was sent at all, and a second, unexpected message
            // also fails the comparison.
            EXPECT_EQ(take(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent}) << c.name;
        }
    }

    // Kept so that the offline test can hand the player to the cases that take the session's
    // ability to act away.
    std::shared_ptr<LocalPlayer> m_player;
    // The session sends through this same object; take() reads its record, and the market test
    // counts the messages in it while an event is running.
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol;
};

// All three coordinates differ, and so do the two bytes of x and y, so a swapped coordinate or a
// reversed byte order changes the hex.
const Position kPosition(0x0102, 0x0304, 7);
// kPosition as it is sent: x 0x0102 as 02 01, y 0x0304 as 04 03, and z as the single byte 07.
constexpr const char* kPositionHex = "02 01 04 03 07";

// Every request with values that tell their order apart, and what it sends.
std::vector<RequestCase> forwardingRequests()
{
    // Only the id is set, so in the changeOutfit message 80 is the one byte after the leading d3
    // that is not zero. The lambda below captures the outfit by value, because the cases run after
    // this function has returned.
    Outfit outfit;
    outfit.setId(0x80);
    // The first of the 36 slots is 1, the others 0, then the four gems.
    std::string wheelPoints = "62 01 00";
    // Starts at 1 because the first slot is already in the text. The request is given a list of
    // one value, so the 35 missing slots must be filled in as two zero bytes each.
    for (int slot = 1; slot < 36; ++slot)
        wheelPoints += " 00 00";
    // Each gem is a 01 followed by its value in two bytes, so the arguments 2, 3, 4 and 5 give 01
    // 02 00, 01 03 00, 01 04 00 and 01 05 00. One more zero byte ends the message.
    wheelPoints += " 01 02 00 01 03 00 01 04 00 01 05 00 00";
    // The lambdas look at the session only when they are called, so the same table serves the
    // online test, which compares the bytes, and the offline test, which ignores them. The first
    // byte alone does not identify a request: preyRequest and openPortableForgeRequest both expect
    // ed, and reportRuleViolation and gemAction both begin with e7.
    return {
        {"requestChannels", [] { gamerequests::requestChannels(g_game); }, "97"},
        {"joinChannel", [] { gamerequests::joinChannel(g_game, 0x0203); }, "98 03 02"},
        {"leaveChannel", [] { gamerequests::leaveChannel(g_game, 0x0203); }, "99 03 02"},
        {"openPrivateChannel", [] { gamerequests::openPrivateChannel(g_game, "Bo"); }, "9a 02 00 42 6f"},
        {"openOwnChannel", [] { gamerequests::openOwnChannel(g_game); }, "aa"},
        {"inviteToOwnChannel", [] { gamerequests::inviteToOwnChannel(g_game, "Bo"); }, "ab 02 00 42 6f"},
        {"excludeFromOwnChannel", [] { gamerequests::excludeFromOwnChannel(g_game, "Bo"); }, "ac 02 00 42 6f"},
        {"closeNpcChannel", [] { gamerequests::closeNpcChannel(g_game); }, "9e"},
        {"partyInvite", [] { gamerequests::partyInvite(g_game, 0x01020304); }, "a3 04 03 02 01"},
        {"partyJoin", [] { gamerequests::partyJoin(g_game, 0x01020304); }, "a4 04 03 02 01"},
        {"partyRevokeInvitation", [] { gamerequests::partyRevokeInvitation(g_game, 0x01020304); }, "a5 04 03 02 01"},
        {"partyPassLeadership", [] { gamerequests::partyPassLeadership(g_game, 0x01020304); }, "a6 04 03 02 01"},
        {"partyLeave", [] { gamerequests::partyLeave(g_game); }, "a7"},
        {"partyShareExperience", [] { gamerequests::partyShareExperience(g_game, true); }, "a8 01"},
        {"sendPartyAnalyzerAction",
         [] {
             // The list goes out as a two-byte count, 01 00, then per entry a two-byte id and an
             // eight-byte value: 0x0102 as 02 01 and 0x0A as 0a with seven zero bytes.
             gamerequests::sendPartyAnalyzerAction(g_game, 3, {{0x0102, 0x0A}});
         },
         "2b 03 01 00 02 01 0a 00 00 00 00 00 00 00"},
        {"closeNpcTrade", [] { gamerequests::closeNpcTrade(g_game); }, "7c"},
        {"inspectTrade", [] { gamerequests::inspectTrade(g_game, true, 2); }, "7e 01 02"},
        {"acceptTrade", [] { gamerequests::acceptTrade(g_game); }, "7f"},
        {"rejectTrade", [] { gamerequests::rejectTrade(g_game); }, "80"},
        {"seekInContainer", [] { gamerequests::seekInContainer(g_game, 3, 0x0102); }, "cc 03 02 01"},
        {"browseField", [] { gamerequests::browseField(g_game, kPosition); }, "cb 02 01 04 03 07"},
        {"openContainerQuickLoot",
         [] { gamerequests::openContainerQuickLoot(g_game, 0, 2, kPosition, 0x0304, 5, true); },
         "90 00 02 02 01 04 03 07 04 03 05"},
        // Action 3 sets the flag and carries nothing else.
        {"openContainerQuickLoot, flag",
         [] { gamerequests::openContainerQuickLoot(g_game, 3, 2, kPosition, 0x0304, 5, true); }, "90 03 01"},
        {"requestQuickLootBlackWhiteList",
         [] {
             // The count takes two bytes, 02 00, although the action before it takes one; the item
             // ids follow in the order of the list.
             gamerequests::requestQuickLootBlackWhiteList(g_game, 1, 2, {0x0304, 0x0506});
         },
         "91 01 02 00 04 03 06 05"},
        // The count is the caller's, not the list's length.
        {"requestQuickLootBlackWhiteList, count of its own",
         [] {
             gamerequests::requestQuickLootBlackWhiteList(g_game, 1, 5, {0x0304, 0x0506});
         },
         "91 01 05 00 04 03 06 05"},
        {"stashWithdraw", [] { gamerequests::stashWithdraw(g_game, 0x0102, 0x03040506, 7); },
         "28 03 02 01 06 05 04 03 07"},
        {"stashStowItem", [] { gamerequests::stashStowItem(g_game, kPosition, 0x0102, 0x0304, 5, 0); },
         "28 00 02 01 04 03 07 02 01 05 04 03 00 00"},
        {"editText", [] { gamerequests::editText(g_game, 0x01020304, "hi"); }, "89 04 03 02 01 02 00 68 69"},
        {"editList", [] { gamerequests::editList(g_game, 0x01020304, 5, "hi"); }, "8a 05 04 03 02 01 02 00 68 69"},
        {"answerModalDialog", [] { gamerequests::answerModalDialog(g_game, 0x01020304, 5, 6); },
         "f9 04 03 02 01 05 06"},
        {"requestOutfit", [] { gamerequests::requestOutfit(g_game); }, "d2"},
        {"changeOutfit", [outfit] { gamerequests::changeOutfit(g_game, outfit); },
         "d3 00 80 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"mount", [] { gamerequests::mount(g_game, true); }, "d4 01"},
        {"requestQuestLog", [] { gamerequests::requestQuestLog(g_game); }, "f0"},
        {"requestQuestLine", [] { gamerequests::requestQuestLine(g_game, 0x0102); }, "f1 02 01"},
        {"sendRequestTrackerQuestLog",
         [] {
             // Here the number of quests is a single byte, 02, unlike the two-byte counts of other
             // lists. The two flags and the last value follow the ids.
             gamerequests::sendRequestTrackerQuestLog(g_game, {0x0102, 0x0304}, true, false, 5);
         },
         "d0 02 02 01 04 03 01 00 05"},
        {"openRuleViolation", [] { gamerequests::openRuleViolation(g_game, "Bo"); }, "9b 02 00 42 6f"},
        {"closeRuleViolation", [] { gamerequests::closeRuleViolation(g_game, "Bo"); }, "9c 02 00 42 6f"},
        {"cancelRuleViolation", [] { gamerequests::cancelRuleViolation(g_game); }, "9d"},
        {"reportRuleViolation", [] { gamerequests::reportRuleViolation(g_game, "Bo", 1, 2, "c", "s", 0x0304, true); },
         "e7 02 00 42 6f 01 02 01 00 63 01 00 73 04 03 01"},
        {"reportBug", [] { gamerequests::reportBug(g_game, "hi"); }, "e6 03 02 00 68 69"},
        {"openStore", [] { gamerequests::openStore(g_game, 1, "ab"); }, "fa 01 02 00 61 62"},
        {"sendRequestStoreHome", [] { gamerequests::sendRequestStoreHome(g_game); }, "fb 00"},
        {"sendRequestStorePremiumBoost", [] { gamerequests::sendRequestStorePremiumBoost(g_game); }, "fb 01 01"},
        {"sendRequestUsefulThings", [] { gamerequests::sendRequestUsefulThings(g_game, 5); }, "fb 03 05"},
        {"sendRequestStoreOfferById", [] { gamerequests::sendRequestStoreOfferById(g_game, 0x01020304, 5, 6); },
         "fb 04 04 03 02 01 05 06"},
        {"sendRequestStoreSearch", [] { gamerequests::sendRequestStoreSearch(g_game, "ab", 5, 6); },
         "fb 05 02 00 61 62 05 06"},
        {"requestStoreOffers", [] { gamerequests::requestStoreOffers(g_game, "a", "b", 5, 6); },
         "fb 02 01 00 61 01 00 62 05 06"},
        {"buyStoreOffer", [] { gamerequests::buyStoreOffer(g_game, 0x01020304, 1, "a", 2, "b"); },
         "fc 04 03 02 01 01 01 00 61"},
        {"buyStoreOffer, text, value and second text",
         [] { gamerequests::buyStoreOffer(g_game, 0x01020304, 5, "a", 2, "b"); },
         "fc 04 03 02 01 05 01 00 61 02 01 00 62"},
        {"openTransactionHistory", [] { gamerequests::openTransactionHistory(g_game, 5); }, "fd 05"},
        {"requestTransactionHistory", [] { gamerequests::requestTransactionHistory(g_game, 0x01020304, 5); },
         "fe 04 03 02 01 05"},
        {"transferCoins", [] { gamerequests::transferCoins(g_game, "Bo", 0x01020304); }, "ef 02 00 42 6f 04 03 02 01"},
        {"browseMarket", [] { gamerequests::browseMarket(g_game, 3, 0x0102, 5); }, "f5 03 02 01"},
        {"browseMarket, classified item", [] { gamerequests::browseMarket(g_game, 3, kClassifiedItem, 5); },
         std::string("f5 03 ") + kClassifiedItemHex + " 05"},
        {"createMarketOffer",
         [] { gamerequests::createMarketOffer(g_game, 2, kPlainItem, 7, 0x0304, 0x0506070809, 1); },
         std::string("f6 02 ") + kPlainItemHex + " 04 03 09 08 07 06 05 00 00 00 01"},
        // A classified item's tier follows its id.
        {"createMarketOffer, classified item",
         [] { gamerequests::createMarketOffer(g_game, 0, kClassifiedItem, 4, 0x0304, 0x0506070809, 1); },
         std::string("f6 00 ") + kClassifiedItemHex + " 04 04 03 09 08 07 06 05 00 00 00 01"},
        {"cancelMarketOffer", [] { gamerequests::cancelMarketOffer(g_game, 0x01020304, 0x0506); },
         "f7 04 03 02 01 06 05"},
        {"acceptMarketOffer", [] { gamerequests::acceptMarketOffer(g_game, 0x01020304, 0x0506, 0x0708); },
         "f8 04 03 02 01 06 05 08 07"},
        {"preyRequest", [] { gamerequests::preyRequest(g_game); }, "ed"},
        {"preyAction", [] { gamerequests::preyAction(g_game, 1, 4, 0x0203); }, "eb 01 04 03 02"},
        {"openPortableForgeRequest", [] { gamerequests::openPortableForgeRequest(g_game); }, "ed"},
        {"forgeRequest",
         [] { gamerequests::forgeRequest(g_game, Crv::ForgeAction_t(0), true, 0x0102, 3, 0x0405, false, true); },
         "bf 00 01 02 01 03 05 04 00 01"},
        // Each flag set alone, so that none can take another's place.
        {"forgeRequest, convergence alone",
         [] { gamerequests::forgeRequest(g_game, Crv::ForgeAction_t(1), true, 0x0102, 3, 0x0405, false, false); },
         "bf 01 01 02 01 03 05 04 00 00"},
        {"forgeRequest, improved chance alone",
         [] { gamerequests::forgeRequest(g_game, Crv::ForgeAction_t(0), false, 0x0102, 3, 0x0405, true, false); },
         "bf 00 00 02 01 03 05 04 01 00"},
        {"forgeRequest, action without choices",
         [] { gamerequests::forgeRequest(g_game, Crv::ForgeAction_t(2), true, 0x0102, 3, 0x0405, true, true); },
         "bf 02"},
        {"sendForgeBrowseHistoryRequest", [] { gamerequests::sendForgeBrowseHistoryRequest(g_game, 5); }, "c0 05"},
        {"applyImbuement", [] { gamerequests::applyImbuement(g_game, 1, 0x02030405, true); }, "d5 01 05 04 03 02 01"},
        {"clearImbuement", [] { gamerequests::clearImbuement(g_game, 1); }, "d6 01"},
        {"closeImbuingWindow", [] { gamerequests::closeImbuingWindow(g_game); }, "d7"},
        {"imbuementDurations", [] { gamerequests::imbuementDurations(g_game, true); }, "60 01"},
        {"requestBless", [] { gamerequests::requestBless(g_game); }, "cf"},
        {"sendOpenRewardWall", [] { gamerequests::sendOpenRewardWall(g_game); }, "d8"},
        {"requestOpenRewardHistory", [] { gamerequests::requestOpenRewardHistory(g_game); }, "d9"},
        {"requestGetRewardDaily",
         [] {
             // The entries are sent in the order of their keys, not as written: 0x0102 with 6
             // comes out first as 02 01 06, then 0x0304 with 5 as 04 03 05. Writing them in
             // descending order here is what makes that visible.
             gamerequests::requestGetRewardDaily(g_game, 1, {{0x0304, 5}, {0x0102, 6}});
         },
         "da 01 02 02 01 06 04 03 05"},
        {"requestBestiary", [] { gamerequests::requestBestiary(g_game); }, "e1"},
        {"requestBestiaryOverview",
         [] {
             // The flag is sent as 01, then a two-byte count and the two ids in list order.
             gamerequests::requestBestiaryOverview(g_game, "", true, {0x0102, 0x0304});
         },
         "e2 01 02 00 02 01 04 03"},
        {"requestBestiarySearch", [] { gamerequests::requestBestiarySearch(g_game, 0x0102); }, "e3 02 01"},
        {"requestSendBuyCharmRune", [] { gamerequests::requestSendBuyCharmRune(g_game, 1, 2, 0x0304); },
         "e4 01 02 04 03"},
        {"sendStatusTrackerBestiary", [] { gamerequests::sendStatusTrackerBestiary(g_game, 0x0102, true); },
         "2a 02 01 01"},
        {"requestWarlordexInfo", [] { gamerequests::requestWarlordexInfo(g_game); }, "ae"},
        {"requestBossSlootInfo", [] { gamerequests::requestBossSlootInfo(g_game); }, "af"},
        {"requestBossSlotAction", [] { gamerequests::requestBossSlotAction(g_game, 1, 0x02030405); },
         "b0 01 05 04 03 02"},
        {"openWheel", [] { gamerequests::openWheel(g_game, 0x01020304); }, "61 04 03 02 01"},
        {"sendApplyWheelPoints", [] { gamerequests::sendApplyWheelPoints(g_game, {1}, 2, 3, 4, 5); }, wheelPoints},
        {"gemAction", [] { gamerequests::gemAction(g_game, 0, 0x0102, 3); }, "e7 00 02 01"},
        // Action 4 takes a byte parameter and the position.
        {"gemAction, position", [] { gamerequests::gemAction(g_game, 4, 5, 6); }, "e7 04 05 06"},
        {"sendWeaponProficiencyAction", [] { gamerequests::sendWeaponProficiencyAction(g_game, 0, 0x0102); },
         "b3 00 02 01"},
        {"sendWeaponProficiencyApply",
         [] {
             // The two lists are sent interleaved behind one count: 02, then 03 05 for the first
             // pair and 04 06 for the second. The 03 after b3 is the action, which the request
             // supplies itself.
             gamerequests::sendWeaponProficiencyApply(g_game, 0x0102, {3, 4}, {5, 6});
         },
         "b3 03 02 01 02 03 05 04 06"},
        {"requestSendCharacterInfo",
         [] {
             // The player id takes four bytes, the info type one and the last two values two bytes
             // each, all in the order of the arguments.
             gamerequests::requestSendCharacterInfo(g_game, 0x01020304, Crv::EncyclopediaCharacterInfoType_t(3), 0x0506,
                                                    0x0708);
         },
         "e5 04 03 02 01 03 06 05 08 07"},
        {"inspectionNormalObject", [] { gamerequests::inspectionNormalObject(g_game, kPosition); },
         "cd 00 02 01 04 03 07"},
        {"inspectionObject", [] { gamerequests::inspectionObject(g_game, Crv::InspectObjectTypes(3), 0x0102, 4); },
         "cd 03 02 01 04"},
        {"requestSendEncyclopediaHouseAuction",
         [] {
             // For type 8 only the type is sent; the ids, the amount and the text are passed to
             // show that they are left out.
             gamerequests::requestSendEncyclopediaHouseAuction(g_game, Crv::EncyclopediaHouseAuctionType_t(8),
                                                               0x01020304, 5, 6, "x");
         },
         "ad 08"},
        // Type 3 carries every value: house id, second, text, amount.
        {"requestSendEncyclopediaHouseAuction, every value",
         [] {
             // The text goes before the amount although it is the last argument. The amount takes
             // eight bytes, and its bytes all differ, so 0x090a0b0c0d0e0f10 must arrive complete
             // as 10 0f down to 09.
             gamerequests::requestSendEncyclopediaHouseAuction(g_game, Crv::EncyclopediaHouseAuctionType_t(3),
                                                               0x01020304, 0x05060708, 0x090a0b0c0d0e0f10, "xy");
         },
         "ad 03 04 03 02 01 08 07 06 05 02 00 78 79 10 0f 0e 0d 0c 0b 0a 09"},
        {"requestHighscore", [] { gamerequests::requestHighscore(g_game, 1, 2, 0x03040506, "w", 7, 8, 0x090a, 11); },
         "b1 01 02 06 05 04 03 01 00 77 07 08 0a 09 0b"},
        {"changeMapAwareRange", [] { gamerequests::changeMapAwareRange(g_game, 9, 10); }, "33 09 0a"},
        {"sendStartOfflineTraining", [] { gamerequests::sendStartOfflineTraining(g_game, 2); }, "74 02"},
        {"sendTutorialChangeVocation", [] { gamerequests::sendTutorialChangeVocation(g_game, 2); }, "6e 02"},
        {"sendGmTeleport", [] { gamerequests::sendGmTeleport(g_game, kPosition); }, "73 02 01 04 03 07"},
    };
}

} // namespace

TEST_F(GameRequestsTest, RequestsSendTheirValuesInOrderWhileTheSessionCanAct)
{
    expectCases(forwardingRequests());
    // The events were cleared when the session started, so this one check covers every case run
    // above.
    EXPECT_EQ(m_events.events(), std::vector<std::string>{}) << "none of them tells the scripts anything";
}

namespace {

// The requests with a rule of their own, as a session that cannot act calls
// them: with values they would send, and with values they would log.
std::vector<std::function<void()>> requestsWithRules()
{
    // Containers are fetched inside the lambdas, because the offline test adds a new one for every
    // case. Several values are chosen to be noisy online: talisman path 4 and bounty type 9 would
    // log a warning, and weekly difficulty 0 would both log and send. Silence therefore shows that
    // the session is checked before the values are.
    return {
        [] { gamerequests::sendPartyAnalyzerReset(g_game); },
        [] { gamerequests::sendPartyAnalyzerPriceType(g_game); },
        [] { gamerequests::sendPartyAnalyzerPriceValue(g_game); },
        [] { gamerequests::selectImbuementItem(g_game, 1, kPosition, 1); },
        [] { gamerequests::selectImbuementScroll(g_game); },
        [] { gamerequests::vaelsignFightAction(g_game, 1); },
        [] { gamerequests::inspectCharacter(g_game, 1, 1); },
        [] { gamerequests::leaveMarket(g_game); },
        [] { gamerequests::sendSondralOptions(g_game, true, true, true, true, true, true, {"a"}, {}, {}, {}); },
        [] { gamerequests::refreshContainer(g_game, g_game.containers().getContainer(1)); },
        [] { gamerequests::openParent(g_game, g_game.containers().getContainer(1)); },
        [] { gamerequests::close(g_game, g_game.containers().getContainer(1)); },
        [] { gamerequests::taskHuntingShopRequest(g_game); },
        [] { gamerequests::taskHuntingShopPurchase(g_game, 1); },
        [] { gamerequests::bountyTalismanUpgrade(g_game, 4); },
        [] { gamerequests::weeklyTaskAction(g_game, 0, 0); },
        [] { gamerequests::weeklyTaskAction(g_game, 7, 0); },
        [] { gamerequests::bountyTaskAction(g_game, 3, 0); },
        [] { gamerequests::bountyTaskAction(g_game, 9, 0); },
        [] { gamerequests::bountyPreferredAction(g_game, 9, 1, 1); },
        [] { gamerequests::bountyPreferredAction(g_game, 2, 1, 1); },
    };
}

} // namespace

// Goes through each way a session can be unable to act, and for each one calls all requests of
// both tables. No message, event or log line may result. Everything else the requests depend on is
// put in place first, so that only the state of the session can be the reason for the silence.
TEST_F(GameRequestsTest, NothingHappensWhileTheSessionCannotAct)
{
    for (const auto& [name, leave] : testsupport::sessionCannotActCases(m_player, m_protocol)) {
        SCOPED_TRACE(name);
        // Brings the session back online, since the previous case has just taken that away.
        start();
        // sendSondralOptions also sends nothing without this permission. Granting it leaves the
        // session's state as the only thing that can stop the request.
        g_game.setCanSondralOptions(true);
        // The container shortcuts send nothing for a null container, so they need a real one under
        // id 1, the id that requestsWithRules() looks up.
        g_game.containers().addContainer(std::make_shared<Container>(1, 20, "bag", nullptr, true, true, false, 0, 0));
        // Only now does the session lose its ability to act; the preparation above has to happen
        // while it is still online.
        leave();
        // Drops anything sent while going online or leaving, so that only the requests below are
        // judged.
        take();
        // Created after the preparation and the leaving, so that log lines from those steps are
        // not held against the requests.
        const testsupport::LogWatch log;
        for (const RequestCase& c : forwardingRequests())
            c.request();
        for (const auto& request : requestsWithRules())
            request();
        EXPECT_EQ(take(), std::vector<std::string>{});
        // The event list was last cleared in start(), so adding the container and leaving must
        // raise no recorded event either.
        EXPECT_EQ(m_events.events(), std::vector<std::string>{});
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
        // Frees id 1 again, because the next case adds its own container under it.
        g_game.containers().removeContainer(1);
    }
}

// Every board message starts with 5f and an action byte that differs from the type the caller
// passes: weekly type 0 becomes action 09 and bounty type 0 becomes 03. Difficulties 1, 2 and 3
// are sent as 0, 1 and 2, and 9 is sent as 3, while 0 logs a warning and is sent as 1. A value too
// large for its byte is capped, so 0x0102 goes out as ff and not as 02.
TEST_F(GameRequestsTest, TaskBoardCallsMapToTheBoardsActions)
{
    // RequestCase is not enough here, since some calls are judged by what they log as well as by
    // what they send, and weekly difficulty 0 does both.
    const struct
    {
        const char* name;
        std::function<void()> request;
        // Empty when the call must send nothing, either because the type is unknown or because an
        // id it needs is 0.
        std::string sent;
        // The complete list of log entries expected, with level and exact text. Left empty, it
        // demands silence: a preferred action with a missing id is dropped without a warning,
        // whereas an unknown type is reported.
        std::vector<std::pair<Fw::LogLevel, std::string>> logged;
    } cases[] = {
        {"shop request", [] { gamerequests::taskHuntingShopRequest(g_game); }, "5f 0a", {}},
        {"shop purchase", [] { gamerequests::taskHuntingShopPurchase(g_game, 4); }, "5f 0b 04 00", {}},
        {"talisman path 3", [] { gamerequests::bountyTalismanUpgrade(g_game, 3); }, "5f 07 03", {}},
        {"talisman path 4",
         [] { gamerequests::bountyTalismanUpgrade(g_game, 4); },
         "",
         {{Fw::LogWarning, "BountyTalismanUpgrade: invalid pathIndex 4"}}},
        {"weekly difficulty 0",
         [] { gamerequests::weeklyTaskAction(g_game, 0, 0); },
         "5f 09 01",
         {{Fw::LogWarning, "ToServerDifficulty received invalid UI difficulty 0"}}},
        {"weekly difficulty 1", [] { gamerequests::weeklyTaskAction(g_game, 0, 1); }, "5f 09 00", {}},
        {"weekly difficulty 2", [] { gamerequests::weeklyTaskAction(g_game, 0, 2); }, "5f 09 01", {}},
        {"weekly difficulty 3", [] { gamerequests::weeklyTaskAction(g_game, 0, 3); }, "5f 09 02", {}},
        {"weekly difficulty 9", [] { gamerequests::weeklyTaskAction(g_game, 0, 9); }, "5f 09 03", {}},
        {"weekly deliver", [] { gamerequests::weeklyTaskAction(g_game, 1, 0x0102); }, "5f 08 ff", {}},
        {"weekly type 2", [] { gamerequests::weeklyTaskAction(g_game, 2, 7); }, "5f 01", {}},
        {"weekly type 3",
         [] { gamerequests::weeklyTaskAction(g_game, 3, 7); },
         "",
         {{Fw::LogWarning, "Unknown weekly task action type 3"}}},
        {"bounty type 0", [] { gamerequests::bountyTaskAction(g_game, 0, 7); }, "5f 03", {}},
        {"bounty type 1", [] { gamerequests::bountyTaskAction(g_game, 1, 0x0102); }, "5f 05 ff", {}},
        {"bounty type 2", [] { gamerequests::bountyTaskAction(g_game, 2, 7); }, "5f 06", {}},
        {"bounty difficulty 3", [] { gamerequests::bountyTaskAction(g_game, 3, 3); }, "5f 02 02", {}},
        {"bounty difficulty 0",
         [] { gamerequests::bountyTaskAction(g_game, 3, 0); },
         "5f 02 01",
         {{Fw::LogWarning, "ToServerDifficulty received invalid UI difficulty 0"}}},
        {"bounty type 4", [] { gamerequests::bountyTaskAction(g_game, 4, 7); }, "5f 00", {}},
        {"bounty type 5", [] { gamerequests::bountyTaskAction(g_game, 5, 7); }, "5f 04", {}},
        {"bounty type 6",
         [] { gamerequests::bountyTaskAction(g_game, 6, 7); },
         "",
         {{Fw::LogWarning, "Unknown bounty task action type 6"}}},
        {"preferred type 0", [] { gamerequests::bountyPreferredAction(g_game, 0, 5, 6); }, "5f 00", {}},
        {"preferred type 1", [] { gamerequests::bountyPreferredAction(g_game, 1, 5, 0); }, "5f 0c 05 00", {}},
        {"preferred type 1 without a", [] { gamerequests::bountyPreferredAction(g_game, 1, 0, 6); }, "", {}},
        {"preferred type 2", [] { gamerequests::bountyPreferredAction(g_game, 2, 5, 6); }, "5f 0f 05 00 06 00", {}},
        {"preferred type 2 without b", [] { gamerequests::bountyPreferredAction(g_game, 2, 5, 0); }, "", {}},
        {"preferred type 3", [] { gamerequests::bountyPreferredAction(g_game, 3, 5, 6); }, "5f 10 05 00 06 00", {}},
        {"preferred type 3 without a", [] { gamerequests::bountyPreferredAction(g_game, 3, 0, 6); }, "", {}},
        {"preferred type 4", [] { gamerequests::bountyPreferredAction(g_game, 4, 5, 6); }, "5f 0d 05 00", {}},
        {"preferred type 4 without a", [] { gamerequests::bountyPreferredAction(g_game, 4, 0, 6); }, "", {}},
        {"preferred type 5", [] { gamerequests::bountyPreferredAction(g_game, 5, 5, 6); }, "5f 0e 05 00", {}},
        {"preferred type 6",
         [] { gamerequests::bountyPreferredAction(g_game, 6, 5, 6); },
         "",
         {{Fw::LogWarning, "Unknown bounty preferred action type 6"}}},
    };
    for (const auto& c : cases) {
        take();
        // A new watch for each case, so that a warning from one call is not counted for the next.
        const testsupport::LogWatch log;
        c.request();
        const std::vector<std::string> sent = take();
        EXPECT_EQ(sent, c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent}) << c.name;
        // Reduces each entry to its level and text, the two parts that a case states.
        std::vector<std::pair<Fw::LogLevel, std::string>> logged;
        for (const LogMessage& entry : log.entries())
            logged.emplace_back(entry.level, entry.message);
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

// These requests choose their action byte themselves, so the caller cannot pass a wrong one. The
// reset, price type and price value share the message 2b with actions 0, 1 and 2, and the imbuing
// picks share b2 with actions 1 and 2.
TEST_F(GameRequestsTest, FixedActionsOfThePartyAnalyserAndTheImbuingWindow)
{
    expectCases({
        {"party analyser reset", [] { gamerequests::sendPartyAnalyzerReset(g_game); }, "2b 00"},
        {"party analyser price type", [] { gamerequests::sendPartyAnalyzerPriceType(g_game); }, "2b 01"},
        {"party analyser price value", [] { gamerequests::sendPartyAnalyzerPriceValue(g_game); }, "2b 02"},
        {"imbuing item pick", [] { gamerequests::selectImbuementItem(g_game, 0x0102, kPosition, 3); },
         std::string("b2 01 ") + kPositionHex + " 02 01 03"},
        // The scroll pick names no item: its action carries nothing further.
        {"imbuing scroll pick", [] { gamerequests::selectImbuementScroll(g_game); }, "b2 02"},
    });
}

// Each shortcut takes the container itself and sends only its id, so 5 becomes the one byte after
// ca, 88 or 87. A null container is accepted and sends nothing.
TEST_F(GameRequestsTest, ContainerShortcutsSendTheContainersIdAndLeaveTheWindowsAlone)
{
    auto container = std::make_shared<Container>(5, 20, "bag", nullptr, true, true, false, 0, 0);
    // Registered with the session so that the check after the requests can tell whether close()
    // removed it.
    g_game.containers().addContainer(container);
    expectCases({
        {"refresh", [container] { gamerequests::refreshContainer(g_game, container); }, "ca 05"},
        {"parent", [container] { gamerequests::openParent(g_game, container); }, "88 05"},
        {"close", [container] { gamerequests::close(g_game, container); }, "87 05"},
        {"refresh none", [] { gamerequests::refreshContainer(g_game, nullptr); }, ""},
        {"parent of none", [] { gamerequests::openParent(g_game, nullptr); }, ""},
        {"close none", [] { gamerequests::close(g_game, nullptr); }, ""},
    });
    // Compares with the same object, so a container replaced under id 5 would fail as well as a
    // removed one.
    EXPECT_EQ(g_game.containers().getContainer(5), container) << "the server's answer closes it, not the request";
    EXPECT_FALSE(container->isClosed());
}

// Each request is tried with id 0 and with a real id, so that the silence is shown to come from
// the 0. inspectCharacter sends its arguments in reverse: the 5 comes first as 05, then the id as
// 04 03 02 01.
TEST_F(GameRequestsTest, IdZeroNamesNobody)
{
    expectCases({
        {"fight action 0", [] { gamerequests::vaelsignFightAction(g_game, 0); }, ""},
        {"fight action", [] { gamerequests::vaelsignFightAction(g_game, 0x0102); }, "ba 02 01"},
        {"inspect nobody", [] { gamerequests::inspectCharacter(g_game, 0, 5); }, ""},
        {"inspect", [] { gamerequests::inspectCharacter(g_game, 0x01020304, 5); }, "ce 05 04 03 02 01"},
    });
}

// Follows the permission through its life: a started session lacks it and sends nothing, setting
// it lets the same call through, and the session's reset takes it away again.
TEST_F(GameRequestsTest, LocatingSpellOptionsGoOnlyWhileTheLoginAllowsThem)
{
    // The flags are mixed and the lists have one, zero, two and zero names, so a swapped flag or a
    // skipped empty list changes the bytes. An empty list still sends its count, 00 00, and "A"
    // goes out as 01 00 01 00 41: the count, the length and the letter.
    const auto send = [] {
        gamerequests::sendSondralOptions(g_game, true, false, true, false, false, true, {"A"}, {}, {"B", "C"}, {});
    };
    send();
    EXPECT_EQ(take(), std::vector<std::string>{}) << "not allowed yet";
    g_game.setCanSondralOptions(true);
    send();
    // The six flags, then each list as a count and its names.
    EXPECT_EQ(take(),
              std::vector<std::string>{"ca 01 00 01 00 00 01 01 00 01 00 41 00 00 02 00 01 00 42 01 00 43 00 00"});
    g_game.resetGameStates();
    EXPECT_FALSE(g_game.canSondralOptions()) << "the session's reset forgets the permission";
}

// The first half checks that both the message and the event happen, the second half checks their
// order, which two separate records cannot show.
TEST_F(GameRequestsTest, LeavingTheMarketSendsThenTellsTheScripts)
{
    // Gives the scripts the number of messages recorded and not yet taken, so that an event
    // handler can note it while the request is still running.
    g_lua.bindGlobalFunction("sentCount", [this] { return int(m_protocol->sent().size()); });
    gamerequests::leaveMarket(g_game);
    // Taking the message also empties the record, so the count seen by the handler further down
    // starts from 0.
    EXPECT_EQ(take(), std::vector<std::string>{"f4"});
    EXPECT_EQ(m_events.events(), std::vector<std::string>{"g_game.onMarketLeave()"});

    // The handler sees the leave already sent.
    run("rawset(g_game, 'onMarketLeave', function() sentAtEvent = sentCount() end)");
    // The replaced handler now stores the count at the moment of the event, in place of the
    // recorded call checked above.
    gamerequests::leaveMarket(g_game);
    EXPECT_EQ(take(), std::vector<std::string>{"f4"});
    // 1 means the message had gone out before the handler ran; had the event come first, the
    // handler would have stored 0.
    EXPECT_EQ(testsupport::evalInt("sentAtEvent"), 1);
}

// A number too large for its place in the message must stop the whole message. Cut to a byte, 256
// would become 0 and ask for something else, so the request sends nothing and logs once.
TEST_F(GameRequestsTest, AValueWiderThanItsFieldIsRefusedWholeAndLogged)
{
    const struct
    {
        const char* name;
        std::function<void()> request;
    } cases[] = {
        {"forge history page past a byte", [] { gamerequests::sendForgeBrowseHistoryRequest(g_game, 256); }},
        {"transaction entries past a byte", [] { gamerequests::requestTransactionHistory(g_game, 1, 256); }},
        {"outfit type past a byte without its feature",
         [] {
             Outfit outfit;
             // 256 is the first value that needs a second byte. The 0x80 used in the table above
             // still fits, which is why that changeOutfit is sent.
             outfit.setId(256);
             gamerequests::changeOutfit(g_game, outfit);
         }},
    };
    for (const auto& c : cases) {
        take();
        const testsupport::LogWatch log;
        c.request();
        EXPECT_EQ(take(), std::vector<std::string>{}) << c.name;
        // Exactly one entry is required, but its text is left open, unlike in the task board
        // cases.
        EXPECT_EQ(log.messages().size(), 1U) << c.name;
    }
    // The coins are the u32 the message carries, whole.
    gamerequests::transferCoins(g_game, "Bo", 0xFFFFFFFF);
    // The largest four-byte value still fits its field, so it is sent unchanged as ff ff ff ff.
    // This marks the other side of the limit from the refusals above.
    EXPECT_EQ(take(), std::vector<std::string>{"ef 02 00 42 6f ff ff ff ff"});
}
