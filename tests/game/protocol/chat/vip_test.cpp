// The VIP list through the VIP messages and the player's requests: entries
// with the fields of every profile and feature, replaced whole, their status
// changes and logouts, the group list, a status for an id never added that
// leaves no nameless entry, messages cut short that leave one parse error
// and the list as it was, and the add, remove, edit and group requests with
// their refusals. Sent bytes and script events share one timeline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "game/world/local_player.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::VersionProfile;
using Features = std::vector<Crv::GameFeature>;
using Timeline = std::vector<std::string>;
using VipEntry = GameVipList::VipEntry;

constexpr uint8_t kAdd = 0xD2;
constexpr uint8_t kState = 0xD3;
constexpr uint8_t kLogout = 0xD4;

// An entry as the server sends it.
struct VipWire
{
    uint32_t id = 0x01020304;
    std::string name = "ann lee";
    std::string description = "healer";
    uint32_t icon = 7;
    bool notify = true;
    uint8_t status = 1;
    std::vector<uint8_t> groups{2, 9};
};

bool on(Crv::GameFeature feature)
{
    return g_game.getFeature(feature);
}

// The add message at the session's features.
std::string addBytes(const VipWire& wire)
{
    Bytes out;
    out.u8(kAdd).u32(wire.id).string(wire.name);
    if (on(Crv::kFeatureAdditionalVipInfo))
        out.string(wire.description).u32(wire.icon).u8(wire.notify ? 1 : 0);
    out.u8(wire.status);
    if (on(Crv::kFeatureVipGroups)) {
        out.u8(uint8_t(wire.groups.size()));
        for (const uint8_t group : wire.groups)
            out.u8(group);
    }
    return out.bytes();
}

std::string stateBytes(uint32_t id, uint8_t status)
{
    Bytes out;
    out.u8(kState).u32(id);
    if (on(Crv::kFeatureVipStatus))
        out.u8(status);
    return out.bytes();
}

std::string logoutBytes(uint32_t id)
{
    return Bytes().u8(kLogout).u32(id).bytes();
}

struct GroupWire
{
    uint8_t id;
    std::string name;
    bool editable;
};

std::string groupsBytes(const std::vector<GroupWire>& groups, uint8_t left)
{
    Bytes out;
    out.u8(kLogout).u8(uint8_t(groups.size()));
    for (const auto& group : groups)
        out.u8(group.id).string(group.name).u8(group.editable ? 1 : 0);
    return out.u8(left).bytes();
}

std::string hex(const Bytes& bytes)
{
    return testsupport::hexOf(bytes.bytes());
}

class VipTest : public testsupport::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        testsupport::registerSessionClasses();
        g_lua.registerClass<InputMessage>();
        g_lua.registerClass<testsupport::ConnectedProtocol, testsupport::SentMessages<ProtocolGame>>();
        g_gameConfig.setLastSupportedVersion(testsupport::kNewestProfileVersion);
        // The events join the timeline after the recorder has taken them.
        run(R"lua(
for _, name in ipairs({'onAddVip', 'onVipStateChange', 'onVipGroupChange'}) do
    g_game[name] = function(...)
        local args = {}
        for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
        timeline(name .. '(' .. table.concat(args, ', ') .. ')')
    end
end
)lua");
    }

    void TearDown() override
    {
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        GameSessionTest::TearDown();
    }

    // Online at the profile with the features, the game started, nothing
    // recorded yet.
    void use(const VersionProfile& profile, const Features& extra = {})
    {
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        testsupport::applyProfile(g_game, profile);
        for (const auto feature : extra)
            g_game.enableFeature(feature);
        // Its sent messages join the timeline as "sent <hex>".
        m_protocol = std::make_shared<testsupport::ConnectedProtocol>(m_timeline, "sent ");
        m_player = testsupport::goOnline(m_protocol);
        // The enter-game message starts the game, so that the first VIP
        // message does not.
        m_protocol->parseMessage(Bytes().u8(0x0F).message());
        g_lua.bindGlobalFunction("timeline", [this](const std::string& text) { m_timeline.push_back(text); });
        m_timeline.clear();
        m_protocol->clearSent();
        m_events.clear();
    }

    // Through the dispatcher: read to its end without a parse error or a log
    // line of warning or worse.
    void parse(const std::string& bytes)
    {
        const testsupport::LogWatch log;
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        EXPECT_EQ(log.messages(), std::vector<std::string>{}) << "nothing logged";
    }

    // The text of the parse errors the bytes left; the log goes afterwards.
    std::string parseFailing(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_protocol->parseMessage(Bytes().raw(bytes).message());
        std::string log;
        {
            std::ifstream file(m_currentDir / "packet.log");
            log.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::filesystem::remove(m_currentDir / "packet.log");
        return log;
    }

    Timeline take() { return std::exchange(m_timeline, {}); }

    testsupport::TempCurrentDir m_currentDir;
    Timeline m_timeline;
    std::shared_ptr<LocalPlayer> m_player;
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol;
};

