// The client's container, trade, dialog, chat, party, VIP, quest and report
// messages as they leave the builders: their fields, the gates of versions,
// features and the locating-spell permission, the silent refusals and the
// values that do not fit their fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/session/session_features.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Protocol = SentMessages<ProtocolGame>;
using Call = std::function<void(Protocol&)>;
using Features = std::vector<Crv::GameFeature>;

// Position (1, 2, 3).
constexpr const char* kAt = "01 00 02 00 03";

// Gives a 16-bit value as the captures show it, low byte first and with a leading space so that
// pieces can be appended: 300 becomes " 2c 01". The value must not exceed 65535, because the high
// part is not masked and a larger one would print more than two digits there.
std::string hexU16(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, " %02x %02x", value & 0xff, value >> 8);
    return text;
}

// Each test picks a version and features with useProfile or applyProfile, then sends through
// m_protocol and compares the captured bytes. The profile has to come first, since the builders
// read the game's versions and features when they are called.
class SocialMessageTest : public testsupport::GameSessionTest
{
protected:
    // Takes the client and protocol versions apart because different messages are gated by
    // different ones. The cases rely on a new profile dropping the features of the one before:
    // "edit vip, many groups unwritten" names none and follows a case that has kFeatureVipGroups.
    static void useProfile(uint16_t clientVersion, uint16_t protocolVersion, const Features& features)
    {
        testsupport::applyProfile(g_game, {"case", clientVersion, protocolVersion, features});
    }

    // Runs the call on a fresh capture and expects exactly the one message,
    // or nothing when `hex` is empty, and no error either way.
    void expectSent(const Call& call, const std::string& hex, const std::string& label)
    {
        // The label names the case in a failure, which matters because one loop runs many cases
        // through this same line.
        testsupport::expectSends(*m_protocol, call, hex, label);
    }

    // GoogleTest makes a new fixture for each test, so the protocol is shared by the cases of one
    // test but not between tests.
    std::shared_ptr<Protocol> m_protocol = std::make_shared<Protocol>();
};

// Rows are filled by position, so a case that needs a version but no features has to write an
// empty {} in the features place, as "share at 909" does. Left-out trailing fields take the
// defaults below.
struct Case
{
    const char* name;
    Call call;
    // Empty: nothing is sent.
    std::string hex;
    Features features = {};
    // Used for the client and the protocol version alike; tests that need the two to differ have
    // their own Row with both.
    uint16_t version = 1098;
};

