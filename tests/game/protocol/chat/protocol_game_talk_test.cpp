// The chat messages read through the dispatcher in every version profile:
// speech with the field its mode carries, text messages with their floating
// numbers in the protocol's colour cube, the channel list, the opening and
// closing of channels and channel events. Each message is followed by a
// close-channel message that lands only when the one before was read
// exactly; a mode the message cannot carry fails it before anything of it
// reaches the scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"
#include "game/world/animated_text.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using Crv::MessageMode;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;

// The id is used by no other message in these tests, so its event can't be taken for one that a
// tested message raised. The number is repeated as text in kMark and the two must change together.
constexpr uint16_t kMarkChannel = 77;
constexpr const char* kMark = "g_game.onCloseChannel(77)";
// The three coordinates differ, so a swap of two of them would show in the event. kSquareText is
// the same square as the recorded events print it and has to be kept in step.
constexpr Position kSquare{1000, 1001, 7};
constexpr const char* kSquareText = "{x=1000,y=1001,z=7}";
// No numbering has a mode for this byte.
constexpr uint8_t kUnmappedByte = 0xFE;

// The server byte of a mode in the session's numbering, when it has one that
// reads back as the same mode (the old numberings give some modes one byte).
std::optional<uint8_t> serverByte(MessageMode mode)
{
    // A negative result means the session has no byte for the mode. The way back is then checked:
    // where two modes share one byte, that byte reads back as only one of them, and the other
    // yields nullopt and is skipped by the tests.
    const int byte = Proto::translateMessageModeToServer(mode);
    if (byte < 0 || Proto::translateMessageModeFromServer(uint8_t(byte)) != mode)
        return std::nullopt;
    return uint8_t(byte);
}

bool featureOn(Crv::GameFeature feature)
{
    // The answer is that of the session at the time of the call, so the helpers built on it give
    // the right bytes only after use() has set the profile.
    return g_game.getFeature(feature);
}

// The name is sent as "some one" in each message that carries it. This is the form the event
// should show, with capitals only when the session formats creature names.
std::string speaker()
{
    return featureOn(Crv::kFeatureFormatCreatureName) ? "Some One" : "some one";
}

// A floating number as the map holds it.
struct Floating
{
    std::string text;
    uint32_t rgba = 0;

