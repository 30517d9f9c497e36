// The client's movement, presence and combat messages as they leave the
// builders, over version profiles and game features, and the refusals every
// builder shares: a value or list that does not fit its field, a text too
// long for a string, a message that outgrows its buffer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/game_test_support.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_requests.h"
#include "game/world/outfit.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Protocol = SentMessages<ProtocolGame>;
using Call = std::function<void(Protocol&)>;

// The error lines logged since it was made that contain a text. The history
// is capped and drops its oldest lines, so the new lines are what follows the
// part of the old history that is still there.
class ErrorLines
{
public:
    // Copies the whole history, so an instance has to be made just before the call under test.
    // Lines logged earlier, for instance while a profile is applied, then fall into the snapshot
    // and are not counted.
    ErrorLines() : m_before(g_logger.getHistory()) {}

    // Skips the lines that were already in the snapshot, then counts what is left by severity and
    // substring. Levels above LogError count too, while warnings and lower do not.
    size_t containing(const std::string& text) const
    {
        const auto now = g_logger.getHistory();
        const size_t kept = keptLines(now);
        return size_t(std::count_if(now.begin() + long(kept), now.end(), [&](const LogMessage& line) {
            return line.level >= Fw::LogError && line.message.find(text) != std::string::npos;
        }));
    }
    // Every string contains the empty text, so this counts each new line of error level or higher.
    size_t total() const { return containing(""); }

private:
    // Finds how many leading lines of the current history were already in the snapshot, by looking
    // for the longest tail of the snapshot that the history now starts with. With a snapshot of a,
    // b, c and a history of b, c, d, dropping nothing fails to match, dropping one line matches b,
    // c, and the result 2 leaves only d as new.
    size_t keptLines(const std::deque<LogMessage>& now) const
    {
        const auto same = [](const LogMessage& a, const LogMessage& b) { return a.message == b.message; };
        // Goes from the longest tail to the shortest, because repeated messages could match too
        // early the other way. With a snapshot of a, b, a and a history of a, b, a, c, trying one
        // line first would match the single a and count the old b and a as new.
        for (size_t dropped = 0; dropped < m_before.size(); ++dropped) {
            const size_t kept = m_before.size() - dropped;
            // The size check has to come first: this form of std::equal is given no end for the
            // second range and would read past a history shorter than the tail.
            if (kept <= now.size() && std::equal(m_before.begin() + long(dropped), m_before.end(), now.begin(), same))
                return kept;
        }
        // Reached when the snapshot was empty or none of its lines are left, so the whole current
        // history is new.
        return 0;
    }

    std::deque<LogMessage> m_before;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own protocol
// object. Within a test the table rows share that object, which is why the loops clear the sent
// messages before each row.
class ClientMessageTest : public testsupport::GameSessionTest
{
protected:
    // The profile's versions with exactly these features on.
    static void useProfile(uint16_t version, std::initializer_list<Crv::GameFeature> features)
    {
        // One number fills both version fields, so a case cannot mix two versions.
        testsupport::applyProfile(g_game, {"case", version, version, features});
    }

    // Shared ownership lets a function bound into Lua hold its own reference to the protocol.
    std::shared_ptr<Protocol> m_protocol = std::make_shared<Protocol>();
};

// North, south-east, west, then the other five directions and an unknown one.
TEST_F(ClientMessageTest, AutoWalkWritesTheCountThenOneStepCodePerDirection)
{
    using enum Crv::Direction;
    // The step codes run anticlockwise from East as 1: north-east 2, north 3, north-west 4, west
    // 5, south-west 6, south 7, south-east 8. An unknown direction is written as 0 and still
    // counted, so the six-step path has the count 06, and an empty path is still sent with the
    // count 00.
    struct Case
    {
        std::vector<Crv::Direction> path;
        const char* hex;
    } const cases[] = {
        {{North, SouthEast, West}, "64 03 03 08 05"},
        {{}, "64 00"},
        {{East, South, NorthEast, SouthWest, NorthWest, InvalidDirection}, "64 06 01 07 02 06 04 00"},
    };
    // The same bytes are expected under every profile, so neither version nor features may change
    // this message.
    for (const auto& profile : testsupport::kVersionProfiles) {
        testsupport::applyProfile(g_game, profile);
        for (const Case& c : cases) {
            m_protocol->clearSent();
            m_protocol->sendAutoWalk(c.path);
            // ElementsAre with one matcher also requires that exactly one message was sent, so a
            // duplicate fails as well as a wrong byte.
            EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex))) << profile.name << " " << c.hex;
        }
    }
}

