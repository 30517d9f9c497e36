// The store's category list read through the dispatcher over the client
// versions that shape it: arranged into top-level categories and their
// children, with the coin block up to 1100 and the balances read before a
// cut.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/store_market/store_market_pages_test_support.h"
#include "game/session/game_records.h"

namespace storemarkettest {

// Pins how a category message is read and then arranged. Entries arrive flat, each carrying a
// parent's name or an empty one, and the expected list holds each top-level category with its
// direct children nested inside it, followed by those same children as entries of their own. The
// builders make the records for both sides, and writeCategory turns one into bytes for the session
// that use() set last, so use() has to run first. Messages cut short go to the dispatcher
// directly, because parse() requires the whole message to be read without an error.
StoreCategory category(std::string name, std::string parent, uint8_t state = 0, std::vector<std::string> icons = {})
{
    StoreCategory c;
    c.name = std::move(name);
    c.parent = std::move(parent);
    c.state = state;
    c.icons = std::move(icons);
    return c;
}

// One category entry as the session's version and features lay it out.
void writeCategory(Bytes& out, const StoreCategory& c)
{
    out.string(c.name);
    // The description has no counterpart in the expected records, yet it has to be consumed, or
    // the fields after it would be read out of its bytes.
    if (g_game.getClientVersion() <= 1290)
        out.string("about " + c.name);
    if (g_game.getFeature(kStates))
        out.u8(c.state);
    out.u8(uint8_t(c.icons.size()));
    for (const auto& icon : c.icons)
        out.string(icon);
    out.string(c.parent);
}

// Both arguments are copies, so the caller's own record stays without children and can be listed
// again as a separate entry.
StoreCategory withChildren(StoreCategory top, std::vector<StoreCategory> children)
{
    top.subCategories = std::move(children);
    return top;
}

TEST_F(StoreMarketPagesTest, TheCategoryListIsArrangedIntoTopLevelCategoriesAndTheirChildren)
{
    const StoreCategory a = category("A", "", 1, {"a.png", "a2.png"});
    const StoreCategory a1 = category("A1", "A", 2, {"a1.png"});
    const StoreCategory a2 = category("A2", "A");
    const StoreCategory b = category("B", "", 3);
    const StoreCategory a1a = category("A1a", "A1");
    const StoreCategory orphan = category("Lost", "Nowhere");
    const StoreCategory other = category("A", "", 4);
    const struct
    {
        const char* name;
        uint16_t version;
        Features features;
        // The entries in the order they are sent; their subCategories are not written.
        std::vector<StoreCategory> flat;
        // Top-level categories keep the order they were sent in, and children follow their parent:
        // A1, B, A gives B, then A holding A1, then A1 again. Children are matched by the parent's
        // name, so with two categories named A, A1 is nested in both and listed after both.
        std::vector<StoreCategory> arranged;
    } cases[] = {
        {"A with A1 and A2, then B", 1332, {kStates}, {a, a1, a2, b}, {withChildren(a, {a1, a2}), a1, a2, b}},
        {"children before their parent", 1291, {kStates}, {a1, b, a}, {b, withChildren(a, {a1}), a1}},
        {"three levels: A1a is left out", 1291, {kStates}, {a, a1, a1a}, {withChildren(a, {a1}), a1}},
        {"an orphan is left out", 1290, {kStates}, {orphan, a, a2}, {withChildren(a, {a2}), a2}},
        {"two top-level categories with one name",
         1412,
         {kStates},
         {a, other, a1},
         {withChildren(a, {a1}), a1, withChildren(other, {a1}), a1}},
        {"feature 74 off: no state byte, every state 0",
         1291,
         {},
         {category("A", ""), category("A1", "A", 0, {"x"})},
         {withChildren(category("A", ""), {category("A1", "A", 0, {"x"})}), category("A1", "A", 0, {"x"})}},
        // A top-level category is nobody's child, even of one without a name.
        {"a nameless top-level category collects no top-level ones",
         1291,
         {},
         {category("", ""), category("B", ""), category("C", "")},
         {category("", ""), category("B", ""), category("C", "")}},
        {"n = 0 at 1331: no trailing bytes", 1331, {kStates}, {}, {}},
        {"n = 0 at 1332: the trailing bytes", 1332, {kStates}, {}, {}},
        {"1101 has no coin block", 1101, {}, {b}, {category("B", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        Bytes out;
        out.u8(0xFB).u16(uint16_t(c.flat.size()));
        for (const auto& entry : c.flat)
            writeCategory(out, entry);
        // Two more bytes close the message above 1331, even after a count of zero. Left unread at
        // 1332, or looked for at 1331, they would fail the checks inside parse().
        if (c.version > 1331)
            out.u8(7).u8(8);
        EXPECT_EQ(parse(out.bytes()), Events{event("onParseStoreGetCategories", c.arranged)});
    }
}

std::vector<Fixture> categoryFixtures()
{
    // The order matters: the test below picks the 1100 message as element 0 and the 1332 one as
    // element 1.
    return {
        {"1100: the coin balances come first, each stored",
         1100,
         {},
         Bytes().u8(0xFB).u8(1).u32(50).u32(20).u16(1).string("B").string("").u8(0).string("").bytes(),
         [] {
             // The arguments are the new balance, the one before it and the resource type, so
             // these texts hold only when 90 and 91 start at 0.
             return Events{"g_game.onResourcesBalanceChange(50, 0, 90)", "g_game.onResourcesBalanceChange(20, 0, 91)",
                           event("onParseStoreGetCategories", std::vector<StoreCategory>{category("B", "")})};
         }},
        {"1332 with states and the trailer",
         1332,
         {kStates},
         Bytes()
             .u8(0xFB)
             .u16(2)
             .string("A")
             .u8(1)
             .u8(1)
             .string("a.png")
             .string("")
             .string("A1")
             .u8(0)
             .u8(0)
             .string("A")
             .u8(0)
             .u8(0)
             .bytes(),
         [] {
             return Events{
                 event("onParseStoreGetCategories",
                       std::vector<StoreCategory>{withChildren(category("A", "", 1, {"a.png"}), {category("A1", "A")}),
                                                  category("A1", "A")})};
         }},
    };
}

TEST_F(StoreMarketPagesTest, TheCategoryMessageReadsTheCoinBlockUpTo1100)
{
    expectFixtures(categoryFixtures());
    // The 1100 fixture has stored 50 and 20, so both are zeroed to show that the 1332 message
    // leaves them alone.
    m_player->setResourceBalance(90, 0);
    m_player->setResourceBalance(91, 0);
    use(1332, {kStates});
    parse(categoryFixtures()[1].bytes);
    EXPECT_EQ(m_player->getResourceBalance(90), 0u);
    use(1100);
    parse(categoryFixtures()[0].bytes);
    EXPECT_EQ(m_player->getResourceBalance(90), 50u);
    EXPECT_EQ(m_player->getResourceBalance(91), 20u);
}

// A category message cut after the coin block keeps the balances it stored,
// with their change events, and raises no category list.
TEST_F(StoreMarketPagesTest, ACategoryMessageCutAfterItsCoinsKeepsTheBalancesRead)
{
    // The coin block (flag, coins, transferable coins), the count and one
    // category with its description and no icons.
    const std::string bytes =
        Bytes().u8(0xFB).u8(1).u32(50).u32(20).u16(1).string("B").string("about").u8(0).string("").bytes();
    const std::string coins = "g_game.onResourcesBalanceChange(50, 0, 90)";
    const std::string transferable = "g_game.onResourcesBalanceChange(20, 0, 91)";
    const struct
    {
        const char* name;
        // Bytes kept from the front, opcode included. The coin block ends at 1 + 1 + 4 + 4 = 10
        // and the count at 12. A cut at 8 leaves two of the four transferable bytes, so 50 is
        // stored and 20 is not.
        size_t size;
        uint32_t coins, transferable;
        Events events;
    } cases[] = {
        {"inside the transferable coins", 8, 50, 0, {coins}},
        {"just after the coin block", 10, 50, 20, {coins, transferable}},
        {"inside the category count", 11, 50, 20, {coins, transferable}},
        {"just after the category count", 12, 50, 20, {coins, transferable}},
        {"inside the category", 16, 50, 20, {coins, transferable}},
        {"one byte short of the end", bytes.size() - 1, 50, 20, {coins, transferable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(1100);
        m_player->setResourceBalance(90, 0);
        m_player->setResourceBalance(91, 0);
        // Nothing else empties the list between cases, as parse() is not used here. Clearing after
        // the two resets also keeps out any event they raise.
        m_events.clear();
        std::filesystem::remove(m_currentDir / "packet.log");
        const testsupport::LogWatch log;
        m_protocol->parseMessage(Bytes().raw(bytes.substr(0, c.size)).message());
        EXPECT_EQ(log.count("InputMessage eof reached"), 1);
        EXPECT_EQ(log.count("last opcode: 0xFB"), 1);
        EXPECT_EQ(m_player->getResourceBalance(90), c.coins);
        EXPECT_EQ(m_player->getResourceBalance(91), c.transferable);
        EXPECT_EQ(m_events.events(), c.events);
    }
    // The uncut message shows that the cuts alone held the list back. Only its last event is
    // compared, since the balances are not reset before this read.
    use(1100);
    EXPECT_EQ(parse(bytes).back(), event("onParseStoreGetCategories", std::vector<StoreCategory>{category("B", "")}));
}

} // namespace storemarkettest