TEST_F(SocialMessageTest, ContainerAndStashMessagesWriteTheirFields)
{
    // Has to agree with the bytes of kAt: x and y take two bytes each, z takes one. Changing one
    // without the other breaks the cases that append atHex.
    const Position at{1, 2, 3};
    const std::string atHex = kAt;
    using namespace Crv;
    // Pagination decides whether a seek goes out at all, while the categories feature only adds a
    // trailing 00. For quick loot the first number picks the fields: 0 and 4 write category,
    // position, item and stack position; 1, 2, 5 and 6 the category alone; 3 only the flag; 7 and
    // 9 nothing more. A stow with 0 ends in a four-byte count, 100000 being a0 86 01 00, and one
    // with 1 has no count, so -1 passes there.
    const std::vector<Case> cases = {
        {"close", [](Protocol& p) { gameprotocol::sendCloseContainer(p, 5); }, "87 05"},
        {"up", [](Protocol& p) { gameprotocol::sendUpContainer(p, 5); }, "88 05"},
        {"refresh", [](Protocol& p) { gameprotocol::sendRefreshContainer(p, 5); }, "ca 05"},
        {"seek without pages", [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 5, 300); }, ""},
        {"seek without pages, filter on",
         [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 5, 300); },
         "",
         {kFeatureContainerCategories}},
        {"seek",
         [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 5, 300); },
         "cc 05 2c 01",
         {kFeatureContainerPagination}},
        {"seek with filter",
         [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 5, 300); },
         "cc 05 2c 01 00",
         {kFeatureContainerPagination, kFeatureContainerCategories}},
        // The gate comes before the fields: no refusal for what is not sent.
        {"seek without pages, index too wide", [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 5, 70000); }, ""},
        {"browse field off", [&](Protocol& p) { gameprotocol::sendBrowseField(p, at); }, ""},
        {"browse field",
         [&](Protocol& p) { gameprotocol::sendBrowseField(p, at); },
         "cb " + atHex,
         {kFeatureBrowseField}},
        // Category 7, item 3031, stack position 1, flag set.
        {"quick loot 0", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 0, 7, at, 3031, 1, true); },
         "90 00 07 " + atHex + " d7 0b 01"},
        {"quick loot 4", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 4, 7, at, 3031, 1, true); },
         "90 04 07 " + atHex + " d7 0b 01"},
        {"quick loot 1", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 1, 7, at, 3031, 1, true); },
         "90 01 07"},
        {"quick loot 2", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 2, 7, at, 3031, 1, true); },
         "90 02 07"},
        {"quick loot 5", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 5, 7, at, 3031, 1, true); },
         "90 05 07"},
        {"quick loot 6", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 6, 7, at, 3031, 1, true); },
         "90 06 07"},
        {"quick loot 3 set", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 3, 7, at, 3031, 1, true); },
         "90 03 01"},
        {"quick loot 3 clear", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 3, 7, at, 3031, 1, false); },
         "90 03 00"},
        {"quick loot 7", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 7, 7, at, 3031, 1, true); },
         "90 07"},
        // What is not written is not checked either.
        {"quick loot 9", [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 9, 700, at, 70000, 1, true); },
         "90 09"},
        {"loot list",
         [](Protocol& p) {
             // The count is the caller's number and not the list's length. Here both are 2, but
             // the next case gives 5 with a single item and still gets 05 00 followed by one id.
             gameprotocol::requestQuickLootBlackWhiteList(p, 1, 2, {3031, 3035});
         },
         "91 01 02 00 d7 0b db 0b"},
        {"loot list count as given", [](Protocol& p) { gameprotocol::requestQuickLootBlackWhiteList(p, 0, 5, {3031}); },
         "91 00 05 00 d7 0b"},
        // Item 3031, stack position 1, count 100000.
        {"stow with count", [&](Protocol& p) { gameprotocol::sendStashStow(p, at, 3031, 100000, 1, 0); },
         "28 00 " + atHex + " d7 0b 01 a0 86 01 00"},
        {"stow without count", [&](Protocol& p) { gameprotocol::sendStashStow(p, at, 3031, -1, 1, 1); },
         "28 01 " + atHex + " d7 0b 01"},
        {"withdraw", [](Protocol& p) { gameprotocol::sendStashWithdraw(p, 3031, 70000, 2); },
         "28 03 d7 0b 70 11 01 00 02"},
    };
    // The profile is set again for every case because neighbouring cases differ in features, and
    // what a builder writes depends on them.
    for (const Case& c : cases) {
        useProfile(c.version, c.version, c.features);
        expectSent(c.call, c.hex, c.name);
    }
}

