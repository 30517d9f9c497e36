// The task board message and the hunting-task slot message over the version
// profiles: the subtype choosing the page (any other failing with its own
// text), the bounty tasks' states and rarities, the main table's flag and
// difficulty step, the upgrade value curves on both sides of their bends and
// at their last levels, the preferred slots and the race list of the static
// data, the weekly page's kill and delivery tasks with their states, its
// difficulty shown only for a started week, the days left by the calendar
// clock, the shop's offers as tables of twelve texts by offer type, and the
// slot message's length by state and version. Every message is read to its
// end, and every one cut short raises nothing and leaves one parse error
// naming its opcode.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/opcode_table.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using testsupport::evalInt;
using testsupport::evalString;
namespace staticdata = corvanth::protobuf::staticdata;

// Written first by each page builder below. It is also the 0x5B (91) that the dispatcher test
// looks for in the log.
constexpr uint8_t kTaskBoard = 0x5B;
constexpr uint8_t kHuntingSlot = 0xBB;
// The date SetUp gives the clock. End times are written as offsets from it, so the expected day
// counts do not depend on when the tests run.
constexpr int64_t kNow = 1'700'000'000;
constexpr uint32_t kDay = 86400;

// The fields stand in wire order, and the tests fill them by position, so a field moved here
// changes both the message and the meaning of every braced list. One task takes 14 bytes.
struct BountyTask
{
    uint8_t index = 1;
    uint16_t raceId = 7;
    uint16_t totalKills = 50;
    // Above 2147483647, the largest signed 32-bit value, so a signed read would show up as a
    // negative number in the expected event.
    uint32_t rewardXp = 4000000000u;
    uint8_t rewardPoints = 3;
    uint16_t currentKills = 10;
    uint8_t state = 0;
    uint8_t rarity = 0;
};

// One of the four upgrade entries, 5 bytes each. Only the level goes in; the current and next
// values that scripts see are worked out from it, and the level itself is not handed on.
struct Upgrade
{
    uint8_t level = 0;
    // On the wire between the level and the active byte, but absent from the event. It is not zero
    // by default, so a parser that failed to step over it would report 0xEE as the active flag.
    uint8_t skipped = 0xEE;
    uint8_t active = 0;
    uint16_t cost = 0;
};

// A preferred slot as sent. Flag 0 comes out as locked=1, while 1 and 255 come out as locked=0.
// The slot number in the event is the position counted from 1, as none is sent.
struct Slot
{
    uint8_t flag = 1;
    uint16_t preferred = 0;
    uint16_t unwanted = 0;
};

struct BountyPage
{
    std::vector<BountyTask> tasks;
    uint8_t rerollPoints = 2;
    uint8_t claim = 1;
    // Counted from 0 on the wire and from 1 in the event, so this default shows as 1.
    uint8_t difficulty = 0;
    // Always four entries and no count byte before them, unlike the tasks and slots. The parser
    // has to take 20 bytes here even when the rest of the page is empty.
    std::array<Upgrade, 4> upgrades{};
    std::vector<Slot> slots;

    // Gives the whole message with its opcode, as read() and the cut checks take it. With no tasks
    // and no slots it is 27 bytes long.
    std::string bytes() const
    {
        Bytes out;
        // The count is one byte, so a page with more than 255 tasks would announce fewer than it
        // carries.
        out.u8(kTaskBoard).u8(0).u8(uint8_t(tasks.size()));
        for (const auto& t : tasks)
            out.u8(t.index)
                .u16(t.raceId)
                .u16(t.totalKills)
                .u32(t.rewardXp)
                .u8(t.rewardPoints)
                .u16(t.currentKills)
                .u8(t.state)
                .u8(t.rarity);
        out.u8(rerollPoints).u8(claim).u8(difficulty);
        for (const auto& u : upgrades)
            out.u8(u.level).u8(u.skipped).u8(u.active).u16(u.cost);
        out.u8(uint8_t(slots.size()));
        for (const auto& s : slots)
            out.u8(s.flag).u16(s.preferred).u16(s.unwanted);
        return out.bytes();
    }
};

struct KillTask
{
    uint16_t raceId = 0;
    uint16_t total = 0;
    uint16_t current = 0;
};

// Filled by position in the tests, in wire order apart from the two filler bytes that bytes() adds
// after the item id.
struct DeliveryTask
{
    uint8_t slot = 0;
    uint16_t itemId = 0;
    uint32_t total = 0;
    uint32_t current = 0;
    uint8_t claimed = 0;
};