    // Lets whole vectors of numbers be compared, so a wrong text, a wrong colour, a wrong count or
    // a wrong order each fail the check.
    bool operator==(const Floating&) const = default;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Floating. Without it a failed comparison would print raw bytes instead of the text and its
// colour.
void PrintTo(const Floating& f, std::ostream* os)
{
    *os << f.text << " #" << std::hex << f.rgba;
}

// Expected colours go through Color just as those read from the map do, so the comparison doesn't
// depend on how the channels are packed into the integer.
constexpr uint32_t rgba(int r, int g, int b, int a = 255)
{
    return Color(r, g, b, a).rgba();
}
constexpr uint32_t kTransparent = rgba(0, 0, 0, 0);

// Tests call use() first, then parseLinedUp() or parseFailing() for each message, then floating()
// where numbers matter. Events and floating numbers gather in state shared between these calls, so
// each helper clears what it is about to check or has just read.
class ChatMessagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        g_app.setDrawTexts(true);
    }

    void TearDown() override
    {
        // Texts are taken off the map while the world of the base fixture is still up, so none is
        // left for the next test.
        g_map.cleanTexts();
        ProtocolWorldTest::TearDown();
    }

    // The profile without a game start on the first message, no texts on
    // the map and no events recorded yet.
    void use(const VersionProfile& profile, const std::vector<Crv::GameFeature>& extra = {})
    {
        useProfile(profile, extra);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // Work still queued runs before the map is cleaned. In the other order a text placed by
        // that work would turn up in the next floating() call.
        g_textDispatcher.poll();
        g_map.cleanTexts();
        // Cleared last, so that events raised while the profile was being set up don't count as
        // those of a message.
        m_events.clear();
    }

    // The events of the bytes, read whole and lined up with the next message.
    std::vector<std::string> parseLinedUp(const std::string& bytes)
    {
        m_events.clear();
        // 0xB3 with a channel id closes that channel. If the tested message is read too short, one
        // of its own bytes is taken as the next message type; if it is read too far, part of the
        // mark is eaten. Either way the last event isn't kMark.
        const InputMessagePtr msg = Bytes().raw(bytes).u8(0xB3).u16(kMarkChannel).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        // The log isn't removed here as it is in parseFailing(), which leaves one behind. A test
        // that called this after parseFailing() would therefore report a parse error that isn't
        // its own.
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        std::vector<std::string> events = m_events.events();
        EXPECT_FALSE(events.empty());
        // The expectation above doesn't stop the function, and back() on an empty vector is
        // undefined, so the function has to leave here.
        if (events.empty())
            return events;
        EXPECT_EQ(events.back(), kMark) << "the next message did not line up";
        // The mark is dropped so that callers compare only the events of their own message.
        events.pop_back();
        return events;
    }

    // A message that fails with the error: one packet.log entry, no events
    // and no floating numbers.
    void parseFailing(const std::string& bytes, const std::string& error)
    {
        // Callers use this several times in one test. A log left by an earlier failure would
        // satisfy the check below even if this message had been read without error.
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        // Has to exist before the message is parsed, since it counts what is logged during its
        // lifetime.
        const testsupport::LogWatch log;
        // The mark follows here too, and its event must not appear: a failure has to end the whole
        // packet and not just the one message. For messages cut short, the mark's three bytes are
        // also what the reader runs into before it reaches the end.
        m_protocol->parseMessage(Bytes().raw(bytes).u8(0xB3).u16(kMarkChannel).message());
        EXPECT_EQ(log.count(error), 1) << testing::PrintToString(log.messages());
        EXPECT_TRUE(std::filesystem::exists(m_currentDir / "packet.log"));
        EXPECT_EQ(m_events.events(), std::vector<std::string>{});
        EXPECT_EQ(floating(), std::vector<Floating>{});
    }

    // The floating numbers placed so far, all at the square.
    std::vector<Floating> floating()
    {
        // Floating texts reach the map through the dispatcher, so they are there to be read only
        // after it has been polled.
        g_textDispatcher.poll();
        std::vector<Floating> list;
        for (const AnimatedTextPtr& text : g_map.getAnimatedTexts()) {
            EXPECT_EQ(text->getPosition(), kSquare);
            list.push_back({text->getText(), text->getColor().rgba()});
        }
        // Each call returns only the numbers placed since the one before. A second call for the
        // same message would return an empty list.
        g_map.cleanTexts();
        return list;
    }

    // packet.log is written to the current directory, so each test gets one of its own. As a
    // member it is in place before SetUp() and stays until after TearDown().
    testsupport::TempCurrentDir m_currentDir;
};

// ---- speech ---------------------------------------------------------------

// A speech head at the session's features, the mode byte and what follows.
std::string talk(uint8_t modeByte, const std::string& field, uint32_t statement, uint16_t level)
{
    Bytes out;
    out.u8(0xAA);
    // The optional parts follow the session's features and not the caller's arguments: a statement
    // or level passed in is left out when its feature is off, whichever way the feature was set.
    if (featureOn(Crv::kFeatureMessageStatements))
        out.u32(statement);
    out.string("some one");
    // The extra byte needs three things at once: statements on, a statement other than 0 and a
    // version above 1280. Its value appears in no event, so reading it wrongly shows only as a
    // shift of what follows.
    if (featureOn(Crv::kFeatureMessageStatements) && statement != 0 && g_game.getClientVersion() > 1280)
        out.u8(0xEE);
    if (featureOn(Crv::kFeatureMessageLevel))
        out.u16(level);
    // The field sits between the mode byte and the text. A reader that takes the wrong field for
    // the mode therefore gets a wrong text or loses the mark.
    return out.u8(modeByte).raw(field).string("hello there").bytes();
}

