// Container windows through the container messages: opened with their shown
// items in every version profile, replaced, closed and changed at absolute
// slots of paged and plain containers, with the script events each step
// raises on the container, the slot positions of the items, the messages for
// an id not open that change nothing, the reset that closes them all, and
// the malformed messages that leave one parse error and every container as
// it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"
#include "game/session/container.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;
using testsupport::VersionProfile;

constexpr uint8_t kOpen = 0x6E;
constexpr uint8_t kClose = 0x6F;
constexpr uint8_t kAdd = 0x70;
constexpr uint8_t kUpdate = 0x71;
constexpr uint8_t kRemove = 0x72;

// The profiles around the open message's version gates, beside the shared
// ones.
const std::vector<VersionProfile> kProfiles = [] {
    std::vector<VersionProfile> profiles = testsupport::kVersionProfiles;
    profiles.push_back({"1280", 1280, 1280, {}});
    profiles.push_back({"1339", 1339, 1339, {}});
    return profiles;
}();
const VersionProfile& kNewest = testsupport::kVersionProfiles.back();

// An item as the messages carry it: a stackable with its count, else a
// plain item.
std::string stackable(uint8_t count)
{
    return Bytes().u16(ids::kStackable).u8(count).bytes();
}
std::string common()
{
    return Bytes().u16(ids::kCommon).bytes();
}

struct OpenWire
{
    uint8_t id = 3;
    std::string name = "bag";
    uint8_t capacity = 20;
    // The flag bytes as they go on the wire: any byte but 0 is true.
    uint8_t hasParent = 0;
    uint8_t unlocked = 1;
    uint8_t hasPages = 0;
    uint16_t size = 0;
    uint16_t firstIndex = 0;
    std::vector<std::string> items{};
    std::vector<std::string> categories{};
};

bool paged()
{
    return g_game.getFeature(Crv::kFeatureContainerPagination);
}

// The open message at the session's version and features.
std::string openBytes(const OpenWire& wire)
{
    const uint16_t version = g_game.getClientVersion();
    Bytes out;
    out.u8(kOpen).u8(wire.id).u16(ids::kContainer).string(wire.name).u8(wire.capacity).u8(wire.hasParent);
    if (version > 1280)
        out.u8(0xEE);
    if (paged())
        out.u8(wire.unlocked).u8(wire.hasPages).u16(wire.size).u16(wire.firstIndex);
    out.u8(uint8_t(wire.items.size()));
    for (const auto& item : wire.items)
        out.raw(item);
    if (g_game.getFeature(Crv::kFeatureContainerCategories)) {
        out.u8(0xEE).u8(uint8_t(wire.categories.size()));
        for (const auto& category : wire.categories)
            out.u8(1).string(category);
    }
    if (version > 1339)
        out.u8(0xEE).u8(0xEE);
    return out.bytes();
}

std::string slotBytes(uint16_t slot)
{
    return paged() ? Bytes().u16(slot).bytes() : Bytes().u8(uint8_t(slot)).bytes();
}

std::string addBytes(uint8_t id, uint16_t slot, const std::string& item)
{
    Bytes out;
    out.u8(kAdd).u8(id);
    if (paged())
        out.u16(slot);
    return out.raw(item).bytes();
}

std::string updateBytes(uint8_t id, uint16_t slot, const std::string& item)
{
    return Bytes().u8(kUpdate).u8(id).raw(slotBytes(slot)).raw(item).bytes();
}

// With pages the last item follows (an id of 0 for none).
std::string removeBytes(uint8_t id, uint16_t slot, const std::string& lastItem = {})
{
    Bytes out;
    out.u8(kRemove).u8(id).raw(slotBytes(slot));
    if (paged())
        out.raw(lastItem.empty() ? Bytes().u16(0).bytes() : lastItem);
    return out.bytes();
}

std::string closeBytes(uint8_t id)
{
    return Bytes().u8(kClose).u8(id).bytes();
}

std::vector<std::string> stackables(int count, int firstCount = 1)
{
    std::vector<std::string> items{};
    for (int i = 0; i < count; ++i)
        items.push_back(stackable(uint8_t(firstCount + i)));
    return items;
}

class ContainerTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        // Items by id and count, containers by id and name.
        g_lua.bindGlobalFunction("labelOf", [](const std::shared_ptr<LuaObject>& object) -> std::string {
            if (const auto item = std::dynamic_pointer_cast<Item>(object))
                return std::to_string(item->getId()) + "x" + std::to_string(item->getCountOrSubType());
            if (const auto container = std::dynamic_pointer_cast<Container>(object))
                return std::to_string(container->getId()) + ":" + container->getName();
            return "object";
        });
        run(R"lua(
            containerEvents = {}
            for _, name in ipairs({'onOpen', 'onClose', 'onAddItem', 'onUpdateItem', 'onRemoveItem', 'onSizeChange'}) do
                Container[name] = function(self, ...)
                    local args = {}
                    for i = 1, select('#', ...) do
                        local value = select(i, ...)
                        args[i] = type(value) == 'userdata' and labelOf(value) or tostring(value)
                    end
                    containerEvents[#containerEvents + 1] =
                        labelOf(self) .. '.' .. name .. '(' .. table.concat(args, ', ') .. ')'
                end
            end
        )lua");
    }

    void TearDown() override
    {
        g_game.resetGameStates();
        run("containerEvents = nil");
        ProtocolWorldTest::TearDown();
    }

    void use(const VersionProfile& profile, const std::vector<Crv::GameFeature>& extra = {})
    {
        g_game.resetGameStates();
        useProfile(profile, extra);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        clearEvents();
    }

    static std::vector<std::string> events()
    {
        std::vector<std::string> list;
        const int count = testsupport::evalInt("#containerEvents");
        for (int i = 1; i <= count; ++i)
            list.push_back(testsupport::evalString("containerEvents[" + std::to_string(i) + "]"));
        return list;
    }
    static void clearEvents() { testsupport::runLua("containerEvents = {}"); }

    // Through the dispatcher: read to its end without a parse error.
    void parse(const std::string& bytes)
    {
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
    }

    // The text of the parse errors the bytes left, and the log's entries.
    std::string parseFailing(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_protocol->parseMessage(Bytes().raw(bytes).message());
        std::ifstream file(m_currentDir / "packet.log");
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    ContainerPtr open(const OpenWire& wire)
    {
        parse(openBytes(wire));
        return g_game.containers().getContainer(wire.id);
    }

    // Every item held sits at the slot position of its index.
    static void expectSlotPositions(const ContainerPtr& container)
    {
        const auto items = container->getItems();
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->getPosition(), Position(65535, 0x40 | container->getId(), uint8_t(i))) << "item " << i;
        }
    }

    static std::vector<std::string> labels(const ContainerPtr& container)
    {
        std::vector<std::string> list;
        for (const auto& item : container->getItems())
            list.push_back(std::to_string(item->getId()) + "x" + std::to_string(item->getCountOrSubType()));
        return list;
    }

    testsupport::TempCurrentDir m_currentDir;
};

struct OpenCase
{
    const char* name;
    std::vector<Crv::GameFeature> features;
    OpenWire wire;
    bool unlocked;
    bool hasPages;
    int size;
    int firstIndex;
};

} // namespace

