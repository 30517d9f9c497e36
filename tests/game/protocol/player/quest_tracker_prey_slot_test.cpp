// The quest, loot and kill trackers and the prey slot message read through
// the dispatcher over version profiles, each read to its end with the event
// its bytes hold: the quest tracker's ids in the scripts' order on both sides
// of client version 1410, the kill tracker's outfit without its mount part
// and its items, every prey slot state with its arguments and the reroll
// tail on both sides of client version 1149. A quest tracker kind or a slot
// state the client does not know raises nothing and passes over the rest of
// its message, which is never read as further opcodes. Every message cut
// short raises nothing and leaves one parse error that names its opcode.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/world/item.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;

// The features that change how an outfit and an item are laid out and how an
// outfit reaches the scripts; the mount is never part of these outfits.
const F kWideLooks = {Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons, Crv::kFeaturePlayerMounts,
                      Crv::kFeatureCountU16};

// An id no item type is loaded for.
constexpr uint16_t kUnknownItem = 5000;

// Asks the running session, so the builders below follow whatever profile is set at the time. They
// have to be called after use(), or bytes and expected text would follow the previous layout.
bool on(Crv::GameFeature feature)
{
    return g_game.getFeature(feature);
}

// A creature look with its four colours (and addons where the session reads
// them), or an item look; never a mount.
std::string outfitBytes(uint16_t look, uint16_t itemLook = 0)
{
    // The layout follows the session's features. Without the u16 look type only the low byte of
    // the look is written, while outfitText prints the whole number, so a look used on all
    // profiles has to fit in a byte.
    Bytes out;
    if (on(Crv::kFeatureLooktypeU16))
        out.u16(look);
    else
        out.u8(uint8_t(look));
    // Look 0 marks an item look: the item id follows and the outfit ends there, with no colours
    // and no addons.
    if (look == 0)
        return out.u16(itemLook).bytes();
    // Wire order is head, body, legs, feet. Four different values make a swapped pair show up in
    // the event text.
    out.u8(11).u8(22).u8(33).u8(44);
    if (on(Crv::kFeaturePlayerAddons))
        out.u8(3);
    return out.bytes();
}

// The outfit table those bytes give, as the event recorder describes it.
std::string outfitText(uint16_t look, uint16_t itemLook = 0)
{
    // Has to be given the same arguments as outfitBytes under the same profile. The keys stand in
    // alphabetical order. An item look carries its id in auxType and has 0 for its colours, its
    // addons and its type.
    const bool creature = look != 0;
    std::string text = "{";
    if (on(Crv::kFeaturePlayerAddons))
        text += fmt::format("addons={},", creature ? 3 : 0);
    text += fmt::format("auxType={},", creature ? 0 : itemLook);
    text += creature ? "body=22,feet=44,head=11,legs=33," : "body=0,feet=0,head=0,legs=0,";
    // The key appears wherever the mount feature is on, although outfitBytes writes no mount. A
    // reader that expected one here would take the bytes after the outfit for it.
    if (on(Crv::kFeaturePlayerMounts))
        text += "mount=0,";
    // In the format string the doubled brace stands for one literal brace, which closes the table
    // opened at the start.
    return text + fmt::format("type={}}}", look);
}

// A stackable item with its count, as wide as the session reads it.
std::string stackBytes(uint16_t count)
{
    Bytes out;
    out.u16(ids::kStackable);
    // The narrow form keeps only the low byte: a count of 300 goes out as 300 - 256 = 44.
    if (on(Crv::kFeatureCountU16))
        out.u16(count);
    else
        out.u8(uint8_t(count));
    return out.bytes();
}

class QuestTrackerPreySlotTest : public testsupport::FeatureMessageTest
{
protected:
    // No message here leaves bytes that are then read as further opcodes.
    QuestTrackerPreySlotTest() { m_checks.noUnknownOpcode = true; }

    // Every profile, plain and with the wide looks.
    template<typename Check>
    void forEachProfile(Check&& check)
    {
        // The profile is set before the check runs, because versions and features decide how
        // messages are laid out. Bytes and expected texts that depend on them therefore have to be
        // built inside the check, not captured from outside.
        for (const auto& profile : kVersionProfiles) {
            for (const bool wide : {false, true}) {
                SCOPED_TRACE(profile.name + std::string(wide ? " with wide looks" : ""));
                use(profile, wide ? kWideLooks : F{});
                check();
            }
        }
    }
};

} // namespace

// ---- quest tracker ------------------------------------------------------------

