// The client's catalogue, character, task board, skill wheel, weapon
// proficiency and party analyser messages as they leave the builders: their
// fields over the version profiles, the options and actions that choose
// fields, the refusals that send nothing, and the values and lists that do
// not fit their fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/encyclopedia/encyclopedia_requests.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Protocol = SentMessages<ProtocolGame>;
using Call = std::function<void(Protocol&)>;

// A builder's call and what it sends; an empty hex text: nothing.
struct Case
{
    // The test's context goes in front of this name, so a bestiary failure also tells which
    // profile was in force.
    const char* name;
    // Runs only once expectCases reaches the case, so anything it captures by reference must still
    // be alive then.
    Call call;
    // A bare pointer, not a copy. A text built at run time has to be a named string that outlives
    // the expectCases call, as allEmpty does in the wheel test; the c_str() of a temporary would
    // dangle.
    const char* hex;
};

// "00" repeated: the hex of that many zero bytes.
std::string zeroBytes(size_t count)
{
    // Each byte brings its own leading space, so the result can be appended straight to a hex
    // text: "62 01 00" plus zeroBytes(2) gives "62 01 00 00 00". A count of 0 gives an empty
    // string.
    std::string hex;
    for (size_t i = 0; i < count; ++i)
        hex += " 00";
    return hex;
}

// Tests run under the last version profile unless they apply another. Each test has its own
// fixture object, and so its own protocol, but all the cases within one test share that protocol.
class CatalogueMessageTest : public testsupport::GameSessionTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and the profile after it, so the profile is the last thing
        // set before a test body starts.
        GameSessionTest::SetUp();
        testsupport::applyProfile(g_game, testsupport::kVersionProfiles.back());
    }

    // Each case sends exactly its bytes (or nothing) and logs no error.
    void expectCases(const std::vector<Case>& cases, const std::string& context = {})
    {
        // The cases run in list order on the one protocol. The context is joined to the name
        // without a separator, so a caller that passes one ends it with a space.
        for (const Case& c : cases)
            testsupport::expectSends(*m_protocol, c.call, c.hex, context + c.name);
    }

    // Built with the fixture object, before SetUp applies the profile. What it has sent can remain
    // from an earlier call, so tests that read sent() themselves call clearSent() first.
    std::shared_ptr<Protocol> m_protocol = std::make_shared<Protocol>();
};