TEST_F(ContainerTest, OpensWithTheFieldsOfEveryProfile)
{
    const std::vector<OpenCase> cases = {
        // Without pages the container is unlocked, plain, of size 0 from slot 0.
        {"plain", {}, {.unlocked = false, .hasPages = true, .size = 9, .firstIndex = 4}, true, false, 0, 0},
        {"paged",
         {Crv::kFeatureContainerPagination},
         {.unlocked = false, .hasPages = true, .size = 300, .firstIndex = 40},
         false,
         true,
         300,
         40},
        {"flag bytes of 2",
         {Crv::kFeatureContainerPagination},
         {.hasParent = 2, .unlocked = 2, .hasPages = 2, .size = 12, .firstIndex = 8},
         true,
         true,
         12,
         8},
        {"no categories", {Crv::kFeatureContainerCategories}, {}, true, false, 0, 0},
        {"categories",
         {Crv::kFeatureContainerPagination, Crv::kFeatureContainerCategories},
         {.size = 2, .categories = {"armor", "food"}},
         true,
         false,
         2,
         0},
    };
    for (const VersionProfile& profile : kProfiles) {
        for (const OpenCase& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, c.features);
            OpenWire wire = c.wire;
            wire.name = "satchel";
            wire.capacity = 8;
            wire.hasParent = std::max<uint8_t>(wire.hasParent, 1);
            wire.items = {stackable(5), common()};
            const ContainerPtr container = open(wire);
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->getId(), 3);
            EXPECT_EQ(container->getName(), "satchel");
            EXPECT_EQ(container->getCapacity(), 8);
            EXPECT_TRUE(container->hasParent());
            EXPECT_FALSE(container->isClosed());
            EXPECT_EQ(container->getContainerItem()->getId(), ids::kContainer);
            EXPECT_EQ(container->isUnlocked(), c.unlocked);
            EXPECT_EQ(container->hasPages(), c.hasPages);
            EXPECT_EQ(container->getSize(), c.size);
            EXPECT_EQ(container->getFirstIndex(), c.firstIndex);
            EXPECT_EQ(labels(container), (std::vector<std::string>{"102x5", "101x0"}));
            EXPECT_EQ(container->getItemsCount(), 2);
            expectSlotPositions(container);
            EXPECT_EQ(container->getItem(1)->getParentContainer(), container);
            EXPECT_EQ(container->getItem(2), nullptr);
            EXPECT_EQ(container->getItem(-1), nullptr);
            EXPECT_EQ(events(), std::vector<std::string>{"3:satchel.onOpen(nil)"});
        }
    }
}

TEST_F(ContainerTest, OpeningAnIdInUseReplacesAndClosesTheOldOne)
{
    use(kNewest);
    const ContainerPtr bag = open({.id = 3, .name = "bag", .items = {common()}});
    const ContainerPtr other = open({.id = 4, .name = "other"});
    const ContainerPtr box = open({.id = 3, .name = "box"});
    EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onOpen(nil)", "4:other.onOpen(nil)", "3:box.onOpen(3:bag)",
                                                  "3:bag.onClose()"}));
    EXPECT_EQ(g_game.containers().getContainer(3), box);
    EXPECT_TRUE(bag->isClosed());
    EXPECT_FALSE(box->isClosed());
    EXPECT_EQ(bag->getItemsCount(), 1) << "a closed container keeps what it held";

    // Changes for id 3 reach the new container only.
    clearEvents();
    parse(addBytes(3, 0, stackable(7)));
    EXPECT_EQ(bag->getItemsCount(), 1);
    EXPECT_EQ(labels(box), std::vector<std::string>{"102x7"});
    EXPECT_EQ(events(), (std::vector<std::string>{"3:box.onSizeChange(1)", "3:box.onAddItem(0, 102x7)"}));
    EXPECT_EQ(other->getItemsCount(), 0);
}

TEST_F(ContainerTest, ClosingLeavesTheIdWithoutAContainer)
{
    for (const VersionProfile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        const ContainerPtr bag = open({.id = 3, .items = {common()}});
        parse(closeBytes(3));
        EXPECT_TRUE(bag->isClosed());
        EXPECT_EQ(g_game.containers().getContainer(3), nullptr);
        ASSERT_EQ(g_game.containers().getContainers().count(3), 1u);
        EXPECT_EQ(g_game.containers().getContainers().at(3), nullptr);
        EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onOpen(nil)", "3:bag.onClose()"}));

        // Messages for an id not open (closed or never opened) are read and
        // change nothing.
        clearEvents();
        for (const uint8_t id : {3, 9}) {
            parse(closeBytes(id));
            parse(addBytes(id, 0, stackable(1)));
            parse(updateBytes(id, 0, stackable(2)));
            parse(removeBytes(id, 0, paged() ? Bytes().u16(ids::kStackable).u8(3).bytes() : ""));
        }
        EXPECT_EQ(events(), std::vector<std::string>{});
        EXPECT_EQ(bag->getItemsCount(), 1);
        EXPECT_EQ(g_game.containers().getContainer(9), nullptr);
    }
}

TEST_F(ContainerTest, TheResetClosesEveryContainer)
{
    use(kNewest);
    const ContainerPtr bag = open({.id = 1, .name = "bag"});
    const ContainerPtr box = open({.id = 7, .name = "box"});
    parse(closeBytes(1));
    clearEvents();
    g_game.resetGameStates();
    EXPECT_TRUE(bag->isClosed());
    EXPECT_TRUE(box->isClosed());
    EXPECT_TRUE(g_game.containers().getContainers().empty());
    EXPECT_EQ(events(), std::vector<std::string>{"7:box.onClose()"}) << "the closed one is not closed again";
}