// The weekly page with defaults under which the week counts as not started: no totals, no tasks
// and not finished. Tests switch on just the part they are about.
struct WeeklyPage
{
    uint16_t anyTotal = 0;
    uint16_t anyCurrent = 0;
    std::vector<KillTask> kills;
    std::vector<DeliveryTask> deliveries;
    uint8_t difficulty = 2;
    uint32_t maxExperience = 4000000000u;
    uint32_t maxDeliveryExperience = 70000;
    uint8_t completedKills = 1;
    uint8_t completedDeliveries = 2;
    uint8_t finished = 0;
    uint8_t unlocked = 1;
    uint32_t endTime = 0;
    // Any value but 0 appears as extraSlot=1 with 9 task slots in all; 0 gives 6 slots.
    uint8_t extraSlot = 0;
    uint32_t points = 123;
    uint32_t vaelsigns = 456;

    std::string bytes() const
    {
        Bytes out;
        out.u8(kTaskBoard).u8(1).u16(anyTotal).u16(anyCurrent).u8(uint8_t(kills.size()));
        for (const auto& k : kills)
            out.u16(k.raceId).u16(k.total).u16(k.current);
        out.u8(uint8_t(deliveries.size()));
        // The fixed 0xAA and 0xBB stand for two bytes that appear in no expected table. Were they
        // not stepped over, they would become the low half of the total.
        for (const auto& d : deliveries)
            out.u8(d.slot).u16(d.itemId).u8(0xAA).u8(0xBB).u32(d.total).u32(d.current).u8(d.claimed);
        out.u8(difficulty)
            .u32(maxExperience)
            .u32(maxDeliveryExperience)
            .u8(completedKills)
            .u8(completedDeliveries)
            .u8(finished)
            .u8(unlocked)
            .u32(endTime)
            .u8(extraSlot)
            .u32(points)
            .u32(vaelsigns);
        return out.bytes();
    }
};

// Takes offers already encoded and joins them with no length in front. The parser can find the
// next offer only by consuming exactly the bytes its type calls for.
std::string shopPage(const std::vector<std::string>& offers)
{
    Bytes out;
    out.u8(kTaskBoard).u8(2).u8(uint8_t(offers.size()));
    for (const auto& offer : offers)
        out.raw(offer);
    return out.bytes();
}

// Type 4 carries neither texts nor a value, so it is 8 bytes long and its title and description
// reach the scripts empty.
std::string upgradeOffer(uint16_t purchases, uint32_t cost, uint8_t state)
{
    return Bytes().u8(4).u16(purchases).u32(cost).u8(state).bytes();
}

// Offers of the other types: texts, the value, the addons (type 2) or the
// skipped u32 (type 3), the price and the state.
std::string offer(uint8_t type, const std::string& title, uint32_t value, uint32_t price, uint8_t state)
{
    Bytes out;
    // The second text is derived from the first, so "Cape" gives "Cape text" and an empty title
    // still gives " text". Swapped texts would therefore be noticed.
    out.u8(type).string(title).string(title + " text").u32(value);
    if (type == 2)
        out.u8(3);
    // Appears in no expected table. If it were left unread, it would turn up as the price, which
    // follows it.
    if (type == 3)
        out.u32(0xDEADBEEF);
    out.u32(price).u8(state);
    return out.bytes();
}

// Tests first choose a version with use(), then pass a full message to read(), which returns the
// raised events as text. The raw Lua arguments stay in taskArgs, where evalInt, evalString and
// arg() can pick out single values.
class TaskBoardMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    void SetUp() override
    {
        FeatureMessageTest::SetUp();
        m_checks.wholeAfterCuts = true;
        // The events are recorded as the other g_game events, and their
        // arguments kept as the scripts got them.
        run(R"lua(
taskArgs = {}
for _, name in ipairs({'onBountyTaskData', 'onBountyPreferredData', 'onWeeklyTaskData',
                       'onTaskHuntingShopData'}) do
    rawset(g_game, name, function(...)
        taskArgs[name] = {...}
        local args = {}
        for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
        recordedEvents[#recordedEvents + 1] = 'g_game.' .. name .. '(' .. table.concat(args, ', ') .. ')'
    end)
end
function keyCount(t)
    local n = 0
    for _ in pairs(t) do n = n + 1 end
    return n
end
)lua");
        m_clock.setDate(kNow);
    }

    void TearDown() override
    {
        g_things.clearCatalogContent();
        FeatureMessageTest::TearDown();
    }

    void use(const VersionProfile& profile)
    {
        // The feature is enabled after the profile is applied, so that applying the profile cannot
        // switch it off again.
        useProfile(profile);
        g_game.enableFeature(Crv::kFeatureLoginPending);
    }

    // For tests that need one version only: the same number fills both version fields, with no
    // name and no extra list entries.
    void use(uint16_t version) { use({"", version, version, {}}); }

    // The events of one message, its row's parser run over its body, which
    // must be read to its end.
    Events read(const std::string& bytes)
    {
        // Emptied for each message, so an event that is not raised leaves nil behind instead of
        // the arguments of the message before it.
        run("taskArgs = {}");
        m_events.clear();
        // The row depends on the opcode and on the version g_game has at this moment, so use()
        // must come before read().
        const auto* variant = gameopcodes::selectVariant(uint8_t(bytes[0]), g_game);
        EXPECT_TRUE(variant && variant->handler);
        // The expectation above does not stop the function, and a fatal assertion cannot be used
        // in one that returns a value. This return keeps a missing row from ending in a null call.
        if (!variant || !variant->handler)
            return {};
        // The opcode is dropped because the handler starts at the body; the row was already chosen
        // by it.
        const InputMessagePtr msg = Bytes().raw(bytes.substr(1)).message();
        const testsupport::LogWatch log;
        variant->handler(*m_protocol, msg);
        // This is what proves the length of a message. A parser that takes too few bytes may raise
        // the right events and still fails here.
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_EQ(log.errors(), std::vector<std::string>{});
        return m_events.events();
    }

    // Turns a whole Lua value into text with its keys in a settled order, so a table can be
    // compared in one step and an unexpected extra key fails the test.
    static std::string arg(const std::string& expression) { return evalString("describe(" + expression + ")"); }

    testsupport::GameClock m_clock;
};

