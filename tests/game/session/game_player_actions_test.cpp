// The player's actions on the session: walking, turning, stopping and
// routes, using, opening, moving, looking at, rotating, wrapping and
// equipping things, NPC and player trade, quick loot, the searches of the
// player's own items, and speech. What is sent and what scripts are told
// share one timeline, so their order is checked too; every action does
// nothing at all while the session cannot act.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/map/map.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/container.h"
#include "game/session_test_support.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace {

using Timeline = std::vector<std::string>;

// Ids go out as two bytes, low byte first, which is how they appear in the expected strings: 3031
// is 0x0BD7, so "d7 0b". In the same way the coins' 3035 reads "db 0b" and the backpack's 2854
// reads "26 0b".
constexpr uint16_t kSword = 3031;
constexpr uint16_t kCoins = 3035;
constexpr uint16_t kBackpack = 2854;
// Creature ids are sent in four bytes where a message names a creature by id, so A appears as "11
// 00 00 00".
constexpr uint32_t kIdA = 0x11;
constexpr uint32_t kIdB = 0x22;
// An id wider than the 16 bits a thing's id takes in a message.
constexpr uint32_t kWideId = 0x10000033;
// (100, 200, 7) at stack position 1: where the sword lies.
const Position kSwordPosition(100, 200, 7);
// A thing is written as its position, id and stack position: x 100 is "64 00", y 200 is "c8 00",
// the floor is "07", then "d7 0b" for the sword and "01" for its stack position. It has to agree
// with kSword and kSwordPosition, and with the stack position SetUp gives the sword.
constexpr const char* kSwordThing = "64 00 c8 00 07 d7 0b 01";
const Position kCreaturePosition(101, 200, 7);
constexpr const char* kCreaturePositionHex = "65 00 c8 00 07";
// The position of an item addressed by its type id alone.
constexpr const char* kInventoryPositionHex = "ff ff 00 00 00";

// Sent messages and Lua events both land in m_timeline, so a single vector comparison checks
// content and order together. SetUp prepares types, hooks and objects but leaves the session
// offline; a test has to call startAt before it acts, and may call it again to continue at another
// version with a fresh player and protocol.
class GamePlayerActionsTest : public testsupport::GameSessionTest
{
protected:
    // The order matters: the base fixture comes first, then the Lua classes, then the item types,
    // and only then the objects, because Item::create and giveName depend on both the types and
    // the class registrations.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        testsupport::registerSessionClasses();
        // giveName pushes items into Lua as objects, so their class is registered, with Thing as
        // its base, before the first item is made.
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<testsupport::ConnectedProtocol, testsupport::SentMessages<ProtocolGame>>();
        // This lies above the highest version that a test here starts, 1340.
        g_gameConfig.setLastSupportedVersion(1412);
        g_things.init();
        // The classification makes the sword an item whose tier can be sent when it is equipped.
        // The coins get none, which lets the equip test compare both forms side by side.
        testsupport::TypeBuilder(ThingCategoryItem, kSword).type()->setClassification(2);
        // Being stackable is what gives the coins a meaningful count, as in the "07" they send
        // when a stack of 7 is equipped.
        testsupport::TypeBuilder(ThingCategoryItem, kCoins).attr(ThingAttrStackable);
        testsupport::TypeBuilder(ThingCategoryItem, kBackpack).attr(ThingAttrContainer);
        // The callback captures the fixture and appends to the same vector that startAt hands to
        // the protocol; this shared vector is what puts events and messages in one order.
        g_lua.bindGlobalFunction("timeline", [this](const std::string& text) { m_timeline.push_back(text); });
        // The event hooks installed next call this after recording their event, and only when the
        // Lua global logoutOn holds that event's name. The arguments are counted with select('#'),
        // so a nil in the middle, as in "onFollowingCreatureChange(nil, B)", is still written out.
        g_lua.bindGlobalFunction("nativeForceLogout", [] { g_game.forceLogout(); });
        // Every event of the actions goes into the timeline with its arguments.
        run(R"lua(
for _, name in ipairs({'onWalk', 'onForceWalk', 'onAutoWalk', 'onUse', 'onUseWith',
                       'onFollowingCreatureChange', 'onAttackingCreatureChange'}) do
    g_game[name] = function(...)
        local args = {}
        for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
        timeline(name .. '(' .. table.concat(args, ', ') .. ')')
        if logoutOn == name then nativeForceLogout() end
    end
end
)lua");
        // Objects given a name are written by that name in event arguments, which is why expected
        // strings can say A or Rope rather than an address.
        m_a = creature("A", kIdA);
        m_b = creature("B", kIdB);
        m_sword = item("Sword", kSword, kSwordPosition, 1);
    }

    // Teardown runs backwards: the session state is reset while protocol and player are still set,
    // then both are dropped, then Lua lets go of its objects, and the item types end after that.
    // The base fixture goes last because run still needs it.
    void TearDown() override
    {
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        // Both creatures were made to appear at this position, so the tile is emptied to keep them
        // out of the next test.
        g_map.cleanTile(kCreaturePosition);
        // Lua globals hold references to the objects they name, so A, B and Sword are set to nil
        // before the item types are terminated. Clearing logoutOn disarms the logout even when a
        // test stopped before doing so itself.
        run("A = nil B = nil Sword = nil logoutOn = nil objectNames = {}");
        g_things.terminate();
        GameSessionTest::TearDown();
    }

    // Online at the version with the features, nothing recorded yet.
    void startAt(uint16_t version, std::initializer_list<Crv::GameFeature> features = {})
    {
        // Most behaviour is tested with both versions equal; the two-version form exists for cases
        // that must show which of the two decides.
        startAt(version, version, features);
    }

    // The same with the client and protocol versions apart.
    void startAt(uint16_t clientVersion, uint16_t protocolVersion,
                 std::initializer_list<Crv::GameFeature> features = {})
    {
        // The game is restarted at the versions before the protocol is made and goes online. The
        // timeline is cleared last, so whatever going online sends or raises does not show up in a
        // test's first comparison.
        testsupport::restartAt(g_game, clientVersion, protocolVersion, features);
        m_protocol = std::make_shared<testsupport::ConnectedProtocol>(m_timeline);
        m_player = testsupport::goOnline(m_protocol);
        m_timeline.clear();
    }

    // A creature standing on the map, named in the timeline.
    CreaturePtr creature(const std::string& name, uint32_t id)
    {
        // Id, position and stack position are set before onAppear, so the creature is complete
        // when it appears. A, B and Wide share one position and stack position and differ only in
        // id and name.
        auto made = std::make_shared<Creature>();
        made->setId(id);
        made->setPosition(kCreaturePosition);
        made->setStackPos(1);
        made->onAppear();
        giveName(made, name);
        return made;
    }

    // The item only carries the position and stack position; it is not put on a tile or into a
    // slot. That is enough for the actions, which read the address from the item itself. A test
    // that needs it in a slot calls setInventoryItem as well.
    ItemPtr item(const std::string& name, uint16_t id, const Position& position, uint8_t stackPos)
    {
        ItemPtr made = Item::create(id);
        made->setPosition(position);
        made->setStackPos(int8_t(stackPos));
        giveName(made, name);
        return made;
    }

    // The Lua global and timeline name of an object.
    template<typename T>
    void giveName(const std::shared_ptr<T>& object, const std::string& name)
    {
        // The object is pushed and then popped into the global, after which the script enters the
        // same global in objectNames. The name is pasted into Lua source, so it has to be a valid
        // Lua identifier.
        g_lua.pushObject(object);
        g_lua.setGlobal(name);
        run("objectNames." + name + " = " + name);
    }

    // An open container with the items.
    static ContainerPtr openContainer(int id, const std::vector<ItemPtr>& items = {})
    {
        // The container is added directly rather than through processOpenContainer, so this stands
        // for a container that is already open and not for a server's answer to a request. The
        // item count is taken from the list, so it always matches the items added.
        auto container =
            std::make_shared<Container>(uint8_t(id), 20, "bag", nullptr, false, true, false, uint16_t(items.size()), 0);
        container->onAddItems(items);
        g_game.containers().addContainer(container);
        return container;
    }

    // Hands over what was recorded and leaves the timeline empty, so each comparison covers only
    // what happened since the last call. Calling it and ignoring the result discards the effects
    // of preparation.
    Timeline take() { return std::exchange(m_timeline, {}); }

    // The protocol is constructed with this vector and the Lua callback appends to it, so it is
    // emptied in place and not replaced by another object.
    Timeline m_timeline;
    CreaturePtr m_a;
    CreaturePtr m_b;
    ItemPtr m_sword;
    // Player and protocol are null until startAt runs and are replaced by each further call, so
    // anything a test puts on the player, such as a slot's item, has to be set again afterwards.
    std::shared_ptr<LocalPlayer> m_player;
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol;
};