TEST_F(ContainerTest, AnOnCloseHandlerOfTheResetStillFindsTheContainers)
{
    use(kNewest);
    g_lua.bindGlobalFunction("containerUnder", [](int id) { return g_game.containers().getContainer(id); });
    run(R"lua(
        Container.onClose = function(self)
            local under = {}
            for _, id in ipairs({2, 5}) do
                local container = containerUnder(id)
                under[#under + 1] = container and labelOf(container) or 'nil'
            end
            containerEvents[#containerEvents + 1] = labelOf(self) .. '.onClose sees ' .. table.concat(under, ' ')
        end
    )lua");
    const ContainerPtr bag = open({.id = 2, .name = "bag"});
    const ContainerPtr box = open({.id = 5, .name = "box"});
    clearEvents();
    g_game.resetGameStates();
    // Both are still registered while either closes; afterwards none is.
    EXPECT_EQ(events(), (std::vector<std::string>{"2:bag.onClose sees 2:bag 5:box", "5:box.onClose sees 2:bag 5:box"}));
    EXPECT_TRUE(bag->isClosed());
    EXPECT_TRUE(box->isClosed());
    EXPECT_TRUE(g_game.containers().getContainers().empty());
    EXPECT_EQ(g_game.containers().getContainer(2), nullptr);
}

TEST_F(ContainerTest, AddsGoToTheFrontWithoutPagesAndAFullPageGivesUpItsLast)
{
    for (const VersionProfile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        const ContainerPtr bag = open({.capacity = 3, .items = stackables(3)});
        ASSERT_NE(bag, nullptr);
        clearEvents();
        // Without the feature there is no slot field: the front.
        parse(addBytes(3, 0, stackable(9)));
        EXPECT_EQ(labels(bag), (std::vector<std::string>{"102x9", "102x1", "102x2"}));
        expectSlotPositions(bag);
        // The size counts from 0, as the server gave none: down then up twice.
        EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onSizeChange(65535)", "3:bag.onRemoveItem(2, 102x3)",
                                                      "3:bag.onSizeChange(1)", "3:bag.onAddItem(0, 102x9)"}));
        EXPECT_EQ(bag->getSize(), 1);
    }
}

TEST_F(ContainerTest, PagedAddsLandInsideThePageOrOnlyCount)
{
    struct AddCase
    {
        uint16_t slot;
        std::vector<std::string> items;
        std::vector<std::string> events;
    };
    // First index 20, capacity 4, three items shown, 30 in all.
    const std::vector<AddCase> cases = {
        {45, {"102x1", "102x2", "102x3"}, {"3:bag.onSizeChange(31)"}},
        {24, {"102x1", "102x2", "102x3"}, {"3:bag.onSizeChange(31)"}},
        {20, {"101x0", "102x1", "102x2", "102x3"}, {"3:bag.onSizeChange(31)", "3:bag.onAddItem(0, 101x0)"}},
        {22, {"102x1", "102x2", "101x0", "102x3"}, {"3:bag.onSizeChange(31)", "3:bag.onAddItem(2, 101x0)"}},
        {23, {"102x1", "102x2", "102x3", "101x0"}, {"3:bag.onSizeChange(31)", "3:bag.onAddItem(3, 101x0)"}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.slot);
        use(kNewest, {Crv::kFeatureContainerPagination});
        const ContainerPtr bag =
            open({.capacity = 4, .hasPages = true, .size = 30, .firstIndex = 20, .items = stackables(3)});
        clearEvents();
        parse(addBytes(3, c.slot, common()));
        EXPECT_EQ(labels(bag), c.items);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(bag->getSize(), 31);
        expectSlotPositions(bag);
    }

    // A full page: its last item goes first, then the new one comes in.
    use(kNewest, {Crv::kFeatureContainerPagination});
    const ContainerPtr full =
        open({.capacity = 3, .hasPages = true, .size = 10, .firstIndex = 20, .items = stackables(3)});
    clearEvents();
    parse(addBytes(3, 21, common()));
    EXPECT_EQ(labels(full), (std::vector<std::string>{"102x1", "101x0", "102x2"}));
    EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onSizeChange(9)", "3:bag.onRemoveItem(2, 102x3)",
                                                  "3:bag.onSizeChange(11)", "3:bag.onAddItem(1, 101x0)"}));
}