// No builder here has a version or feature gate: every profile sends the
// same bytes. Position (1, 2, 3) is "01 00 02 00 03"; item 3000 "b8 0b".
TEST_F(CatalogueMessageTest, EveryBuilderWritesItsFieldsUnderEveryProfile)
{
    using Entries = std::vector<std::tuple<int64_t, uint64_t>>;
    // The bytes within each wide value differ, so a wrong byte order shows: 0x0102 is expected as
    // "02 01" and 0x0102030405060708 as "08 07 06 05 04 03 02 01". The analyser cases capture this
    // list by reference, and it outlives them.
    const Entries twoEntries = {{0x0102, 10}, {3, 0x0102030405060708}};
    // Each text starts with the opcode byte, and wider fields follow with their low byte first.
    // The list is built once and reused for every profile, since the calls hold nothing that
    // depends on one.
    const std::vector<Case> cases = {
        {"bestiary", [](Protocol& p) { gameprotocol::sendRequestBestiary(p); }, "e1"},
        {"overview by category",
         [](Protocol& p) {
             // With the flag false the text goes out and the ids {1, 2} are dropped: flag byte 00,
             // the length 2 as a word, then "ab" as 61 62.
             gameprotocol::sendRequestBestiaryOverview(p, "ab", false, {1, 2});
         },
         "e2 00 02 00 61 62"},
        {"overview by empty list", [](Protocol& p) { gameprotocol::sendRequestBestiaryOverview(p, "ab", true, {}); },
         "e2 01 00 00"},
        {"overview by list",
         [](Protocol& p) {
             // With the flag true the ids replace the text, so "ab" is dropped: flag byte 01, the
             // count 2 as a word, then each id as a word, 0x0102 as "02 01" and 7 as "07 00".
             gameprotocol::sendRequestBestiaryOverview(p, "ab", true, {0x0102, 7});
         },
         "e2 01 02 00 02 01 07 00"},
        {"bestiary search", [](Protocol& p) { gameprotocol::sendRequestBestiarySearch(p, 0x0304); }, "e3 04 03"},
        {"charm rune", [](Protocol& p) { gameprotocol::sendBuyCharmRune(p, 1, 2, 0x0304); }, "e4 01 02 04 03"},
        {"tracker on", [](Protocol& p) { gameprotocol::sendStatusTrackerBestiary(p, 0x0102, true); }, "2a 02 01 01"},
        {"tracker off", [](Protocol& p) { gameprotocol::sendStatusTrackerBestiary(p, 0x0102, false); }, "2a 02 01 00"},
        {"warlordex", [](Protocol& p) { gameprotocol::sendRequestWarlordexInfo(p); }, "ae"},
        {"boss slots", [](Protocol& p) { gameprotocol::sendRequestBossSlootInfo(p); }, "af"},
        {"boss slot action", [](Protocol& p) { gameprotocol::sendRequestBossSlotAction(p, 2, 0x01020304); },
         "b0 02 04 03 02 01"},
        {"inspect character", [](Protocol& p) { gameprotocol::sendInspectCharacter(p, 0x10000001, 5); },
         "ce 05 01 00 00 10"},
        {"inspect map object",
         [](Protocol& p) {
             // Type byte 00 is followed by a position instead of an item id and a last byte.
             // sendInspectionObject refuses type 0, so this builder is the way to send it.
             gameprotocol::sendInspectionNormalObject(p, {1, 2, 3});
         },
         "cd 00 01 00 02 00 03"},
        {"inspect item 1", [](Protocol& p) { gameprotocol::sendInspectionObject(p, 1, 3000, 4); }, "cd 01 b8 0b 04"},
        {"inspect item 3", [](Protocol& p) { gameprotocol::sendInspectionObject(p, 3, 3000, 4); }, "cd 03 b8 0b 04"},
        {"inspect item 4", [](Protocol& p) { gameprotocol::sendInspectionObject(p, 4, 3000, 4); }, "cd 04 b8 0b 04"},
        {"character page 0",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 0, 5, 6); },
         "e5 04 03 02 01 00"},
        {"character page 1",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 1, 5, 6); },
         "e5 04 03 02 01 01"},
        {"character page 2",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 2, 5, 6); },
         "e5 04 03 02 01 02"},
        {"character page 3",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 3, 5, 6); },
         "e5 04 03 02 01 03 05 00 06 00"},
        {"character page 4",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 4, 5, 6); },
         "e5 04 03 02 01 04 05 00 06 00"},
        {"character page 5",
         [](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 0x01020304, 5, 5, 6); },
         "e5 04 03 02 01 05"},
        {"highscores", [](Protocol& p) { gameprotocol::sendHighscoreInfo(p, 1, 2, 0x01020304, "ab", 5, 6, 0x0708, 9); },
         "b1 01 02 04 03 02 01 02 00 61 62 05 06 08 07 09"},
        {"vaelsign fight", [](Protocol& p) { gameprotocol::sendVaelSignsAction(p, 0x0102); }, "ba 02 01"},
        {"open wheel", [](Protocol& p) { gameprotocol::sendOpenWheel(p, 0x01020304); }, "61 04 03 02 01"},
        {"proficiency 0", [](Protocol& p) { gameprotocol::sendWeaponProficiencyAction(p, 0, 0x0102); }, "b3 00 02 01"},
        {"proficiency 1", [](Protocol& p) { gameprotocol::sendWeaponProficiencyAction(p, 1, 0x0102); }, "b3 01"},
        {"proficiency 2", [](Protocol& p) { gameprotocol::sendWeaponProficiencyAction(p, 2, 0x0102); }, "b3 02 02 01"},
        // Action 3 through the plain builder carries no pairs.
        {"proficiency 3", [](Protocol& p) { gameprotocol::sendWeaponProficiencyAction(p, 3, 0x0102); }, "b3 03"},
        {"proficiency 4", [](Protocol& p) { gameprotocol::sendWeaponProficiencyAction(p, 4, 0x0102); }, "b3 04"},
        // The pairs stop with the shorter list.
        {"proficiency apply",
         [](Protocol& p) {
             // Three firsts meet two seconds, so the pairs are (1, 7) and (2, 8) and the 3 is
             // dropped. The count byte is the number of pairs, 02, and not the length of the first
             // list.
             gameprotocol::sendWeaponProficiencyApply(p, 5, {1, 2, 3}, {7, 8});
         },
         "b3 03 05 00 02 01 07 02 08"},
        {"proficiency apply, no pairs", [](Protocol& p) { gameprotocol::sendWeaponProficiencyApply(p, 5, {}, {1}); },
         "b3 03 05 00 00"},
        {"analyser reset", [](Protocol& p) { gameprotocol::sendPartyAnalyzerAction(p, 0, {}); }, "2b 00"},
        {"analyser 1 drops its entries", [&](Protocol& p) { gameprotocol::sendPartyAnalyzerAction(p, 1, twoEntries); },
         "2b 01"},
        {"analyser entries", [&](Protocol& p) { gameprotocol::sendPartyAnalyzerAction(p, 3, twoEntries); },
         "2b 03 02 00 02 01 0a 00 00 00 00 00 00 00 03 00 08 07 06 05 04 03 02 01"},
        {"analyser no entries", [](Protocol& p) { gameprotocol::sendPartyAnalyzerAction(p, 3, {}); }, "2b 03 00 00"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        // The cases send as soon as expectCases runs, so the profile has to be applied before it.
        testsupport::applyProfile(g_game, profile);
        // The case names repeat for each profile; without the profile's name a failure would not
        // tell which one it came from.
        expectCases(cases, std::string(profile.name) + " ");
    }
}