// One row of a table: an action and the exact timeline it must leave, where an empty timeline
// means that the action has to stay silent. The name is printed on failure.
struct ActionCase
{
    const char* name;
    // The actions often capture locals of the test by reference, which works because runCases
    // calls them before the test returns.
    std::function<void()> act;
    Timeline expected;
};

// Each case starts from an empty timeline but not from a fresh session: state changed by one
// action is still there for the next. A mismatch does not stop the loop, so the later cases are
// still checked.
void runCases(const std::vector<ActionCase>& cases, const std::function<Timeline()>& take)
{
    for (const ActionCase& c : cases) {
        take();
        c.act();
        EXPECT_EQ(take(), c.expected) << c.name;
    }
}

TEST_F(GamePlayerActionsTest, WalkingRaisesItsEventsAroundTheStep)
{
    startAt(1098);
    EXPECT_FALSE(g_game.walk(Crv::InvalidDirection));
    EXPECT_EQ(take(), Timeline{}) << "no direction raises nothing";
    // The step's message lies between the two events: onWalk comes before sending and onForceWalk
    // after it.
    EXPECT_TRUE(g_game.walk(Crv::North));
    EXPECT_EQ(take(), (Timeline{"onWalk(0)", "65", "onForceWalk(0)"}));

    // Indexed by direction value: 0 to 3 give 65 to 68 and 4 to 7 give 6a to 6d. The gap at 69 is
    // the stop message, so the code cannot be computed as 65 plus the direction.
    const char* const steps[] = {"65", "66", "67", "68", "6a", "6b", "6c", "6d"};
    for (int direction = 0; direction < 8; ++direction) {
        // forceWalk leaves out onWalk, which only walk raises, so the first entry here is already
        // the message.
        g_game.forceWalk(Crv::Direction(direction));
        EXPECT_EQ(take(), (Timeline{steps[direction], "onForceWalk(" + std::to_string(direction) + ")"}));
    }
    g_game.forceWalk(Crv::Direction(9));
    EXPECT_EQ(take(), Timeline{"onForceWalk(9)"}) << "an unknown direction sends nothing but is told";

    // Only the four straight directions have a turn message, 6f to 72, and turning raises none of
    // the recorded events.
    const char* const turns[] = {"6f", "70", "71", "72"};
    for (int direction = 0; direction < 4; ++direction) {
        g_game.turn(Crv::Direction(direction));
        EXPECT_EQ(take(), Timeline{turns[direction]});
    }
    g_game.turn(Crv::NorthEast);
    g_game.turn(Crv::InvalidDirection);
    EXPECT_EQ(take(), Timeline{}) << "diagonals and no direction do not turn";
}