TEST_F(ClientMessageTest, WalkTurnAndPlainRequestsAreTheirOpcodeAlone)
{
    struct Case
    {
        // A plain function pointer is enough because nothing is captured. sendStop is a member
        // function, so it goes through a captureless lambda, which converts to this pointer type.
        void (*send)(ProtocolGame&);
        const char* hex;
    } const cases[] = {
        {&gameprotocol::sendWalkNorth, "65"},          {&gameprotocol::sendWalkEast, "66"},
        {&gameprotocol::sendWalkSouth, "67"},          {&gameprotocol::sendWalkWest, "68"},
        {[](ProtocolGame& p) { p.sendStop(); }, "69"}, {&gameprotocol::sendWalkNorthEast, "6a"},
        {&gameprotocol::sendWalkSouthEast, "6b"},      {&gameprotocol::sendWalkSouthWest, "6c"},
        {&gameprotocol::sendWalkNorthWest, "6d"},      {&gameprotocol::sendTurnNorth, "6f"},
        {&gameprotocol::sendTurnEast, "70"},           {&gameprotocol::sendTurnSouth, "71"},
        {&gameprotocol::sendTurnWest, "72"},           {&gameprotocol::sendCancelAttackAndFollow, "be"},
        {&gameprotocol::sendRequestOutfit, "d2"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        testsupport::applyProfile(g_game, profile);
        for (const Case& c : cases) {
            m_protocol->clearSent();
            c.send(*m_protocol);
            EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex))) << profile.name << " " << c.hex;
        }
    }
}

// From (100, 200, 7), thing 3000 at stack position 1, to (101, 200, 7).
TEST_F(ClientMessageTest, MoveCountTakesTheWidthOfItsFeature)
{
    // Numbers are written low byte first: 3000 is 0x0bb8 and appears as b8 0b. Only the count
    // after these bytes differs between the rows.
    constexpr const char* kFields = "78 64 00 c8 00 07 b8 0b 01 65 00 c8 00 07";
    struct Case
    {
        // The feature alone sets the width, not the value: a count of 1 takes one byte without it
        // and two bytes, 01 00, with it. The rows reach the largest value of each field, 255 and
        // 65535, and a count of 0 is sent as it is.
        bool wideCounts;
        int64_t count;
        const char* countHex;
    } const cases[] = {
        {false, 1, "01"},     {false, 255, "ff"},     {false, 0, "00"},
        {true, 300, "2c 01"}, {true, 65535, "ff ff"}, {true, 1, "01 00"},
    };
    for (const Case& c : cases) {
        useProfile(1098, {});
        // Has to follow useProfile, which leaves exactly the listed features on and would switch
        // this one off again.
        if (c.wideCounts)
            g_game.enableFeature(Crv::kFeatureCountU16);
        m_protocol->clearSent();
        gameprotocol::sendMove(*m_protocol, {100, 200, 7}, 3000, 1, {101, 200, 7}, c.count);
        EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(std::string(kFields) + " " + c.countHex)))
            << c.count;
    }
}

TEST_F(ClientMessageTest, AttackAndFollowCarryTheSequenceOnlyWithItsFeature)
{
    struct Case
    {
        // An initializer_list does not own its elements. The arrays behind these lists live as
        // long as the table because the rows are brace-initialised in place.
        std::initializer_list<Crv::GameFeature> features;
        const char* attack;
        const char* follow;
    } const cases[] = {
        {{}, "a1 07 00 00 00", "a2 07 00 00 00"},
        {{Crv::kFeatureAttackSequence}, "a1 07 00 00 00 05 00 00 00", "a2 07 00 00 00 05 00 00 00"},
    };
    for (const Case& c : cases) {
        useProfile(1098, c.features);
        m_protocol->clearSent();
        // The sequence 5 is passed in both rows, so its absence from the first one is due to the
        // feature and not to the argument.
        m_protocol->sendAttack(7, 5);
        m_protocol->sendFollow(7, 5);
        EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.attack), HexIs(c.follow)));
    }
}

