// The imbuing window and the imbuement tracker read through the dispatcher
// over the version profiles: the item window of older servers with its slot
// flags, tier byte and per-imbuement group, premium flag, success rate and
// protection cost; the window types of newer servers with tier names in
// place of groups; an unknown window type warned about and the rest of its
// message left unread; an item window for an item without a type failing
// with its own text; and the tracker's items with only their active slots.
// Every message is read to its end, and every one cut short raises nothing
// and leaves one parse error naming its opcode.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
namespace ids = testsupport::ids;

constexpr uint8_t kWindow = 0xEB;
constexpr uint8_t kCloseWindow = 0xEC;
constexpr uint8_t kTracker = 0x5D;
// No thing type has this id, and it lies beyond the item table.
constexpr uint16_t kUnknownItem = 999;
// An id inside the item table that has no type of its own.
constexpr uint16_t kUntypedItem = 50;

// The profiles of the older window message, up to its last version.
std::vector<VersionProfile> olderProfiles()
{
    std::vector<VersionProfile> profiles;
    for (const VersionProfile& profile : kVersionProfiles) {
        if (profile.clientVersion < 1510)
            profiles.push_back(profile);
    }
    profiles.push_back({"1509", 1509, 1509, {}});
    return profiles;
}

const VersionProfile kTiered{"1510", 1510, 1510, {}};

struct Source
{
    uint16_t itemId;
    std::string description;
    uint16_t count;
};

struct ImbuementWire
{
    uint32_t id = 7;
    std::string name = "Vampirism";
    std::string description = "leeches life";
    std::string group = "Life";
    uint8_t tier = 0;
    uint16_t imageId = 12;
    uint32_t duration = 72000;
    uint8_t premium = 1;
    std::vector<Source> sources;
    uint32_t cost = 4000000000u;
    uint8_t successRate = 90;
    uint32_t protectionCost = 10000;

    // The block as a server of the layout sends it.
    std::string bytes(bool tiered) const
    {
        Bytes out;
        out.u32(id).string(name).string(description);
        if (tiered)
            out.u8(tier);
        else
            out.string(group);
        out.u16(imageId).u32(duration);
        if (!tiered)
            out.u8(premium);
        out.u8(uint8_t(sources.size()));
        for (const Source& s : sources)
            out.u16(s.itemId).string(s.description).u16(s.count);
        out.u32(cost);
        if (!tiered)
            out.u8(successRate).u32(protectionCost);
        return out.bytes();
    }
};

// The script form as the recorder prints it (keys sorted, items by id and
// count), with the values the scripts must see.
std::string shown(const ImbuementWire& w, const std::string& group, bool premium, int successRate,
                  uint32_t protectionCost, const std::vector<std::string>& sourceItems)
{
    std::string sources;
    for (size_t i = 0; i < w.sources.size(); ++i) {
        sources += (i ? "," : "") +
                   fmt::format("[{}]={{description=\"{}\",item={}}}", i + 1, w.sources[i].description, sourceItems[i]);
    }
    return fmt::format("{{cost={},description=\"{}\",duration={},group=\"{}\",id={},imageId={},name=\"{}\","
                       "premiumOnly={},protectionCost={},sources={{{}}},successRate={}}}",
                       w.cost, w.description, w.duration, group, w.id, w.imageId, w.name, premium, protectionCost,
                       sources, successRate);
}

// Older servers: the group, premium flag, success rate and protection cost
// as sent.
std::string shownOlder(const ImbuementWire& w, const std::vector<std::string>& sourceItems = {})
{
    return shown(w, w.group, w.premium != 0, w.successRate, w.protectionCost, sourceItems);
}

// Newer servers: the tier's name, never premium, always 100 percent and no
// protection cost.
std::string shownTiered(const ImbuementWire& w, const std::string& tierName,
                        const std::vector<std::string>& sourceItems = {})
{
    return shown(w, tierName, false, 100, 0, sourceItems);
}