// What follows the mode byte: a position, a 16-bit channel id, a 32-bit value that is read but not
// passed on to the event, or nothing.
enum class TalkField { Position, Channel, Dropped, None };

TEST_F(ChatMessagesTest, SpeechReadsTheFieldItsModeCarries)
{
    const struct
    {
        MessageMode mode;
        TalkField field;
    } cases[] = {
        {Crv::MessageSay, TalkField::Position},
        {Crv::MessageWhisper, TalkField::Position},
        {Crv::MessageYell, TalkField::Position},
        {Crv::MessageSpell, TalkField::Position},
        {Crv::MessageNpcTo, TalkField::Position},
        {Crv::MessageMonsterSay, TalkField::Position},
        {Crv::MessageMonsterYell, TalkField::Position},
        {Crv::MessageBarkLow, TalkField::Position},
        {Crv::MessageBarkLoud, TalkField::Position},
        {Crv::MessageNpcFromStartBlock, TalkField::Position},
        {Crv::MessagePotion, TalkField::Position},
        {Crv::MessageChannelManagement, TalkField::Channel},
        {Crv::MessageChannel, TalkField::Channel},
        {Crv::MessageChannelHighlight, TalkField::Channel},
        {Crv::MessageGamemasterChannel, TalkField::Channel},
        {Crv::MessageComplaintChannel, TalkField::Dropped},
        {Crv::MessagePrivateFrom, TalkField::None},
        {Crv::MessagePrivateTo, TalkField::None},
        {Crv::MessageNpcFrom, TalkField::None},
        {Crv::MessageGamemasterBroadcast, TalkField::None},
        {Crv::MessageGamemasterPrivateFrom, TalkField::None},
        {Crv::MessageComplaintAnswer, TalkField::None},
        {Crv::MessageComplaintContinue, TalkField::None},
    };
    // Without statements and levels; with both, for a statement id of 0
    // (no extra byte) and another (an extra byte above 1280); with each of
    // them alone, so that neither field stands in for the other.
    const struct
    {
        std::vector<Crv::GameFeature> features;
        // In 0x01020304 all four bytes differ, so a reader that is off by one can't land on an
        // equal value.
        uint32_t statement;
    } heads[] = {
        {{}, 0},
        {{Crv::kFeatureMessageStatements, Crv::kFeatureMessageLevel}, 0},
        {{Crv::kFeatureMessageStatements, Crv::kFeatureMessageLevel}, 0x01020304},
        {{Crv::kFeatureMessageStatements}, 0},
        {{Crv::kFeatureMessageStatements}, 0x01020304},
        {{Crv::kFeatureMessageLevel}, 0},
    };
    for (const auto& profile : kVersionProfiles) {
        for (const auto& head : heads) {
            // Set up anew for each head, because the features of the one before must not stay on.
            // serverByte() and talk() below then ask this session.
            use(profile, head.features);
            int read = 0;
            for (const auto& c : cases) {
                const auto byte = serverByte(c.mode);
                // The numbering of this profile has no byte of its own for the mode. Such cases
                // are skipped, and the count after the loop keeps the skips from hiding a broken
                // table.
                if (!byte)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << profile.name << " mode " << int(c.mode) << " statement " << head.statement
                             << " features " << testing::PrintToString(head.features));
                std::string field;
                // The event has a place for both channel and position, whatever the mode. The one
                // that isn't carried is expected as 0 or nil, and a dropped value leaves both that
                // way.
                std::string channel = "0";
                std::string position = "nil";
                switch (c.field) {
                    case TalkField::Position:
                        field = Bytes().position(kSquare).bytes();
                        position = kSquareText;
                        break;
                    case TalkField::Channel:
                        field = Bytes().u16(4321).bytes();
                        channel = "4321";
                        break;
                    case TalkField::Dropped:
                        field = Bytes().u32(0xDEADBEEF).bytes();
                        break;
                    case TalkField::None:
                        break;
                }
                // 513 is 0x0201, two different bytes, so swapped bytes would show. It is handed to
                // talk() in each case but expected as 0 when the session sends no levels.
                const std::string level = featureOn(Crv::kFeatureMessageLevel) ? "513" : "0";
                EXPECT_EQ(parseLinedUp(talk(*byte, field, head.statement, 513)),
                          std::vector<std::string>{"g_game.onTalk(\"" + speaker() + "\", " + level + ", " +
                                                   std::to_string(int(c.mode)) + ", \"hello there\", " + channel +
                                                   ", " + position + ")"});
                ++read;
            }
            // Without a lower bound the test would pass even if the translation found no byte for
            // any mode and each case was skipped.
            EXPECT_GE(read, 10) << profile.name;
        }
    }
}