TEST_F(GamePlayerActionsTest, StopEndsFollowingFirst)
{
    startAt(860);
    g_game.stop();
    EXPECT_EQ(take(), Timeline{"69"});
    // Starting to follow has effects of its own; the take after it drops them, so that only what
    // stop does is compared.
    g_game.combat().follow(m_b);
    take();
    g_game.stop();
    // The event comes first, with the new creature (nil) and then the old one (B). After it the
    // follow is cancelled on the server with id 0, and only then does the stop go out.
    EXPECT_EQ(take(), (Timeline{"onFollowingCreatureChange(nil, B)", "a2 00 00 00 00", "69"}));
    EXPECT_EQ(g_game.combat().getFollowingCreature(), nullptr);
}

TEST_F(GamePlayerActionsTest, AutoWalkSendsUpTo127StepsAndReportsLongerPaths)
{
    startAt(1098);
    // The player is put on the position each route starts from.
    m_player->setPosition({100, 100, 7});
    {
        // One step over the limit is refused as a whole, not cut to 127: nothing is sent, no event
        // is raised, and one log line reports it.
        testsupport::LogWatch log;
        g_game.autoWalk(std::vector<Crv::Direction>(128, Crv::East), {100, 100, 7});
        EXPECT_EQ(take(), Timeline{});
        EXPECT_EQ(log.count("Auto walk path too great"), 1);
    }
    // 127 is the longest path accepted and goes out as the count byte 7f. Each step follows as one
    // byte, and east is 01.
    g_game.autoWalk(std::vector<Crv::Direction>(127, Crv::East), {100, 100, 7});
    const Timeline sent = take();
    ASSERT_EQ(sent.size(), 2U);
    // Only the start of the event is compared, since its arguments include the whole route of 127
    // directions.
    EXPECT_THAT(sent[0], testing::StartsWith("onAutoWalk("));
    std::string path = "64 7f";
    for (int i = 0; i < 127; ++i)
        path += " 01";
    EXPECT_EQ(sent[1], path);

    // A tile without ground is not walkable: no local step, the path still goes.
    g_map.createTile({101, 100, 7});
    // Steps use a numbering of their own on the wire: the route east then south becomes count 02
    // with the steps 01 and 07.
    g_game.autoWalk({Crv::East, Crv::South}, {100, 100, 7});
    const Timeline blocked = take();
    ASSERT_EQ(blocked.size(), 2U);
    EXPECT_THAT(blocked[0], testing::StartsWith("onAutoWalk("));
    EXPECT_EQ(blocked[1], "64 02 01 07");
    // A step walked ahead locally would be listed here, so the empty list shows that the blocked
    // tile stopped the local step although the route was still sent.
    EXPECT_TRUE(m_player->getPreWalks().empty());
    g_map.cleanTile({101, 100, 7});

    // While following, the follow ends first; the scripts hear of the route
    // before it goes.
    g_game.combat().follow(m_b);
    take();
    g_game.autoWalk({Crv::East}, {100, 100, 7});
    const Timeline following = take();
    // The count is asserted before indexing, because reading an entry that is not there would be
    // undefined behaviour.
    ASSERT_EQ(following.size(), 4U);
    EXPECT_EQ(following[0], "onFollowingCreatureChange(nil, B)");
    // Only the leading bytes, the message code and id 0, are compared at this version, while the
    // 860 test compares the whole message.
    EXPECT_THAT(following[1], testing::StartsWith("a2 00 00 00 00"));
    EXPECT_THAT(following[2], testing::StartsWith("onAutoWalk("));
    EXPECT_EQ(following[3], "64 01 01");
}