TEST_F(SocialMessageTest, TradeDialogChannelAndRuleViolationMessagesWriteTheirFields)
{
    // These rows fill only name, call and hex. The loop below applies the shared profiles instead
    // of useProfile, so a version or feature given in a row here would have no effect. Ids such as
    // 0x01020304 have four different bytes, so a wrong byte order or width shows at once: the
    // expected form is 04 03 02 01.
    const std::vector<Case> cases = {
        {"close npc trade", [](Protocol& p) { gameprotocol::sendCloseNpcTrade(p); }, "7c"},
        {"inspect trade", [](Protocol& p) { gameprotocol::sendInspectTrade(p, true, 2); }, "7e 01 02"},
        {"inspect own offer", [](Protocol& p) { gameprotocol::sendInspectTrade(p, false, 0); }, "7e 00 00"},
        {"accept trade", [](Protocol& p) { gameprotocol::sendAcceptTrade(p); }, "7f"},
        {"reject trade", [](Protocol& p) { gameprotocol::sendRejectTrade(p); }, "80"},
        {"edit text", [](Protocol& p) { gameprotocol::sendEditText(p, 0x01020304, "ab"); },
         "89 04 03 02 01 02 00 61 62"},
        // The list kind goes first although it is the second argument.
        {"edit list", [](Protocol& p) { gameprotocol::sendEditList(p, 0x01020304, 9, "ab"); },
         "8a 09 04 03 02 01 02 00 61 62"},
        {"modal dialog", [](Protocol& p) { gameprotocol::sendAnswerModalDialog(p, 0x01020304, 1, 2); },
         "f9 04 03 02 01 01 02"},
        // The widest ids still fit.
        {"edit text, widest window", [](Protocol& p) { gameprotocol::sendEditText(p, 4294967295, ""); },
         "89 ff ff ff ff 00 00"},
        {"edit list, widest window", [](Protocol& p) { gameprotocol::sendEditList(p, 4294967295, 0, ""); },
         "8a 00 ff ff ff ff 00 00"},
        {"modal dialog, widest dialog", [](Protocol& p) { gameprotocol::sendAnswerModalDialog(p, 4294967295, 0, 0); },
         "f9 ff ff ff ff 00 00"},
        {"channels", [](Protocol& p) { gameprotocol::sendRequestChannels(p); }, "97"},
        {"join", [](Protocol& p) { gameprotocol::sendJoinChannel(p, 0x1234); }, "98 34 12"},
        {"leave", [](Protocol& p) { gameprotocol::sendLeaveChannel(p, 0x1234); }, "99 34 12"},
        {"private", [](Protocol& p) { gameprotocol::sendOpenPrivateChannel(p, "ab"); }, "9a 02 00 61 62"},
        {"close npc channel", [](Protocol& p) { gameprotocol::sendCloseNpcChannel(p); }, "9e"},
        {"own channel", [](Protocol& p) { gameprotocol::sendOpenOwnChannel(p); }, "aa"},
        {"invite", [](Protocol& p) { gameprotocol::sendInviteToOwnChannel(p, "ab"); }, "ab 02 00 61 62"},
        {"exclude", [](Protocol& p) { gameprotocol::sendExcludeFromOwnChannel(p, "ab"); }, "ac 02 00 61 62"},
        {"open violation", [](Protocol& p) { gameprotocol::sendOpenRuleViolation(p, "ab"); }, "9b 02 00 61 62"},
        {"close violation", [](Protocol& p) { gameprotocol::sendCloseRuleViolation(p, "ab"); }, "9c 02 00 61 62"},
        {"cancel violation", [](Protocol& p) { gameprotocol::sendCancelRuleViolation(p); }, "9d"},
        {"violation", [](Protocol& p) { gameprotocol::sendRuleViolation(p, "ab", 1, 2, "c", "d", 0x0304, true); },
         "e7 02 00 61 62 01 02 01 00 63 01 00 64 04 03 01"},
        {"new violation", [](Protocol& p) { gameprotocol::sendNewNewRuleViolation(p, 1, 2, "a", "b", "c"); },
         "f2 01 02 01 00 61 01 00 62 01 00 63"},
        {"empty name", [](Protocol& p) { gameprotocol::sendOpenPrivateChannel(p, ""); }, "9a 00 00"},
    };
    // Each message must come out the same under every profile. A message that starts to depend on
    // a version or feature no longer fits this table and needs cases with their own profile.
    for (const auto& profile : testsupport::kVersionProfiles) {
        testsupport::applyProfile(g_game, profile);
        for (const Case& c : cases)
            expectSent(c.call, c.hex, std::string(profile.name) + " " + c.name);
    }
}

