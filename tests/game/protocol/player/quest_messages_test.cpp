// The locating-spell restrictions, the quest log and the quest line read
// through the dispatcher over the version profiles: each read to its end
// with the event its bytes hold; flag and completed bytes other than 0 and 1
// arriving as true; the name lists in wire order; mission ids only after
// client version 1199; and every message cut short raising nothing and
// leaving one parse error that names its opcode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/protocol/feature_message_test_support.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;

class QuestMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    // The login-pending feature goes on after the profile, so it holds on top of whatever the
    // profile sets. The recorder is emptied last, so a later comparison sees nothing from the
    // setup or from an earlier profile.
    void use(const VersionProfile& profile)
    {
        useProfile(profile);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    // The braces build a profile with an empty name and an empty last member, which selects the
    // overload above. Client and protocol version stay separate arguments so that a test can move
    // one of them across an edge alone.
    void use(uint16_t clientVersion, uint16_t protocolVersion) { use({"", clientVersion, protocolVersion, {}}); }
    void use(uint16_t version) { use(version, version); }
};

// Returns the builder and not the bytes, so that callers can append the four name lists. Flags are
// written as given, which lets 2 and 255 go out. Their number is not checked: with other than six,
// the list counts would be read from the wrong place.
Bytes sondralFlags(std::initializer_list<uint8_t> flags)
{
    Bytes out;
    out.u8(0xCA);
    for (const uint8_t flag : flags)
        out.u8(flag);
    return out;
}

} // namespace

// ---- locating-spell restrictions ---------------------------------------------

TEST_F(QuestMessagesTest, LocatingSpellRestrictionsKeepTheirFlagsAndListsInOrder)
{
    // Each list is a u16 count and then that many names. In the second case the counts 3, 0, 1, 0
    // fill the first and third lists only, so lists handed over in another order would change the
    // text. The empty third name still takes its index.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"four empty lists", sondralFlags({0, 1, 0, 1, 0, 0}).u16(0).u16(0).u16(0).u16(0).bytes(),
         "g_game.onReceiveSondralOptions(false, true, false, true, false, false, {}, {}, {}, {})"},
        {"a flag byte of 2 or 255 is true; three names keep their order",
         sondralFlags({2, 0, 255, 0, 0, 1})
             .u16(3)
             .string("Zed")
             .string("Anna")
             .string("")
             .u16(0)
             .u16(1)
             .string("Mo")
             .u16(0)
             .bytes(),
         "g_game.onReceiveSondralOptions(true, false, true, false, false, true, "
         "{[1]=\"Zed\",[2]=\"Anna\",[3]=\"\"}, {}, {[1]=\"Mo\"}, {})"},
        {"the last list read",
         sondralFlags({1, 1, 1, 1, 1, 1}).u16(0).u16(0).u16(0).u16(2).string("A").string("B").bytes(),
         "g_game.onReceiveSondralOptions(true, true, true, true, true, true, {}, {}, {}, {[1]=\"A\",[2]=\"B\"})"},
    };
    expectCasesReadAndCut(cases, 1412);
}

// ---- quest log ----------------------------------------------------------------

TEST_F(QuestMessagesTest, TheQuestLogListsEveryQuestWithItsCompletion)
{
    const struct
    {
        const char* name;
        // A quest is its u16 id, its name and its completed byte. The ids 65535 and 0 are the two
        // ends of the u16 range.
        std::string bytes;
        const char* event;
    } cases[] = {
        {"no quests", Bytes().u8(0xF0).u16(0).bytes(), "g_game.onQuestLog({})"},
        {"a completed byte of 5 is true",
         Bytes()
             .u8(0xF0)
             .u16(3)
             .u16(65535)
             .string("The Vault")
             .u8(5)
             .u16(0)
             .string("")
             .u8(0)
             .u16(7)
             .string("Seven")
             .u8(1)
             .bytes(),
         "g_game.onQuestLog({[1]={[1]=65535,[2]=\"The Vault\",[3]=true},[2]={[1]=0,[2]=\"\",[3]=false},"
         "[3]={[1]=7,[2]=\"Seven\",[3]=true}})"},
    };
    expectCasesReadAndCut(cases, 1200);
}