// An event's handler that ends the session ends the action: nothing more is
// sent after the logout.
TEST_F(GamePlayerActionsTest, AHandlerThatEndsTheSessionEndsTheAction)
{
    // In each row 14 is the logout's own message and has to be the last entry. For walking, "66"
    // and onForceWalk are missing after it. For the two follow rows, the "a2" cancel is missing
    // too, since the event is raised before the cancel is sent, and neither the route nor the stop
    // follows.
    const struct
    {
        const char* event;
        std::function<void()> act;
        Timeline expected;
    } cases[] = {
        {"onWalk", [] { g_game.walk(Crv::East); }, {"onWalk(1)", "14"}},
        {"onAutoWalk",
         [] {
             g_game.autoWalk({Crv::East}, {1, 1, 7});
         },
         {"onAutoWalk(userdata, {[1]=1})", "14"}},
        {"onFollowingCreatureChange",
         [] {
             g_game.autoWalk({Crv::East}, {1, 1, 7});
         },
         {"onFollowingCreatureChange(nil, B)", "14"}},
        {"onFollowingCreatureChange", [] { g_game.stop(); }, {"onFollowingCreatureChange(nil, B)", "14"}},
        // The use is sent before its event.
        {"onUse",
         [this] { g_game.itemActions().use(m_sword); },
         {std::string("82 ") + kSwordThing + " 00", "onUse({x=100,y=200,z=7}, 3031, 1, 0)", "14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Each row ends its session, so the next one needs a new one.
        startAt(1098);
        if (std::string(c.event) == "onFollowingCreatureChange") {
            // These rows need a follow to end. It is set up before logoutOn is armed, so an event
            // raised by starting the follow cannot log the session out too early.
            g_game.combat().follow(m_b);
            take();
        }
        run(std::string("logoutOn = '") + c.event + "'");
        c.act();
        EXPECT_EQ(take(), c.expected);
        // Shows that the handler really ended the session, so the short timeline is not just an
        // action that did nothing.
        EXPECT_FALSE(g_game.isOnline());
        run("logoutOn = nil");
    }
}

TEST_F(GamePlayerActionsTest, UseNamesTheFirstFreeContainerIdAndRaisesAfterSending)
{
    startAt(1098);
    // Ids 0, 1 and 3 are taken, which leaves a gap at 2. The use has to fill that gap and not take
    // the id after the highest one, 4.
    openContainer(0);
    openContainer(1);
    openContainer(3);
    g_game.itemActions().use(m_sword);
    EXPECT_EQ(take(), (Timeline{std::string("82 ") + kSwordThing + " 02", "onUse({x=100,y=200,z=7}, 3031, 1, 0)"}));

    // Without a position it is addressed as an item carried by the player;
    // its stack position is the floor byte of the invalid position.
    const ItemPtr loose = Item::create(kSword);
    // Container 2 is still reserved for the first use: the next free id.
    g_game.itemActions().use(loose);
    EXPECT_EQ(take(), (Timeline{std::string("82 ") + kInventoryPositionHex + " d7 0b ff 04",
                                "onUse({x=65535,y=0,z=0}, 3031, 255, 0)"}));

    g_game.itemActions().use(nullptr);
    EXPECT_EQ(take(), Timeline{});
}

TEST_F(GamePlayerActionsTest, UseWithAimsAtACreatureByIdAndAtAThingByItsPlace)
{
    startAt(1098);
    // The target's address in the expected strings is x 102 as "66 00", y 200, floor 7, id "26 0b"
    // and stack position 2.
    const ItemPtr rope = item("Rope", kBackpack, {102, 200, 7}, 2);
    // The target decides the message: 84 ends with the creature's four-byte id, while 83 ends with
    // the target's position, id and stack position. The last argument of the event is the used
    // item's stack position, 1 for the sword and 255 for the loose one.
    runCases(
        {
            {"on a creature",
             [&] { g_game.itemActions().useWith(m_sword, m_a); },
             {std::string("84 ") + kSwordThing + " 11 00 00 00", "onUseWith({x=100,y=200,z=7}, 3031, A, 1)"}},
            {"on a thing",
             [&] { g_game.itemActions().useWith(m_sword, rope); },
             {std::string("83 ") + kSwordThing + " 66 00 c8 00 07 26 0b 02",
              "onUseWith({x=100,y=200,z=7}, 3031, Rope, 1)"}},
            // An item without a position is used as one the player carries.
            {"a loose item",
             [&] { g_game.itemActions().useWith(Item::create(kSword), rope); },
             {std::string("83 ") + kInventoryPositionHex + " d7 0b ff 66 00 c8 00 07 26 0b 02",
              "onUseWith({x=65535,y=0,z=0}, 3031, Rope, 255)"}},
            {"no target", [&] { g_game.itemActions().useWith(m_sword, nullptr); }, {}},
            {"no item", [&] { g_game.itemActions().useWith(nullptr, m_a); }, {}},
        },
        [this] { return take(); });
}

TEST_F(GamePlayerActionsTest, InventoryUsesNameTheItemByTypeAndBefore780UseAnOwnItem)
{
    // Position x 0xFFFF marks an item the player carries, and y is then the slot, here 3. The
    // stack position is 0, so the two address forms below differ only in the slot bytes, "03 00"
    // against "00 00".
    const ItemPtr carried = item("Carried", kSword, {0xFFFF, 3, 0}, 0);
    const std::string byType = std::string(kInventoryPositionHex) + " d7 0b 00";
    // The sword in slot 3 is used as it is: its own slot's position.
    const Timeline own = {"83 ff ff 03 00 00 d7 0b 00 66 00 c8 00 07 26 0b 02",
                          "onUseWith({x=65535,y=3,z=0}, 3031, Rope, 0)"};
    const Timeline typeId = {"83 " + byType + " 66 00 c8 00 07 26 0b 02",
                             "onUseWith({x=65535,y=0,z=0}, 3031, Rope, 0)"};
    // The client version decides, whatever the protocol's.
    struct
    {
        uint16_t clientVersion;
        uint16_t protocolVersion;
        Timeline expected;
    } const cases[] = {
        {779, 779, own},
        {780, 780, typeId},
        {779, 780, own},
        {780, 779, typeId},
    };
    for (const auto& c : cases) {
        startAt(c.clientVersion, c.protocolVersion);
        // startAt made a new player with its own slots, so the sword has to be put into slot 3 in
        // every round.
        m_player->setInventoryItem(3, carried);
        const ItemPtr rope = item("Rope", kBackpack, {102, 200, 7}, 2);
        g_game.itemActions().useInventoryItemWith(kSword, rope);
        EXPECT_EQ(take(), c.expected) << c.clientVersion << "/" << c.protocolVersion;
    }

    startAt(1098);
    g_game.itemActions().useInventoryItemWith(kSword, m_a);
    EXPECT_EQ(take(), (Timeline{"84 " + byType + " 11 00 00 00", "onUseWith({x=65535,y=0,z=0}, 3031, A, 0)"}));
    g_game.itemActions().useInventoryItemWith(kSword, nullptr);
    g_game.itemActions().useInventoryItem(0);
    // Item type ids are indices, so the number of types is the first id past the end, the closest
    // one that must be refused.
    g_game.itemActions().useInventoryItem(uint16_t(g_things.getThingTypes(ThingCategoryItem).size()));
    EXPECT_EQ(take(), Timeline{}) << "no target, id 0, an id beyond the item types";
    g_game.itemActions().useInventoryItem(kSword);
    EXPECT_EQ(take(), (Timeline{"82 " + byType + " 00", "onUse({x=65535,y=0,z=0}, 3031, 0, 0)"}));
}

TEST_F(GamePlayerActionsTest, OpenAsksForThePreviousContainersIdOrTheFirstFreeOne)
{
    startAt(1098);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 0);
    openContainer(0);
    openContainer(1);
    // The return value is the container id that was asked for, the same number as the message's
    // last byte.
    EXPECT_EQ(g_game.itemActions().open(m_sword, nullptr), 2);
    EXPECT_EQ(take(), Timeline{std::string("82 ") + kSwordThing + " 02"});
    // With a previous container its id is reused even though it is taken, so the new contents
    // replace those of container 5.
    EXPECT_EQ(g_game.itemActions().open(m_sword, openContainer(5)), 5);
    EXPECT_EQ(take(), Timeline{std::string("82 ") + kSwordThing + " 05"});
    // Without an item the result is -1, which no container id can be, and nothing is sent.
    EXPECT_EQ(g_game.itemActions().open(nullptr, nullptr), -1);
    EXPECT_EQ(take(), Timeline{});
    // Unlike a use, an open sends an invalid position as it is. Container 2
    // is still reserved for the first open; the previous container's open
    // reserved nothing.
    EXPECT_EQ(g_game.itemActions().open(Item::create(kSword), nullptr), 3);
    EXPECT_EQ(take(), Timeline{"82 ff ff ff ff ff d7 0b ff 03"});

    // Containers 1 and 5 are left. The ids 2 and 3 are only reserved and have no entry, which is
    // why the size checked below is 2.
    g_game.containers().removeContainer(0);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 0);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 0) << "asking changes nothing";
    EXPECT_EQ(g_game.containers().getContainers().size(), 2U) << "and adds no entry";
}