// Type 128, colours 1 to 4, addons 3, mount 370, familiar 515, wings 5,
// aura 6, effect 7, shader "ab".
TEST_F(ClientMessageTest, ChangeOutfitFieldsFollowVersionAndFeatures)
{
    using namespace Crv;
    // Must stay a named variable that outlives the table: the row using it copies only the view,
    // and both then refer to this one array.
    const std::initializer_list<GameFeature> kAll = {kFeatureLooktypeU16, kFeaturePlayerAddons, kFeaturePlayerMounts,
                                                     kFeatureOutfitFamiliars, kFeatureWingsAurasEffects};
    // The rows sit on both sides of two version steps. From 1281 a zero byte precedes the type,
    // four zero bytes follow the mount id when mounts are on, and another zero byte comes later.
    // From 1334 the mount flag is added, so 1333 and 1334 differ by that single byte. In the last
    // row the familiar, 515 or 0x0203, is written as 03 02 between the flag and that later zero
    // byte, and the wings, aura, effect and shader come after it.
    struct Case
    {
        uint16_t version;
        std::initializer_list<GameFeature> features;
        uint16_t mount;
        const char* hex;
    } const cases[] = {
        {860, {}, 370, "d3 80 01 02 03 04"},
        {1280, {kFeatureLooktypeU16, kFeaturePlayerAddons, kFeaturePlayerMounts}, 370, "d3 80 00 01 02 03 04 03 72 01"},
        {1281,
         {kFeatureLooktypeU16, kFeaturePlayerAddons, kFeaturePlayerMounts},
         370,
         "d3 00 80 00 01 02 03 04 03 72 01 00 00 00 00 00"},
        {1333, {kFeatureLooktypeU16, kFeaturePlayerMounts}, 370, "d3 00 80 00 01 02 03 04 72 01 00 00 00 00 00"},
        {1334, {kFeatureLooktypeU16, kFeaturePlayerMounts}, 370, "d3 00 80 00 01 02 03 04 72 01 00 00 00 00 01 00"},
        // The mount flag comes from the outfit, with or without mounts.
        {1334, {}, 370, "d3 00 80 01 02 03 04 01 00"},
        {1334, {}, 0, "d3 00 80 01 02 03 04 00 00"},
        {1340, kAll, 370, "d3 00 80 00 01 02 03 04 03 72 01 00 00 00 00 01 03 02 00 05 00 06 00 07 00 02 00 61 62"},
    };
    for (const Case& c : cases) {
        useProfile(c.version, c.features);
        // Every field is filled in for every row, so a field missing from the bytes was left out
        // because of the version or a feature, not because the outfit lacked it.
        Outfit outfit;
        outfit.setId(128);
        outfit.setHead(1);
        outfit.setBody(2);
        outfit.setLegs(3);
        outfit.setFeet(4);
        outfit.setAddons(3);
        outfit.setMount(c.mount);
        outfit.setFamiliar(515);
        outfit.setWing(5);
        outfit.setAura(6);
        outfit.setEffect(7);
        outfit.setShader("ab");
        m_protocol->clearSent();
        gameprotocol::sendChangeOutfit(*m_protocol, outfit);
        EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex))) << c.version << " " << c.hex;
    }
}

