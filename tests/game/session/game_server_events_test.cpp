// The session's entries for the server's news: each raises its g_game event
// with its values in order (lists of tuples as arrays of arrays, items as
// their script objects, positions as tables), and the inventory entry places
// the item in its slot before the local player stores it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/protocol/chat/message_mode.h"
#include "game/session/named_items_test_support.h"
#include "game/session/server_news.h"

namespace {

namespace ids = testsupport::ids;

// Adds a recorder for the player's inventory event to the named items fixture, so one log holds
// both the g_game events and the player's, in the order they were raised.
class ServerEventsTest : public testsupport::NamedItemsTest
{
protected:
    void SetUp() override
    {
        NamedItemsTest::SetUp();
        name("player", m_player);
        m_events.recordObject("player", "player", {"onInventoryChange"});
        // The tests compare the whole log with an exact list, so whatever the set-up raised has to
        // be gone before the first entry runs.
        m_events.clear();
    }
};

} // namespace

TEST_F(ServerEventsTest, EachEntryRaisesItsEventWithItsValuesInOrder)
{
    const Position square(1000, 1001, 7);
    // Building the table calls nothing: each row holds a closure that runs later in the loop,
    // beside the exact text the recorder should have logged for it. The closures that capture by
    // reference use the square and the fixture's items, which outlive the loop.
    const struct
    {
        std::function<void()> entry;
        std::string event;
    } cases[] = {
        {[] { servernews::processTextMessage(Crv::MessageLook, "You see a sword."); },
         R"(g_game.onTextMessage(20, "You see a sword."))"},
        {[&] { servernews::processTalk("Some One", 8, Crv::MessageSay, "hi", 0, square); },
         R"(g_game.onTalk("Some One", 8, 1, "hi", 0, {x=1000,y=1001,z=7}))"},
        {[] { servernews::processTalk("Nobody", 1, Crv::MessageChannel, "x", 5, Position()); },
         R"(g_game.onTalk("Nobody", 1, 7, "x", 5, nil))"},
        {[] { servernews::processOpenChannel(4, "Trade"); }, R"(g_game.onOpenChannel(4, "Trade"))"},
        {[] { servernews::processOpenPrivateChannel("Some One"); }, R"(g_game.onOpenPrivateChannel("Some One"))"},
        {[] { servernews::processOpenOwnPrivateChannel(65534, "Mine"); },
         R"(g_game.onOpenOwnPrivateChannel(65534, "Mine"))"},
        {[] { servernews::processCloseChannel(4); }, "g_game.onCloseChannel(4)"},
        {[] {
             // Each pair becomes an inner array counted from 1, so the channel 4 named Trade reads
             // [1]={[1]=4,[2]="Trade"}.
             servernews::processChannelList({{4, "Trade"}, {7, "Help"}});
         },
         R"(g_game.onChannelList({[1]={[1]=4,[2]="Trade"},[2]={[1]=7,[2]="Help"}}))"},
        {[] { servernews::processChannelList({}); }, "g_game.onChannelList({})"},
        {[] { servernews::processRuleViolationChannel(9); }, "g_game.onRuleViolationChannel(9)"},
        {[] { servernews::processRuleViolationRemove("Bad One"); }, R"(g_game.onRuleViolationRemove("Bad One"))"},
        {[] { servernews::processRuleViolationCancel("Bad One"); }, R"(g_game.onRuleViolationCancel("Bad One"))"},
        {[&] {
             // 4000000000 is above 2147483647, the largest signed 32-bit value, so the row fails
             // if the number turns negative on its way to the script.
             servernews::processOpenNpcTrade({{m_sword, "sword", 3500, 4000000000u, 25}});
         },
         R"(g_game.onOpenNpcTrade({[1]={[1]=sword,[2]="sword",[3]=3500,[4]=4000000000,[5]=25}}))"},
        {[&] {
             // 5000000000 does not fit in 32 bits, whose largest unsigned value is 4294967295, and
             // 65535 is the most a 16-bit count can hold. Both have to arrive unchanged.
             servernews::processPlayerGoods(5000000000ull, {{m_sword, 2}, {m_shield, 65535}});
         },
         "g_game.onPlayerGoods(5000000000, {[1]={[1]=sword,[2]=2},[2]={[1]=shield,[2]=65535}})"},
        {[] { servernews::processCloseNpcTrade(); }, "g_game.onCloseNpcTrade()"},
        {[&] {
             servernews::processOwnTrade("Me", {m_sword, m_shield});
         },
         R"(g_game.onOwnTrade("Me", {[1]=sword,[2]=shield}))"},
        {[&] { servernews::processCounterTrade("You", {m_shield}); }, R"(g_game.onCounterTrade("You", {[1]=shield}))"},
        // An empty item is nil in its place, and the list goes on after it.
        {[&] {
             servernews::processOwnTrade("Me", {m_sword, nullptr, m_shield});
         },
         R"(g_game.onOwnTrade("Me", {[1]=sword,[3]=shield}))"},
        {[&] {
             // Here the missing item is inside a pair: key 1 is absent while the count stays under
             // key 2, so a script reading the count by its index still finds it.
             servernews::processPlayerGoods(7, {{nullptr, 4}, {m_shield, 1}});
         },
         "g_game.onPlayerGoods(7, {[1]={[2]=4},[2]={[1]=shield,[2]=1}})"},
        {[] { servernews::processCloseTrade(); }, "g_game.onCloseTrade()"},
        {[] { servernews::processEditText(3000000000u, 1949, 512, "text", "writer", "date"); },
         R"(g_game.onEditText(3000000000, 1949, 512, "text", "writer", "date"))"},
        {[] { servernews::processEditList(12, 255, "names"); }, R"(g_game.onEditList(12, 255, "names"))"},
        {[] {
             // The two lists have the same shape and differ only by place: the first comes before
             // the numbers 1 and 2, the other after them. The expected text is two adjacent
             // literals that the language joins into one string.
             servernews::processModalDialog(77, "Title", "Pick one", {{1, "Ok"}, {2, "Cancel"}}, 1, 2, {{5, "Red"}},
                                            true);
         },
         R"(g_game.onModalDialog(77, "Title", "Pick one", {[1]={[1]=1,[2]="Ok"},[2]={[1]=2,[2]="Cancel"}}, 1, 2, )"
         R"({[1]={[1]=5,[2]="Red"}}, true))"},
        {[] { servernews::processPlayerHelpers(65535); }, "g_game.onPlayerHelpersUpdate(65535)"},
        {[] { servernews::processTutorialHint(200); }, "g_game.onTutorialHint(200)"},
        {[&] { servernews::processAddAutomapFlag(square, 3, "cave"); },
         R"(g_game.onAddAutomapFlag({x=1000,y=1001,z=7}, 3, "cave"))"},
        {[&] { servernews::processRemoveAutomapFlag(square, 3, "cave"); },
         R"(g_game.onRemoveAutomapFlag({x=1000,y=1001,z=7}, 3, "cave"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Emptying the log in each round keeps one row's event from showing up in the next row's
        // comparison.
        m_events.clear();
        c.entry();
        // Comparing with a list of one also fails a row that raises its event twice or raises a
        // second event beside it.
        EXPECT_EQ(m_events.events(), std::vector<std::string>{c.event});
    }
}

TEST_F(ServerEventsTest, InventoryChangesPlaceTheItemInItsSlotBeforeThePlayerStoresIt)
{
    servernews::processInventoryChange(3, m_sword);
    // An item in the inventory has 65535 as its x and the slot as its y, so slot 3 gives (65535,
    // 3, 0).
    EXPECT_EQ(m_sword->getPosition(), Position(65535, 3, 0));
    EXPECT_EQ(m_player->getInventoryItem(3), m_sword);
    // The arguments are the slot, the new item and the one it replaces, which is nil for a slot
    // that was empty.
    EXPECT_EQ(m_events.events(), std::vector<std::string>{"player.onInventoryChange(3, sword, nil)"});

    // The same item again is no change; none empties the slot.
    m_events.clear();
    servernews::processInventoryChange(3, m_sword);
    servernews::processInventoryChange(3, nullptr);
    EXPECT_EQ(m_player->getInventoryItem(3), nullptr);
    EXPECT_EQ(m_events.events(), std::vector<std::string>{"player.onInventoryChange(3, nil, sword)"});

    m_events.clear();
    const nettest::LogCapture log;
    // Slot 16 is refused by the player, yet the shield already has the position (65535, 16, 0).
    // This shows the order of the steps: the position is set first and is not taken back when
    // storing fails.
    servernews::processInventoryChange(16, m_shield);
    EXPECT_EQ(m_shield->getPosition(), Position(65535, 16, 0));
    EXPECT_TRUE(log.hasError("invalid slot"));
    EXPECT_EQ(m_events.events(), std::vector<std::string>{});
}

TEST_F(ServerEventsTest, EntriesWithoutAHandlerChangeTheirStateAllTheSame)
{
    // No recorder and no handlers: every field of g_game is nil.
    run("setmetatable(g_game, nil) player.onInventoryChange = nil");
    const nettest::LogCapture log;
    servernews::processTextMessage(Crv::MessageLook, "unheard");
    servernews::processCloseTrade();
    // With the handler gone there is no event to look at, so the stored item itself shows that the
    // change went through.
    servernews::processInventoryChange(5, m_shield);
    EXPECT_EQ(m_player->getInventoryItem(5), m_shield);
    EXPECT_FALSE(log.hasError(""));
}
