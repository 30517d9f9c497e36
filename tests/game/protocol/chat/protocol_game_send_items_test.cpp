// The client's item, trade, quick-loot and speech messages as they leave the
// builders, over version profiles and game features: the talk's mode bytes
// and targets per numbering and its refusals (too long, a mode the server's
// numbering lacks), and the amounts and counts whose width a feature picks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"

namespace {

using testsupport::HexIs;
using Protocol = testsupport::SentMessages<ProtocolGame>;
using Call = std::function<void(Protocol&)>;

// (100, 200, 7): the position every case below names.
constexpr const char* kPositionHex = "64 00 c8 00 07";
const Position kPosition(100, 200, 7);

struct Case
{
    const char* name;
    uint16_t version;
    std::initializer_list<Crv::GameFeature> features;
    Call call;
    // Empty: nothing is sent.
    std::string hex;
    // A text the error log holds afterwards; empty: nothing is logged.
    const char* logged = "";
    // The protocol version when it differs from the client version (0).
    uint16_t protocolVersion = 0;
};

class ItemMessagesTest : public testsupport::GameSessionTest
{
protected:
    void check(const Case& c)
    {
        SCOPED_TRACE(c.name);
        testsupport::applyProfile(g_game,
                                  {"case", c.version, c.protocolVersion ? c.protocolVersion : c.version, c.features});
        m_protocol->clearSent();
        testsupport::LogWatch log;
        c.call(*m_protocol);
        if (c.hex.empty())
            EXPECT_TRUE(m_protocol->sent().empty());
        else
            EXPECT_THAT(m_protocol->sent(), testing::ElementsAre(HexIs(c.hex)));
        if (*c.logged)
            EXPECT_THAT(log.errors(), testing::ElementsAre(testing::HasSubstr(c.logged)))
                << testing::PrintToString(log.messages());
        else
            EXPECT_THAT(log.errors(), testing::IsEmpty()) << testing::PrintToString(log.messages());
    }