// Position (1, 2, 3) is "01 00 02 00 03"; thing 3000 "b8 0b".
TEST_F(ClientMessageTest, ActionsOnThingsAndPresenceWriteTheirFields)
{
    const Position at{1, 2, 3};
    const Position there{4, 5, 6};
    // Some rows exist for a contrast. The tier stays one byte even with wide counts on, though it
    // shares opcode 77 with the count form. Training choices 0 to 6 are sent, while 7 is dropped
    // without an error. The aware range is likewise dropped quietly when its feature is off.
    struct Case
    {
        const char* name;
        std::initializer_list<Crv::GameFeature> features;
        // The rows need std::function because many lambdas capture the two positions above by
        // reference, so those must be declared before the table and outlive it.
        Call call;
        // Empty: nothing is sent.
        const char* hex;
    } const cases[] = {
        {"use",
         {},
         [&](Protocol& p) { gameprotocol::sendUseItem(p, at, 3000, 2, 9); },
         "82 01 00 02 00 03 b8 0b 02 09"},
        {"use with",
         {},
         [&](Protocol& p) { gameprotocol::sendUseItemWith(p, at, 3000, 2, there, 99, 1); },
         "83 01 00 02 00 03 b8 0b 02 04 00 05 00 06 63 00 01"},
        {"use on creature",
         {},
         [&](Protocol& p) { gameprotocol::sendUseOnCreature(p, at, 3000, 2, 0x10000001); },
         "84 01 00 02 00 03 b8 0b 02 01 00 00 10"},
        {"rotate",
         {},
         [&](Protocol& p) { gameprotocol::sendRotateItem(p, at, 3000, 2); },
         "85 01 00 02 00 03 b8 0b 02"},
        {"wrap", {}, [&](Protocol& p) { gameprotocol::sendOnWrapItem(p, at, 3000, 2); }, "8b 01 00 02 00 03 b8 0b 02"},
        {"look", {}, [&](Protocol& p) { gameprotocol::sendLook(p, at, 3000, 2); }, "8c 01 00 02 00 03 b8 0b 02"},
        {"look creature", {}, [](Protocol& p) { gameprotocol::sendLookCreature(p, 0x10000001); }, "8d 01 00 00 10"},
        {"equip narrow",
         {},
         [](Protocol& p) { gameprotocol::sendEquipItemWithCountOrSubType(p, 3000, 20); },
         "77 b8 0b 14"},
        {"equip wide",
         {Crv::kFeatureCountU16},
         [](Protocol& p) { gameprotocol::sendEquipItemWithCountOrSubType(p, 3000, 300); },
         "77 b8 0b 2c 01"},
        {"equip tier",
         {Crv::kFeatureCountU16},
         [](Protocol& p) { gameprotocol::sendEquipItemWithTier(p, 3000, 4); },
         "77 b8 0b 04"},
        {"teleport", {}, [&](Protocol& p) { gameprotocol::sendGmTeleport(p, there); }, "73 04 00 05 00 06"},
        {"vocation", {}, [](Protocol& p) { gameprotocol::sendTutorialChangeVocation(p, 4); }, "6e 04"},
        {"training 0", {}, [](Protocol& p) { gameprotocol::sendStartOfflineTraining(p, 0); }, "74 00"},
        {"training 6", {}, [](Protocol& p) { gameprotocol::sendStartOfflineTraining(p, 6); }, "74 06"},
        {"training 7", {}, [](Protocol& p) { gameprotocol::sendStartOfflineTraining(p, 7); }, ""},
        {"aware range",
         {Crv::kFeatureChangeMapAwareRange},
         [](Protocol& p) { gameprotocol::sendChangeMapAwareRange(p, 10, 8); },
         "33 0a 08"},
        {"aware range off", {}, [](Protocol& p) { gameprotocol::sendChangeMapAwareRange(p, 10, 8); }, ""},
        {"mount", {Crv::kFeaturePlayerMounts}, [](Protocol& p) { gameprotocol::sendMountStatus(p, true); }, "d4 01"},
        {"dismount",
         {Crv::kFeaturePlayerMounts},
         [](Protocol& p) { gameprotocol::sendMountStatus(p, false); },
         "d4 00"},
    };
    for (const Case& c : cases) {
        useProfile(1098, c.features);
        m_protocol->clearSent();
        // Made after the profile is applied, so that only lines logged by the call itself are
        // counted.
        const ErrorLines errors;
        c.call(*m_protocol);
        // An empty string needs its own check, since ElementsAre with one matcher would still
        // demand one message.
        if (*c.hex == '\0')
            EXPECT_THAT(m_protocol->sent(), testing::IsEmpty()) << c.name;
        else
            EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex))) << c.name;
        // Holds for the rows that send nothing too, which separates a quiet drop from a refusal
        // that logs.
        EXPECT_EQ(errors.total(), 0u) << c.name;
    }
}