TEST_F(QuestTrackerPreySlotTest, TheQuestTrackerHandsTheIdOfNewerServersFirst)
{
    // Writes the ids in wire order. The second argument is ignored unless withSecond is set, which
    // is how the layout before 1410 is made.
    const auto mission = [](uint16_t first, uint16_t second, bool withSecond, const char* a, const char* b,
                            const char* c) {
        Bytes out;
        out.u16(first);
        if (withSecond)
            out.u16(second);
        return out.string(a).string(b).string(c).bytes();
    };
    // After the opcode, kind 1 is a list: a byte handed on as the first argument, a mission count,
    // then the missions. Kind 0 is a single update. A list mission's ids change places, so 0x0102
    // then 0x0304 arrives as 772, 258. An update's ids keep their wire order, so 0x0708 then
    // 0x0506 arrives as 1800, 1286. Before 1410 an update lacks its first id and first text, and
    // the event has 0 and "" in their places.
    const struct
    {
        const char* name;
        uint16_t version;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"1409: a list, the missing second ids 0", 1409,
         Bytes()
             .u8(0xD0)
             .u8(1)
             .u8(250)
             .u8(2)
             .raw(mission(0x0102, 0, false, "Quest", "Mission", "Go north"))
             .raw(mission(65535, 0, false, "", "M2", "x"))
             .bytes(),
         "g_game.onQuestTracker(250, {[1]={[1]=0,[2]=258,[3]=\"Quest\",[4]=\"Mission\",[5]=\"Go north\"},"
         "[2]={[1]=0,[2]=65535,[3]=\"\",[4]=\"M2\",[5]=\"x\"}})"},
        {"1410: a list, the second id first", 1410,
         Bytes()
             .u8(0xD0)
             .u8(1)
             .u8(7)
             .u8(2)
             .raw(mission(0x0102, 0x0304, true, "Quest", "Mission", "Go north"))
             .raw(mission(1, 65535, true, "a", "b", "c"))
             .bytes(),
         "g_game.onQuestTracker(7, {[1]={[1]=772,[2]=258,[3]=\"Quest\",[4]=\"Mission\",[5]=\"Go north\"},"
         "[2]={[1]=65535,[2]=1,[3]=\"a\",[4]=\"b\",[5]=\"c\"}})"},
        {"1412: an empty list", 1412, Bytes().u8(0xD0).u8(1).u8(0).u8(0).bytes(), "g_game.onQuestTracker(0, {})"},
        {"1409: an update without its first id and first text", 1409,
         Bytes().u8(0xD0).u8(0).u16(0x0506).string("D").string("E").bytes(),
         "g_game.onUpdateQuestTracker(0, 1286, \"\", \"D\", \"E\")"},
        {"1410: an update with all five fields", 1410,
         Bytes().u8(0xD0).u8(0).u16(0x0708).u16(0x0506).string("C").string("D").string("E").bytes(),
         "g_game.onUpdateQuestTracker(1800, 1286, \"C\", \"D\", \"E\")"},
        {"860: an update", 860, Bytes().u8(0xD0).u8(0).u16(9).string("").string("e").bytes(),
         "g_game.onUpdateQuestTracker(0, 9, \"\", \"\", \"e\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        expectEveryCutFails(c.bytes);
    }
    // The same over the profiles: the second id only from 1410.
    forEachProfile([&] {
        const bool second = g_game.getClientVersion() >= 1410;
        const std::string list = Bytes().u8(0xD0).u8(1).u8(1).u8(1).raw(mission(11, 22, second, "q", "m", "t")).bytes();
        // Doubled braces are literal ones. The single pair left is the place of the second id,
        // which is 22 from 1410 on and 0 before.
        EXPECT_EQ(parse(list), Events{fmt::format("g_game.onQuestTracker(1, {{[1]={{[1]={},[2]=11,[3]=\"q\",[4]="
                                                  "\"m\",[5]=\"t\"}}}})",
                                                  second ? 22 : 0)});
        // Built step by step because the two optional fields stand at different places: one id
        // before the id that is always there, and one text before the two that are.
        Bytes update;
        update.u8(0xD0).u8(0);
        if (second)
            update.u16(33);
        update.u16(44);
        if (second)
            update.string("c");
        update.string("d").string("e");
        EXPECT_EQ(parse(update.bytes()), Events{second ? "g_game.onUpdateQuestTracker(33, 44, \"c\", \"d\", \"e\")"
                                                       : "g_game.onUpdateQuestTracker(0, 44, \"\", \"d\", \"e\")"});
    });
}