const VersionProfile& kNewest = testsupport::kVersionProfiles.back();

std::string formatted(const std::string& name)
{
    return g_game.formatCreatureName(name);
}

} // namespace

// Each feature adds its fields; without them the entry has an empty
// description, icon 0, notify off and no groups.
TEST_F(VipTest, AnEntryCarriesTheFieldsOfItsFeatures)
{
    const struct
    {
        const char* name;
        Features features;
        std::vector<uint8_t> groups;
        bool details;
    } cases[] = {
        {"plain", {}, {2, 9}, false},
        {"details", {Crv::kFeatureAdditionalVipInfo}, {2, 9}, true},
        {"groups", {Crv::kFeatureVipGroups}, {2, 9}, false},
        {"no groups", {Crv::kFeatureVipGroups}, {}, false},
        {"details and groups", {Crv::kFeatureAdditionalVipInfo, Crv::kFeatureVipGroups}, {255, 0, 4}, true},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, c.features);
            const bool groups = on(Crv::kFeatureVipGroups);
            VipWire wire;
            wire.status = 3;
            wire.groups = c.groups;
            parse(addBytes(wire));
            const std::string name = profile.clientVersion == 860 ? "ann lee" : "Ann Lee";
            const std::string description = c.details ? "healer" : "";
            const std::vector<uint8_t> expectedGroups = groups ? c.groups : std::vector<uint8_t>{};
            std::string groupText;
            for (size_t i = 0; i < expectedGroups.size(); ++i)
                groupText += (i ? "," : "") + ("[" + std::to_string(i + 1) + "]=") + std::to_string(expectedGroups[i]);
            EXPECT_EQ(take(), Timeline{"onAddVip(16909060, \"" + name + "\", 3, \"" + description + "\", " +
                                       (c.details ? "7, true" : "0, false") + ", {" + groupText + "})"});
            const auto vips = g_game.vipList().getVips();
            ASSERT_EQ(vips.size(), 1u);
            EXPECT_EQ(vips.at(wire.id),
                      (VipEntry{name, 3, description, c.details ? 7u : 0u, c.details, expectedGroups}));
        }
    }
}

TEST_F(VipTest, ASecondEntryForAnIdReplacesAllItsValues)
{
    use(kNewest, {Crv::kFeatureAdditionalVipInfo, Crv::kFeatureVipGroups});
    parse(addBytes(
        {.id = 5, .name = "ann", .description = "first", .icon = 1, .notify = true, .status = 1, .groups = {1, 2}}));
    parse(addBytes({.id = 6, .name = "bob", .description = "", .icon = 0, .notify = false, .status = 0, .groups = {}}));
    parse(addBytes({.id = 5, .name = "cid", .description = "", .icon = 0, .notify = false, .status = 0, .groups = {}}));
    EXPECT_EQ(take(),
              (Timeline{"onAddVip(5, \"Ann\", 1, \"first\", 1, true, {[1]=1,[2]=2})",
                        "onAddVip(6, \"Bob\", 0, \"\", 0, false, {})", "onAddVip(5, \"Cid\", 0, \"\", 0, false, {})"}));
    const auto vips = g_game.vipList().getVips();
    EXPECT_EQ(vips.size(), 2u);
    EXPECT_EQ(vips.at(5), (VipEntry{"Cid", 0, "", 0, false, {}}));
}