TEST_F(ChatMessagesTest, SpeechOfAModeItCannotCarryFailsBeforeItsText)
{
    // These modes have a number in some profiles, but speech can't carry them. Knowing the byte
    // isn't enough, so the parser has to reject them by mode.
    const MessageMode rejected[] = {Crv::MessageNone,          Crv::MessageGamemasterPrivateTo,
                                    Crv::MessageLogin,         Crv::MessageDamageDealt,
                                    Crv::MessageParty,         Crv::MessageRed,
                                    Crv::MessageGameHighlight, Crv::MessageAttention};
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const MessageMode mode : rejected) {
            const auto byte = serverByte(mode);
            if (!byte)
                continue;
            SCOPED_TRACE(testing::Message() << profile.name << " mode " << int(mode));
            // The position is there so that the message would look complete to a reader that
            // wrongly took the mode for local speech. The error names the server's byte, not the
            // mode's own number.
            parseFailing(talk(*byte, Bytes().position(kSquare).bytes(), 0, 0),
                         "ProtocolGame::parseTalk: unknown message mode " + std::to_string(*byte));
        }
        SCOPED_TRACE(profile.name);
        // Runs for each profile, so the rejection is tested even where none of the modes above has
        // a byte. 254 is kUnmappedByte in decimal.
        parseFailing(talk(kUnmappedByte, "", 0, 0), "ProtocolGame::parseTalk: unknown message mode 254");
    }
}

// ---- text messages --------------------------------------------------------

std::string textMessage(uint8_t modeByte, const std::string& fields)
{
    // The fields belonging to the mode come before the text, so a field read at the wrong width
    // spoils the text as well as the numbers.
    return Bytes().u8(0xB4).u8(modeByte).raw(fields).string("the text").bytes();
}

std::string number(uint32_t value, uint8_t color)
{
    return Bytes().u32(value).u8(color).bytes();
}

std::string wideNumber(uint64_t value, uint8_t color)
{
    // From 1332 on the value takes eight bytes. Below that the cast keeps the low 32 bits, so
    // 5000000000 is sent as 5000000000 - 4294967296 = 705032704, and callers have to expect that
    // number.
    if (g_game.getClientVersion() >= 1332)
        return Bytes().u64(value).u8(color).bytes();
    return number(uint32_t(value), color);
}