// ---- unknown kinds and states --------------------------------------------------

TEST_F(QuestTrackerPreySlotTest, AnUnknownQuestKindOrSlotStatePassesOverTheRestOfItsMessage)
{
    // What follows would be a prey time-left message if it were read.
    const std::string next = Bytes().u8(0xE7).u8(1).u16(7200).bytes();
    // Each message ends right at the byte that the client does not know, so whatever a check
    // appends falls into the part that is passed over.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"quest kind 2", Bytes().u8(0xD0).u8(2).bytes()},
        {"quest kind 255", Bytes().u8(0xD0).u8(255).bytes()},
        {"slot state 7", Bytes().u8(0xE8).u8(0).u8(7).bytes()},
        {"slot state 255", Bytes().u8(0xE8).u8(3).u8(255).bytes()},
    };
    forEachProfile([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(parse(c.bytes), Events{});
            EXPECT_EQ(parse(c.bytes + next), Events{});
            // Four bytes of 0xFF would turn up as unknown opcodes if the reader went on, and the
            // fixture has that check switched on.
            EXPECT_EQ(parse(c.bytes + Bytes().u32(0xFFFFFFFF).bytes()), Events{});
        }
        // A known kind leaves the next message to the dispatcher.
        EXPECT_EQ(parse(Bytes().u8(0xD0).u8(1).u8(4).u8(0).bytes() + next),
                  (Events{"g_game.onQuestTracker(4, {})", "g_game.onPreyTimeLeft(1, 7200)"}));
    });
    use(1412);
    // Passing over the rest starts only once the state byte has been read. A message that ends
    // before it still has to fail as cut short.
    expectEveryCutFails(Bytes().u8(0xE8).u8(0).u8(7).bytes());
}

// ---- loot and kill trackers ------------------------------------------------------

TEST_F(QuestTrackerPreySlotTest, TheLootTrackerHandsTheItemAndItsName)
{
    forEachProfile([&] {
        const std::string common = Bytes().u8(0xCF).u16(ids::kCommon).string("a sword").bytes();
        EXPECT_EQ(parse(common), Events{"g_game.onLootStats(userdata, \"a sword\")"});
        // The event text shows the item only as userdata, so this handler keeps it in a global
        // where its id and count can be checked.
        testsupport::runLua("function g_game.onLootStats(item, name) lootItem = item end");
        // The count is above 255 on purpose, so that the one-byte and two-byte layouts give
        // different results.
        const std::string stack = Bytes().u8(0xCF).raw(stackBytes(300)).string("").bytes();
        EXPECT_EQ(parse(stack), Events{"g_game.onLootStats(userdata, \"\")"});
        const ItemPtr item = testsupport::evalLua<ItemPtr>("lootItem");
        // The pointer is used on the next lines, so a missing item has to end the check here.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getId(), ids::kStackable);
        // With a one-byte count the item holds 300 % 256 = 44.
        EXPECT_EQ(item->getCount(), on(Crv::kFeatureCountU16) ? 300 : 300 % 256);
        // Clearing both globals drops the handler and the item reference before the cuts are tried
        // and the next profile starts.
        testsupport::runLua("g_game.onLootStats = nil lootItem = nil");
        expectEveryCutFails(common);
        expectEveryCutFails(stack);
    });
}

TEST_F(QuestTrackerPreySlotTest, TheKillTrackerHandsTheNameTheOutfitWithoutMountAndTheItems)
{
    forEachProfile([&] {
        testsupport::runLua("function g_game.onKillTracker(name, outfit, items) killItems = items end");
        // The stackable item carries a count and the common one is a bare id. A reader that took a
        // count for both would run past the end of the message.
        const std::string two = Bytes()
                                    .u8(0xD1)
                                    .string("a dragon")
                                    .raw(outfitBytes(ids::kLook))
                                    .u8(2)
                                    .raw(stackBytes(5))
                                    .u16(ids::kCommon)
                                    .bytes();
        // The outfit text is built under the same profile as the bytes, so it shows addons and
        // mount exactly where the session has those features.
        EXPECT_EQ(parse(two), Events{"g_game.onKillTracker(\"a dragon\", " + outfitText(ids::kLook) +
                                     ", {[1]=userdata,[2]=userdata})"});
        const ItemPtr first = testsupport::evalLua<ItemPtr>("killItems[1]");
        const ItemPtr second = testsupport::evalLua<ItemPtr>("killItems[2]");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->getId(), ids::kStackable);
        // A count of 5 fits in one byte, so the same value is expected for both count widths.
        EXPECT_EQ(first->getCount(), 5);
        EXPECT_EQ(second->getId(), ids::kCommon);

        // An item look as the outfit and an item count of 0, together with an empty name, make the
        // shortest form of the message.
        const std::string none = Bytes().u8(0xD1).string("").raw(outfitBytes(0, ids::kCommon)).u8(0).bytes();
        EXPECT_EQ(parse(none), Events{"g_game.onKillTracker(\"\", " + outfitText(0, ids::kCommon) + ", {})"});
        testsupport::runLua("g_game.onKillTracker = nil killItems = nil");
        expectEveryCutFails(two);
        expectEveryCutFails(none);
    });
}