// The status byte comes with feature 35 (online without it); a logout
// without groups sets offline. Ids past 31 bits stay themselves.
TEST_F(VipTest, StatusAndLogoutChangeAKnownEntry)
{
    const struct
    {
        const char* name;
        Features features;
        std::string message;
        uint32_t status;
    } cases[] = {
        {"status byte", {Crv::kFeatureVipStatus}, Bytes().u8(kState).u32(0xF0000001).u8(2).bytes(), 2},
        {"online without the byte", {}, Bytes().u8(kState).u32(0xF0000001).bytes(), 1},
        {"logout", {}, logoutBytes(0xF0000001), 0},
        {"logout with the status byte", {Crv::kFeatureVipStatus}, logoutBytes(0xF0000001), 0},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, c.features);
            parse(addBytes({.id = 0xF0000001, .name = "ann", .status = 7}));
            take();
            parse(c.message);
            EXPECT_EQ(take(), Timeline{"onVipStateChange(4026531841, " + std::to_string(c.status) + ", {})"});
            const auto vips = g_game.vipList().getVips();
            ASSERT_EQ(vips.count(0xF0000001), 1u);
            EXPECT_EQ(vips.at(0xF0000001), (VipEntry{formatted("ann"), c.status, "", 0, false, {}}));
        }
    }
    // With groups the event carries the entry's groups.
    use(kNewest, {Crv::kFeatureVipGroups, Crv::kFeatureVipStatus});
    parse(addBytes({.id = 3, .name = "ann", .status = 0, .groups = {4, 8}}));
    take();
    parse(stateBytes(3, 1));
    EXPECT_EQ(take(), Timeline{"onVipStateChange(3, 1, {[1]=4,[2]=8})"});
}

// A status or logout for an id never added is read and ignored: no entry
// without a name, no event, no log line.
TEST_F(VipTest, AStatusForAnUnknownIdLeavesNoEntry)
{
    const struct
    {
        const char* name;
        Features features;
        std::string message;
    } cases[] = {
        {"status byte", {Crv::kFeatureVipStatus}, Bytes().u8(kState).u32(9).u8(1).bytes()},
        {"online without the byte", {}, Bytes().u8(kState).u32(9).bytes()},
        {"logout", {}, logoutBytes(9)},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, c.features);
            parse(addBytes({.id = 8, .name = "ann", .status = 0}));
            take();
            parse(c.message);
            EXPECT_EQ(take(), Timeline{});
            const auto vips = g_game.vipList().getVips();
            EXPECT_EQ(vips.size(), 1u);
            EXPECT_EQ(vips.count(9), 0u);
            EXPECT_EQ(std::get<1>(vips.at(8)), 0u) << "another entry's status stays";
        }
    }
}

// With groups, 0xD4 is the group list: passed on, nothing stored.
TEST_F(VipTest, TheGroupListReachesTheScriptsAndLeavesTheEntries)
{
    const struct
    {
        const char* name;
        std::vector<GroupWire> groups;
        uint8_t left;
        std::string expected;
    } cases[] = {
        {"none", {}, 5, "onVipGroupChange({}, 5)"},
        {"two",
         {{1, "Friends", false}, {200, "guild mates", true}},
         0,
         "onVipGroupChange({[1]={[1]=1,[2]=\"Friends\",[3]=false},[2]={[1]=200,[2]=\"guild mates\",[3]=true}}, 0)"},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, {Crv::kFeatureVipGroups});
            parse(addBytes({.id = 1, .name = "ann", .status = 1, .groups = {1}}));
            const auto before = g_game.vipList().getVips();
            take();
            parse(groupsBytes(c.groups, c.left));
            EXPECT_EQ(take(), Timeline{c.expected});
            EXPECT_EQ(g_game.vipList().getVips(), before);
        }
    }
}