// Monsters and bosses loaded from a static data file of a scratch folder
// mounted at the root for the loading only.
void loadRaces(const std::vector<uint32_t>& monsters, const std::vector<uint32_t>& bosses)
{
    // Ids are added as given, duplicates and zero included. Two empty lists still write and load a
    // file, which is how the slot test gets an empty race bank.
    staticdata::Staticdata data;
    for (const uint32_t id : monsters) {
        auto* monster = data.add_monsters();
        monster->set_raceid(id);
        monster->set_name(fmt::format("monster {}", id));
    }
    for (const uint32_t id : bosses) {
        auto* boss = data.add_bosses();
        boss->set_raceid(id);
        boss->set_name(fmt::format("boss {}", id));
    }
    const testsupport::TempDir folder("task-board-races");
    testsupport::writeFile(folder.path() / "catalog-content.json", R"([{"type": "staticdata", "file": "static.dat"}])");
    testsupport::writeFile(folder.path() / "static.dat", data.SerializeAsString());
    // True when PhysFS was not running and this function starts it. Only then is it shut down at
    // the end; otherwise it is left running for whoever started it.
    const bool initialised = PHYSFS_isInit() == 0;
    if (initialised) {
        ASSERT_NE(PHYSFS_init(nullptr), 0);
    }
    // A null mount point means the root, and the 0 puts the folder in front of the search path, so
    // its catalog is found before one of the same name mounted earlier.
    ASSERT_NE(PHYSFS_mount(folder.path().c_str(), nullptr, 0), 0);
    g_things.clearCatalogContent();
    EXPECT_TRUE(g_things.loadStaticData("/"));
    // Drops the catalog entries, whose files vanish with the folder. The races loaded from them
    // stay: the slot test still counts 12 after this function has returned.
    g_things.clearCatalogContent();
    EXPECT_NE(PHYSFS_unmount(folder.path().c_str()), 0);
    if (initialised)
        PHYSFS_deinit();
}

} // namespace

// ---- the subtype ------------------------------------------------------------

TEST_F(TaskBoardMessagesTest, ASubtypeOutsideThePagesFailsWithItsNumber)
{
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        // The pages are 0, 1 and 2, so 3 is the first value outside them and 255 the last a byte
        // can hold.
        for (const uint8_t subtype : {3, 4, 255}) {
            SCOPED_TRACE(profile.name + std::string(" subtype ") + std::to_string(subtype));
            const std::string text = fmt::format("[ProtocolGame::parseTaskBoardData] Unknown subtype {}", subtype);
            // Alone: the exception's text, and nothing read past the byte.
            const InputMessagePtr alone = Bytes().u8(subtype).u8(0).u8(0).message();
            try {
                // Called directly, not through read(), because the exception has to reach the
                // test. Two bytes follow the subtype, and both must still be unread afterwards.
                gameprotocol::parseTaskBoardData(*m_protocol, alone);
                ADD_FAILURE() << "no exception";
            } catch (const stdext::exception& e) {
                EXPECT_EQ(std::string(e.what()), text);
            }
            EXPECT_EQ(alone->getUnreadSize(), 2);
            // Through the dispatcher: logged, and the rest of the message
            // (here a session end) is not read.
            std::filesystem::remove(m_currentDir / "packet.log");
            m_events.clear();
            const testsupport::LogWatch log;
            m_protocol->parseMessage(Bytes().u8(kTaskBoard).u8(subtype).u8(0x18).u8(3).message());
            EXPECT_EQ(m_events.events(), Events{});
            EXPECT_EQ(log.count(text), 1);
            EXPECT_EQ(log.count("last opcode: 0x5B (91)"), 1);
            EXPECT_TRUE(std::filesystem::exists(m_currentDir / "packet.log"));
        }
    }
}

// ---- the bounty page --------------------------------------------------------