// A filled slot: the flag, the block and the two numbers.
std::string filledSlot(const ImbuementWire& w, bool tiered, uint32_t first, uint32_t second)
{
    return Bytes().u8(1).raw(w.bytes(tiered)).u32(first).u32(second).bytes();
}

std::string neededItems(const std::vector<std::pair<uint16_t, uint16_t>>& items)
{
    Bytes out;
    out.u32(uint32_t(items.size()));
    for (const auto& [id, count] : items)
        out.u16(id).u16(count);
    return out.bytes();
}

std::string imbuementList(const std::vector<ImbuementWire>& list, bool tiered)
{
    Bytes out;
    out.u16(uint16_t(list.size()));
    for (const ImbuementWire& w : list)
        out.raw(w.bytes(tiered));
    return out.bytes();
}

// A window fixture: its bytes, opcode first, and the one event they hold.
struct Fixture
{
    const char* name;
    std::string bytes;
    std::string event;
};

ImbuementWire strike()
{
    ImbuementWire w;
    w.id = 3;
    w.name = "Strike";
    w.description = "critical hits";
    w.group = "Critical";
    w.premium = 0;
    w.successRate = 0;
    w.protectionCost = 0;
    return w;
}

ImbuementWire withSources()
{
    ImbuementWire w;
    w.id = 0xFFFFFFFF;
    w.premium = 2;
    w.sources = {{ids::kStackable, "vampire teeth", 25}, {kUnknownItem, "ghost dust", 3}};
    return w;
}

std::vector<Fixture> olderFixtures()
{
    const ImbuementWire plain;
    const ImbuementWire sourced = withSources();
    const ImbuementWire none = strike();
    const std::vector<std::string> sourceItems = {"102x25", "0x3"};
    return {
        {"a classified item with slots flagged 1, 2 and 0",
         Bytes()
             .u8(kWindow)
             .u16(ids::kClassified)
             .u8(4)
             .u8(3)
             .raw(filledSlot(plain, false, 11, 4000000001u))
             .u8(2)
             .u8(0)
             .raw(imbuementList({sourced, none}, false))
             .raw(neededItems({{ids::kStackable, 25}, {ids::kCommon, 1}}))
             .bytes(),
         "g_game.onImbuementItem(106, 4, 3, {[0]={[1]=" + shownOlder(plain) + ",[2]=11,[3]=4000000001}}, {[1]=" +
             shownOlder(sourced, sourceItems) + ",[2]=" + shownOlder(none) + "}, {[1]=102x25,[2]=101x1})"},
        {"an unclassified item has no tier byte; only its last of three slots is filled; empty lists",
         Bytes()
             .u8(kWindow)
             .u16(ids::kCommon)
             .u8(3)
             .u8(0)
             .u8(0)
             .raw(filledSlot(none, false, 0, 5))
             .u16(0)
             .u32(0)
             .bytes(),
         "g_game.onImbuementItem(101, 0, 3, {[2]={[1]=" + shownOlder(none) + ",[2]=0,[3]=5}}, {}, {})"},
        {"an item without a type reads no tier byte and is no error",
         Bytes().u8(kWindow).u16(kUnknownItem).u8(0).u16(0).u32(0).bytes(),
         "g_game.onImbuementItem(999, 0, 0, {}, {}, {})"},
    };
}