// House 10, second number 11, amount 0x0102030405060708, text "ab".
TEST_F(CatalogueMessageTest, HouseAuctionFieldsFollowTheType)
{
    // Makes one call per type with the same other arguments, so any difference between the texts
    // comes from the type alone.
    const auto auction = [](int64_t type) {
        // The type is captured by value because the returned call outlives the outer lambda's
        // parameter.
        return [type](Protocol& p) {
            gameprotocol::sendEncyclopediaHouseAuction(p, type, 10, 11, 0x0102030405060708, "ab");
        };
    };
    // Type 0 carries only the text, 1 the house and the amount, 2 the house and the second number,
    // 4 to 7 the house alone, and 8 and 9 nothing. Type 3 carries all four, with the text ahead of
    // the amount although the builder takes them the other way round.
    expectCases({
        {"0", auction(0), "ad 00 02 00 61 62"},
        {"1", auction(1), "ad 01 0a 00 00 00 08 07 06 05 04 03 02 01"},
        {"2", auction(2), "ad 02 0a 00 00 00 0b 00 00 00"},
        {"3", auction(3), "ad 03 0a 00 00 00 0b 00 00 00 02 00 61 62 08 07 06 05 04 03 02 01"},
        {"4", auction(4), "ad 04 0a 00 00 00"},
        {"5", auction(5), "ad 05 0a 00 00 00"},
        {"6", auction(6), "ad 06 0a 00 00 00"},
        {"7", auction(7), "ad 07 0a 00 00 00"},
        {"8", auction(8), "ad 08"},
        {"9", auction(9), "ad 09"},
    });
}