TEST_F(GamePlayerActionsTest, AContainerIdAskedForStaysReservedUntilTheServerAnswersOrASecondPasses)
{
    // The reservations are timed, so the test moves the clock by hand and does not depend on how
    // fast it runs.
    testsupport::GameClock clock;
    startAt(1098);
    openContainer(0);
    openContainer(1);
    // Two quick uses and an open ask for three ids; an open into the
    // previous container's id reserves none.
    g_game.itemActions().use(m_sword);
    g_game.itemActions().use(m_sword);
    // The two uses took 2 and 3, so the open gets 4. Without reservations all three would ask for
    // 2, because no container has been opened between them.
    EXPECT_EQ(g_game.itemActions().open(m_sword, nullptr), 4);
    EXPECT_EQ(g_game.itemActions().open(m_sword, g_game.containers().getContainer(0)), 0);
    EXPECT_EQ(take(), (Timeline{std::string("82 ") + kSwordThing + " 02", "onUse({x=100,y=200,z=7}, 3031, 1, 0)",
                                std::string("82 ") + kSwordThing + " 03", "onUse({x=100,y=200,z=7}, 3031, 1, 0)",
                                std::string("82 ") + kSwordThing + " 04", std::string("82 ") + kSwordThing + " 00"}));
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 5);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 5) << "asking reserves nothing";
    // Without an answer the ids are free again a second after they were
    // asked for.
    clock.advance(999);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 5);
    // All three ids were asked for at the same clock time, so at 1000 ms they are released
    // together and the lowest, 2, is free again.
    clock.advance(1);
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 2);
    g_game.itemActions().use(m_sword);
    EXPECT_EQ(take(), (Timeline{std::string("82 ") + kSwordThing + " 02", "onUse({x=100,y=200,z=7}, 3031, 1, 0)"}));
}

TEST_F(GamePlayerActionsTest, TheServersAnswerForAnIdOrTheResetReleasesItsReservation)
{
    // The clock is held and not advanced in this test, so a released id comes from the answer and
    // not from the second running out.
    testsupport::GameClock clock;
    // Goes through the handling of the server's message, unlike the openContainer helper, since
    // this handling is what releases the reservation.
    const auto openMessage = [](uint8_t id) {
        g_game.containers().processOpenContainer(id, nullptr, "bag", 20, false, {}, true, false, 0, 0);
    };
    // Containers 0 and 1 are open and 2 is reserved before each answer. The expected id is
    // therefore 2 if the reservation was released and 3 if an answer for another id left it alone.
    struct
    {
        const char* name;
        std::function<void()> answer;
        // The first free id after the answer: 2 once released.
        int freeId;
    } const cases[] = {
        // The opened container holds the id; closing it without a message
        // leaves it free.
        {"an open for the id",
         [&] {
             openMessage(2);
             g_game.containers().removeContainer(2);
         },
         2},
        {"a close for the id", [] { g_game.containers().processCloseContainer(2); }, 2},
        {"an open for another id", [&] { openMessage(7); }, 3},
        {"a close for another id", [] { g_game.containers().processCloseContainer(7); }, 3},
        // The reset closes 0 and 1 too.
        {"the reset", [] { g_game.resetGameStates(); }, 0},
    };
    for (const auto& c : cases) {
        startAt(1098);
        openContainer(0);
        openContainer(1);
        g_game.itemActions().use(m_sword);
        // If the use had not reserved 2, the cases that expect 2 would pass without testing
        // anything, so this stops the test first.
        ASSERT_EQ(g_game.containers().findEmptyContainerId(), 3) << c.name;
        c.answer();
        EXPECT_EQ(g_game.containers().findEmptyContainerId(), c.freeId) << c.name;
    }
    // After the reset no id is held back: the next session's first use asks
    // for 0, as the one before the reset did.
    startAt(1098);
    g_game.itemActions().use(m_sword);
    g_game.resetGameStates();
    EXPECT_EQ(g_game.containers().findEmptyContainerId(), 0);
}

TEST_F(GamePlayerActionsTest, MoveLookRotateAndWrapAddressTheThing)
{
    const std::string sword = kSwordThing;
    // In a move or a look by position a creature is not named by its own id: "63 00" stands in the
    // id's place, followed by stack position 1.
    const std::string creatureThing = std::string(kCreaturePositionHex) + " 63 00 01";
    const CreaturePtr wide = creature("Wide", kWideId);
    const ItemPtr loose = Item::create(kSword);
    // An unset position is sent as all ones, ffff, ffff and ff, and the unset stack position is ff
    // too.
    const std::string looseThing = "ff ff ff ff ff d7 0b ff";
    startAt(1098);
    // Moving to the parent is an ordinary move message whose target keeps the item's x and y and
    // has floor fe (254); the count 2 follows. A count of 0 is raised to 1 by a plain move, but a
    // move to the parent with count 0 does nothing.
    runCases(
        {
            {"move counts at least 1",
             [&] {
                 g_game.itemActions().move(m_sword, {101, 200, 7}, 0);
             },
             {"78 " + sword + " 65 00 c8 00 07 01"}},
            {"move onto its own place", [&] { g_game.itemActions().move(m_sword, kSwordPosition, 3); }, {}},
            {"move a creature",
             [&] {
                 g_game.itemActions().move(m_a, {102, 200, 7}, 1);
             },
             {"78 " + creatureThing + " 66 00 c8 00 07 01"}},
            {"move to the parent",
             [&] { g_game.itemActions().moveToParentContainer(m_sword, 2); },
             {"78 " + sword + " 64 00 c8 00 fe 02"}},
            {"move to the parent none", [&] { g_game.itemActions().moveToParentContainer(m_sword, 0); }, {}},
            // Unlike a use, these send an invalid position as it is.
            {"move a loose item",
             [&] {
                 g_game.itemActions().move(loose, {101, 200, 7}, 1);
             },
             {"78 " + looseThing + " 65 00 c8 00 07 01"}},
            {"look at a loose item", [&] { g_game.itemActions().look(loose, false); }, {"8c " + looseThing}},
            {"look at an item", [&] { g_game.itemActions().look(m_sword, true); }, {"8c " + sword}},
            {"look at a creature", [&] { g_game.itemActions().look(m_a, false); }, {"8c " + creatureThing}},
            {"rotate", [&] { g_game.itemActions().rotate(m_sword); }, {"85 " + sword}},
            {"wrap", [&] { g_game.itemActions().wrap(m_sword); }, {"8b " + sword}},
            // A creature is not special-cased: its id is cut to 16 bits.
            {"rotate a creature",
             [&] { g_game.itemActions().rotate(wide); },
             {std::string("85 ") + kCreaturePositionHex + " 33 00 01"}},
            {"nothing",
             [&] {
                 // Each action has to return before it reads a null thing.
                 g_game.itemActions().move(nullptr, kSwordPosition, 1);
                 g_game.itemActions().look(nullptr, false);
                 g_game.itemActions().rotate(nullptr);
                 g_game.itemActions().wrap(nullptr);
             },
             {}},
        },
        [this] { return take(); });

    // The protocol version decides, whatever the client's.
    struct
    {
        uint16_t clientVersion;
        uint16_t protocolVersion;
        Timeline expected;
    } const looks[] = {
        {960, 960, {"8c " + creatureThing}},
        {961, 961, {"8d 11 00 00 00"}},
        {961, 960, {"8c " + creatureThing}},
        {960, 961, {"8d 11 00 00 00"}},
    };
    for (const auto& c : looks) {
        startAt(c.clientVersion, c.protocolVersion);
        g_game.itemActions().look(m_a, true);
        EXPECT_EQ(take(), c.expected) << c.clientVersion << "/" << c.protocolVersion;
    }
}