TEST_F(ChatMessagesTest, TextMessagesReadTheirFieldsThenPlaceTheirNumbers)
{
    // The colour bytes used below are 180 = 5*36, full red alone, and 215 = 5*36 + 5*6 + 5, full
    // red, green and blue, which is white.
    const uint32_t red = rgba(255, 0, 0);
    const uint32_t white = rgba(255, 255, 255);
    const std::string at = Bytes().position(kSquare).bytes();
    const struct
    {
        const char* name;
        MessageMode mode;
        // Fields and expected numbers are functions because they can depend on the session's
        // version. They are called inside the profile loop, after use(); plain values would be
        // fixed before any profile was set.
        std::function<std::string()> fields;
        std::function<std::vector<Floating>()> numbers;
    } cases[] = {
        {"plain text", Crv::MessageLook, [] { return std::string(); }, [] { return std::vector<Floating>{}; }},
        {"login text", Crv::MessageLogin, [] { return std::string(); }, [] { return std::vector<Floating>{}; }},
        {"channel management", Crv::MessageChannelManagement, [] { return Bytes().u16(9).bytes(); },
         [] { return std::vector<Floating>{}; }},
        {"guild", Crv::MessageGuild, [] { return Bytes().u16(9).bytes(); }, [] { return std::vector<Floating>{}; }},
        {"party management", Crv::MessagePartyManagement, [] { return Bytes().u16(9).bytes(); },
         [] { return std::vector<Floating>{}; }},
        {"party", Crv::MessageParty, [] { return Bytes().u16(9).bytes(); }, [] { return std::vector<Floating>{}; }},
        {"damage dealt, the first value 0", Crv::MessageDamageDealt,
         [&] { return at + number(0, 215) + number(250, 180); },
         [&] {
             // A damage value of 0 places no number, so only the second value is left, with its
             // own colour and not that of the skipped one.
             return std::vector<Floating>{{"250", red}};
         }},
        {"damage received, both values", Crv::MessageDamageReceived,
         [&] { return at + number(7, 215) + number(9, 180); },
         [&] {
             return std::vector<Floating>{{"7", white}, {"9", red}};
         }},
        {"damage to others, both 0", Crv::MessageDamageOthers, [&] { return at + number(0, 180) + number(0, 180); },
         [] { return std::vector<Floating>{}; }},
        {"heal of 0 still shown", Crv::MessageHeal, [&] { return at + number(0, 180); },
         [&] {
             // Unlike damage, a heal of 0 does place its number.
             return std::vector<Floating>{{"0", red}};
         }},
        {"heal of others", Crv::MessageHealOthers, [&] { return at + number(4000000000u, 215); },
         [&] {
             // Above 2147483647, so a value read or printed as signed would come out negative.
             return std::vector<Floating>{{"4000000000", white}};
         }},
        {"mana", Crv::MessageMana, [&] { return at + number(35, 180); },
         [&] {
             return std::vector<Floating>{{"35", red}};
         }},
        {"experience", Crv::MessageExperience, [&] { return at + wideNumber(5000000000ull, 180); },
         [&] {
             const bool wide = g_game.getClientVersion() >= 1332;
             // Mirrors the cut in wideNumber(): older versions are sent, and so show, 705032704.
             return std::vector<Floating>{{wide ? "5000000000" : std::to_string(uint32_t(5000000000ull)), red}};
         }},
        {"experience of others, 0", Crv::MessageExperienceOthers, [&] { return at + wideNumber(0, 215); },
         [&] {
             return std::vector<Floating>{{"0", white}};
         }},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        int read = 0;
        for (const auto& c : cases) {
            const auto byte = serverByte(c.mode);
            if (!byte)
                continue;
            SCOPED_TRACE(testing::Message() << profile.name << ": " << c.name);
            EXPECT_EQ(
                parseLinedUp(textMessage(*byte, c.fields())),
                std::vector<std::string>{"g_game.onTextMessage(" + std::to_string(int(c.mode)) + ", \"the text\")"});
            // Read only after parseLinedUp(), which does the parsing. It also empties the map, so
            // that the next case starts without numbers.
            EXPECT_EQ(floating(), c.numbers());
            ++read;
        }
        EXPECT_GE(read, 3) << profile.name;
    }
}