// First 300 and second 7 unless the case says otherwise: byte fields
// saturate at 255, word fields carry the value.
TEST_F(CatalogueMessageTest, TaskBoardOptionsChooseTheirFields)
{
    // The default 300 is 0x012c, so it tells the widths apart: a word field shows "2c 01" and a
    // byte field the capped "ff". The 7 fits either, showing as "07" or "07 00".
    const auto option = [](int64_t number, int64_t first = 300, int64_t second = 7) {
        return [=](Protocol& p) { gameprotocol::sendTaskBoardAction(p, number, first, second); };
    };
    // Options 0, 1, 3, 4, 6 and 10 send no field; 2, 5, 7, 8 and 9 send the first as a byte, and
    // 11 sends both as bytes. 12 to 14 send the first as a word, 15 and 16 both as words.
    // Arguments an option does not use are ignored.
    expectCases({
        {"0", option(0), "5f 00"},
        {"1", option(1), "5f 01"},
        {"2", option(2), "5f 02 ff"},
        {"3", option(3), "5f 03"},
        {"4", option(4), "5f 04"},
        {"5", option(5), "5f 05 ff"},
        {"6", option(6), "5f 06"},
        {"7", option(7), "5f 07 ff"},
        {"8", option(8), "5f 08 ff"},
        {"9", option(9), "5f 09 ff"},
        {"10", option(10), "5f 0a"},
        {"11", option(11), "5f 0b ff 07"},
        {"12", option(12), "5f 0c 2c 01"},
        {"13", option(13), "5f 0d 2c 01"},
        {"14", option(14), "5f 0e 2c 01"},
        {"15", option(15), "5f 0f 2c 01 07 00"},
        {"16", option(16), "5f 10 2c 01 07 00"},
        {"10 with small values", option(10, 5, 5), "5f 0a"},
        {"7 below the cap", option(7, 3, 9), "5f 07 03"},
        {"9 at the cap", option(9, 255), "5f 09 ff"},
        // Saturation also covers a value past the u16 range.
        {"2 above a word", option(2, 70000, 0), "5f 02 ff"},
        {"11 second saturates", option(11, 4, 400), "5f 0b 04 ff"},
        {"14 at a word's top", option(14, 65535), "5f 0e ff ff"},
    });
}

// Only option bytes past the last option get this error; wider values fail
// the option field itself.
TEST_F(CatalogueMessageTest, TaskBoardOptionsPastTheLastAreLoggedAndNotSent)
{
    // 17 is the first number after the last option and 255 the largest its byte can hold. From 256
    // on the range check refuses the option with a different error.
    for (const int64_t option : {17, 255}) {
        // Both rounds share the protocol, so it is emptied to make the check below speak for this
        // option alone.
        m_protocol->clearSent();
        // Made anew in each round and before the call, so that it sees this option's error and not
        // the one from the round before.
        const testsupport::LogWatch watch;
        gameprotocol::sendTaskBoardAction(*m_protocol, option, 1, 1);
        EXPECT_THAT(m_protocol->sent(), testing::IsEmpty()) << option;
        // ElementsAre compares the whole list, so a second error would fail the test just as a
        // missing one would.
        EXPECT_THAT(watch.errors(), testing::ElementsAre("Unknown task board action option " + std::to_string(option)));
    }
}