TEST_F(GamePlayerActionsTest, EquipTakesTheTierFormForClassifiedItemsWithFeature86)
{
    // The count 7 and the sword's tier 3 differ from each other and from the 4 passed by id, so
    // the last byte shows which value was sent.
    const ItemPtr coins = item("Coins", kCoins, {0xFFFF, 64, 0}, 0);
    coins->setCount(7);
    m_sword->setTier(3);
    // The rows differ in one byte: with the feature the classified sword sends its tier, 03 in
    // place of 00. The coins have no classification and send their count, 07, either way.
    // Equipping by id sends the given 4 unchanged in both rows.
    struct
    {
        std::initializer_list<Crv::GameFeature> features;
        Timeline expected;
    } const cases[] = {
        {{}, {"77 d7 0b 00", "77 db 0b 07", "77 d7 0b 04", "77 db 0b 04"}},
        {{Crv::kFeatureItemTiers}, {"77 d7 0b 03", "77 db 0b 07", "77 d7 0b 04", "77 db 0b 04"}},
    };
    for (const auto& c : cases) {
        startAt(1281, c.features);
        g_game.itemActions().equipItem(m_sword);
        g_game.itemActions().equipItem(coins);
        g_game.itemActions().equipItemId(kSword, 4);
        g_game.itemActions().equipItemId(kCoins, 4);
        g_game.itemActions().equipItem(nullptr);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(GamePlayerActionsTest, TradeQuickLootAndItemInformationSendTheItemsValues)
{
    // The stack's address reads "ff ff 40 00 02 db 0b 02": y 64 is 0x40, then floor 2, the id and
    // stack position 2.
    const ItemPtr coins = item("Coins", kCoins, {0xFFFF, 64, 2}, 2);
    coins->setCount(5);
    const std::string coinsThing = "ff ff 40 00 02 db 0b 02";
    startAt(1098);
    // Buying sends the stack's count 05, the amount 100 as 64 and the two flags. Selling sends the
    // sub-type 00 where buying has the count, then 20 as 14 and its flag. The first argument of
    // the quick loot is not sent at 1098.
    runCases(
        {
            {"buy", [&] { g_game.itemActions().buyItem(coins, 100, true, false); }, {"7a db 0b 05 64 01 00"}},
            // The sub-type of an item that is no fluid is 0 from 863 on.
            {"sell", [&] { g_game.itemActions().sellItem(coins, 20, true); }, {"7b db 0b 00 14 01"}},
            {"inspect a stack", [&] { g_game.itemActions().inspectNpcTrade(coins); }, {"79 db 0b 05"}},
            {"inspect a single item", [&] { g_game.itemActions().inspectNpcTrade(m_sword); }, {"79 d7 0b 01"}},
            {"offer a trade",
             [&] { g_game.itemActions().requestTrade(coins, m_a); },
             {"7d " + coinsThing + " 11 00 00 00"}},
            {"item information", [&] { g_game.itemActions().requestItemInfo(coins, 4); }, {"f3 00 db 0b 04"}},
            {"quick loot", [&] { g_game.itemActions().sendQuickLoot(1, coins); }, {"8f " + coinsThing}},
            {"quick loot without an item",
             [&] { g_game.itemActions().sendQuickLoot(1, nullptr); },
             {"8f 00 00 00 00 00 00 00 00"}},
            {"nothing",
             [&] {
                 g_game.itemActions().buyItem(nullptr, 1, false, false);
                 g_game.itemActions().sellItem(nullptr, 1, false);
                 g_game.itemActions().inspectNpcTrade(nullptr);
                 g_game.itemActions().requestTrade(coins, nullptr);
                 g_game.itemActions().requestTrade(nullptr, m_a);
                 g_game.itemActions().requestItemInfo(nullptr, 1);
             },
             {}},
        },
        [this] { return take(); });

    // At 1340 the quick loot starts with its first argument. With 2 only the five position bytes
    // follow, without id and stack position; with 0 the full eight bytes of an address follow.
    startAt(1340);
    const ItemPtr lost = Item::create(kSword);
    lost->setStackPos(0);
    g_game.itemActions().sendQuickLoot(2, lost);
    g_game.itemActions().sendQuickLoot(0, nullptr);
    EXPECT_EQ(take(), (Timeline{"8f 02 00 00 00 00 00", "8f 00 00 00 00 00 00 00 00 00"}))
        << "an item without a position is looted at the zero position";
    startAt(860);
    g_game.itemActions().sellItem(coins, 20, false);
    EXPECT_EQ(take(), Timeline{"7b db 0b 01 14 00"}) << "before 863 the sub-type is 1";
}

TEST_F(GamePlayerActionsTest, SpeechNeedsATextAndAReceiverForPrivateTalk)
{
    startAt(1098);
    // Texts and names go out as a two-byte length and then their characters, so "hi" is "02 00 68
    // 69". The channel form puts the channel id 9 before the text, and the private form puts the
    // receiver's name there.
    runCases(
        {
            {"say", [] { g_game.speech().talk("hi"); }, {"96 01 02 00 68 69"}},
            {"in a channel",
             [] { g_game.speech().talkChannel(Crv::MessageChannel, 9, "hi"); },
             {"96 07 09 00 02 00 68 69"}},
            {"privately",
             [] { g_game.speech().talkPrivate(Crv::MessagePrivateTo, "Bo", "hi"); },
             {"96 05 02 00 42 6f 02 00 68 69"}},
            {"typing", [] { g_game.speech().sendTyping(true); }, {"38 01"}},
            {"nothing",
             [] {
                 // An empty text or an empty receiver stops the call before anything is sent, so
                 // no message with a zero length goes out.
                 g_game.speech().talk("");
                 g_game.speech().talkChannel(Crv::MessageChannel, 9, "");
                 g_game.speech().talkPrivate(Crv::MessagePrivateTo, "", "hi");
                 g_game.speech().talkPrivate(Crv::MessagePrivateTo, "Bo", "");
             },
             {}},
        },
        [this] { return take(); });
}

TEST_F(GamePlayerActionsTest, PlayerItemsAreSearchedInSlotsOneToFifteenThenInContainers)
{
    startAt(1098);
    const ItemPtr inSlotZero = Item::create(kSword);
    // No container is open yet, so the item in slot 0 is the only sword that could be found.
    m_player->setInventoryItem(0, inSlotZero);
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, -1), nullptr) << "slot 0 is not searched";

    const ItemPtr stack = Item::create(kCoins);
    stack->setCount(9);
    const ItemPtr tiered = Item::create(kSword);
    tiered->setTier(2);
    const ItemPtr plain = Item::create(kSword);
    // The tiered sword is in the container with the lower id, so a search that ignored the tier
    // would return it before the plain one.
    openContainer(4, {stack, tiered});
    openContainer(6, {plain});
    // The sub-type -1 accepts any sub-type, but it does not widen the search to other tiers; a
    // tiered item needs findItemInContainers with its tier.
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, -1), plain) << "tier 0 only";
    EXPECT_EQ(g_game.containers().findItemInContainers(kSword, -1, 2), tiered);
    // In a container a stack matches by its count: 9 finds it and 8 does not.
    EXPECT_EQ(g_game.containers().findItemInContainers(kCoins, 9, 0), stack);
    EXPECT_EQ(g_game.containers().findItemInContainers(kCoins, 8, 0), nullptr);

    const ItemPtr worn = Item::create(kSword);
    m_player->setInventoryItem(5, worn);
    // The plain sword in container 6 matches as well, so getting the worn one shows that the slots
    // are searched first.
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, -1), worn);
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, 0), worn) << "the sub-type of a plain item from 863 on";
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, 1), nullptr);

    // Only the game lets go of the player; the worn sword is still in its slot but can no longer
    // be reached.
    g_game.setLocalPlayer(nullptr);
    EXPECT_EQ(g_game.itemActions().findPlayerItem(kSword, -1), plain) << "without a player the containers only";
}