// The fields are written out by hand here instead of through wideNumber(), so the switch at 1332
// is checked without relying on a helper that makes the same choice.
TEST_F(ChatMessagesTest, ExperienceNumbersAreWideFrom1332On)
{
    const struct
    {
        uint16_t version;
        std::string fields;
        std::string shown;
    } cases[] = {
        {1331, Bytes().position(kSquare).u32(3000000000u).u8(180).bytes(), "3000000000"},
        {1332, Bytes().position(kSquare).u64(5000000000ull).u8(180).bytes(), "5000000000"},
        {1412, Bytes().position(kSquare).u64(18446744073709551615ull).u8(180).bytes(), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use({"", c.version, c.version, {}});
        for (const MessageMode mode : {Crv::MessageExperience, Crv::MessageExperienceOthers}) {
            // The byte is used without a check for nullopt, so a version added above must have a
            // number for both experience modes.
            parseLinedUp(textMessage(*serverByte(mode), c.fields));
            EXPECT_EQ(floating(), (std::vector<Floating>{{c.shown, rgba(255, 0, 0)}}));
        }
    }
}

// Inside the cube a byte is 36*r + 6*g + b, each from 0 to 5 and worth 51 per step. For example
// 210 = 5*36 + 5*6 + 0 gives red 255, green 255 and blue 0.
TEST_F(ChatMessagesTest, ColourBytesPickFromTheCubeAndAreTransparentOutsideIt)
{
    const struct
    {
        uint8_t byte;
        uint32_t color;
    } cases[] = {
        {0, kTransparent},    {1, rgba(0, 0, 51)},    {6, rgba(0, 51, 0)},      {35, rgba(0, 255, 255)},
        {36, rgba(51, 0, 0)}, {180, rgba(255, 0, 0)}, {210, rgba(255, 255, 0)}, {215, rgba(255, 255, 255)},
        {216, kTransparent},  {255, kTransparent},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        const auto heal = serverByte(Crv::MessageHeal);
        if (!heal)
            continue;
        // The value 12 stays the same throughout. A transparent number is still placed on the map,
        // so what is compared is its colour and not whether it exists.
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << profile.name << " colour " << int(c.byte));
            parseLinedUp(textMessage(*heal, Bytes().position(kSquare).u32(12).u8(c.byte).bytes()));
            EXPECT_EQ(floating(), (std::vector<Floating>{{"12", c.color}}));
        }
    }
}

TEST_F(ChatMessagesTest, ATextMessageOfAByteWithoutAModeFails)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        parseFailing(Bytes().u8(0xB4).u8(kUnmappedByte).string("the text").bytes(),
                     "ProtocolGame::parseTextMessage: unknown message mode 254");
        // A number message cut short places nothing and tells nothing.
        const auto heal = serverByte(Crv::MessageHeal);
        // The colour and the text are left out. The reader takes the mark's first byte as the
        // colour and then runs out of bytes in the text, after position and value were read.
        // Numbers must therefore be placed only once the whole message is in.
        if (heal)
            parseFailing(Bytes().u8(0xB4).u8(*heal).position(kSquare).u32(12).bytes(), "eof");
    }
}

// ---- channels -------------------------------------------------------------

std::string players(const std::vector<std::string>& names)
{
    Bytes out;
    // The count goes ahead of the names, so an empty list is still two bytes long and not left
    // out.
    out.u16(uint16_t(names.size()));
    for (const auto& name : names)
        out.string(name);
    return out.bytes();
}