TEST_F(QuestTrackerPreySlotTest, ATrackerNamingAnUnknownItemRaisesNothing)
{
    use(1412);
    // The loot message names an id with no loaded type. The kill message fails only at its second
    // item, id 0, after the name, the outfit and one good item have been read, so it shows that
    // nothing is raised from a partly read message.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"loot", Bytes().u8(0xCF).u16(kUnknownItem).string("x").bytes()},
        {"kill", Bytes().u8(0xD1).string("x").raw(outfitBytes(ids::kLook)).u8(2).u16(ids::kCommon).u16(0).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up inside the loop and before the parse, so that each case counts its own log lines.
        const testsupport::LogWatch log;
        // The message goes straight to the protocol here and not through parse(), so the recorder
        // is emptied by hand first.
        m_events.clear();
        m_protocol->parseMessage(Bytes().raw(c.bytes).message());
        EXPECT_EQ(m_events.events(), Events{});
        EXPECT_EQ(log.count("unable to create item with invalid id"), 1);
        // A plain char may be signed, which would make 0xCF negative. The cast gives back the
        // byte's value, and the log line for it then ends in 0xCF (207).
        const uint8_t opcode = uint8_t(c.bytes[0]);
        EXPECT_EQ(log.count(fmt::format("last opcode: 0x{:02X} ({})", opcode, opcode)), 1);
    }
}

// ---- prey slot -------------------------------------------------------------------

namespace {

// The reroll tail as the session's client version lays it out.
std::string tailBytes(uint32_t time, uint8_t flag)
{
    // Up to 1149 the tail is the time alone: the flag is dropped and the time cut to 16 bits.
    // tailText prints the time in full, so a time shared by all profiles must not exceed 65535.
    return g_game.getClientVersion() > 1149 ? Bytes().u32(time).u8(flag).bytes() : Bytes().u16(uint16_t(time)).bytes();
}

// The tail's two event arguments.
std::string tailText(uint32_t time, uint8_t flag)
{
    // The event has two tail arguments at every version. Where the wire holds no flag, the second
    // one is 0.
    return g_game.getClientVersion() > 1149 ? fmt::format("{}, {}", time, flag) : fmt::format("{}, 0", time);
}

std::string monsterBytes(const char* name, uint16_t look)
{
    return Bytes().string(name).raw(outfitBytes(look)).bytes();
}

} // namespace