// A message cut anywhere leaves one parse error naming its opcode, raises
// nothing and changes no entry.
TEST_F(VipTest, AMessageCutShortChangesNoEntry)
{
    const Features all = {Crv::kFeatureAdditionalVipInfo, Crv::kFeatureVipGroups, Crv::kFeatureVipStatus};
    // Each message is laid out at the case's features.
    const struct
    {
        const char* name;
        Features features;
        std::function<std::string()> message;
    } cases[] = {
        {"entry", all,
         [] {
             return addBytes({.id = 1, .name = "zed", .description = "x", .icon = 3, .groups = {6, 7}});
         }},
        {"plain entry", {}, [] { return addBytes({.id = 1, .name = "zed"}); }},
        {"status", {Crv::kFeatureVipStatus}, [] { return stateBytes(1, 0); }},
        {"logout", {}, [] { return logoutBytes(1); }},
        {"groups",
         {Crv::kFeatureVipGroups},
         [] {
             return groupsBytes({{1, "a", true}, {2, "bc", false}}, 3);
         }},
    };
    for (const auto& c : cases) {
        use(kNewest, c.features);
        const std::string message = c.message();
        for (size_t length = 1; length < message.size(); ++length) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(length));
            use(kNewest, c.features);
            parse(addBytes(
                {.id = 1, .name = "ann", .description = "d", .icon = 2, .notify = true, .status = 1, .groups = {5}}));
            const auto before = g_game.vipList().getVips();
            take();
            const std::string log = parseFailing(message.substr(0, length));
            EXPECT_EQ(testsupport::packetLogEntryCount(log), 1u);
            EXPECT_THAT(log, ::testing::HasSubstr(fmt::format("current: 0x{:02X}", uint8_t(message[0]))));
            EXPECT_EQ(take(), Timeline{});
            EXPECT_EQ(g_game.vipList().getVips(), before);
        }
    }
}

TEST_F(VipTest, TheSessionResetEmptiesTheList)
{
    use(kNewest);
    parse(addBytes({.id = 1, .name = "ann"}));
    EXPECT_EQ(g_game.vipList().getVips().size(), 1u);
    g_game.resetGameStates();
    EXPECT_TRUE(g_game.vipList().getVips().empty());
}