// 36 u16 slots, one presence byte per gem (with the id when present), then
// a closing 0.
TEST_F(CatalogueMessageTest, WheelPointsFillThirtySixSlotsThenTheFourGems)
{
    // Three points fill 3 * 2 = 6 bytes after the opcode; the other 33 slots are sent as zeros, 33
    // * 2 = 66 bytes.
    const std::string threePoints = "62 01 00 02 00 03 00" + zeroBytes(66);
    // Four more points than there are slots; the last four are dropped without an error.
    std::vector<int64_t> fortyPoints(40, 1);
    // Every slot holds a 1 rather than a 0, so a lost or extra slot cannot hide among the zeros
    // that follow.
    std::string thirtySixOnes = "62";
    for (int slot = 0; slot < 36; ++slot)
        thirtySixOnes += " 01 00";
    // Four absent gems at one 00 each and the closing 0 make the five zero bytes.
    const std::string allEmpty = threePoints + " 00 00 00 00 00";
    // Gem 12 takes three bytes, "01 0c 00". The next three zeros are the absent gems and the last
    // one closes the message.
    const std::string greenOnly = threePoints + " 01 0c 00 00 00 00 00";
    // Id 0 counts as a gem and goes out as "01 00 00", and 65534 as "01 fe ff"; only 65535 stands
    // for no gem. Presence therefore cannot be tested by comparing the id with zero.
    const std::string allGems = threePoints + " 01 0c 00 01 00 00 01 02 01 01 fe ff 00";
    const std::string firstThirtySix = thirtySixOnes + " 00 00 00 00 00";
    expectCases({
        {"no gems",
         [](Protocol& p) {
             // 65535 in a gem's place means none: its presence byte is 00 and no id follows.
             gameprotocol::sendApplyWheelPoints(p, {1, 2, 3}, 65535, 65535, 65535, 65535);
         },
         allEmpty.c_str()},
        {"green gem",
         [](Protocol& p) {
             gameprotocol::sendApplyWheelPoints(p, {1, 2, 3}, 12, 65535, 65535, 65535);
         },
         greenOnly.c_str()},
        {"every gem",
         [](Protocol& p) {
             gameprotocol::sendApplyWheelPoints(p, {1, 2, 3}, 12, 0, 0x0102, 65534);
         },
         allGems.c_str()},
        {"points past the 36th",
         [&](Protocol& p) { gameprotocol::sendApplyWheelPoints(p, fortyPoints, 65535, 65535, 65535, 65535); },
         firstThirtySix.c_str()},
    });
    // The cases above used the same protocol, so it is emptied before counting what this one call
    // sends.
    m_protocol->clearSent();
    gameprotocol::sendApplyWheelPoints(*m_protocol, {1, 2, 3}, 65535, 65535, 65535, 65535);
    ASSERT_EQ(m_protocol->sent().size(), 1u);
    // One opcode byte, 36 * 2 = 72 for the slots, 4 presence bytes and the closing 0: 1 + 72 + 4 +
    // 1 = 78. Each gem present adds two more.
    EXPECT_EQ(m_protocol->sent().front().size(), 78u);
}

// Actions 0, 2 and 3 send the param as a word, the others here as a byte, and action 4 alone adds
// the position. An action without a meaning of its own, such as 200, still goes out, unlike an
// unknown task board option.
TEST_F(CatalogueMessageTest, WheelGemActionsCarryTheParamInTheirWidth)
{
    // The position defaults to 9 so that a stray "09" would show in any action that should not
    // carry it.
    const auto gem = [](int64_t action, int64_t param, int64_t position = 9) {
        return [=](Protocol& p) { gameprotocol::sendWheelGemAction(p, action, param, position); };
    };
    // 0x0102 needs a word, so it is used only with the word actions; the byte actions refuse it,
    // as the refusal test shows with param 258. The last case puts 255, the top of a byte, through
    // action 200 (0xc8).
    expectCases({
        {"0", gem(0, 0x0102), "e7 00 02 01"},
        {"2", gem(2, 0x0102), "e7 02 02 01"},
        {"3", gem(3, 0x0102), "e7 03 02 01"},
        {"4", gem(4, 2), "e7 04 02 09"},
        {"1", gem(1, 2), "e7 01 02"},
        {"5", gem(5, 2), "e7 05 02"},
        {"200", gem(200, 255), "e7 c8 ff"},
    });
}