    std::shared_ptr<Protocol> m_protocol = std::make_shared<Protocol>();
};

Call talk(Crv::MessageMode mode, int64_t channel, std::string receiver, std::string text)
{
    return [=](Protocol& p) { gameprotocol::sendTalk(p, mode, channel, receiver, text); };
}

TEST_F(ItemMessagesTest, TalkWritesTheServersModeByteAndTheTargetOfItsMode)
{
    using namespace Crv;
    const Case cases[] = {
        // Channel modes carry the channel id, in each numbering's byte.
        {"channel management 1098", 1098, {}, talk(MessageChannelManagement, 7, "", "hi"), "96 06 07 00 02 00 68 69"},
        {"channel management 860", 860, {}, talk(MessageChannelManagement, 7, "", "hi"), "96 08 07 00 02 00 68 69"},
        {"channel 1412", 1412, {}, talk(MessageChannel, 7, "Bo", "hi"), "96 07 07 00 02 00 68 69"},
        {"highlight 760", 760, {}, talk(MessageChannelHighlight, 513, "", "hi"), "96 0c 01 02 02 00 68 69"},
        {"gamemaster channel 1098", 1098, {}, talk(MessageGamemasterChannel, 7, "", "hi"), "96 0e 07 00 02 00 68 69"},
        // Private modes carry the receiver before the text.
        {"private 1098", 1098, {}, talk(MessagePrivateTo, 7, "Bo", "hi"), "96 05 02 00 42 6f 02 00 68 69"},
        {"private 860", 860, {}, talk(MessagePrivateTo, 0, "Bo", "hi"), "96 06 02 00 42 6f 02 00 68 69"},
        {"gamemaster private 1098",
         1098,
         {},
         talk(MessageGamemasterPrivateTo, 0, "Bo", "hi"),
         "96 10 02 00 42 6f 02 00 68 69"},
        {"complaint answer 760", 760, {}, talk(MessageComplaintAnswer, 0, "Bo", "hi"), "96 07 02 00 42 6f 02 00 68 69"},
        // Any other mode carries the text alone, whatever else is given.
        {"say 1098", 1098, {}, talk(MessageSay, 7, "Bo", "hi"), "96 01 02 00 68 69"},
        {"yell 860", 860, {}, talk(MessageYell, 7, "Bo", "hi"), "96 03 02 00 68 69"},
        {"whisper 1340", 1340, {}, talk(MessageWhisper, 0, "", "hi"), "96 02 02 00 68 69"},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ItemMessagesTest, TalkRefusesTextsTooLongAndModesTheServerLacks)
{
    using namespace Crv;
    const std::string longest(255, 'a');
    std::string longestHex = "96 01 ff 00";
    for (size_t i = 0; i < longest.size(); ++i)
        longestHex += " 61";
    const Case cases[] = {
        {"255 bytes", 1098, {}, talk(MessageSay, 0, "", longest), longestHex},
        {"256 bytes", 1098, {}, talk(MessageSay, 0, "", longest + "a"), "", "message too large"},
        {"empty text", 1098, {}, talk(MessageSay, 0, "", ""), ""},
        // A byte the numbering lacks would reach the server as some other
        // mode (255 is no mode at all): nothing goes, the mode is named.
        {"no channel management in 760",
         760,
         {},
         talk(MessageChannelManagement, 7, "", "hi"),
         "",
         "message mode 6 has no server mode in protocol 760"},
        {"no complaint answer in 1098",
         1098,
         {},
         talk(MessageComplaintAnswer, 0, "Bo", "hi"),
         "",
         "message mode 48 has no server mode in protocol 1098"},
        {"beyond the last mode",
         1412,
         {},
         talk(MessageMode(57), 0, "", "hi"),
         "",
         "message mode 57 has no server mode"},
        {"invalid mode", 860, {}, talk(MessageInvalid, 0, "", "hi"), "", "message mode 255 has no server mode"},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ItemMessagesTest, NpcTradeAmountsAndCountsTakeTheWidthOfTheirFeature)
{
    using namespace Crv;
    const auto buy = [](int64_t amount) {
        return [=](Protocol& p) { gameprotocol::sendBuyItem(p, 3031, 1, amount, true, false); };
    };
    const auto sell = [](int64_t amount) {
        return [=](Protocol& p) { gameprotocol::sendSellItem(p, 3031, 2, amount, true); };
    };
    const auto inspect = [](int64_t count) {
        return [=](Protocol& p) { gameprotocol::sendInspectNpcTrade(p, 3031, count); };
    };
    const Case cases[] = {
        {"buy 100 in a byte", 1098, {}, buy(100), "7a d7 0b 01 64 01 00"},
        // 300 does not fit the byte: refused rather than sent as 44.
        {"buy 300 without the feature", 1098, {}, buy(300), "", "amount"},
        {"buy 100 wide", 1098, {kFeatureNpcTradeAmountU16}, buy(100), "7a d7 0b 01 64 00 01 00"},
        {"buy 300 wide", 860, {kFeatureNpcTradeAmountU16}, buy(300), "7a d7 0b 01 2c 01 01 00"},
        {"sell 255 in a byte", 1412, {}, sell(255), "7b d7 0b 02 ff 01"},
        {"sell 300 without the feature", 1412, {}, sell(300), "", "amount"},
        {"sell 300 wide", 1412, {kFeatureNpcTradeAmountU16}, sell(300), "7b d7 0b 02 2c 01 01"},
        // The amount feature does not widen the inspected count; 104 does.
        {"inspect in a byte", 1098, {kFeatureNpcTradeAmountU16}, inspect(20), "79 d7 0b 14"},
        {"inspect wide", 1098, {kFeatureCountU16}, inspect(300), "79 d7 0b 2c 01"},
        {"inspect 300 in a byte", 1098, {}, inspect(300), "", "count"},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ItemMessagesTest, QuickLootWritesItsVariantFrom1332AndNoItemForVariantTwo)
{
    const auto loot = [](int64_t variant) {
        return [=](Protocol& p) { gameprotocol::sendQuickLoot(p, variant, kPosition, 3031, 1); };
    };
    const std::string pos = kPositionHex;
    const Case cases[] = {
        {"variant 2 at 1332", 1332, {}, loot(2), "8f 02 " + pos},
        {"variant 2 at 1331", 1331, {}, loot(2), "8f " + pos},
        {"variant 1 at 1332", 1332, {}, loot(1), "8f 01 " + pos + " d7 0b 01"},
        {"variant 0 at 1331", 1331, {}, loot(0), "8f " + pos + " d7 0b 01"},
        {"variant 1 at 1098", 1098, {}, loot(1), "8f " + pos + " d7 0b 01"},
        // The client version decides, whatever the protocol's.
        {"client 1332, protocol 1331", 1332, {}, loot(1), "8f 01 " + pos + " d7 0b 01", "", 1331},
        {"client 1331, protocol 1332", 1331, {}, loot(1), "8f " + pos + " d7 0b 01", "", 1332},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(ItemMessagesTest, TradeTypingAndItemInformationWriteTheirFieldsInOrder)
{
    const std::string pos = kPositionHex;
    const Case cases[] = {
        {"request trade",
         1098,
         {},
         [](Protocol& p) { gameprotocol::sendRequestTrade(p, kPosition, 3031, 2, 0x10000005); },
         "7d " + pos + " d7 0b 02 05 00 00 10"},
        {"typing", 1412, {}, [](Protocol& p) { gameprotocol::sendTyping(p, true); }, "38 01"},
        {"not typing", 860, {}, [](Protocol& p) { gameprotocol::sendTyping(p, false); }, "38 00"},
        // The sub-type goes first.
        {"item information",
         1340,
         {},
         [](Protocol& p) { gameprotocol::sendRequestItemInfo(p, 3031, 5, 2); },
         "f3 05 d7 0b 02"},
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace
