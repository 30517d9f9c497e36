// The trade and dialog messages through the dispatcher in every version
// profile: an NPC's shop list (untradable prices as 0, unknown item types
// as item 0), the NPC conversation window and its closing, the two offers
// of a player trade with formatted names, the modal dialog with its default
// buttons on either side of the version that swapped them, the text editor
// with a plain id or a whole item, the list editor's argument order, and the
// malformed messages that leave one parse error and raise no event.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;
using testsupport::VersionProfile;
using Features = std::vector<Crv::GameFeature>;

constexpr uint8_t kNpcChatWindow = 0x1C;
constexpr uint8_t kOpenNpcTrade = 0x7A;
constexpr uint8_t kOwnTrade = 0x7D;
constexpr uint8_t kCounterTrade = 0x7E;
constexpr uint8_t kEditText = 0x96;
constexpr uint8_t kEditList = 0x97;
constexpr uint8_t kModalDialog = 0xFA;
// On the wire this value marks a price at which the item is not traded, and the event shows it as
// 0. The same value as a weight is an ordinary number and passes unchanged.
constexpr uint32_t kNoPrice = 0xFFFFFFFF;
// No item type is loaded under this id.
constexpr uint16_t kUnknownItem = 9999;

// The shared profiles and those at the gates of these messages.
const std::vector<VersionProfile> kProfiles = [] {
    // A copy, so that the extra versions stay out of the shared list, which the messages without a
    // version gate loop over directly.
    std::vector<VersionProfile> profiles = testsupport::kVersionProfiles;
    // Pairs on both sides of a gate: the shop count widens at 900, the modal defaults swap above
    // 970, and the text editor takes a whole item from 1010. 1280 is the last version without the
    // additional shop and text editor fields.
    for (const uint16_t version : {899, 900, 970, 971, 1009, 1010, 1280})
        profiles.push_back({"", version, version, {}});
    return profiles;
}();
// Taken from the shared list, because the last element of kProfiles is 1280 and would miss the
// fields that come after it.
const VersionProfile& kNewest = testsupport::kVersionProfiles.back();

// Uses the version number, since the profiles added above have an empty name.
std::string profileName(const VersionProfile& profile)
{
    return std::to_string(profile.clientVersion);
}

// The members stand in the order in which shopBytes writes them. An entry takes 17 bytes plus the
// length of its name: 2 + 1 + 2 for the name's length + 3 x 4.
struct ShopEntry
{
    uint16_t id;
    uint8_t countOrSubType;
    std::string name;
    uint32_t weight;
    uint32_t buyPrice;
    uint32_t sellPrice;
};

// The shop message at the session's version and features.
std::string shopBytes(const std::vector<ShopEntry>& entries)
{
    // The layout follows the live session, so use() has to select the profile before this is
    // called. Bytes built for one profile may not fit another.
    const uint16_t version = g_game.getClientVersion();
    Bytes out;
    out.u8(kOpenNpcTrade);
    // The name comes ahead of the currency fields and the count. It never shows in the expected
    // event, so the tests only prove that it is read past.
    if (g_game.getFeature(Crv::kFeatureNpcNameOnTrade))
        out.string("Trader");
    // Above 1280 an item id and a name precede the count. Like the NPC's name they are consumed
    // without appearing in the event.
    if (version > 1280)
        out.u16(3043).string("gold coin");
    if (version >= 900)
        out.u16(uint16_t(entries.size()));
    else
        out.u8(uint8_t(entries.size()));
    for (const ShopEntry& e : entries)
        out.u16(e.id).u8(e.countOrSubType).string(e.name).u32(e.weight).u32(e.buyPrice).u32(e.sellPrice);
    return out.bytes();
}

// A whole item of this type is its id followed by a count byte, so 5 is shown as 102x5 in the
// events.
std::string stackable(uint8_t count)
{
    return Bytes().u16(ids::kStackable).u8(count).bytes();
}
// This type has no count byte on the wire. A reader that expected one would take the first byte of
// the next field, and the item is shown as 101x0.
std::string common()
{
    return Bytes().u16(ids::kCommon).bytes();
}

// The items arrive already encoded, because their length depends on their type. The count is a
// single byte, so a list may hold at most 255 of them.
std::string tradeBytes(uint8_t opcode, const std::string& name, const std::vector<std::string>& items)
{
    Bytes out;
    out.u8(opcode).string(name).u8(uint8_t(items.size()));
    for (const auto& item : items)
        out.raw(item);
    return out.bytes();
}

// Text before id is the wire order for both buttons and choices. The event's tables turn it round,
// with the id at [1] and the text at [2].
struct Entry
{
    std::string text;
    uint8_t id;
};

// byte1 and byte2 are named by position only, because which default button each one stands for
// depends on the version. A priority of 1 reaches the event as true and 0 as false.
std::string modalBytes(const std::vector<Entry>& buttons, const std::vector<Entry>& choices, uint8_t byte1,
                       uint8_t byte2, uint8_t priority)
{
    Bytes out;
    out.u8(kModalDialog).u32(77).string("Title").string("Pick one").u8(uint8_t(buttons.size()));
    for (const Entry& e : buttons)
        out.string(e.text).u8(e.id);
    out.u8(uint8_t(choices.size()));
    for (const Entry& e : choices)
        out.string(e.text).u8(e.id);
    return out.u8(byte1).u8(byte2).u8(priority).bytes();
}

// The list byte goes first on the wire, while the event passes the window id first. Swapping the
// two here would hide a reader that mixes them up.
std::string editListBytes(uint8_t listId, uint32_t windowId, const std::string& text)
{
    return Bytes().u8(kEditList).u8(listId).u32(windowId).string(text).bytes();
}

// A test calls use() to choose a session, builds its bytes for that session, and hands them to
// parse() or parseFailing(). Both clear the recorded events and the old packet.log first, so
// several messages can be checked in one test.
class TradeDialogsTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        // Items are described by id and count or sub-type.
        g_lua.bindGlobalFunction("itemLabel", [](const std::shared_ptr<LuaObject>& object) -> std::string {
            if (const auto item = std::dynamic_pointer_cast<Item>(object))
                return std::to_string(item->getId()) + "x" + std::to_string(item->getCountOrSubType());
            return "object";
        });
        // The old describe is kept in a local before the global is replaced, otherwise the
        // fallback would call itself without end. Items inside a table are labelled too, as the
        // trade events show.
        run(R"lua(
            local plainDescribe = describe
            function describe(v)
                if type(v) == 'userdata' then return itemLabel(v) end
                return plainDescribe(v)
            end
        )lua");
        m_events.clear();
    }

    void TearDown() override
    {
        // g_game is global and outlives the fixture, so it is reset here to keep one test's
        // session out of the next.
        g_game.resetGameStates();
        ProtocolWorldTest::TearDown();
    }

    void use(const VersionProfile& profile, const Features& extra = {})
    {
        // The tests call use() repeatedly in loops, so the previous session has to be cleared
        // before the next profile is applied.
        g_game.resetGameStates();
        useProfile(profile, extra);
        // A session whose first message does not start the game.
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // Drops whatever the change of session raised, so that only events of the messages under
        // test remain.
        m_events.clear();
    }

    // Through the dispatcher: read to its end without a parse error.
    std::vector<std::string> parse(const std::string& bytes)
    {
        m_events.clear();
        // A log left by an earlier failing message would make the existence check below fail for a
        // good one.
        std::filesystem::remove(m_currentDir / "packet.log");
        // The message is held in a variable so that its unread size can be checked after the
        // dispatcher is done with it.
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        // Catches a field the reader skipped at the end of a message, which the event alone might
        // not show.
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
    }

    // The "packet.log" the bytes left.
    std::string parseFailing(const std::string& bytes)
    {
        m_events.clear();
        std::filesystem::remove(m_currentDir / "packet.log");
        m_protocol->parseMessage(Bytes().raw(bytes).message());
        std::ifstream file(m_currentDir / "packet.log");
        // If no log was written the stream yields an empty string, so the caller's count of one
        // error fails plainly. The events stay in m_events for the caller to check.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    using Events = std::vector<std::string>;
    testsupport::TempCurrentDir m_currentDir;
};

} // namespace

TEST_F(TradeDialogsTest, NpcShopEntriesInEveryProfile)
{
    // The first entry cannot be bought, the second cannot be sold, and the third has an unloaded
    // type, a price that is really 0 and the largest possible weight.
    const std::vector<ShopEntry> entries = {
        {ids::kStackable, 7, "arrow", 100, kNoPrice, 25},
        {ids::kCommon, 0, "sword", 3500, 400, kNoPrice},
        {kUnknownItem, 3, "ghost", kNoPrice, 0, 1},
    };
    // Weights pass unchanged; untradable prices become 0; an item type that
    // is not loaded gives item 0 with the entry's byte.
    const std::string expected = R"(g_game.onOpenNpcTrade({)"
                                 R"([1]={[1]=102x7,[2]="arrow",[3]=100,[4]=0,[5]=25},)"
                                 R"([2]={[1]=101x0,[2]="sword",[3]=3500,[4]=400,[5]=0},)"
                                 R"([3]={[1]=0x3,[2]="ghost",[3]=4294967295,[4]=0,[5]=1}}))";
    for (const VersionProfile& profile : kProfiles) {
        // The same event is expected with and without the name, so a name left unread would shift
        // every later field and show up here.
        for (const Features& features : {Features{}, Features{Crv::kFeatureNpcNameOnTrade}}) {
            SCOPED_TRACE(profileName(profile) + (features.empty() ? "" : " with the NPC's name"));
            use(profile, features);
            EXPECT_EQ(parse(shopBytes(entries)), Events{expected});
            // An empty shop is still a valid message and raises its event with an empty table.
            EXPECT_EQ(parse(shopBytes({})), Events{"g_game.onOpenNpcTrade({})"});
        }
    }
}

TEST_F(TradeDialogsTest, TheShopCountIsOneByteBefore900AndTwoFrom900)
{
    const std::string entry = Bytes().u16(ids::kCommon).u8(0).string("sword").u32(1).u32(2).u32(3).bytes();
    const std::string narrow = Bytes().u8(kOpenNpcTrade).u8(1).raw(entry).bytes();
    const std::string wide = Bytes().u8(kOpenNpcTrade).u16(1).raw(entry).bytes();
    // The count of one width read at the other: one parse error.
    const struct
    {
        // With 101 as 65 00, the wide message at 899 gives count 1, id 0x6500 and a name length of
        // 0x0500, or 1280 bytes. The narrow one at 900 gives count 0x6501, id 0 and a name length
        // of 0x7300. Both run past the end of the message.
        uint16_t version;
        std::string bytes;
        bool good;
    } cases[] = {
        {899, narrow, true},
        {899, wide, false},
        {900, wide, true},
        {900, narrow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.good ? " fitting" : " other width"));
        use({"", c.version, c.version, {}});
        if (c.good) {
            EXPECT_EQ(parse(c.bytes),
                      Events{R"(g_game.onOpenNpcTrade({[1]={[1]=101x0,[2]="sword",[3]=1,[4]=2,[5]=3}}))"});
        } else {
            EXPECT_EQ(testsupport::packetLogEntryCount(parseFailing(c.bytes)), 1u);
            EXPECT_EQ(m_events.events(), Events{});
        }
    }
}