// Neither an inspection of an unknown type nor a fight of id 0 goes out,
// and neither logs.
TEST_F(CatalogueMessageTest, SilentRefusalsSendAndLogNothing)
{
    std::vector<Case> cases;
    // The accepted types 1, 3 and 4 are left out. 255 still fits the type's byte and is dropped
    // silently, while 256 does not fit and is logged as an error.
    for (const int64_t type : {0, 2, 5, 6, 255})
        cases.push_back(
            {"inspect type", [type](Protocol& p) { gameprotocol::sendInspectionObject(p, type, 3000, 4); }, ""});
    // Id 0 fits its field, so nothing is logged; an id too wide for it, such as 65536, does log an
    // error.
    cases.push_back({"vaelsign 0", [](Protocol& p) { gameprotocol::sendVaelSignsAction(p, 0); }, ""});
    expectCases(cases);
}

// A list exactly as long as its count field holds goes out whole, with the
// count at the field's top. (The word counts' largest lists do not fit a
// message's buffer, so only the byte count is shown at its top.)
TEST_F(CatalogueMessageTest, AListAtItsLargestCountIsSentWhole)
{
    // Both lists have 255 entries, so neither shortens the pairs and the count byte reaches ff.
    // One pair more is refused.
    const std::vector<int64_t> ones(255, 1);
    // Different from the ones, so that the order within a pair, first then second, can be seen in
    // the bytes.
    const std::vector<int64_t> twos(255, 2);
    std::string pairs = "b3 03 05 00 ff";
    for (int pair = 0; pair < 255; ++pair)
        pairs += " 01 02";
    expectCases({
        {"255 proficiency pairs", [&](Protocol& p) { gameprotocol::sendWeaponProficiencyApply(p, 5, ones, twos); },
         pairs.c_str()},
    });
}