TEST_F(SocialMessageTest, PartyVipAndQuestMessagesFollowVersionsAndFeatures)
{
    using namespace Crv;
    // The version cases stand on both sides of a limit. Sharing experience has an extra 00 after
    // its flag at 909 and none at 910. Creature and VIP ids take four bytes, so 4294967295 is the
    // largest that fits and gives ff ff ff ff.
    const std::vector<Case> cases = {
        {"invite", [](Protocol& p) { gameprotocol::sendInviteToParty(p, 0x10000001); }, "a3 01 00 00 10"},
        {"join", [](Protocol& p) { gameprotocol::sendJoinParty(p, 0x10000001); }, "a4 01 00 00 10"},
        {"revoke", [](Protocol& p) { gameprotocol::sendRevokeInvitation(p, 0x10000001); }, "a5 01 00 00 10"},
        {"pass", [](Protocol& p) { gameprotocol::sendPassLeadership(p, 0x10000001); }, "a6 01 00 00 10"},
        {"pass, widest id", [](Protocol& p) { gameprotocol::sendPassLeadership(p, 4294967295); }, "a6 ff ff ff ff"},
        {"leave", [](Protocol& p) { gameprotocol::sendLeaveParty(p); }, "a7"},
        {"share at 909", [](Protocol& p) { gameprotocol::sendShareExperience(p, true); }, "a8 01 00", {}, 909},
        {"share at 910", [](Protocol& p) { gameprotocol::sendShareExperience(p, true); }, "a8 01", {}, 910},
        {"unshare at 860", [](Protocol& p) { gameprotocol::sendShareExperience(p, false); }, "a8 00 00", {}, 860},
        {"add vip", [](Protocol& p) { gameprotocol::sendAddVip(p, "ab"); }, "dc 02 00 61 62"},
        {"remove vip", [](Protocol& p) { gameprotocol::sendRemoveVip(p, 7); }, "dd 07 00 00 00"},
        {"remove vip, widest id", [](Protocol& p) { gameprotocol::sendRemoveVip(p, 4294967295); }, "dd ff ff ff ff"},
        // Id 7, "ab", icon 3, notify, groups 1 to 4.
        {"edit vip without groups",
         [](Protocol& p) {
             // The groups are given but the feature is off, so the message ends after the notify
             // byte. The icon takes four bytes, 03 00 00 00, before it.
             gameprotocol::sendEditVip(p, 7, "ab", 3, true, {1, 2, 3, 4});
         },
         "de 07 00 00 00 02 00 61 62 03 00 00 00 01"},
        {"edit vip with groups",
         [](Protocol& p) {
             // With the feature on, the same call gains a one-byte count and one byte for each
             // group: 04, then 01 02 03 04. An empty list still writes its count, which is the
             // last 00 of the next case.
             gameprotocol::sendEditVip(p, 7, "ab", 3, true, {1, 2, 3, 4});
         },
         "de 07 00 00 00 02 00 61 62 03 00 00 00 01 04 01 02 03 04",
         {kFeatureVipGroups}},
        {"edit vip, no groups given",
         [](Protocol& p) { gameprotocol::sendEditVip(p, 7, "", 0, false, {}); },
         "de 07 00 00 00 00 00 00 00 00 00 00 00",
         {kFeatureVipGroups}},
        // Without the feature the groups are not written, so none is refused.
        {"edit vip, many groups unwritten",
         [](Protocol& p) { gameprotocol::sendEditVip(p, 7, "", 0, false, std::vector<int64_t>(300, 999)); },
         "de 07 00 00 00 00 00 00 00 00 00 00"},
        {"add group", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, VipGroupAdd, 5, "ab"); },
         "df 01 02 00 61 62"},
        {"rename group", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, VipGroupRename, 5, "ab"); },
         "df 02 05 02 00 61 62"},
        {"remove group", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, VipGroupRemove, 5, "ab"); }, "df 03 05"},
        {"group type 4", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, 4, 5, "ab"); }, ""},
        {"group type 0", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, 0, 5, "ab"); }, ""},
        {"group type 255", [](Protocol& p) { gameprotocol::sendEditVipGroups(p, 255, 5, "ab"); }, ""},
        {"unknown type, values too wide",
         [](Protocol& p) { gameprotocol::sendEditVipGroups(p, 4, 999, std::string(70000, 'x')); }, ""},
        {"quest log", [](Protocol& p) { gameprotocol::sendRequestQuestLog(p); }, "f0"},
        {"quest line", [](Protocol& p) { gameprotocol::sendRequestQuestLine(p, 0x0102); }, "f1 02 01"},
        {"tracker at 1409",
         [](Protocol& p) {
             // Below 1410 the two flags and the final number are dropped and only the quests go:
             // the count 02 in one byte, then 1 and 2 in two bytes each.
             gameprotocol::sendRequestTrackerQuestLog(p, {1, 2}, true, false, 9);
         },
         "d0 02 01 00 02 00",
         {},
         1409},
        {"tracker at 1410",
         [](Protocol& p) {
             // The same arguments as at 1409, now followed by true, false and 9 as 01 00 09.
             gameprotocol::sendRequestTrackerQuestLog(p, {1, 2}, true, false, 9);
         },
         "d0 02 01 00 02 00 01 00 09",
         {},
         1410},
        {"tracker, no quests",
         [](Protocol& p) { gameprotocol::sendRequestTrackerQuestLog(p, {}, false, true, 0); },
         "d0 00 00 01 00",
         {},
         1412},
    };
    // The expected bytes hold for the case's own version and features only, so both are applied
    // just before the call.
    for (const Case& c : cases) {
        useProfile(c.version, c.version, c.features);
        expectSent(c.call, c.hex, c.name);
    }
}