TEST_F(ContainerTest, AddsOutsideTheShownItemsNeverCorruptTheContainer)
{
    struct OutsideCase
    {
        const char* name;
        OpenWire wire;
        uint16_t slot;
        std::vector<std::string> items;
        int size;
        std::vector<std::string> events;
        bool logged;
    };
    // Two items shown, 30 in all; a paged page and a plain window both start
    // at absolute slot 20 and have 4 slots.
    const OpenWire pagedWire{.capacity = 4, .hasPages = true, .size = 30, .firstIndex = 20, .items = stackables(2)};
    const OpenWire plainWire{.capacity = 4, .hasPages = false, .size = 30, .firstIndex = 20, .items = stackables(2)};
    const std::vector<std::string> unchanged = {"102x1", "102x2"};
    const std::vector<std::string> atTheBack = {"102x1", "102x2", "101x0"};
    const std::vector<OutsideCase> cases = {
        // Before the first index of a paged container the item lies on an
        // earlier page: it only counts, as one beyond the page does.
        {"paged, just before the page", pagedWire, 19, unchanged, 31, {"3:bag.onSizeChange(31)"}, false},
        {"paged, on the first page", pagedWire, 0, unchanged, 31, {"3:bag.onSizeChange(31)"}, false},
        // Without pages there is no earlier page: refused, nothing changes.
        {"plain, just before the items", plainWire, 19, unchanged, 30, {}, true},
        {"plain, at slot 0", plainWire, 0, unchanged, 30, {}, true},
        // Past the items held but inside the page: at the back, never at a
        // gap.
        {"paged, one past the items",
         pagedWire,
         23,
         atTheBack,
         31,
         {"3:bag.onSizeChange(31)", "3:bag.onAddItem(2, 101x0)"},
         false},
        {"plain, one past the items",
         plainWire,
         23,
         atTheBack,
         31,
         {"3:bag.onSizeChange(31)", "3:bag.onAddItem(2, 101x0)"},
         false},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        use(kNewest, {Crv::kFeatureContainerPagination});
        const ContainerPtr bag = open(c.wire);
        ASSERT_NE(bag, nullptr);
        clearEvents();
        {
            const nettest::LogCapture log;
            parse(addBytes(3, c.slot, common()));
            EXPECT_EQ(log.hasError("slot not found"), c.logged);
        }
        EXPECT_EQ(labels(bag), c.items);
        EXPECT_EQ(bag->getSize(), c.size);
        EXPECT_EQ(events(), c.events);
        expectSlotPositions(bag);
    }

    // Beyond the shown items of a plain container far inside its slots: at
    // the back.
    use(kNewest, {Crv::kFeatureContainerPagination});
    const ContainerPtr plain = open({.id = 5, .capacity = 10, .size = 2, .items = stackables(2)});
    clearEvents();
    parse(addBytes(5, 8, common()));
    EXPECT_EQ(labels(plain), (std::vector<std::string>{"102x1", "102x2", "101x0"}));
    EXPECT_EQ(events(), (std::vector<std::string>{"5:bag.onSizeChange(3)", "5:bag.onAddItem(2, 101x0)"}));
    expectSlotPositions(plain);

    // A plain container without slots at all still takes the item, and its
    // size moves by one.
    const ContainerPtr none = open({.id = 6, .capacity = 0, .size = 0});
    clearEvents();
    {
        const nettest::LogCapture log;
        parse(addBytes(6, 0, common()));
        EXPECT_FALSE(log.hasError("slot not found")) << "an empty page without slots is not full";
    }
    EXPECT_EQ(labels(none), std::vector<std::string>{"101x0"});
    EXPECT_EQ(none->getSize(), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"6:bag.onSizeChange(1)", "6:bag.onAddItem(0, 101x0)"}));
}