TEST_F(TaskBoardMessagesTest, TheBountyPageRaisesItsTablesAndThePreferredSlots)
{
    BountyPage page;
    // The second task has each field at a limit or at 0. Its state 3 makes it completed but not
    // active, while state 0 of the first makes it neither.
    page.tasks = {BountyTask{}, BountyTask{9, 65535, 0, 0, 255, 65535, 3, 1}};
    page.rerollPoints = 200;
    page.claim = 0;
    page.difficulty = 1;
    // Two entries have no next value for different reasons: the second because its cost is 0, the
    // fourth because 180 is the last level of its curve, although it has a cost.
    page.upgrades = {Upgrade{1, 9, 1, 65535}, Upgrade{0, 0, 0, 0}, Upgrade{30, 0, 1, 7}, Upgrade{180, 0, 1, 1}};
    page.slots = {Slot{0, 12, 13}, Slot{1, 65535, 0}, Slot{255, 0, 65535}};
    // The task event comes before the slot event. rewardReroll=1 and price=0 have no bytes of
    // their own in the message; they are the same in every entry.
    const Events expected = {
        "g_game.onBountyTaskData({claimDaily=1,difficulty=2,rerollPoints=200}, "
        "{[1]={currentKills=10,isActive=0,isCompleted=0,raceId=7,rarity=0,rewardPoints=3,rewardReroll=1,"
        "rewardXp=4000000000,taskIndex=1,totalKills=50},"
        "[2]={currentKills=65535,isActive=0,isCompleted=1,raceId=65535,rarity=1,rewardPoints=255,rewardReroll=1,"
        "rewardXp=0,taskIndex=9,totalKills=0}}, "
        "{[1]={currentValue=250,isActiveUpgrade=1,nextValue=300,upgradeCost=65535},"
        "[2]={currentValue=0,isActiveUpgrade=0,nextValue=0,upgradeCost=0},"
        "[3]={currentValue=1600,isActiveUpgrade=1,nextValue=1625,upgradeCost=7},"
        "[4]={currentValue=10000,isActiveUpgrade=1,nextValue=0,upgradeCost=1}})",
        "g_game.onBountyPreferredData({[1]={locked=1,preferred=12,price=0,slot=1,unwanted=13},"
        "[2]={locked=0,preferred=65535,price=0,slot=2,unwanted=0},"
        "[3]={locked=0,preferred=0,price=0,slot=3,unwanted=65535}}, 0, {})",
    };
    // A page without tasks or slots must still raise both events with empty lists, and still
    // report four upgrades.
    BountyPage empty;
    empty.claim = 7;
    empty.difficulty = 255;
    const Events emptyEvents = {
        "g_game.onBountyTaskData({claimDaily=0,difficulty=1,rerollPoints=2}, {}, "
        "{[1]={currentValue=0,isActiveUpgrade=0,nextValue=0,upgradeCost=0},"
        "[2]={currentValue=0,isActiveUpgrade=0,nextValue=0,upgradeCost=0},"
        "[3]={currentValue=0,isActiveUpgrade=0,nextValue=0,upgradeCost=0},"
        "[4]={currentValue=0,isActiveUpgrade=0,nextValue=0,upgradeCost=0}})",
        "g_game.onBountyPreferredData({}, 0, {})",
    };
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(read(page.bytes()), expected);
        EXPECT_EQ(read(empty.bytes()), emptyEvents);
    }
    // Runs once after the loop, so under the last profile. The page has 70 bytes, and each shorter
    // length is tried.
    expectEveryCutFails(page.bytes());
}

TEST_F(TaskBoardMessagesTest, BountyTaskStatesAndRaritiesBecomeFlagsAndAtMostTwo)
{
    // States 1 and 2 are active, 3 is completed and the others are neither, so an unknown state
    // such as 255 sets no flag. Rarity is capped, not wrapped: 7 and 255 both come out as 2.
    const struct
    {
        uint8_t state;
        uint8_t rarity;
        int active;
        int completed;
        int shownRarity;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 0, 1}, {2, 2, 1, 0, 2},     {3, 3, 0, 1, 2},
        {4, 7, 0, 0, 2}, {5, 4, 0, 0, 2}, {255, 255, 0, 0, 2},
    };
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << ", rarity " << int(c.rarity));
        BountyPage page;
        BountyTask task;
        task.state = c.state;
        task.rarity = c.rarity;
        page.tasks = {task};
        // Stops the test here if an event is missing, as the lines below would otherwise index nil
        // in Lua.
        ASSERT_EQ(read(page.bytes()).size(), 2u);
        EXPECT_EQ(evalInt("taskArgs.onBountyTaskData[2][1].isActive"), c.active);
        EXPECT_EQ(evalInt("taskArgs.onBountyTaskData[2][1].isCompleted"), c.completed);
        EXPECT_EQ(evalInt("taskArgs.onBountyTaskData[2][1].rarity"), c.shownRarity);
    }
}