TEST_F(TradeDialogsTest, NpcChatWindowOpensWithItsNpcsAndButtonsOrCloses)
{
    // The byte after the opcode opens the window when it is 0. NPC ids precede the buttons on the
    // wire, and a button's id precedes its text, unlike in the modal dialog. The id 4000000000
    // does not fit a signed 32-bit number and must come out unchanged.
    const struct
    {
        const char* name;
        std::string bytes;
        Events events;
    } cases[] = {
        {"two NPCs and two buttons",
         Bytes()
             .u8(kNpcChatWindow)
             .u8(0)
             .u8(2)
             .u32(0x40000001)
             .u32(4000000000u)
             .u8(2)
             .u8(3)
             .string("Trade")
             .u8(255)
             .string("Bye")
             .bytes(),
         {R"(g_game.onNpcChatWindow({buttons={[1]={id=3,text="Trade"},[2]={id=255,text="Bye"}},)"
          R"(npcIds={[1]=1073741825,[2]=4000000000}}))"}},
        {"no NPCs and no buttons",
         Bytes().u8(kNpcChatWindow).u8(0).u8(0).u8(0).bytes(),
         {"g_game.onNpcChatWindow({buttons={},npcIds={}})"}},
        // Nothing after the close byte belongs to the window: the next
        // message follows at once.
        {"closed",
         Bytes().u8(kNpcChatWindow).u8(1).raw(editListBytes(2, 1234, "abc")).bytes(),
         {"g_game.onNpcChatWindowClose()", R"(g_game.onEditList(1234, 2, "abc"))"}},
        {"closed by any byte but 0", Bytes().u8(kNpcChatWindow).u8(7).bytes(), {"g_game.onNpcChatWindowClose()"}},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(profileName(profile) + " " + c.name);
            use(profile);
            EXPECT_EQ(parse(c.bytes), c.events);
        }
    }
}

TEST_F(TradeDialogsTest, OwnAndCounterOffersCarryTheFormattedNameAndTheItems)
{
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profileName(profile));
        // Has to come before the feature is queried, since the expected name depends on the
        // profile now in force.
        use(profile);
        // Names are formatted where the profile formats creature names.
        const std::string name = g_game.getFeature(Crv::kFeatureFormatCreatureName) ? "Some One" : "some one";
        // Built anew for each profile because the expected events contain the formatted name. Both
        // opcodes share one layout and differ only in the event they raise, and an empty offer is
        // valid for either.
        const struct
        {
            uint8_t opcode;
            std::vector<std::string> items;
            std::string event;
        } cases[] = {
            {kOwnTrade, {stackable(5), common()}, "onOwnTrade(\"" + name + "\", {[1]=102x5,[2]=101x0})"},
            {kOwnTrade, {}, "onOwnTrade(\"" + name + "\", {})"},
            {kCounterTrade,
             {common(), stackable(9), stackable(1)},
             "onCounterTrade(\"" + name + "\", {[1]=101x0,[2]=102x9,[3]=102x1})"},
            {kCounterTrade, {}, "onCounterTrade(\"" + name + "\", {})"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.event);
            EXPECT_EQ(parse(tradeBytes(c.opcode, "some one", c.items)), Events{"g_game." + c.event});
        }
    }
}