TEST_F(ChatMessagesTest, ChannelMessagesRaiseTheirEvents)
{
    const struct
    {
        const char* name;
        // Called after use(), like the event beside it, because the player lists and the form of
        // the speaker's name depend on the session.
        std::function<std::string()> bytes;
        std::function<std::string()> event;
    } cases[] = {
        {"an empty channel list", [] { return Bytes().u8(0xAB).u8(0).bytes(); },
         [] { return std::string("g_game.onChannelList({})"); }},
        {"a channel list in wire order",
         [] { return Bytes().u8(0xAB).u8(2).u16(7).string("Help").u16(4).string("trade").bytes(); },
         [] { return std::string(R"(g_game.onChannelList({[1]={[1]=7,[2]="Help"},[2]={[1]=4,[2]="trade"}}))"); }},
        {"an open channel without players",
         [] {
             Bytes out;
             out.u8(0xAC).u16(4).string("trade");
             // Two lists follow when the feature is on, each with its own count, here both 0.
             // Without the feature the message ends after the name.
             if (featureOn(Crv::kFeatureChannelPlayerList))
                 out.u16(0).u16(0);
             return out.bytes();
         },
         [] { return std::string(R"(g_game.onOpenChannel(4, "trade"))"); }},
        {"an open channel with players",
         [] {
             Bytes out;
             out.u8(0xAC).u16(4).string("trade");
             // Two lists of different lengths, to make sure both are read to their end. The names
             // don't appear in the event, so the mark alone tells whether they were.
             if (featureOn(Crv::kFeatureChannelPlayerList))
                 out.raw(players({"ann", "bob"})).raw(players({"cy"}));
             return out.bytes();
         },
         [] { return std::string(R"(g_game.onOpenChannel(4, "trade"))"); }},
        {"an own private channel",
         [] {
             Bytes out;
             // 65534 is close to the top of 16 bits and would come out as -2 if the id were
             // treated as signed.
             out.u8(0xB2).u16(65534).string("mine");
             if (featureOn(Crv::kFeatureChannelPlayerList))
                 out.raw(players({"ann"})).raw(players({}));
             return out.bytes();
         },
         [] { return std::string(R"(g_game.onOpenOwnPrivateChannel(65534, "mine"))"); }},
        {"a private channel, its partner's name formatted", [] { return Bytes().u8(0xAD).string("some one").bytes(); },
         [] { return "g_game.onOpenPrivateChannel(\"" + speaker() + "\")"; }},
        {"a closed channel", [] { return Bytes().u8(0xB3).u16(4).bytes(); },
         [] { return std::string("g_game.onCloseChannel(4)"); }},
        {"a channel event, its name as received",
         [] { return Bytes().u8(0xF3).u16(5).string("some one").u8(2).bytes(); },
         [] { return std::string(R"(g_game.onChannelEvent(5, "some one", 2))"); }},
    };
    for (const auto& profile : kVersionProfiles) {
        for (const bool playerLists : {false, true}) {
            // Each profile is read with and without the lists, so the added fields are tested on
            // top of each numbering. The builders above ask the session itself, so bytes and
            // reader agree.
            use(profile, playerLists ? std::vector<Crv::GameFeature>{Crv::kFeatureChannelPlayerList}
                                     : std::vector<Crv::GameFeature>{});
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << profile.name << (playerLists ? " with" : " without") << " player lists: " << c.name);
                EXPECT_EQ(parseLinedUp(c.bytes()), std::vector<std::string>{c.event()});
            }
        }
    }
}

TEST_F(ChatMessagesTest, AChannelMessageCutShortTellsNothing)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile, {Crv::kFeatureChannelPlayerList});
        // The list announces two channels and brings one. The second id is read from the mark's
        // bytes and its name runs out, and the first channel must not be reported on its own.
        parseFailing(Bytes().u8(0xAB).u8(2).u16(7).string("Help").bytes(), "eof");
        // The first player list is there, the second isn't. Its count is read from the mark, and
        // the names it asks for aren't there, so the channel must not open although its id and
        // name were complete.
        parseFailing(Bytes().u8(0xAC).u16(4).string("trade").u16(0).bytes(), "eof");
        // Cut after the channel id: the name takes its length from the mark's bytes and asks for
        // more than is left.
        parseFailing(Bytes().u8(0xF3).u16(5).bytes(), "eof");
    }
}

} // namespace