TEST_F(TaskBoardMessagesTest, TheClaimByteAndTheDifficultyStep)
{
    // The claim byte is turned round: only 0 gives claimDaily 1. The step is the difficulty plus
    // one in a single byte, kept between 1 and 4. So 254 becomes 255 and is cut to 4, while 255
    // wraps to 0 and is raised to 1.
    const struct
    {
        uint8_t claim;
        uint8_t difficulty;
        int claimDaily;
        int step;
    } cases[] = {
        {0, 0, 1, 1}, {1, 1, 0, 2}, {255, 2, 0, 3}, {0, 3, 1, 4}, {0, 4, 1, 4}, {0, 254, 1, 4}, {0, 255, 1, 1},
    };
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "claim " << int(c.claim) << ", difficulty " << int(c.difficulty));
        BountyPage page;
        page.claim = c.claim;
        page.difficulty = c.difficulty;
        ASSERT_EQ(read(page.bytes()).size(), 2u);
        EXPECT_EQ(evalInt("taskArgs.onBountyTaskData[1].claimDaily"), c.claimDaily);
        EXPECT_EQ(evalInt("taskArgs.onBountyTaskData[1].difficulty"), c.step);
    }
}

TEST_F(TaskBoardMessagesTest, UpgradeValuesFollowTheirCurvesUpToTheLastLevel)
{
    // Positions 0 to 2 share a curve: 250 at level 1, then 50 a level up to 1500 at 26, then 25 a
    // level up to 5000 at 166. Level 100 gives 1500 + 74 * 25 = 3350. Position 3 rises by 100 up
    // to 2000 at level 20, then by 50 up to 10000 at 180. Level 0 is worth 0, and higher levels
    // stay at the last value. The next value is 0 at the last level or when the cost is 0.
    const struct
    {
        size_t position;
        uint8_t level;
        uint16_t cost;
        int current;
        int next;
    } cases[] = {
        {0, 0, 10, 0, 250},        {0, 0, 0, 0, 0},         {0, 1, 10, 250, 300},      {0, 26, 10, 1500, 1525},
        {0, 26, 0, 1500, 0},       {1, 27, 10, 1525, 1550}, {1, 100, 10, 3350, 3375},  {2, 165, 10, 4975, 5000},
        {2, 166, 10, 5000, 0},     {2, 255, 10, 5000, 0},   {3, 0, 10, 0, 100},        {3, 19, 10, 1900, 2000},
        {3, 20, 10, 2000, 2050},   {3, 21, 10, 2050, 2100}, {3, 179, 10, 9950, 10000}, {3, 180, 10, 10000, 0},
        {3, 255, 65535, 10000, 0}, {3, 5, 0, 500, 0},
    };
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", level " << int(c.level) << ", cost "
                                        << c.cost);
        BountyPage page;
        page.upgrades[c.position] = Upgrade{c.level, 0xFF, 0, c.cost};
        ASSERT_EQ(read(page.bytes()).size(), 2u);
        // Positions count from 0 here and from 1 in Lua.
        const std::string entry = fmt::format("taskArgs.onBountyTaskData[3][{}]", c.position + 1);
        EXPECT_EQ(evalInt(entry + ".currentValue"), c.current);
        EXPECT_EQ(evalInt(entry + ".nextValue"), c.next);
        EXPECT_EQ(evalInt(entry + ".upgradeCost"), c.cost);
        EXPECT_EQ(evalInt("keyCount(" + entry + ")"), 4) << "the level is not passed on";
    }
}

TEST_F(TaskBoardMessagesTest, ThePreferredSlotsOfferTheRacesThatAreNoBossesOnceEachInOrder)
{
    use(1412);
    loadRaces({}, {});
    BountyPage page;
    // Both races are already taken by the slot, yet the list expected below still offers 3 and 5:
    // the slots do not filter it.
    page.slots = {Slot{0, 5, 3}};
    read(page.bytes());
    EXPECT_EQ(arg("taskArgs.onBountyPreferredData[3]"), "{}") << "no static data, no races";
    EXPECT_EQ(evalInt("taskArgs.onBountyPreferredData[2]"), 0);

    // Of the monsters, 0, the second 5, and 65536 and 70000, which do not fit in 16 bits, are left
    // out. The three bosses go as well, which leaves 1, 3, 5, 40 and 65535 in rising order.
    loadRaces({40, 5, 0, 70000, 5, 65535, 65536, 1, 3}, {9, 2, 100000});
    // All 12 entries are in the bank, so the filtering asserted below takes place when the message
    // is handled and not when the file is loaded.
    ASSERT_EQ(g_things.getRaceBank().size(), 12u);
    read(page.bytes());
    EXPECT_EQ(arg("taskArgs.onBountyPreferredData[3]"), "{[1]=1,[2]=3,[3]=5,[4]=40,[5]=65535}");
    EXPECT_EQ(arg("taskArgs.onBountyPreferredData[1]"), "{[1]={locked=1,preferred=5,price=0,slot=1,unwanted=3}}");
    // Clearing the catalog in TearDown would leave these races in the global g_things, so an empty
    // load replaces them for the tests that follow.
    loadRaces({}, {});
}