TEST_F(ContainerTest, UpdatesReplaceAtTheirSlot)
{
    for (const bool withPages : {false, true}) {
        SCOPED_TRACE(withPages);
        use(kNewest, withPages ? std::vector<Crv::GameFeature>{Crv::kFeatureContainerPagination}
                               : std::vector<Crv::GameFeature>{});
        const uint16_t first = withPages ? 20 : 0;
        const ContainerPtr bag =
            open({.capacity = 4, .hasPages = withPages, .firstIndex = first, .items = stackables(3)});
        clearEvents();
        parse(updateBytes(3, uint16_t(first + 1), stackable(50)));
        EXPECT_EQ(labels(bag), (std::vector<std::string>{"102x1", "102x50", "102x3"}));
        EXPECT_EQ(bag->getItem(1)->getPosition(), bag->getSlotPosition(1));
        EXPECT_EQ(events(), std::vector<std::string>{"3:bag.onUpdateItem(1, 102x50, 102x2)"});

        // Outside the shown items: logged, unchanged, no event.
        clearEvents();
        for (const int slot : {first + 3, first + 4, withPages ? first - 1 : 255}) {
            const nettest::LogCapture log;
            parse(updateBytes(3, uint16_t(slot), common()));
            EXPECT_TRUE(log.hasError("slot not found")) << slot;
        }
        EXPECT_EQ(labels(bag), (std::vector<std::string>{"102x1", "102x50", "102x3"}));
        EXPECT_EQ(events(), std::vector<std::string>{});
    }
}

TEST_F(ContainerTest, RemovesTakeTheItemAndALastItemSlidesIn)
{
    // Plain: the item goes, the rest move up; no last item is read.
    for (const VersionProfile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        // Without pages the server gives no size: it counts from 0, wrapping.
        const ContainerPtr bag = open({.capacity = 5, .items = stackables(3)});
        clearEvents();
        parse(removeBytes(3, 0));
        EXPECT_EQ(labels(bag), (std::vector<std::string>{"102x2", "102x3"}));
        expectSlotPositions(bag);
        EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onSizeChange(65535)", "3:bag.onRemoveItem(0, 102x1)"}));
        clearEvents();
        const nettest::LogCapture log;
        parse(removeBytes(3, 2));
        EXPECT_TRUE(log.hasError("slot not found"));
        EXPECT_EQ(bag->getItemsCount(), 2);
        EXPECT_EQ(bag->getSize(), 65535);
        EXPECT_EQ(events(), std::vector<std::string>{});
    }

    // Paged: the next page's first item slides into the last slot, and the
    // size moves by one in all.
    use(kNewest, {Crv::kFeatureContainerPagination});
    const ContainerPtr paged =
        open({.capacity = 3, .hasPages = true, .size = 10, .firstIndex = 20, .items = stackables(3)});
    clearEvents();
    parse(removeBytes(3, 21, Bytes().u16(ids::kStackable).u8(4).bytes()));
    EXPECT_EQ(labels(paged), (std::vector<std::string>{"102x1", "102x3", "102x4"}));
    expectSlotPositions(paged);
    EXPECT_EQ(events(), (std::vector<std::string>{"3:bag.onSizeChange(11)", "3:bag.onAddItem(2, 102x4)",
                                                  "3:bag.onSizeChange(9)", "3:bag.onRemoveItem(1, 102x2)"}));
    EXPECT_EQ(paged->getSize(), 9);

    // A last-item id of 0 carries no item; beyond the shown items only the
    // size moves, wrapping below 0; before the first index is logged.
    const ContainerPtr empty = open({.id = 4, .capacity = 3, .hasPages = true, .size = 0, .firstIndex = 20});
    clearEvents();
    parse(removeBytes(4, 20));
    EXPECT_EQ(empty->getSize(), 65535);
    EXPECT_EQ(events(), std::vector<std::string>{"4:bag.onSizeChange(65535)"});
    clearEvents();
    {
        const nettest::LogCapture log;
        parse(removeBytes(3, 19));
        EXPECT_TRUE(log.hasError("slot not found"));
    }
    EXPECT_EQ(paged->getItemsCount(), 3);
    EXPECT_EQ(events(), std::vector<std::string>{});

    // A page without slots has no last slot for the next item: the removal
    // stands, the last item falls before the first index and so only
    // counts, as one on another page, and the size moves by the removal
    // only.
    const ContainerPtr slotless =
        open({.id = 5, .capacity = 0, .hasPages = true, .size = 4, .firstIndex = 0, .items = stackables(1)});
    clearEvents();
    {
        const nettest::LogCapture log;
        parse(removeBytes(5, 0, Bytes().u16(ids::kStackable).u8(9).bytes()));
        EXPECT_FALSE(log.hasError("slot not found"));
    }
    EXPECT_EQ(labels(slotless), std::vector<std::string>{});
    EXPECT_EQ(slotless->getSize(), 3);
    EXPECT_EQ(events(), (std::vector<std::string>{"5:bag.onSizeChange(5)", "5:bag.onSizeChange(3)",
                                                  "5:bag.onRemoveItem(0, 102x1)"}));
}