TEST_F(QuestTrackerPreySlotTest, EverySlotStateRaisesItsEventWithItsArguments)
{
    forEachProfile([&] {
        // The active state cannot use tailText, because its event puts a 0 between the two tail
        // values: 60000, 0, 201, or 60000, 0, 0 with the narrow tail.
        const bool wideTail = g_game.getClientVersion() > 1149;
        // 60000 still fits in a u16 but is above 32767, so reading it as a signed word would
        // change the event.
        const std::string tail = tailBytes(60000, 201);
        const std::string t = tailText(60000, 201);
        const std::string look = outfitText(ids::kLook);
        const std::string other = outfitText(ids::kOtherLook);
        const struct
        {
            const char* name;
            // A message is opcode, slot and state, then the state's own fields, then the tail. In
            // state 6 the four bytes before the race count are not handed on. They are not zero,
            // so taking one of them for the count would show.
            std::string bytes;
            // States 3 and 4 send each monster as a name with its outfit, while the event has two
            // parallel lists, names first. State 4 also sends 2, 25, 10 ahead of the monsters but
            // hands them over after both lists.
            std::string event;
        } cases[] = {
            {"0 locked", Bytes().u8(0xE8).u8(2).u8(0).u8(1).raw(tail).bytes(), "g_game.onPreyLocked(2, 1, " + t + ")"},
            {"1 inactive", Bytes().u8(0xE8).u8(0).u8(1).raw(tail).bytes(), "g_game.onPreyInactive(0, " + t + ")"},
            {"2 active: ten arguments, the ninth 0",
             Bytes()
                 .u8(0xE8)
                 .u8(1)
                 .u8(2)
                 .raw(monsterBytes("Dragon", ids::kLook))
                 .u8(3)
                 .u16(40000)
                 .u8(9)
                 .u16(7200)
                 .raw(tail)
                 .bytes(),
             "g_game.onPreyActive(1, \"Dragon\", " + look + ", 3, 40000, 9, 7200, 60000, 0, " +
                 (wideTail ? "201" : "0") + ")"},
            {"3 selection: three monsters in order",
             Bytes()
                 .u8(0xE8)
                 .u8(2)
                 .u8(3)
                 .u8(3)
                 .raw(monsterBytes("A", ids::kLook))
                 .raw(monsterBytes("B", ids::kOtherLook))
                 .raw(monsterBytes("C", ids::kLook))
                 .raw(tail)
                 .bytes(),
             "g_game.onPreySelection(2, {[1]=\"A\",[2]=\"B\",[3]=\"C\"}, {[1]=" + look + ",[2]=" + other +
                 ",[3]=" + look + "}, " + t + ")"},
            {"3 selection without monsters", Bytes().u8(0xE8).u8(0).u8(3).u8(0).raw(tail).bytes(),
             "g_game.onPreySelection(0, {}, {}, " + t + ")"},
            {"4 selection with a changed monster",
             Bytes()
                 .u8(0xE8)
                 .u8(1)
                 .u8(4)
                 .u8(2)
                 .u16(25)
                 .u8(10)
                 .u8(2)
                 .raw(monsterBytes("Wyrm", ids::kOtherLook))
                 .raw(monsterBytes("", ids::kLook))
                 .raw(tail)
                 .bytes(),
             "g_game.onPreySelectionChangeMonster(1, {[1]=\"Wyrm\",[2]=\"\"}, {[1]=" + other + ",[2]=" + look +
                 "}, 2, 25, 10, " + t + ")"},
            {"5 list selection", Bytes().u8(0xE8).u8(2).u8(5).u16(3).u16(1).u16(65535).u16(300).raw(tail).bytes(),
             "g_game.onPreyListSelection(2, {[1]=1,[2]=65535,[3]=300}, " + t + ")"},
            {"5 list selection without races", Bytes().u8(0xE8).u8(2).u8(5).u16(0).raw(tail).bytes(),
             "g_game.onPreyListSelection(2, {}, " + t + ")"},
            {"6 wildcard selection: four bytes before the races",
             Bytes().u8(0xE8).u8(0).u8(6).u8(0xAA).u16(0xBBBB).u8(0xCC).u16(2).u16(7).u16(8).raw(tail).bytes(),
             "g_game.onPreyWildcardSelection(0, {[1]=7,[2]=8}, " + t + ")"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(parse(c.bytes), Events{c.event});
        }
        // The cuts run under the same profile, since these bytes are laid out for it alone.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            expectEveryCutFails(c.bytes);
        }
    });
}

TEST_F(QuestTrackerPreySlotTest, TheRerollTailIsAWordUpTo1149AndAU32AndAByteAfter)
{
    // 65535 is the largest value the word can hold. 4000000000 is above 2147483647, so it comes
    // through only if the time is read as unsigned 32 bits. The pairs at 1149 and 1150 differ only
    // in their tail.
    const struct
    {
        uint16_t version;
        std::string bytes;
        const char* event;
    } cases[] = {
        {1149, Bytes().u8(0xE8).u8(1).u8(0).u8(2).u16(65535).bytes(), "g_game.onPreyLocked(1, 2, 65535, 0)"},
        {1150, Bytes().u8(0xE8).u8(1).u8(0).u8(2).u32(4000000000u).u8(255).bytes(),
         "g_game.onPreyLocked(1, 2, 4000000000, 255)"},
        {1149, Bytes().u8(0xE8).u8(0).u8(1).u16(3).bytes(), "g_game.onPreyInactive(0, 3, 0)"},
        {1150, Bytes().u8(0xE8).u8(0).u8(1).u32(3).u8(1).bytes(), "g_game.onPreyInactive(0, 3, 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The version has to be set before the parse because it alone decides how many tail bytes
        // are read: two at 1149, five at 1150.
        use(c.version);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        expectEveryCutFails(c.bytes);
    }
    // A locked slot at 1149: slot, state, unlock state and the word.
    EXPECT_EQ(cases[0].bytes.size(), 1U + 1 + 1 + 1 + 2);
}