// ---- the weekly page --------------------------------------------------------

TEST_F(TaskBoardMessagesTest, TheWeeklyPageRaisesItsTablesAndTaskLists)
{
    m_player->setLevel(321, 0);
    WeeklyPage page;
    page.anyTotal = 5;
    page.anyCurrent = 5;
    // A task is done when the current count reaches a total above 0: 3 of 3 gives state 1, but 0
    // of 0 gives 0. In the event these follow the entry for any creature, which has raceId 0, so
    // they begin at index 2.
    page.kills = {KillTask{35, 10, 4}, KillTask{65535, 0, 0}, KillTask{2, 3, 3}};
    // A claimed byte other than 0 also makes a delivery done, as with 0 of 5 claimed as 7, and the
    // byte is handed on unchanged. The second entry needs an unsigned comparison of 32-bit counts.
    page.deliveries = {DeliveryTask{0, 3031, 100, 20, 0}, DeliveryTask{8, 65535, 4000000000u, 4000000000u, 0},
                       DeliveryTask{2, 1, 5, 0, 7}, DeliveryTask{3, 2, 0, 0, 0}};
    page.difficulty = 3;
    page.unlocked = 255;
    page.endTime = uint32_t(kNow + 3 * kDay);
    page.extraSlot = 2;
    const Events expected = {
        "g_game.onWeeklyTaskData({completedDeliveryTasks=2,completedKillTasks=1,currentPlayerLevel=321,"
        "difficulty=4,extraSlot=1,maxDeliveryExperience=70000,maxExperience=4000000000,pointsEarned=123,"
        "remainingDays=3,totalTaskSlots=9,unlockedDifficulty=1,vaelsignsEarned=456,weeklyProgressFinished=0}, "
        "{[1]={current=5,raceId=0,state=1,total=5},[2]={current=4,raceId=35,state=0,total=10},"
        "[3]={current=0,raceId=65535,state=0,total=0},[4]={current=3,raceId=2,state=1,total=3}}, "
        "{[1]={claimed=0,current=20,itemId=3031,slotIndex=0,state=0,total=100},"
        "[2]={claimed=0,current=4000000000,itemId=65535,slotIndex=8,state=1,total=4000000000},"
        "[3]={claimed=7,current=0,itemId=1,slotIndex=2,state=1,total=5},"
        "[4]={claimed=0,current=0,itemId=2,slotIndex=3,state=0,total=0}})",
    };
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(read(page.bytes()), expected);
    }
    expectEveryCutFails(page.bytes());

    // Without a local player the level is 0.
    m_protocol->setLocalPlayer(nullptr);
    read(page.bytes());
    EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].currentPlayerLevel"), 0);
}

TEST_F(TaskBoardMessagesTest, TheWeeklyDifficultyShowsOnlyForAStartedWeek)
{
    // The week counts as started once a total, a current count, a task of either kind or the
    // finished byte is there; otherwise the difficulty is 0 whatever the byte says. When it is
    // shown, it follows the same step as the bounty page: 3 gives 4, and 255 gives 1. The entry
    // for any creature is added when either of its two counts is not 0, so a delivery alone leaves
    // the kill list empty.
    const struct
    {
        const char* name;
        uint16_t anyTotal;
        uint16_t anyCurrent;
        size_t kills;
        size_t deliveries;
        uint8_t finished;
        uint8_t difficulty;
        int shown;
        int killTables;
    } cases[] = {
        {"nothing started", 0, 0, 0, 0, 0, 3, 0, 0},
        {"nothing started, difficulty 255", 0, 0, 0, 0, 0, 255, 0, 0},
        {"any creature 5 of 5", 5, 5, 0, 0, 0, 3, 4, 1},
        {"any creature counted only", 0, 1, 0, 0, 0, 0, 1, 1},
        {"any creature total only", 1, 0, 0, 0, 0, 1, 2, 1},
        {"one kill task", 0, 0, 1, 0, 0, 2, 3, 1},
        {"one delivery task", 0, 0, 0, 1, 0, 255, 1, 0},
        {"the week finished", 0, 0, 0, 0, 1, 254, 4, 0},
    };
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeeklyPage page;
        page.anyTotal = c.anyTotal;
        page.anyCurrent = c.anyCurrent;
        page.kills.resize(c.kills, KillTask{9, 0, 0});
        page.deliveries.resize(c.deliveries);
        page.finished = c.finished;
        page.difficulty = c.difficulty;
        // Sent as 0 and still expected as 1 in every case.
        page.unlocked = 0;
        ASSERT_EQ(read(page.bytes()).size(), 1u);
        EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].difficulty"), c.shown);
        EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].unlockedDifficulty"), 1) << "shown always";
        EXPECT_EQ(evalInt("#taskArgs.onWeeklyTaskData[2]"), c.killTables);
        EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].totalTaskSlots"), 6);
        EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].extraSlot"), 0);
    }
    WeeklyPage same;
    same.anyTotal = 5;
    same.anyCurrent = 5;
    read(same.bytes());
    EXPECT_EQ(arg("taskArgs.onWeeklyTaskData[2][1]"), "{current=5,raceId=0,state=1,total=5}");
}