// The requests: remove and edit act on the local entry at once and only for
// an id in the list; add and the group edits change nothing locally. Edits
// keep the entry's name and status; groups go with feature 96.
TEST_F(VipTest, RequestsSendTheirMessagesAndChangeTheListAsTheyShould)
{
    using Vips = std::unordered_map<uint32_t, VipEntry>;
    const VipEntry ann{"Ann", 1, "d", 2, true, {5}};
    const struct
    {
        const char* name;
        Features features;
        std::function<void()> request;
        Timeline sent;
        Vips after;
    } cases[] = {
        {"add",
         {},
         [] { g_game.vipList().addVip("Bob"); },
         {"sent " + hex(Bytes().u8(0xDC).string("Bob"))},
         {{1, ann}}},
        // An empty name names no one: nothing is asked of the server.
        {"add an empty name", {}, [] { g_game.vipList().addVip(""); }, {}, {{1, ann}}},
        {"remove", {}, [] { g_game.vipList().removeVip(1); }, {"sent " + hex(Bytes().u8(0xDD).u32(1))}, {}},
        {"remove unknown", {}, [] { g_game.vipList().removeVip(2); }, {}, {{1, ann}}},
        {"edit",
         {},
         [] {
             g_game.vipList().editVip(1, "new", 0xFFFFFFFF, false, {3, 4});
         },
         {"sent " + hex(Bytes().u8(0xDE).u32(1).string("new").u32(0xFFFFFFFF).u8(0))},
         {{1, VipEntry{"Ann", 1, "new", 0xFFFFFFFF, false, {3, 4}}}}},
        {"edit with groups",
         {Crv::kFeatureVipGroups},
         [] {
             g_game.vipList().editVip(1, "", 0, true, {3, 4});
         },
         {"sent " + hex(Bytes().u8(0xDE).u32(1).string("").u32(0).u8(1).u8(2).u8(3).u8(4))},
         {{1, VipEntry{"Ann", 1, "", 0, true, {3, 4}}}}},
        {"edit unknown", {}, [] { g_game.vipList().editVip(2, "new", 0, false, {}); }, {}, {{1, ann}}},
        // An edit the message cannot carry is refused by its builder and
        // leaves the entry as the server has it.
        {"edit with too many groups",
         {Crv::kFeatureVipGroups},
         [] { g_game.vipList().editVip(1, "new", 0, false, std::vector<uint8_t>(256, 1)); },
         {},
         {{1, ann}}},
        {"edit with a description too long",
         {},
         [] { g_game.vipList().editVip(1, std::string(65536, 'x'), 0, false, {}); },
         {},
         {{1, ann}}},
        {"many groups without the groups field",
         {},
         [] { g_game.vipList().editVip(1, "new", 0, false, std::vector<uint8_t>(256, 1)); },
         {"sent " + hex(Bytes().u8(0xDE).u32(1).string("new").u32(0).u8(0))},
         {{1, VipEntry{"Ann", 1, "new", 0, false, std::vector<uint8_t>(256, 1)}}}},
        {"add a group",
         {Crv::kFeatureVipGroups},
         [] { g_game.vipList().editVipGroups(Crv::VipGroupAdd, 9, "mates"); },
         {"sent " + hex(Bytes().u8(0xDF).u8(1).string("mates"))},
         {{1, ann}}},
        {"remove a group",
         {Crv::kFeatureVipGroups},
         [] { g_game.vipList().editVipGroups(Crv::VipGroupRemove, 9, "mates"); },
         {"sent " + hex(Bytes().u8(0xDF).u8(3).u8(9))},
         {{1, ann}}},
        {"a type that names no edit",
         {Crv::kFeatureVipGroups},
         [] { g_game.vipList().editVipGroups(7, 9, "x"); },
         {},
         {{1, ann}}},
    };
    for (const VersionProfile& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile, c.features);
            g_game.vipList().processVipAdd(1, "Ann", 1, "d", 2, true, {5});
            take();
            c.request();
            EXPECT_EQ(take(), c.sent);
            EXPECT_EQ(g_game.vipList().getVips(), c.after);

            // Without a game action nothing is sent and nothing changes.
            for (const auto& refuse : std::vector<std::function<void()>>{[] { g_game.setOnline(false); },
                                                                         [this] { m_protocol->connected = false; },
                                                                         [this] { m_player->setHealthPercent(0); }}) {
                use(profile, c.features);
                g_game.vipList().processVipAdd(1, "Ann", 1, "d", 2, true, {5});
                refuse();
                take();
                c.request();
                EXPECT_EQ(take(), Timeline{});
                EXPECT_EQ(g_game.vipList().getVips(), (Vips{{1, ann}}));
            }
        }
    }
}

// An edit whose message does not fit the buffer, or leaves no room for its
// frame's padding, sends nothing and leaves the entry as the server has it.
// The edit message takes 12 bytes around its description. A 65516-byte
// description fills the buffer behind an 860 header exactly, where the
// frame appends nothing, so it goes; at 1412 the padding then has no room.
TEST_F(VipTest, AnEditThatCannotGoLeavesTheEntry)
{
    const VipEntry ann{"Ann", 1, "d", 2, true, {5}};
    const struct
    {
        const char* name;
        size_t profile;
        size_t length;
        bool sent;
        bool refusalLogged;
    } cases[] = {
        {"1412 past the buffer", 4, 65530, false, false},
        {"860 past the buffer", 0, 65530, false, false},
        {"1412 no room for the padding", 4, 65516, false, true},
        {"860 the same edit without padding", 0, 65516, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionProfile& profile = testsupport::kVersionProfiles.at(c.profile);
        use(profile);
        g_game.vipList().processVipAdd(1, "Ann", 1, "d", 2, true, {5});
        take();
        const testsupport::LogWatch log;
        const std::string description(c.length, 'x');
        g_game.vipList().editVip(1, description, 0, false, {});
        EXPECT_EQ(take().size(), c.sent ? 1u : 0u);
        // Compared whole, the long description stays out of the output.
        const VipEntry expected = c.sent ? VipEntry{"Ann", 1, description, 0, false, {}} : ann;
        const auto vips = g_game.vipList().getVips();
        EXPECT_TRUE(vips.size() == 1 && vips.at(1) == expected)
            << "the entry's description has " << std::get<2>(vips.at(1)).size() << " bytes";
        EXPECT_EQ(log.count("sendEditVip: a message of"), c.refusalLogged ? 1 : 0);
    }
}