// Each value or list too wide for its field refuses the whole message with
// one error naming the builder and the field; a byte field that saturates
// does not make a large value fit a word field.
TEST_F(CatalogueMessageTest, ValuesAndListsThatDoNotFitRefuseTheWholeMessage)
{
    // One element more than a word count can hold, 65535. Each id is a valid 1, so the count alone
    // is at fault.
    const std::vector<int64_t> manyRaces(65536, 1);
    // The same for a byte count: 256 pairs against a top of 255, with values that fit their own
    // bytes.
    const std::vector<int64_t> manyBytes(256, 1);
    const std::vector<std::tuple<int64_t, uint64_t>> manyEntries(65536, {1, 1});
    // Past the 65535 bytes that a text's word length can state.
    const std::string tooLong(70'000, 'x');
    struct Refusal
    {
        Call call;
        const char* error;
    } const cases[] = {
        {[](Protocol& p) { gameprotocol::sendWheelGemAction(p, 4, 0x0102, 9); },
         "sendWheelGemAction: param 258 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendWheelGemAction(p, 1, 0x0102, 9); },
         "sendWheelGemAction: param 258 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendWheelGemAction(p, 4, 2, 256); }, "sendWheelGemAction: position 256"},
        {[](Protocol& p) { gameprotocol::sendWheelGemAction(p, 3, 65536, 9); },
         "sendWheelGemAction: param 65536 does not fit its u16"},
        {[&](Protocol& p) { gameprotocol::sendRequestBestiaryOverview(p, "", true, manyRaces); },
         "sendRequestBestiaryOverview: race ids has 65536 elements"},
        {[](Protocol& p) { gameprotocol::sendRequestBestiaryOverview(p, "", true, {70000}); },
         "sendRequestBestiaryOverview: race id 70000"},
        {[&](Protocol& p) { gameprotocol::sendRequestBestiaryOverview(p, tooLong, false, {}); },
         "sendRequestBestiaryOverview: category of 70000 bytes"},
        {[&](Protocol& p) { gameprotocol::sendWeaponProficiencyApply(p, 5, manyBytes, manyBytes); },
         "sendWeaponProficiencyApply: pairs has 256 elements"},
        {[](Protocol& p) { gameprotocol::sendWeaponProficiencyApply(p, 5, {1}, {256}); },
         "sendWeaponProficiencyApply: second 256"},
        {[&](Protocol& p) { gameprotocol::sendPartyAnalyzerAction(p, 3, manyEntries); },
         "sendPartyAnalyzerAction: entries has 65536 elements"},
        {[](Protocol& p) {
             // The count of one fits, so the refusal comes from the entry's id, and a valid count
             // must not let part of the message out.
             gameprotocol::sendPartyAnalyzerAction(p, 3, {{70000, 1}});
         },
         "sendPartyAnalyzerAction: entry id 70000"},
        {[](Protocol& p) {
             // The first point fits and the second does not. The bad one is neither skipped nor
             // cut to 70000 - 65536 = 4464; it refuses the valid point along with it.
             gameprotocol::sendApplyWheelPoints(p, {1, 70000}, 65535, 65535, 65535, 65535);
         },
         "sendApplyWheelPoints: point 70000"},
        {[](Protocol& p) { gameprotocol::sendApplyWheelPoints(p, {}, 65535, 65536, 65535, 65535); },
         "sendApplyWheelPoints: red gem 65536"},
        {[](Protocol& p) { gameprotocol::sendTaskBoardAction(p, 12, 70000, 0); },
         "sendTaskBoardAction: first 70000 does not fit"},
        {[](Protocol& p) { gameprotocol::sendTaskBoardAction(p, 2, -1, 0); }, "sendTaskBoardAction: first -1"},
        {[](Protocol& p) { gameprotocol::sendTaskBoardAction(p, -1, 0, 0); }, "sendTaskBoardAction: option -1"},
        {[](Protocol& p) { gameprotocol::sendTaskBoardAction(p, 256, 0, 0); },
         "sendTaskBoardAction: option 256 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendTaskBoardAction(p, 300, 0, 0); },
         "sendTaskBoardAction: option 300 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendVaelSignsAction(p, 65536); }, "sendVaelSignsAction: id 65536"},
        {[](Protocol& p) { gameprotocol::sendEncyclopediaHouseAuction(p, 3, 1, 1, 1, std::string(70'000, 'x')); },
         "sendEncyclopediaHouseAuction: text of 70000 bytes"},
        {[](Protocol& p) { gameprotocol::sendEncyclopediaHouseAuction(p, 2, 0x100000000, 1, 1, ""); },
         "sendEncyclopediaHouseAuction: house id 4294967296"},
        {[](Protocol& p) { gameprotocol::sendEncyclopediaRequestCharacterInfo(p, 1, 3, 1, 65536); },
         "sendEncyclopediaRequestCharacterInfo: second 65536"},
        {[](Protocol& p) { gameprotocol::sendInspectionObject(p, 1, 70000, 4); },
         "sendInspectionObject: item id 70000"},
        {[](Protocol& p) { gameprotocol::sendInspectionObject(p, -1, 3000, 4); },
         "sendInspectionObject: type -1 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendInspectionObject(p, 256, 3000, 4); },
         "sendInspectionObject: type 256 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendInspectionObject(p, 257, 3000, 4); },
         "sendInspectionObject: type 257 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendInspectionObject(p, 300, 3000, 4); },
         "sendInspectionObject: type 300 does not fit its u8"},
        {[](Protocol& p) { gameprotocol::sendInspectCharacter(p, 1, 256); }, "sendInspectCharacter: value 256"},
        {[](Protocol& p) { gameprotocol::sendHighscoreInfo(p, 1, 2, 3, "", 5, 6, 65536, 8); },
         "sendHighscoreInfo: seventh 65536"},
        {[](Protocol& p) { gameprotocol::sendBuyCharmRune(p, 256, 0, 0); }, "sendBuyCharmRune: first 256"},
        {[](Protocol& p) { gameprotocol::sendOpenWheel(p, -1); }, "sendOpenWheel: id -1"},
    };
    // These cases have no name, as each error text already tells the builder and the field. They
    // share the protocol, so a refusal must leave it usable for the next call.
    for (const Refusal& c : cases)
        testsupport::expectRefused(*m_protocol, c.call, c.error);
}

} // namespace