TEST_F(TaskBoardMessagesTest, TheDaysLeftCountEveryStartedDayByTheCalendarClock)
{
    // The seconds left are rounded up to whole days: 86401 seconds make 2 days. An end time that
    // is past or 0 gives 0, and the result stops at 255, so 300 days do not wrap round to 44.
    const struct
    {
        const char* name;
        int64_t endTime;
        int days;
    } cases[] = {
        {"no end time", 0, 0},
        {"ended a second ago", kNow - 1, 0},
        {"ending now", kNow, 0},
        {"one second ahead", kNow + 1, 1},
        {"a day ahead", kNow + kDay, 1},
        {"a day and a second ahead", kNow + kDay + 1, 2},
        {"254 days ahead", kNow + 254 * int64_t(kDay), 254},
        {"255 days ahead", kNow + 255 * int64_t(kDay), 255},
        {"255 days and a second ahead", kNow + 255 * int64_t(kDay) + 1, 255},
        {"300 days ahead", kNow + 300 * int64_t(kDay), 255},
        {"the last end time", 0xFFFFFFFFll, 255},
    };
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeeklyPage page;
        page.endTime = uint32_t(c.endTime);
        read(page.bytes());
        EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].remainingDays"), c.days);
    }
    // The clock decides, not the end time alone.
    WeeklyPage page;
    page.endTime = uint32_t(kNow + kDay);
    // With one second of the day left, that day still counts; at the end time itself nothing is
    // left.
    m_clock.setDate(kNow + kDay - 1);
    read(page.bytes());
    EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].remainingDays"), 1);
    m_clock.setDate(kNow + kDay);
    read(page.bytes());
    EXPECT_EQ(evalInt("taskArgs.onWeeklyTaskData[1].remainingDays"), 0);
}

// ---- the shop page ----------------------------------------------------------

TEST_F(TaskBoardMessagesTest, ShopOffersBecomeTablesOfTwelveTextsByType)
{
    // Every value reaches the scripts as text. The value sent becomes lookType for types 1 and 2
    // and itemId for 0, 3 and 255. For an upgrade, the count shown is one less than the one sent,
    // with 0 staying 0: 3 gives "2", 65535 gives "65534". State 4 marks an offer as bought. The
    // first upgrade is bought in state 0 as well, while the type 2 offer, also priced 0, is not in
    // state 1.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* table;
    } cases[] = {
        {"an upgrade never bought, free", upgradeOffer(0, 0, 0),
         "{bought=\"1\",currentPurchases=\"0\",description=\"\",id=\"0\",itemId=\"0\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"4\",price=\"0\",title=\"\"}"},
        {"an upgrade bought twice", upgradeOffer(3, 500, 0),
         "{bought=\"0\",currentPurchases=\"2\",description=\"\",id=\"0\",itemId=\"0\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"500\",offerType=\"4\",price=\"500\",title=\"\"}"},
        {"an upgrade in state 4", upgradeOffer(65535, 4000000000u, 4),
         "{bought=\"1\",currentPurchases=\"65534\",description=\"\",id=\"0\",itemId=\"0\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"4000000000\",offerType=\"4\",price=\"4000000000\","
         "title=\"\"}"},
        {"a look", offer(1, "Cape", 130, 25, 4),
         "{bought=\"1\",currentPurchases=\"0\",description=\"Cape text\",id=\"0\",itemId=\"0\",lookAddons=\"0\","
         "lookType=\"130\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"1\",price=\"25\",title=\"Cape\"}"},
        {"a look with addons", offer(2, "Hat", 4000000000u, 0, 1),
         "{bought=\"0\",currentPurchases=\"0\",description=\"Hat text\",id=\"0\",itemId=\"0\",lookAddons=\"3\","
         "lookType=\"4000000000\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"2\",price=\"0\",title=\"Hat\"}"},
        {"an item", offer(3, "Rune", 3031, 10, 0),
         "{bought=\"0\",currentPurchases=\"0\",description=\"Rune text\",id=\"0\",itemId=\"3031\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"3\",price=\"10\",title=\"Rune\"}"},
        {"type 0 is an item", offer(0, "Gem", 7, 1, 4),
         "{bought=\"1\",currentPurchases=\"0\",description=\"Gem text\",id=\"0\",itemId=\"7\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"0\",price=\"1\",title=\"Gem\"}"},
        {"type 255 is an item without the skipped value", offer(255, "", 9, 2, 3),
         "{bought=\"0\",currentPurchases=\"0\",description=\" text\",id=\"0\",itemId=\"9\",lookAddons=\"0\","
         "lookType=\"0\",maxPurchases=\"0\",nextCost=\"0\",offerType=\"255\",price=\"2\",title=\"\"}"},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            // One offer to a page, so the id in each expected table is "0".
            ASSERT_EQ(read(shopPage({c.bytes})).size(), 1u);
            EXPECT_EQ(arg("taskArgs.onTaskHuntingShopData[1][1]"), c.table);
        }
        EXPECT_EQ(read(shopPage({})), Events{"g_game.onTaskHuntingShopData({})"});
    }
    // The cuts are tried at one version only, since the loop above has already shown the same
    // tables for each profile.
    use(1412);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryCutFails(shopPage({c.bytes}));
    }
}