// 300 quests 1 to 300: the count saturates and the first 255 go, in order.
TEST_F(SocialMessageTest, TrackerRequestSendsAtMostTheFirst255Quests)
{
    // Longer than a one-byte count can tell. Cutting 300 to its low byte would announce 44 quests,
    // so the expected count is ff with exactly that many ids after it.
    std::vector<int64_t> quests;
    for (int64_t id = 1; id <= 300; ++id)
        quests.push_back(id);
    std::string ids = "d0 ff";
    // The ids are built with the same low-byte-first form as the message; the last one, 255, is "
    // ff 00".
    for (unsigned id = 1; id <= 255; ++id)
        ids += hexU16(id);
    // Version 1410 adds the two flags and the last number after the ids, here false, true and 2 as
    // 00 01 02. This shows that shortening the list does not disturb the fields behind it.
    struct Row
    {
        uint16_t version;
        std::string hex;
    } const rows[] = {{1409, ids}, {1410, ids + " 00 01 02"}};
    for (const Row& row : rows) {
        useProfile(row.version, row.version, {});
        expectSent([&](Protocol& p) { gameprotocol::sendRequestTrackerQuestLog(p, quests, false, true, 2); }, row.hex,
                   std::to_string(row.version));
    }
    // A quest past the first 255 is not written, so not checked either.
    quests.push_back(70000);
    // The loop above ended on 1410, which would add the three option bytes; going back to 1409
    // makes the plain ids the right expectation again.
    useProfile(1409, 1409, {});
    expectSent([&](Protocol& p) { gameprotocol::sendRequestTrackerQuestLog(p, quests, false, true, 2); }, ids,
               "unwritten quest");
}

// The bug report's kind byte follows the protocol version, not the client's.
TEST_F(SocialMessageTest, BugReportNamesItsKindAfterProtocol1000)
{
    // The pairs 1001/1000 and 1000/1001 cross the limit in opposite directions, so a gate that
    // read the client version would fail both. A protocol of 1000 sends the text directly after
    // e6, and 1001 puts 03 before it.
    struct Row
    {
        uint16_t client;
        uint16_t protocol;
        const char* hex;
    } const rows[] = {
        {1098, 1000, "e6 02 00 61 62"},    {1098, 1001, "e6 03 02 00 61 62"}, {1001, 1000, "e6 02 00 61 62"},
        {1000, 1001, "e6 03 02 00 61 62"}, {860, 860, "e6 02 00 61 62"},      {1412, 1412, "e6 03 02 00 61 62"},
    };
    for (const Row& row : rows) {
        useProfile(row.client, row.protocol, {});
        expectSent([](Protocol& p) { gameprotocol::sendBugReport(p, "ab"); }, row.hex,
                   std::to_string(row.client) + "/" + std::to_string(row.protocol));
    }
}