TEST_F(TradeDialogsTest, ModalDialogDefaultButtonsSwapAbove970)
{
    const std::vector<Entry> buttons = {{"Ok", 1}, {"Cancel", 2}};
    const std::vector<Entry> choices = {{"Red", 5}};
    const std::string lists = R"({[1]={[1]=1,[2]="Ok"},[2]={[1]=2,[2]="Cancel"}})";
    const struct
    {
        VersionProfile profile;
        // The two defaults as the event prints them. The wire bytes are 4 and 7 in every case, so
        // up to 970 they keep their order and from 971 they appear as 7, 4.
        const char* defaults;
    } cases[] = {
        {{"", 860, 860, {}}, "4, 7"},
        {{"", 970, 970, {}}, "4, 7"},
        {{"", 971, 971, {}}, "7, 4"},
        {kNewest, "7, 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(profileName(c.profile));
        use(c.profile);
        // Wire bytes 1 = 4 and 2 = 7.
        EXPECT_EQ(parse(modalBytes(buttons, choices, 4, 7, 1)),
                  Events{R"(g_game.onModalDialog(77, "Title", "Pick one", )" + lists + ", " + c.defaults +
                         R"(, {[1]={[1]=5,[2]="Red"}}, true))"});
        // Empty lists and zero bytes are valid. With both defaults 0 the swap cannot be seen, so
        // this line checks the empty tables and the false priority.
        EXPECT_EQ(parse(modalBytes({}, {}, 0, 0, 0)),
                  Events{R"(g_game.onModalDialog(77, "Title", "Pick one", {}, 0, 0, {}, false))"});
    }
}

TEST_F(TradeDialogsTest, EditTextReadsAnIdOrAWholeItemAndTheGatedFields)
{
    // item holds the bytes in the form the case's session expects, and itemId is the id the event
    // must carry. The event has the id alone, so a count or shader name must be read but is not
    // passed on.
    const struct
    {
        const char* name;
        VersionProfile profile;
        Features features;
        std::string item;
        uint32_t itemId;
    } cases[] = {
        {"plain id at 1009", {"", 1009, 1009, {}}, {}, Bytes().u16(1949).bytes(), 1949},
        {"whole item with feature 101 at 1009",
         {"", 1009, 1009, {}},
         {Crv::kFeatureItemShaders},
         Bytes().u16(ids::kStackable).u8(3).string("glow").bytes(),
         ids::kStackable},
        // A count byte follows the id: read as a plain id it would be taken
        // for the maximum length.
        {"whole item at 1010", {"", 1010, 1010, {}}, {}, stackable(4), ids::kStackable},
        {"whole item and no extra byte at 1280", {"", 1280, 1280, {}}, {}, stackable(6), ids::kStackable},
        {"whole item and the extra byte at 1281", {"", 1281, 1281, {}}, {}, common(), ids::kCommon},
        {"the date", {"", 1098, 1098, {}}, {Crv::kFeatureWriterDate}, common(), ids::kCommon},
        {"the date and the extra byte", kNewest, {Crv::kFeatureWriterDate}, stackable(2), ids::kStackable},
        {"plain id and the date at 860", {"", 860, 860, {}}, {Crv::kFeatureWriterDate}, Bytes().u16(7).bytes(), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.profile, c.features);
        // Asked of the session and not of the case's features, so that the bytes still fit if a
        // profile brings the feature itself.
        const bool dated = g_game.getFeature(Crv::kFeatureWriterDate);
        Bytes out;
        out.u8(kEditText).u32(3000000000u).raw(c.item).u16(512).string("text").string("writer");
        // Sits between the writer and the date. A reader that missed it would take EE 05 as the
        // date's length, 1518 bytes where 6 are left, and without a date it would stay behind as
        // an unread byte.
        if (g_game.getClientVersion() > 1280)
            out.u8(0xEE);
        if (dated)
            out.string("1 Jan");
        const std::string date = dated ? "1 Jan" : "";
        EXPECT_EQ(parse(out.bytes()), Events{"g_game.onEditText(3000000000, " + std::to_string(c.itemId) +
                                             R"(, 512, "text", "writer", ")" + date + "\")"});
    }
}

TEST_F(TradeDialogsTest, EditListPassesTheWindowIdBeforeTheListByte)
{
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profileName(profile));
        use(profile);
        EXPECT_EQ(parse(editListBytes(2, 1234, "abc")), Events{R"(g_game.onEditList(1234, 2, "abc"))"});
        // The limits of the fields: the largest list byte, a window id past 31 bits, and an empty
        // text, which still raises the event.
        EXPECT_EQ(parse(editListBytes(255, 4000000000u, "")), Events{R"(g_game.onEditList(4000000000, 255, ""))"});
    }
}