TEST_F(TaskBoardMessagesTest, ShopOffersAreNumberedInWireOrder)
{
    use(1412);
    // Offers of four different lengths in a row. Taking a wrong number of bytes for one of them
    // would spoil the title, item or look checked further on.
    read(shopPage({offer(1, "a", 1, 1, 0), upgradeOffer(1, 2, 0), offer(3, "c", 3, 3, 0), offer(2, "d", 4, 4, 0)}));
    EXPECT_EQ(evalInt("#taskArgs.onTaskHuntingShopData[1]"), 4);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const std::string entry = fmt::format("taskArgs.onTaskHuntingShopData[1][{}]", i);
        // Ids count from 0 in wire order although the Lua list starts at 1, so the third offer has
        // the id "2".
        EXPECT_EQ(evalString(entry + ".id"), std::to_string(i - 1));
        EXPECT_EQ(evalInt("keyCount(" + entry + ")"), 12);
    }
    EXPECT_EQ(evalString("taskArgs.onTaskHuntingShopData[1][3].title"), "c");
    EXPECT_EQ(evalString("taskArgs.onTaskHuntingShopData[1][3].itemId"), "3");
    EXPECT_EQ(evalString("taskArgs.onTaskHuntingShopData[1][4].lookType"), "4");
}

// ---- the hunting-task slot message ------------------------------------------

TEST_F(TaskBoardMessagesTest, TheSlotMessageReadsTheFieldsOfItsStateAndRaisesNothing)
{
    // After the first byte, the state decides what comes before the closing u32. States 2 and 3
    // carry a count and 3 bytes for each pair: two pairs make 2 + 2 + 6 + 4 = 14 bytes. State 5
    // has one byte more at 1285 than at 1284, while states past 5 have no fields of their own.
    // Lengths leave out the opcode.
    const struct
    {
        const char* name;
        uint16_t version;
        std::string body;
        size_t length;
    } cases[] = {
        {"state 0", 1412, Bytes().u8(1).u8(0).u8(9).u32(7).bytes(), 7},
        {"state 1", 1412, Bytes().u8(1).u8(1).u32(7).bytes(), 6},
        {"state 2 without pairs", 1412, Bytes().u8(1).u8(2).u16(0).u32(7).bytes(), 8},
        {"state 2 with two pairs", 1412, Bytes().u8(1).u8(2).u16(2).u16(5).u8(1).u16(6).u8(2).u32(7).bytes(), 14},
        {"state 3 with a pair", 860, Bytes().u8(1).u8(3).u16(1).u16(5).u8(1).u32(7).bytes(), 11},
        {"state 4", 1284, Bytes().u8(1).u8(4).u16(1).u8(2).u16(3).u16(4).u8(5).u32(6).bytes(), 14},
        {"state 5 at 1284", 1284, Bytes().u8(1).u8(5).u16(1).u8(2).u16(3).u16(4).u32(6).bytes(), 13},
        {"state 5 at 1285", 1285, Bytes().u8(1).u8(5).u16(1).u8(2).u16(3).u16(4).u8(5).u32(6).bytes(), 14},
        {"state 5 at 1412", 1412, Bytes().u8(1).u8(5).u16(1).u8(2).u16(3).u16(4).u8(5).u32(6).bytes(), 14},
        {"state 6", 1412, Bytes().u8(1).u8(6).u32(7).bytes(), 6},
        {"state 255", 860, Bytes().u8(1).u8(255).u32(7).bytes(), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        // Checks the case itself, so a body built wrongly is reported here and not as a parser
        // failure.
        ASSERT_EQ(c.body.size(), c.length);
        // read() takes the first byte as the opcode, so it is put in front of the body here.
        const std::string message = std::string(1, char(kHuntingSlot)) + c.body;
        EXPECT_EQ(read(message), Events{});
        expectEveryCutFails(message);
    }
}