// Unlike the aware range, which is dropped quietly without its feature, a mount request without
// mounts leaves an error line.
TEST_F(ClientMessageTest, MountStatusWithoutMountsLogsAndSendsNothing)
{
    useProfile(1098, {});
    const ErrorLines errors;
    gameprotocol::sendMountStatus(*m_protocol, true);
    EXPECT_THAT(m_protocol->sent(), testing::IsEmpty());
    EXPECT_EQ(errors.containing("ProtocolGame::sendMountStatus does not support the current protocol."), 1u);
}

// Each refusal names the builder and the field once, sends nothing and
// throws nothing, whatever else the message held.
TEST_F(ClientMessageTest, ValuesListsAndTextsThatDoNotFitRefuseTheWholeMessage)
{
    const Position at{1, 2, 3};
    // Longer than 65535, the most a string's 16-bit length can state, so the text is refused for
    // its own length before the size of the whole message matters.
    const std::string tooLong(70'000, 'x');
    // Type 300 is too large only while the type is one byte wide, so its row leaves the wide look
    // type feature off.
    Outfit wideType;
    wideType.setId(300);
    Outfit longShader;
    longShader.setShader(tooLong);
    struct Case
    {
        // The features select the field that the value must overflow. A count of 300 is refused by
        // the one-byte field, but the two-byte field takes it, so that row needs 65536. The shader
        // row turns its feature on because the shader is written only with it.
        std::initializer_list<Crv::GameFeature> features;
        Call call;
        // Matched as a substring, so a row may stop after the part that names the builder, the
        // field and the value.
        const char* error;
    } const cases[] = {
        {{},
         [](Protocol& p) { p.sendAutoWalk(std::vector<Crv::Direction>(256, Crv::North)); },
         "sendAutoWalk: path has 256 elements, more than its count field holds (255)"},
        {{},
         [&](Protocol& p) { gameprotocol::sendMove(p, at, 3000, 1, at, 300); },
         "sendMove: count 300 does not fit its u8 field"},
        {{Crv::kFeatureCountU16},
         [&](Protocol& p) { gameprotocol::sendMove(p, at, 3000, 1, at, 65536); },
         "sendMove: count 65536 does not fit its u16 field"},
        {{},
         [&](Protocol& p) { gameprotocol::sendMove(p, at, 70000, 1, at, 1); },
         "sendMove: from thing id 70000 does not fit its u16 field"},
        {{}, [&](Protocol& p) { gameprotocol::sendUseItem(p, at, 3000, 256, 0); }, "sendUseItem: stack position 256"},
        {{}, [&](Protocol& p) { gameprotocol::sendUseItem(p, at, 3000, 0, -1); }, "sendUseItem: index -1"},
        {{},
         [](Protocol& p) { gameprotocol::sendTutorialChangeVocation(p, -1); },
         "sendTutorialChangeVocation: vocation -1"},
        {{}, [](Protocol& p) { gameprotocol::sendStartOfflineTraining(p, -1); }, "sendStartOfflineTraining: choice -1"},
        {{Crv::kFeatureChangeMapAwareRange},
         [](Protocol& p) { gameprotocol::sendChangeMapAwareRange(p, 10, 300); },
         "sendChangeMapAwareRange: y range 300"},
        {{},
         [](Protocol& p) { gameprotocol::sendEquipItemWithCountOrSubType(p, 3000, 256); },
         "sendEquipItemWithCountOrSubType: count or sub-type 256"},
        {{},
         [](Protocol& p) {
             // The error quotes 70000 unchanged, so a position must keep coordinates wider than
             // their 16-bit field. If they were cut on the way in, 70000 would become 4464 and be
             // sent as a valid place.
             gameprotocol::sendGmTeleport(p, {70000, 5, 7});
         },
         "sendGmTeleport: position 70000,5,7"},
        {{},
         [&](Protocol& p) { gameprotocol::sendChangeOutfit(p, wideType); },
         "sendChangeOutfit: type 300 does not fit its u8"},
        {{Crv::kFeatureWingsAurasEffects},
         [&](Protocol& p) { gameprotocol::sendChangeOutfit(p, longShader); },
         "sendChangeOutfit: shaders of 70000 bytes is longer than its string field holds (65535)"},
        {{},
         [&](Protocol& p) { p.sendDebugReport("a", tooLong, "c", "d"); },
         "sendDebugReport: second text of 70000 bytes"},
    };
    for (const Case& c : cases) {
        useProfile(1098, c.features);
        m_protocol->clearSent();
        const ErrorLines errors;
        EXPECT_NO_THROW(c.call(*m_protocol)) << c.error;
        EXPECT_THAT(m_protocol->sent(), testing::IsEmpty()) << c.error;
        // Together with the total below, this shows that the single line logged is the expected
        // one and that a refused message does not go on to report further fields.
        EXPECT_EQ(errors.containing(c.error), 1u) << c.error;
        EXPECT_EQ(errors.total(), 1u) << c.error;
    }
}

// A message that reaches the end of its buffer is dropped quietly: the
// action that asked for it goes on, and the next message is whole.
TEST_F(ClientMessageTest, AMessageThatOutgrowsItsBufferSendsNothing)
{
    useProfile(1098, {});
    // Each text fits its own string field, but four of them make 80,000 bytes, so only the size of
    // the whole message can stop it.
    const std::string quarter(20'000, 'q');
    const ErrorLines errors;
    EXPECT_NO_THROW(m_protocol->sendDebugReport(quarter, quarter, quarter, quarter));
    EXPECT_THAT(m_protocol->sent(), testing::IsEmpty());
    // This is the difference from a value that does not fit: running out of buffer leaves no error
    // line.
    EXPECT_EQ(errors.total(), 0u);

    // Uses the same protocol object without clearing it, so finding exactly one message also shows
    // that nothing of the dropped one remained. The text "a" is 01 00 61, and each of the three
    // empty texts is a zero length, 00 00.
    m_protocol->sendDebugReport("a", "", "", "");
    EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs("e8 01 00 61 00 00 00 00 00 00")));
}