std::vector<Fixture> tieredFixtures()
{
    ImbuementWire unknownTier = withSources();
    unknownTier.tier = 5;
    ImbuementWire basic = strike();
    basic.tier = 0;
    ImbuementWire intricate;
    intricate.tier = 1;
    ImbuementWire powerful = strike();
    powerful.tier = 2;
    ImbuementWire third;
    third.tier = 3;
    const std::vector<std::string> sourceItems = {"102x25", "0x3"};
    return {
        {"type 0 opens the window with its two values",
         Bytes().u8(kWindow).u8(0).u8(9).u16(500).u32(4000000000u).bytes(),
         "g_game.onOpenImbuementWindow(500, 4000000000)"},
        {"type 1 for a classified item: tier 5 is unknown, a slot flag of 2 is empty",
         Bytes()
             .u8(kWindow)
             .u8(1)
             .u8(0xEE)
             .u16(ids::kClassified)
             .u8(2)
             .u8(2)
             .raw(filledSlot(unknownTier, true, 1, 2))
             .u8(2)
             .raw(imbuementList({basic}, true))
             .raw(neededItems({{ids::kCommon, 4}}))
             .bytes(),
         "g_game.onImbuementItem(106, 2, 2, {[0]={[1]=" + shownTiered(unknownTier, "Unknown", sourceItems) +
             ",[2]=1,[3]=2}}, {[1]=" + shownTiered(basic, "Basic") + "}, {[1]=101x4})"},
        {"type 1 for an unclassified item: no tier byte; tiers 1, 2 and 3",
         Bytes()
             .u8(kWindow)
             .u8(1)
             .u8(0)
             .u16(ids::kCommon)
             .u8(0)
             .raw(imbuementList({intricate, powerful, third}, true))
             .raw(neededItems({}))
             .bytes(),
         "g_game.onImbuementItem(101, 0, 0, {}, {[1]=" + shownTiered(intricate, "Intricate") +
             ",[2]=" + shownTiered(powerful, "Powerful") + ",[3]=" + shownTiered(third, "Unknown") + "}, {})"},
        {"type 2 lists a scroll's imbuements and items",
         Bytes()
             .u8(kWindow)
             .u8(2)
             .u8(1)
             .u8(2)
             .u8(3)
             .raw(imbuementList({basic, unknownTier}, true))
             .raw(neededItems({{ids::kStackable, 100}}))
             .bytes(),
         "g_game.onImbuementScroll({[1]=" + shownTiered(basic, "Basic") +
             ",[2]=" + shownTiered(unknownTier, "Unknown", sourceItems) + "}, {[1]=102x100})"},
        {"type 2 with nothing to list", Bytes().u8(kWindow).u8(2).u8(0).u8(0).u8(0).u16(0).u32(0).bytes(),
         "g_game.onImbuementScroll({}, {})"},
    };
}

class ImbuementMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    void SetUp() override
    {
        FeatureMessageTest::SetUp();
        // Items are described by id and count or sub-type.
        g_lua.bindGlobalFunction("itemLabel", [](const std::shared_ptr<LuaObject>& object) -> std::string {
            if (const auto item = std::dynamic_pointer_cast<Item>(object))
                return std::to_string(item->getId()) + "x" + std::to_string(item->getCountOrSubType());
            return "object";
        });
        run(R"lua(
            local plainDescribe = describe
            function describe(v)
                if type(v) == 'userdata' then return itemLabel(v) end
                return plainDescribe(v)
            end
        )lua");
        m_events.clear();
    }

    void use(const VersionProfile& profile)
    {
        useProfile(profile);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    void expectFixtures(const std::vector<VersionProfile>& profiles, const std::vector<Fixture>& fixtures)
    {
        for (const VersionProfile& profile : profiles) {
            use(profile);
            for (const Fixture& f : fixtures) {
                SCOPED_TRACE(std::string(profile.name) + ": " + f.name);
                EXPECT_EQ(parse(f.bytes), Events{f.event});
                expectEveryCutFails(f.bytes);
            }
        }
    }

    // A message that fails: the log names the failure and the opcode once,
    // and nothing is raised.
    void expectFailure(const std::string& bytes, const std::string& text)
    {
        const testsupport::LogWatch log;
        m_events.clear();
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(log.count(text), 1) << text;
        EXPECT_EQ(log.count(fmt::format("last opcode: 0x{:02X}", uint8_t(bytes[0]))), 1);
        EXPECT_EQ(m_events.events(), Events{});
    }
};

} // namespace

// ---- window -------------------------------------------------------------------