TEST_F(ContainerTest, AMalformedMessageIsOneParseErrorAndChangesNoContainer)
{
    struct MalformedCase
    {
        const char* name;
        std::string bytes;
        std::string opcode;
        // A good close of the bag follows a message that is not cut short:
        // it is never reached.
        bool followed;
    };
    use(kNewest, {Crv::kFeatureContainerPagination, Crv::kFeatureContainerCategories});
    const ContainerPtr bag = open({.capacity = 4, .size = 2, .items = stackables(2)});
    std::string cutOpen = openBytes({.name = "other", .items = stackables(2)});
    cutOpen.resize(cutOpen.size() - 6);
    // At this version the open message ends in two bytes after the
    // category list; the last of them is missing.
    std::string tailCutOpen = openBytes({.name = "other", .items = stackables(2), .categories = {"food"}});
    tailCutOpen.pop_back();
    const std::vector<MalformedCase> cases = {
        {"open cut inside its items", cutOpen, "0x6E (110)", false},
        {"open cut in its last byte", tailCutOpen, "0x6E (110)", false},
        {"open with an invalid item", Bytes().u8(kOpen).u8(3).u16(0).bytes(), "0x6E (110)", true},
        {"open with an invalid shown item",
         Bytes()
             .u8(kOpen)
             .u8(3)
             .u16(ids::kContainer)
             .string("x")
             .u8(4)
             .u8(0)
             .u8(0)
             .u8(1)
             .u8(0)
             .u16(0)
             .u16(0)
             .u8(1)
             .u16(0)
             .bytes(),
         "0x6E (110)", true},
        {"add of item id 0", Bytes().u8(kAdd).u8(3).u16(0).u16(0).bytes(), "0x70 (112)", true},
        {"update cut short", Bytes().u8(kUpdate).u8(3).u16(0).bytes(), "0x71 (113)", false},
        {"remove with a cut last item", Bytes().u8(kRemove).u8(3).u16(0).u16(ids::kStackable).bytes(), "0x72 (114)",
         false},
        {"close without an id", Bytes().u8(kClose).bytes(), "0x6F (111)", false},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearEvents();
        const std::string entry = parseFailing(c.followed ? c.bytes + closeBytes(3) : c.bytes);
        EXPECT_THAT(entry, testing::HasSubstr("current: " + c.opcode));
        EXPECT_EQ(testsupport::packetLogEntryCount(entry), 1u);
        EXPECT_EQ(g_game.containers().getContainer(3), bag);
        EXPECT_FALSE(bag->isClosed());
        EXPECT_EQ(labels(bag), (std::vector<std::string>{"102x1", "102x2"}));
        EXPECT_EQ(bag->getSize(), 2);
        EXPECT_EQ(events(), std::vector<std::string>{});
    }
}

TEST_F(ContainerTest, FindsItemsByIdTierAndSubType)
{
    use(kNewest);
    const ContainerPtr bag = open({.items = {common(), stackable(5), stackable(7)}});
    bag->getItem(2)->setTier(2);
    struct FindCase
    {
        uint32_t id;
        int subType;
        uint8_t tier;
        int slot;
    };
    const std::vector<FindCase> cases = {
        {ids::kStackable, -1, 0, 1}, {ids::kStackable, 7, 0, -1}, {ids::kStackable, 7, 2, 2},
        {ids::kStackable, -1, 2, 2}, {ids::kStackable, 5, 0, 1},  {ids::kCommon, -1, 0, 0},
        {ids::kGround, -1, 0, -1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.subType) + " " + std::to_string(c.tier));
        EXPECT_EQ(bag->findItemById(c.id, c.subType, c.tier), c.slot < 0 ? nullptr : bag->getItem(c.slot));
    }
}