// Sharing experience and the tracker's options follow the client version,
// whatever the protocol version says.
TEST_F(SocialMessageTest, PartyAndTrackerGatesReadTheClientVersion)
{
    // Each call is used by two rows that differ only in their versions, so a difference in the
    // bytes can come from the gate alone.
    const Call share = [](Protocol& p) { gameprotocol::sendShareExperience(p, true); };
    const Call tracker = [](Protocol& p) { gameprotocol::sendRequestTrackerQuestLog(p, {1}, true, false, 9); };
    // In every row client and protocol lie on opposite sides of the limit. With client 909 and
    // protocol 910 the share keeps its extra 00; a gate on the protocol version would drop it.
    struct Row
    {
        const char* name;
        uint16_t client;
        uint16_t protocol;
        // Refers to share or tracker above and holds no copy, so both have to stay alive as long
        // as the rows.
        const Call& call;
        const char* hex;
    } const rows[] = {
        {"share", 909, 910, share, "a8 01 00"},
        {"share", 910, 909, share, "a8 01"},
        {"tracker", 1410, 1409, tracker, "d0 01 01 00 01 00 09"},
        {"tracker", 1409, 1410, tracker, "d0 01 01 00"},
    };
    for (const Row& row : rows) {
        useProfile(row.client, row.protocol, {});
        expectSent(row.call, row.hex,
                   std::string(row.name) + " " + std::to_string(row.client) + "/" + std::to_string(row.protocol));
    }
}