TEST_F(ImbuementMessagesTest, OlderServersSendAnItemWindowWithGroupsAndRates)
{
    expectFixtures(olderProfiles(), olderFixtures());
}

TEST_F(ImbuementMessagesTest, NewerServersChooseTheWindowByTypeAndNameTheTiers)
{
    expectFixtures({kTiered}, tieredFixtures());
}

// The same bytes are one layout or the other by the version alone: an older
// item window's id is a window type of the newer message.
TEST_F(ImbuementMessagesTest, TheLayoutChangesBetween1509And1510)
{
    const std::string bytes = Bytes().u8(kWindow).u16(ids::kCommon).u8(0).u16(0).u32(0).bytes();
    use({"1509", 1509, 1509, {}});
    EXPECT_EQ(parse(bytes), Events{"g_game.onImbuementItem(101, 0, 0, {}, {}, {})"});
    use(kTiered);
    const testsupport::LogWatch log;
    EXPECT_EQ(parse(bytes), Events{});
    EXPECT_EQ(log.count("ProtocolGame::parseImbuementWindow: unexpected windowType 101"), 1);
}

// An unknown window type is warned about once and raises nothing; its
// payload is not read as further messages, so the opcode after it in the
// same packet is not run either.
TEST_F(ImbuementMessagesTest, AnUnknownWindowTypeWarnsAndLeavesTheRestOfTheMessageUnread)
{
    const struct
    {
        uint8_t type;
        std::string rest;
    } cases[] = {
        {3, Bytes().u8(kCloseWindow).bytes()},
        {3, ""},
        {255, Bytes().u8(kCloseWindow).u8(kTracker).u8(0).bytes()},
    };
    use(kTiered);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const testsupport::LogWatch log;
        const std::string warning = fmt::format("ProtocolGame::parseImbuementWindow: unexpected windowType {}", c.type);
        EXPECT_EQ(parse(Bytes().u8(kWindow).u8(c.type).raw(c.rest).bytes()), Events{});
        EXPECT_EQ(log.count(warning), 1);
        EXPECT_EQ(log.count("Unhandled opcode"), 0);
    }
    // The close message alone raises its event: it was the window type that
    // kept it from running above.
    EXPECT_EQ(parse(Bytes().u8(kCloseWindow).bytes()), Events{"g_game.onCloseImbuementWindow()"});
}