// In a slot an item's sub-type is what it counts as: a stack of 5 coins is
// no fluid, so its sub-type is 1 before 863 and 0 from 863, never its count.
TEST_F(GamePlayerActionsTest, AnItemInASlotMatchesBySubTypeNotByCount)
{
    // The count is 5 in every row, and asking for 5 fails in both versions. The sub-types 0 and 1
    // swap roles between them: 0 is found at 1098 and 1 at 860.
    struct
    {
        uint16_t version;
        int subType;
        bool found;
    } const cases[] = {
        {1098, 5, false}, {1098, 0, true}, {1098, -1, true}, {860, 5, false}, {860, 1, true}, {860, 0, false},
    };
    for (const auto& c : cases) {
        startAt(c.version);
        const ItemPtr stack = Item::create(kCoins);
        stack->setCount(5);
        // The new player of each round starts without this stack, and the coins are placed in no
        // container, so a match can only come from slot 3.
        m_player->setInventoryItem(3, stack);
        EXPECT_EQ(g_game.itemActions().findPlayerItem(kCoins, c.subType), c.found ? stack : nullptr)
            << c.version << " sub-type " << c.subType;
    }
}

TEST_F(GamePlayerActionsTest, NothingHappensWhileTheSessionCannotAct)
{
    // Each case supplies its own way of leaving the state in which the session can act, and runs
    // against a newly started session.
    for (const auto& [name, leave] : testsupport::sessionCannotActCases(m_player, m_protocol)) {
        SCOPED_TRACE(name);
        startAt(1098);
        openContainer(0);
        leave();
        // Leaving may itself send or raise something, which is not part of what the actions do.
        take();
        // The two actions that return a value also have to report the refusal, walk with false and
        // open with -1.
        EXPECT_FALSE(g_game.walk(Crv::North));
        EXPECT_EQ(g_game.itemActions().open(m_sword, nullptr), -1);
        g_game.forceWalk(Crv::North);
        g_game.turn(Crv::North);
        g_game.stop();
        g_game.autoWalk({Crv::North}, {});
        // The sword and A are real objects that make these calls send messages in the other tests,
        // so the silence comes from the session's state and not from a missing argument.
        g_game.itemActions().use(m_sword);
        g_game.itemActions().useWith(m_sword, m_a);
        g_game.itemActions().useInventoryItem(kSword);
        g_game.itemActions().useInventoryItemWith(kSword, m_a);
        g_game.itemActions().move(m_sword, {1, 1, 7}, 1);
        g_game.itemActions().moveToParentContainer(m_sword, 1);
        g_game.itemActions().look(m_sword, false);
        g_game.itemActions().rotate(m_sword);
        g_game.itemActions().wrap(m_sword);
        g_game.itemActions().equipItem(m_sword);
        g_game.itemActions().equipItemId(kSword, 1);
        g_game.itemActions().requestItemInfo(m_sword, 0);
        g_game.itemActions().buyItem(m_sword, 1, false, false);
        g_game.itemActions().sellItem(m_sword, 1, false);
        g_game.itemActions().inspectNpcTrade(m_sword);
        g_game.itemActions().requestTrade(m_sword, m_a);
        g_game.itemActions().sendQuickLoot(0, m_sword);
        g_game.speech().talk("hi");
        g_game.speech().talkChannel(Crv::MessageChannel, 1, "hi");
        g_game.speech().talkPrivate(Crv::MessagePrivateTo, "Bo", "hi");
        g_game.speech().sendTyping(true);
        // Nothing empties the timeline between the calls, so this one comparison covers them
        // together, and a stray entry shows by its text which action made it.
        EXPECT_EQ(take(), Timeline{});
    }
}

} // namespace