// ---- quest line ---------------------------------------------------------------

TEST_F(QuestMessagesTest, QuestLineMissionsCarryTheirIdsAfterVersion1199)
{
    const std::string withoutIds =
        Bytes().u8(0xF1).u16(42).u8(2).string("Find").string("Go north").string("Return").string("").bytes();
    // The id stands before the mission's name on the wire but third in its table: 300, "Find", "Go
    // north" arrives as [3]=300.
    const std::string withIds = Bytes()
                                    .u8(0xF1)
                                    .u16(42)
                                    .u8(2)
                                    .u16(300)
                                    .string("Find")
                                    .string("Go north")
                                    .u16(65535)
                                    .string("Return")
                                    .string("")
                                    .bytes();
    // With no ids on the wire the third field is still present as 0, so a mission's table keeps
    // one shape in both layouts.
    const char* zeroIds =
        "g_game.onQuestLine(42, {[1]={[1]=\"Find\",[2]=\"Go north\",[3]=0},[2]={[1]=\"Return\",[2]=\"\",[3]=0}})";
    const char* ownIds = "g_game.onQuestLine(42, {[1]={[1]=\"Find\",[2]=\"Go north\",[3]=300},"
                         "[2]={[1]=\"Return\",[2]=\"\",[3]=65535}})";
    // A mission count of 0 leaves no place for an id, so these bytes fit both layouts.
    const std::string empty = Bytes().u8(0xF1).u16(9).u8(0).bytes();
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        SCOPED_TRACE(profile.name);
        const bool ids = profile.clientVersion > 1199;
        EXPECT_EQ(parse(ids ? withIds : withoutIds), Events{ids ? ownIds : zeroIds});
        EXPECT_EQ(parse(empty), Events{"g_game.onQuestLine(9, {})"});
    }
    // The edge: client 1199 reads no ids, 1200 reads one before each
    // mission, whatever the protocol version.
    const struct
    {
        const char* name;
        uint16_t clientVersion;
        uint16_t protocolVersion;
        bool ids;
    } edges[] = {
        {"1199: no ids", 1199, 1199, false},
        {"1200: an id before each mission", 1200, 1200, true},
        {"client 1199 on protocol 1200: no ids", 1199, 1200, false},
        {"client 1200 on protocol 1199: an id before each mission", 1200, 1199, true},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.name);
        use(e.clientVersion, e.protocolVersion);
        // Were the protocol version to decide, the third edge would take the first two bytes of
        // the string "Find" as an id and the event would not match.
        const std::string& bytes = e.ids ? withIds : withoutIds;
        EXPECT_EQ(parse(bytes), Events{e.ids ? ownIds : zeroIds});
        expectEveryCutFails(bytes);
    }
}

// Several messages back to back are each read to their end.
TEST_F(QuestMessagesTest, QuestMessagesReadBackToBack)
{
    use(1412);
    // Nothing separates the messages, so one byte too many or too few read from the first two
    // would put the next opcode in the wrong place. At 1412 the mission needs its id, here 8.
    const std::string bytes = Bytes().u8(0xF0).u16(1).u16(5).string("Q").u8(0).bytes() +
                              Bytes().u8(0xF1).u16(5).u8(1).u16(8).string("M").string("D").bytes() +
                              sondralFlags({0, 0, 0, 0, 0, 0}).u16(0).u16(0).u16(0).u16(0).bytes();
    // The parentheses keep the commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(parse(bytes), (Events{"g_game.onQuestLog({[1]={[1]=5,[2]=\"Q\",[3]=false}})",
                                    "g_game.onQuestLine(5, {[1]={[1]=\"M\",[2]=\"D\",[3]=8}})",
                                    "g_game.onReceiveSondralOptions(false, false, false, false, false, false, "
                                    "{}, {}, {}, {})"}));
}