// A newer item window needs the item's type: an id beyond the item table, or
// one inside it without a type of its own, fails with its own text.
TEST_F(ImbuementMessagesTest, ANewerItemWindowForAnItemWithoutATypeFails)
{
    use(kTiered);
    for (const uint16_t itemId : {kUnknownItem, kUntypedItem}) {
        SCOPED_TRACE(itemId);
        const std::string text =
            fmt::format("ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}", itemId);
        const std::string bytes = Bytes().u8(kWindow).u8(1).u8(0).u16(itemId).u8(0).u16(0).u32(0).bytes();
        expectFailure(bytes, text);
        const InputMessagePtr msg = Bytes().raw(bytes.substr(1)).message();
        try {
            gameprotocol::parseImbuementWindow(*m_protocol, msg);
            ADD_FAILURE() << "no failure";
        } catch (const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        EXPECT_EQ(m_events.events(), Events{});
    }
}

// A count beyond what the message holds ends at the message's end.
TEST_F(ImbuementMessagesTest, CountsBeyondTheMessageFailAtItsEnd)
{
    const std::string cases[] = {
        Bytes().u8(kWindow).u8(2).u8(0).u8(0).u8(0).u16(0xFFFF).bytes(),
        Bytes().u8(kWindow).u8(2).u8(0).u8(0).u8(0).u16(0).u32(0xFFFFFFFF).u16(ids::kCommon).u16(1).bytes(),
        Bytes().u8(kWindow).u8(1).u8(0).u16(ids::kCommon).u8(255).u8(0).bytes(),
    };
    use(kTiered);
    for (const std::string& bytes : cases)
        expectFailure(bytes, "InputMessage eof reached");
}

// ---- tracker ------------------------------------------------------------------

std::string activeSlot(const std::string& name, uint16_t icon, uint32_t duration, uint8_t state)
{
    return Bytes().u8(1).string(name).u16(icon).u32(duration).u8(state).bytes();
}

// A stackable item with its count, in the width the session reads.
std::string stackableItem(uint16_t count)
{
    Bytes out;
    out.u16(ids::kStackable);
    if (g_game.getFeature(Crv::kFeatureCountU16))
        out.u16(count);
    else
        out.u8(uint8_t(count));
    return out.bytes();
}

TEST_F(ImbuementMessagesTest, TheTrackerListsItemsWithOnlyTheirActiveSlots)
{
    std::vector<VersionProfile> profiles = kVersionProfiles;
    profiles.push_back(kTiered);
    for (const VersionProfile& profile : profiles) {
        use(profile);
        const Fixture fixtures[] = {
            {"no items", Bytes().u8(kTracker).u8(0).bytes(), "g_game.onUpdateImbuementTracker({})"},
            {"three slots of which the last is active, its state byte 2",
             Bytes()
                 .u8(kTracker)
                 .u8(1)
                 .u8(1)
                 .u16(ids::kCommon)
                 .u8(3)
                 .u8(0)
                 .u8(0)
                 .raw(activeSlot("Strike", 40, 3600, 2))
                 .bytes(),
             "g_game.onUpdateImbuementTracker({[1]={item=101x0,slot=1,slots={[3]={duration=3600,iconId=40,id=2,"
             "name=\"Strike\",state=true}},totalSlots=3}})"},
            {"items in message order: two active slots, then none",
             Bytes()
                 .u8(kTracker)
                 .u8(2)
                 .u8(4)
                 .raw(stackableItem(9))
                 .u8(2)
                 .raw(activeSlot("Void", 7, 0, 0))
                 .raw(activeSlot("", 65535, 4000000000u, 1))
                 .u8(9)
                 .u16(ids::kCommon)
                 .u8(0)
                 .bytes(),
             "g_game.onUpdateImbuementTracker({[1]={item=102x9,slot=4,slots={[1]={duration=0,iconId=7,id=0,"
             "name=\"Void\",state=false},[2]={duration=4000000000,iconId=65535,id=1,name=\"\",state=true}},"
             "totalSlots=2},[2]={item=101x0,slot=9,slots={},totalSlots=0}})"},
        };
        for (const Fixture& f : fixtures) {
            SCOPED_TRACE(std::string(profile.name) + ": " + f.name);
            EXPECT_EQ(parse(f.bytes), Events{f.event});
            expectEveryCutFails(f.bytes);
        }
    }
}

// The tracker's item is read as every item is: one the client cannot make
// fails the message with the item reader's own text.
TEST_F(ImbuementMessagesTest, ATrackerItemTheClientCannotMakeFailsTheMessage)
{
    use(kTiered);
    expectFailure(Bytes().u8(kTracker).u8(1).u8(1).u16(kUnknownItem).u8(0).bytes(),
                  "ProtocolGame::getItem: unable to create item with invalid id 999");
}

// One packet with a window, the tracker and the window's close: each is read
// to its end and raises its event in order.
TEST_F(ImbuementMessagesTest, WindowTrackerAndCloseReadBackToBack)
{
    use(kTiered);
    const std::string bytes = tieredFixtures()[0].bytes + Bytes().u8(kTracker).u8(0).bytes() +
                              Bytes().u8(kCloseWindow).bytes() + tieredFixtures()[4].bytes;
    EXPECT_EQ(parse(bytes),
              (Events{"g_game.onOpenImbuementWindow(500, 4000000000)", "g_game.onUpdateImbuementTracker({})",
                      "g_game.onCloseImbuementWindow()", "g_game.onImbuementScroll({}, {})"}));
}