TEST_F(SocialMessageTest, SondralRestrictionsGoOnlyWhileTheLoginAllowsThem)
{
    using Names = std::vector<std::string>;
    // One element more than a two-byte count can hold (65535). The strings are empty, so only the
    // number of elements can be at fault.
    const Names tooMany(65536, "");
    struct Row
    {
        const char* name;
        // Passed to setCanSondralOptions before the call. When false the expected result is
        // silence, with neither a message nor an error, even for arguments that would otherwise be
        // refused.
        bool allowed;
        Call call;
        std::string hex;
    } const rows[] = {
        {"not allowed", false,
         [](Protocol& p) {
             gameprotocol::sendSondralRestrictions(p, true, true, true, true, true, true, {}, {}, {}, {});
         },
         ""},
        // Not allowed: nothing is checked, nothing refused.
        {"not allowed, lists too long", false,
         [&](Protocol& p) {
             // The first list has 65536 elements and would be refused if the permission were on.
             // No error is expected, so the permission has to be tested before the lists.
             gameprotocol::sendSondralRestrictions(p, true, true, true, true, true, true, tooMany, {}, {}, {});
         },
         ""},
        {"four empty lists", true,
         [](Protocol& p) {
             // Alternating flags show a swapped or missing one: 01 00 01 00 01 00. The eight zeros
             // after them are four two-byte counts, so an empty list still takes its place in the
             // message.
             gameprotocol::sendSondralRestrictions(p, true, false, true, false, true, false, {}, {}, {}, {});
         },
         "ca 01 00 01 00 01 00 00 00 00 00 00 00 00 00"},
        {"lists in order", true,
         [](Protocol& p) {
             // Each list has its own length, so a changed order shows. After the six flags come 01
             // 00 with "ab", 00 00 for the empty second list, 02 00 with "c" and "d", and 01 00
             // with "e"; each string has a two-byte length in front.
             gameprotocol::sendSondralRestrictions(p, false, false, false, false, false, true, {"ab"}, {}, {"c", "d"},
                                                   {"e"});
         },
         "ca 00 00 00 00 00 01 01 00 02 00 61 62 00 00 02 00 01 00 63 01 00 64 01 00 01 00 65"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        testsupport::applyProfile(g_game, profile);
        for (const Row& row : rows) {
            // Set again for each row, after the profile, because rows with and without the
            // permission follow each other under the same profile.
            g_game.setCanSondralOptions(row.allowed);
            expectSent(row.call, row.hex, std::string(profile.name) + " " + row.name);
        }
    }
}

// Each refusal names the builder and the field once and sends nothing.
TEST_F(SocialMessageTest, ValuesAndListsThatDoNotFitRefuseTheWholeMessage)
{
    using namespace Crv;
    const Position at{1, 2, 3};
    // Longer than the 65535 bytes a two-byte length can state. The errors name the length and not
    // the text, so a failure stays readable.
    const std::string tooLong(70'000, 'x');
    // A row must open every gate in front of the field it tests. With the feature or the
    // permission missing the builder would send nothing and log nothing, and the expected error
    // would never come.
    struct Row
    {
        // Added to version 1412 for this row. The seek needs kFeatureContainerPagination before
        // its index is looked at, and the VIP groups are checked only with kFeatureVipGroups.
        Features features;
        // True only for the rows of sendSondralRestrictions, which stays silent without the
        // permission.
        bool sondral;
        Call call;
        // Names the builder, the field and the value as given, before any narrowing: 4294967301 is
        // reported in full and not as 5. Changing an error text in a builder means changing it
        // here too.
        const char* error;
    } const rows[] = {
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendCloseContainer(p, 256); },
         "sendCloseContainer: container id 256"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendRefreshContainer(p, -1); },
         "sendRefreshContainer: container id -1"},
        {{kFeatureContainerPagination},
         false,
         [](Protocol& p) { gameprotocol::sendSeekInContainer(p, 1, 70000); },
         "sendSeekInContainer: index 70000"},
        {{kFeatureBrowseField},
         false,
         [](Protocol& p) {
             // Only x is too wide for its two bytes, but the error gives the whole position.
             gameprotocol::sendBrowseField(p, {70000, 1, 7});
         },
         "sendBrowseField: position 70000,1,7"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, -1, 0, at, 0, 0, false); },
         "openContainerQuickLoot: action -1"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 0, 1, at, 70000, 1, false); },
         "openContainerQuickLoot: thing id 70000"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::openContainerQuickLoot(p, 5, 256, at, 0, 0, false); },
         "openContainerQuickLoot: category 256"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::requestQuickLootBlackWhiteList(p, 1, 70000, {}); },
         "requestQuickLootBlackWhiteList: count 70000"},
        {{},
         false,
         [](Protocol& p) {
             // The first item fits and the second does not. The message must be dropped as a
             // whole, not sent with the items that came before the bad one.
             gameprotocol::requestQuickLootBlackWhiteList(p, 1, 2, {3031, 70000});
         },
         "requestQuickLootBlackWhiteList: item id 70000"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendStashStow(p, at, 3031, -1, 1, 0); },
         "sendStashStow: count -1"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendStashWithdraw(p, 3031, 4294967296, 0); },
         "sendStashWithdraw: count 4294967296"},
        {{}, false, [](Protocol& p) { gameprotocol::sendInspectTrade(p, true, 256); }, "sendInspectTrade: index 256"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendEditText(p, 1, tooLong); },
         "sendEditText: text of 70000 bytes"},
        {{}, false, [](Protocol& p) { gameprotocol::sendEditList(p, 1, 256, "a"); }, "sendEditList: list kind 256"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendAnswerModalDialog(p, 1, 0, 256); },
         "sendAnswerModalDialog: choice id 256"},
        // Ids past 32 bits are refused, not cut to their low bits (2^32 + 5
        // would go out as 5).
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditText(p, 4294967296, "a"); },
         "sendEditText: window id 4294967296"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditList(p, 4294967301, 1, "a"); },
         "sendEditList: window id 4294967301"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendAnswerModalDialog(p, 4294967301, 0, 0); },
         "sendAnswerModalDialog: dialog id 4294967301"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendAnswerModalDialog(p, -1, 0, 0); },
         "sendAnswerModalDialog: dialog id -1"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendInviteToParty(p, 4294967301); },
         "sendInviteToParty: creature id 4294967301"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendJoinParty(p, 4294967301); },
         "sendJoinParty: creature id 4294967301"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendRevokeInvitation(p, 4294967301); },
         "sendRevokeInvitation: creature id 4294967301"},
        {{}, false, [](Protocol& p) { gameprotocol::sendPassLeadership(p, -1); }, "sendPassLeadership: creature id -1"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendRemoveVip(p, 4294967301); },
         "sendRemoveVip: entry id 4294967301"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditVip(p, 4294967301, "", 0, false, {}); },
         "sendEditVip: entry id 4294967301"},
        {{}, false, [](Protocol& p) { gameprotocol::sendJoinChannel(p, 65536); }, "sendJoinChannel: channel id 65536"},
        {{}, false, [](Protocol& p) { gameprotocol::sendLeaveChannel(p, -1); }, "sendLeaveChannel: channel id -1"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendInviteToOwnChannel(p, tooLong); },
         "sendInviteToOwnChannel: name of 70000 bytes"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendRuleViolation(p, "a", 1, 2, "c", "d", 70000, false); },
         "sendRuleViolation: statement id 70000"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendNewNewRuleViolation(p, 300, 0, "", "", ""); },
         "sendNewNewRuleViolation: reason 300"},
        {{}, false, [&](Protocol& p) { gameprotocol::sendAddVip(p, tooLong); }, "sendAddVip: name of 70000 bytes"},
        {{kFeatureVipGroups},
         false,
         [](Protocol& p) { gameprotocol::sendEditVip(p, 7, "", 0, false, std::vector<int64_t>(256, 1)); },
         "sendEditVip: groups has 256 elements, more than its count field holds (255)"},
        {{kFeatureVipGroups},
         false,
         [](Protocol& p) {
             // Group 1 fits its byte and 256 does not, so each element is checked, not just the
             // first. The row before it tests the other limit, 256 groups against a one-byte
             // count.
             gameprotocol::sendEditVip(p, 7, "", 0, false, {1, 256});
         },
         "sendEditVip: group id 256"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditVip(p, 7, "", 4294967296, false, {}); },
         "sendEditVip: icon 4294967296"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditVipGroups(p, VipGroupRename, 256, "a"); },
         "sendEditVipGroups: group id 256"},
        // A type past a byte is refused, not dropped or cut down to a known
        // one (257 would be the add); the type is checked before the rest.
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendEditVipGroups(p, 257, 5, "ab"); },
         "sendEditVipGroups: type 257"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendEditVipGroups(p, -1, 999, tooLong); },
         "sendEditVipGroups: type -1"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendEditVipGroups(p, VipGroupAdd, 0, tooLong); },
         "sendEditVipGroups: name of 70000 bytes"},
        {{},
         false,
         [](Protocol& p) { gameprotocol::sendRequestQuestLine(p, -1); },
         "sendRequestQuestLine: quest id -1"},
        {{},
         false,
         [](Protocol& p) {
             // Here the wide id stands second and would be written, so it is refused; the same
             // 70000 behind the first 255 quests passes unnoticed in the tracker test.
             gameprotocol::sendRequestTrackerQuestLog(p, {1, 70000}, false, false, 0);
         },
         "sendRequestTrackerQuestLog: quest id 70000"},
        {{},
         true,
         [](Protocol& p) {
             // The long list is the last argument, after three empty ones that are fine, so an
             // error found this late must still keep the earlier fields from going out.
             gameprotocol::sendSondralRestrictions(p, false, false, false, false, false, false, {}, {}, {},
                                                   std::vector<std::string>(65536));
         },
         "sendSondralRestrictions: fourth list has 65536 elements, more than its count field holds (65535)"},
        {{},
         true,
         [&](Protocol& p) {
             // The number of strings is fine but one string is too long. Its error speaks of
             // bytes, while the count error of the row before speaks of elements.
             gameprotocol::sendSondralRestrictions(p, false, false, false, false, false, false, {"a", tooLong}, {}, {},
                                                   {});
         },
         "sendSondralRestrictions: first list of 70000 bytes"},
        {{},
         false,
         [&](Protocol& p) { gameprotocol::sendBugReport(p, tooLong); },
         "sendBugReport: text of 70000 bytes"},
    };
    for (const Row& row : rows) {
        // Both versions are 1412, so the rows differ only in features and permission. A builder
        // whose limits depend on an older version needs a row with a version of its own.
        useProfile(1412, 1412, row.features);
        // Set on every pass, also to false, so that the permission of one row does not carry over
        // to the next.
        g_game.setCanSondralOptions(row.sondral);
        testsupport::expectRefused(*m_protocol, row.call, row.error);
    }
}

} // namespace