TEST_F(TradeDialogsTest, AMalformedMessageIsOneParseErrorAndRaisesNoEvent)
{
    // Has to come before the table, because shopBytes lays its messages out for the current
    // session.
    use(kNewest);
    // Drops the last bytes of its own copy. The number must not exceed the message's size, as the
    // subtraction is unsigned; with 0 the message stays whole, ready for its count to be
    // overwritten.
    auto cut = [](std::string bytes, size_t by) {
        bytes.resize(bytes.size() - by);
        return bytes;
    };
    const ShopEntry entry{ids::kCommon, 0, "sword", 1, 2, 3};
    // The shop count lies at offset 14: 1 byte of opcode, 2 of item id, and 2 + 9 for "gold coin".
    // The replacements there are little-endian, so 02 00 counts two entries. Cutting the choice by
    // 5 removes the three closing bytes, its id and the last letter of "Red".
    const struct
    {
        const char* name;
        std::string bytes;
        // The opcode as the log prints it, in hex and then in decimal.
        const char* opcode;
    } cases[] = {
        {"shop cut inside its last entry", cut(shopBytes({entry, entry}), 3), "0x7A (122)"},
        {"shop with more entries counted than sent", cut(shopBytes({entry}), 0).replace(14, 2, "\x02\x00", 2),
         "0x7A (122)"},
        {"shop counting 65535 entries with one sent", cut(shopBytes({entry}), 0).replace(14, 2, "\xFF\xFF", 2),
         "0x7A (122)"},
        {"chat window cut inside a button",
         cut(Bytes().u8(kNpcChatWindow).u8(0).u8(0).u8(1).u8(1).string("Hi").bytes(), 1), "0x1C (28)"},
        {"chat window cut inside its NPC ids", Bytes().u8(kNpcChatWindow).u8(0).u8(2).u32(1).bytes(), "0x1C (28)"},
        // The good message after an invalid item is never reached.
        {"own trade with item 0",
         tradeBytes(kOwnTrade, "x", {common(), Bytes().u16(0).bytes()}) + editListBytes(1, 2, "never"), "0x7D (125)"},
        {"counter trade cut inside its items", cut(tradeBytes(kCounterTrade, "x", {stackable(1), stackable(2)}), 1),
         "0x7E (126)"},
        {"modal dialog without its priority", cut(modalBytes({{"Ok", 1}}, {}, 1, 1, 1), 1), "0xFA (250)"},
        {"modal dialog cut inside a choice", cut(modalBytes({}, {{"Red", 5}}, 1, 1, 1), 5), "0xFA (250)"},
        {"edit text with an unknown item",
         Bytes().u8(kEditText).u32(1).u16(kUnknownItem).u16(1).string("").string("").u8(0).bytes() +
             editListBytes(1, 2, "never"),
         "0x96 (150)"},
        {"edit text without its writer", Bytes().u8(kEditText).u32(1).raw(common()).u16(1).string("t").bytes(),
         "0x96 (150)"},
        {"edit list cut inside its text", cut(editListBytes(1, 2, "abc"), 1), "0x97 (151)"},
    };
    // One log entry and no events together show that reading stopped at the error: entries read
    // before it are not delivered, and a good message placed behind it raises no onEditList.
    auto expectOneError = [&](const std::string& bytes, const char* opcode) {
        const std::string log = parseFailing(bytes);
        EXPECT_THAT(log, testing::HasSubstr("current: " + std::string(opcode)));
        EXPECT_EQ(testsupport::packetLogEntryCount(log), 1u);
        EXPECT_EQ(m_events.events(), Events{});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectOneError(c.bytes, c.opcode);
    }
    // From 1010 the text editor's item is a whole item, so an unknown id
    // fails there as well (at 1009 it passes as a plain id).
    SCOPED_TRACE("edit text with an unknown item at 1010");
    use({"", 1010, 1010, {}});
    // No extra byte follows the writer here, since 1010 lies below the gate that the same case in
    // the table is past.
    expectOneError(Bytes().u8(kEditText).u32(1).u16(kUnknownItem).u16(1).string("").string("").bytes() +
                       editListBytes(1, 2, "never"),
                   "0x96 (150)");
}