// Inside a script's call the refusal becomes that script's error, with the
// same text, instead of a line of its own; a full buffer stays quiet.
TEST_F(ClientMessageTest, ARefusalInsideAScriptCallIsThatScriptsError)
{
    useProfile(1098, {});
    // The lambdas capture this copy of the shared pointer rather than the fixture, so the protocol
    // stays alive for as long as Lua keeps the bound functions.
    const auto protocol = m_protocol;
    g_lua.bindGlobalFunction("moveTooMany", [protocol] {
        // 300 is over the one-byte limit because the profile above leaves wide counts off.
        gameprotocol::sendMove(*protocol, {1, 2, 3}, 3000, 1, {1, 2, 3}, 300);
    });
    g_lua.bindGlobalFunction("reportTooMuch", [protocol] {
        const std::string quarter(20'000, 'q');
        protocol->sendDebugReport(quarter, quarter, quarter, quarter);
    });
    const ErrorLines errors;
    // pcall turns an error raised in the bound function into false and its message, so the script
    // runs on to the second call. The results go into globals so that the checks below can read
    // them.
    testsupport::runLua("movedOk, moveError = pcall(moveTooMany) reportedOk = pcall(reportTooMuch)");
    EXPECT_FALSE(testsupport::evalBool("movedOk"));
    EXPECT_THAT(testsupport::evalString("moveError"),
                testing::HasSubstr("sendMove: count 300 does not fit its u8 field"));
    // The oversized report raises nothing in the script either, so its pcall succeeds although no
    // message goes out.
    EXPECT_TRUE(testsupport::evalBool("reportedOk"));
    EXPECT_THAT(m_protocol->sent(), testing::IsEmpty());
    // The refused move must appear only as the script's error; a line in the log as well would
    // report it twice.
    EXPECT_EQ(errors.total(), 0u);
}

} // namespace
