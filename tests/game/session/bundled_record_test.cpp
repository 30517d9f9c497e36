// The bundled packet record replayed through the session with the fixture
// things loaded: every message parses, the map ends as the scene leaves it,
// the scene's events reach g_game in order and the record's end closes the
// session. A record cut short or with a damaged message ends the same way,
// with the damage named in the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "core/test_support.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/chat/message_modes.h"
#include "game/session/bundled_record_test_support.h"
#include "game/session/game_config.h"
#include "game/session_test_support.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/missile.h"
#include "packet_records/bundled_scene.h"

namespace {

using testing::HasSubstr;

using bundledrecord::BundledRecordTest;
using bundledrecord::eventName;
using bundledrecord::kRecord;
using bundledrecord::warningsAndErrors;

// The ids of the items on a tile of the map, bottom first as the tile
// orders them, and the same for the scene's description.
std::vector<uint16_t> itemIdsOn(const TilePtr& tile)
{
    std::vector<uint16_t> ids;
    if (!tile)
        return ids;
    for (const ThingPtr& thing : tile->getThings()) {
        if (thing->isItem())
            ids.push_back(uint16_t(thing->getId()));
    }
    return ids;
}

std::vector<uint16_t> itemIdsOf(const scene::TileContent& tile)
{
    std::vector<uint16_t> ids;
    for (const auto& item : tile.items)
        ids.push_back(item.id);
    return ids;
}

TEST_F(BundledRecordTest, ReplaysToTheScenesEndWithEveryMessageParsed)
{
    const scene::Profile bundled = scene::bundledProfile();
    struct Case
    {
        const char* name;
        scene::Profile profile;
    };
    const Case cases[] = {
        {"the bundled profile", bundled},
        {"the same features a generation earlier", {1412, 1412, bundled.features}},
        {"the legacy files of 1098, with one missile per message", withLegacyAssets({1098, 1098, bundled.features})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useProfile(c.profile));
        const scene::Scene played = scene::bundledScene(c.profile);
        writeRecord(scene::recordText(played));
        const testsupport::LogWatch watch;

        g_game.playRecord(kRecord);
        ASSERT_TRUE(playUntilParsed(int(played.messages.size())));
        EXPECT_TRUE(g_game.isOnline());

        // The map as the scene leaves it: every described tile holds its items,
        // every creature stands where its last step took it, facing its way.
        for (const auto& tile : played.tiles)
            EXPECT_EQ(itemIdsOn(g_map.getTile(tile.position)), itemIdsOf(tile)) << tile.position.toString();
        for (const auto& expected : played.creatures) {
            const CreaturePtr creature = g_map.getCreatureById(expected.id);
            ASSERT_TRUE(creature) << expected.name;
            EXPECT_EQ(creature->getName(), expected.name);
            EXPECT_EQ(creature->getPosition(), expected.position) << expected.name;
            EXPECT_EQ(creature->getDirection(), expected.direction) << expected.name;
            const TilePtr& tile = g_map.getTile(expected.position);
            ASSERT_TRUE(tile);
            EXPECT_THAT(tile->getCreatures(), testing::Contains(creature)) << expected.name;
            const Outfit& outfit = creature->getOutfit();
            EXPECT_EQ(outfit.getId(), expected.outfit.lookType) << expected.name;
            EXPECT_EQ(std::vector<int>({outfit.getHead(), outfit.getBody(), outfit.getLegs(), outfit.getFeet()}),
                      std::vector<int>(
                          {expected.outfit.head, expected.outfit.body, expected.outfit.legs, expected.outfit.feet}))
                << expected.name;
            EXPECT_EQ(creature->getHealthPercent(), expected.health) << expected.name;
            EXPECT_EQ(creature->getSpeed(), expected.speed) << expected.name;
            // A creature without a light of its own (colour 0) shows its
            // type's, which the fixture outfits do not have.
            const Light light =
                expected.lightColor != 0 ? Light{expected.lightIntensity, expected.lightColor} : Light{};
            EXPECT_EQ(creature->getLight().intensity, light.intensity) << expected.name;
            EXPECT_EQ(creature->getLight().color, light.color) << expected.name;
        }
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        EXPECT_EQ(player->getId(), played.playerId);
        const auto& stats = played.stats;
        EXPECT_EQ(player->getHealth(), stats.health);
        EXPECT_EQ(player->getMaxHealth(), stats.maxHealth);
        EXPECT_EQ(player->getFreeCapacity(), stats.freeCapacity);
        EXPECT_EQ(player->getExperience(), stats.experience);
        EXPECT_EQ(player->getLevel(), stats.level);
        EXPECT_EQ(player->getLevelPercent(), stats.levelPercent);
        EXPECT_EQ(player->getMana(), stats.mana);
        EXPECT_EQ(player->getMaxMana(), stats.maxMana);
        EXPECT_EQ(player->getSoul(), stats.soul);
        EXPECT_EQ(player->getStamina(), stats.stamina);
        EXPECT_EQ(player->getMagicLevel(), played.magicLevel);
        for (Crv::Skill skill = 0; skill <= 6; ++skill)
            EXPECT_EQ(player->getSkillLevel(skill), played.skillLevel) << "skill " << int(skill);
        EXPECT_EQ(g_map.getLight().intensity, played.worldLightIntensity);
        EXPECT_EQ(g_map.getLight().color, played.worldLightColor);

        ASSERT_TRUE(playToTheEnd());
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_THAT(warningsAndErrors(watch), testing::IsEmpty());

        // The scene's events in order, and no connection error: the record's
        // end closes the session as a server closing in order would.
        std::set<std::string> names{"onConnectionError"};
        for (const auto& event : played.events)
            names.insert(event.name);
        const auto raised = eventsNamed(names);
        ASSERT_EQ(raised.size(), played.events.size()) << testing::PrintToString(raised);
        for (size_t i = 0; i < raised.size(); ++i) {
            EXPECT_EQ(eventName(raised[i]), played.events[i].name) << i;
            if (!played.events[i].text.empty()) {
                EXPECT_THAT(raised[i], HasSubstr("\"" + played.events[i].text + "\""));
            }
            if (!played.events[i].speaker.empty()) {
                EXPECT_THAT(raised[i], HasSubstr("\"" + played.events[i].speaker + "\""));
            }
        }
        m_events.clear();
    }
}

// Stopped right after each message that leaves something on the map for a
// while, the map holds it: the arrow on its way from the shooter to the rat,
// then the sparkles on the rat's tile.
TEST_F(BundledRecordTest, TheArrowAndTheSparklesAreOnTheMap)
{
    const scene::Scene played = scene::bundledScene();
    ASSERT_NO_FATAL_FAILURE(useProfile(played.profile));
    writeRecord(scene::recordText(played));
    g_game.playRecord(kRecord);

    ASSERT_TRUE(playUntilParsed(int(played.missile.message + 1)));
    const auto& missiles = g_map.getFloorMissiles(played.missile.from.z);
    ASSERT_EQ(missiles.size(), 1u);
    EXPECT_EQ(missiles[0]->getId(), played.missile.id);
    EXPECT_EQ(missiles[0]->getPosition(), played.missile.from);
    const Point travel = missiles[0]->getOffset();
    EXPECT_EQ(travel.x, (played.missile.to.x - played.missile.from.x) * g_gameConfig.getSpriteSize());
    EXPECT_EQ(travel.y, (played.missile.to.y - played.missile.from.y) * g_gameConfig.getSpriteSize());

    ASSERT_TRUE(playUntilParsed(int(played.effect.message + 1)));
    const TilePtr& struck = g_map.getTile(played.effect.from);
    ASSERT_TRUE(struck);
    EXPECT_TRUE(struck->getEffect(played.effect.id)) << "the sparkles on the rat's tile";
}

// The record's lines, each with its line feed.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        text += lines[i];
    return text;
}

// The text of the scene's last text message.
std::string lastText(const scene::Scene& played)
{
    for (auto event = played.events.rbegin(); event != played.events.rend(); ++event) {
        if (event->name == "onTextMessage")
            return event->text;
    }
    throw std::logic_error("the scene shows no text message");
}

// The first message of the scene that starts with the opcode.
size_t firstWith(const scene::Scene& played, uint8_t opcode)
{
    for (size_t i = 1; i < played.messages.size(); ++i) {
        if (uint8_t(played.messages[i].payload[0]) == opcode)
            return i;
    }
    throw std::logic_error("the scene sends no such message");
}

// A record cut short or with one message damaged: the replay plays what it
// can, names the damage in the log and ends the session the way the
// record's end always does, with the protocol let go and no crash.
TEST_F(BundledRecordTest, ACutOrDamagedRecordEndsTheSessionWithTheDamageNamed)
{
    constexpr uint8_t kTalk = 0xAA, kText = 0xB4, kUnusedOpcode = 0x01;
    const scene::Profile profile = scene::bundledProfile();
    const scene::Scene played = scene::bundledScene(profile);
    const std::vector<std::string> lines = linesOf(scene::recordText(played));
    const size_t half = lines.size() / 2;
    const size_t talk = firstWith(played, kTalk);
    const size_t text = firstWith(played, kText);
    // The map description is the longest line; the cut keeps an even number
    // of its digits, then an odd one.
    const size_t map = 3;
    ASSERT_EQ(uint8_t(played.messages[map].payload[0]), 0x64);
    const auto cutInside = [&](size_t line, size_t digits) {
        const std::string& whole = lines[line];
        const size_t dataStart = whole.rfind(' ') + 1;
        return joined(lines, line) + whole.substr(0, dataStart + digits);
    };
    const auto damaged = [&](size_t index, const std::function<void(std::string&)>& change) {
        scene::Scene copy = played;
        change(copy.messages[index].payload);
        return scene::recordText(copy);
    };

    struct Case
    {
        const char* name;
        std::string record;
        // The log line that names the damage; empty: none at all.
        std::string logged;
        // Whether the game starts before the damage.
        bool online;
        // Messages parsed, of the whole scene's.
        size_t parsed;
    };
    const Case cases[] = {
        {"cut at a line boundary", joined(lines, half), "", true, half},
        {"cut inside a line, at a whole byte", cutInside(map, 40), "ProtocolGame parse message exception", true,
         map + 1},
        {"cut inside a line, inside a byte", cutInside(map, 41),
         std::string("Packet record ") + kRecord + ": line 4 is malformed", false, 0},
        {"a name length past the message's end",
         damaged(talk, [](std::string& payload) { payload[5] = payload[6] = char(0xFF); }),
         "ProtocolGame parse message exception", true, played.messages.size()},
        {"an opcode the client does not know",
         damaged(text, [](std::string& payload) { payload[0] = char(kUnusedOpcode); }), "Unhandled opcode 0x01", true,
         played.messages.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useProfile(profile));
        writeRecord(c.record);
        const testsupport::LogWatch watch;
        g_game.playRecord(kRecord);
        const int parsed = playCountingToTheEnd();
        EXPECT_EQ(g_game.getProtocolGame(), nullptr) << "the session let its protocol go";
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_EQ(size_t(parsed), c.parsed);

        const auto problems = warningsAndErrors(watch);
        if (c.logged.empty()) {
            EXPECT_THAT(problems, testing::IsEmpty());
        } else {
            EXPECT_THAT(problems, testing::Contains(HasSubstr(c.logged)));
            EXPECT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
        }
        const auto ends = eventsNamed({"onGameStart", "onGameEnd", "onConnectionError"});
        if (c.online)
            EXPECT_THAT(ends, testing::ElementsAre(HasSubstr("onGameStart"), HasSubstr("onGameEnd")));
        else
            EXPECT_THAT(ends, testing::IsEmpty());
        // A damaged message loses only itself: the scene's last text still comes.
        if (c.parsed == played.messages.size()) {
            EXPECT_THAT(eventsNamed({"onTextMessage"}), testing::Contains(HasSubstr(lastText(played))));
        }
        m_events.clear();
    }
}

// The program the build runs writes a record and a profile file that replay
// whole: the profile it names is the one the record was written for, so a
// wrong profile or path in the program shows here.
TEST_F(BundledRecordTest, TheGeneratorsRecordReplaysWithTheProfileItWrites)
{
    const std::string command = std::string(PACKET_RECORD_GENERATOR) + " records " + CORVANTH_BUNDLED_SETUP;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string lua =
        testsupport::readFile(std::filesystem::path("records") / std::string(scene::kBundledProfileName));
    run("bundledProfile = assert(loadstring([==[" + lua + "]==]))()");
    scene::Profile profile;
    profile.clientVersion = uint16_t(testsupport::evalInt("bundledProfile.clientVersion"));
    profile.protocolVersion = uint16_t(testsupport::evalInt("bundledProfile.protocolVersion"));
    const int features = testsupport::evalInt("#bundledProfile.features");
    for (int i = 1; i <= features; ++i)
        profile.features.push_back(
            Crv::GameFeature(testsupport::evalInt("bundledProfile.features[" + std::to_string(i) + "]")));
    ASSERT_EQ(testsupport::evalString("bundledProfile.record"), scene::kBundledRecordName);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path("records") / scene::kBundledRecordName));
    ASSERT_NO_FATAL_FAILURE(useProfile(profile));

    const testsupport::LogWatch watch;
    g_game.playRecord(scene::kBundledRecordName);
    const int parsed = playCountingToTheEnd();
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_THAT(warningsAndErrors(watch), testing::IsEmpty());
    const scene::Scene expected = scene::bundledScene(profile);
    EXPECT_EQ(size_t(parsed), expected.messages.size());
    EXPECT_EQ(testsupport::evalInt("bundledProfile.lengthMillis"), expected.messages.back().time);
    EXPECT_THAT(eventsNamed({"onSessionEnd", "onGameEnd", "onConnectionError"}),
                testing::ElementsAre(HasSubstr("onSessionEnd"), HasSubstr("onGameEnd")));
}

// A watch screen answers the server's session end with the client's logout:
// the logout ends the replay there, before the record's last line, and the
// session ends through its own path, once, with no connection error.
TEST_F(BundledRecordTest, AnsweringTheSessionEndWithALogoutEndsTheReplay)
{
    constexpr uint8_t kSessionEnd = 0x18;
    const scene::Scene played = scene::bundledScene();
    const size_t sessionEnd = firstWith(played, kSessionEnd);
    ASSERT_EQ(sessionEnd, played.messages.size() - 2) << "the session end comes just before the last line";
    ASSERT_GT(played.messages.back().time, played.messages[sessionEnd].time);
    const struct
    {
        const char* name;
        void (Game::*logout)();
    } cases[] = {
        {"safeLogout", &Game::safeLogout},
        {"forceLogout", &Game::forceLogout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useProfile(played.profile));
        writeRecord(scene::recordText(played));
        const auto logout = c.logout;
        g_lua.bindGlobalFunction("logoutNow", [logout] { (g_game.*logout)(); });
        run("function g_game.onSessionEnd(reason) logoutNow() end");
        const testsupport::LogWatch watch;
        g_game.playRecord(kRecord);
        const int parsed = playCountingToTheEnd();
        EXPECT_EQ(g_game.getProtocolGame(), nullptr) << "the session let its protocol go";
        EXPECT_FALSE(g_game.isOnline());
        // A forced logout lets the protocol go inside the session end's own
        // parse, before it is counted; the last line comes in neither case.
        EXPECT_GE(size_t(parsed), sessionEnd);
        EXPECT_LE(size_t(parsed), sessionEnd + 1) << "the last line never came";
        EXPECT_THAT(warningsAndErrors(watch), testing::IsEmpty());
        EXPECT_THAT(eventsNamed({"onTextMessage", "onSessionEnd", "onGameEnd", "onConnectionError"}),
                    testing::ElementsAre(HasSubstr("onTextMessage"), HasSubstr("onTextMessage"),
                                         HasSubstr(lastText(played)), HasSubstr("onSessionEnd(0)"),
                                         HasSubstr("onGameEnd")));
        run("g_game.onSessionEnd = nil");
        m_events.clear();
    }
}

// The map description covers the range of the view port of the setup file
// the client reads: the generator reads the same file through the client's
// own configuration loading, so a changed view port changes both sides.
TEST_F(BundledRecordTest, TheMapDescriptionCoversTheRangeOfTheSetupTheClientReads)
{
    const GameConfig saved = g_gameConfig;
    const struct
    {
        const char* name;
        std::string setup;
    } cases[] = {
        {"the bundled setup", testsupport::readFile(CORVANTH_BUNDLED_SETUP)},
        {"a wider view port", "game\n  map\n    viewport: 10 7\n"},
        {"a narrower view port, the sea floor lower",
         "game\n  map\n    viewport: 5 4\n    sea-floor: 8\n    underground-floor: 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile("setup.cvml", c.setup);
        // The client's side: its configuration read from the file, the map's
        // range from it.
        g_gameConfig = GameConfig();
        g_gameConfig.loadDocument(CVMLDocument::parseText(c.setup, "setup.cvml"));
        g_map.resetAwareRange();
        // The generator's side, as the program reads it.
        GameConfig setup;
        scene::readSetup("setup.cvml", setup);
        const scene::Scene played = scene::bundledScene(scene::bundledProfile(), setup);
        EXPECT_EQ(played.range, g_map.getAwareRange());

        ASSERT_NO_FATAL_FAILURE(useProfile(played.profile));
        writeRecord(scene::recordText(played));
        const testsupport::LogWatch watch;
        g_game.playRecord(kRecord);
        ASSERT_TRUE(playUntilParsed(int(played.messages.size())));
        EXPECT_THAT(warningsAndErrors(watch), testing::IsEmpty());
        for (const auto& tile : played.tiles)
            EXPECT_EQ(itemIdsOn(g_map.getTile(tile.position)), itemIdsOf(tile)) << tile.position.toString();
        g_game.processDisconnect();
        drain();
        m_events.clear();
    }
    g_gameConfig = saved;
    g_map.resetAwareRange();
    EXPECT_THROW(scene::readSetup("missing.cvml", g_gameConfig), std::runtime_error);
}

// Writing a scene for another protocol leaves the mode table g_game reads
// as its own protocol version built it, so a replay after it still reads
// the session's own bytes.
TEST_F(BundledRecordTest, ScenesForOtherProtocolsLeaveTheSessionsModeTable)
{
    const auto modeTable = [] {
        std::vector<int> values;
        for (int i = 0; i < 256; ++i) {
            values.push_back(Proto::translateMessageModeToServer(Crv::MessageMode(i)));
            values.push_back(Proto::translateMessageModeFromServer(uint8_t(i)));
        }
        return values;
    };
    const scene::Profile bundled = scene::bundledProfile();
    ASSERT_NO_FATAL_FAILURE(useProfile(bundled));
    ASSERT_EQ(g_game.getProtocolVersion(), bundled.protocolVersion);
    const auto session = modeTable();
    Proto::buildMessageModesMap(0);
    Proto::buildMessageModesMap(bundled.protocolVersion);
    ASSERT_EQ(session, modeTable()) << "the session's table is its protocol's";
    // A version in each older numbering of the modes.
    for (const uint16_t version : {760, 850, 870, 960, 1037, 1050}) {
        (void)scene::bundledScene({version, version, bundled.features});
        EXPECT_EQ(modeTable(), session) << version;
    }
}

// The Lua file beside the record is what the bundled scripts read to set up
// the replay: run in the scripts' Lua, it names the record, its things and
// exactly the session the record was written for.
TEST_F(BundledRecordTest, TheProfileFileNamesTheSessionTheRecordIsFor)
{
    const scene::Scene played = scene::bundledScene();
    run("bundledProfile = assert(loadstring([==[" + scene::profileLua(played) + "]==]))()");
    EXPECT_EQ(testsupport::evalString("bundledProfile.record"), scene::kBundledRecordName);
    EXPECT_EQ(testsupport::evalString("bundledProfile.things"), scene::kBundledThingsFolder);
    EXPECT_EQ(testsupport::evalInt("bundledProfile.clientVersion"), played.profile.clientVersion);
    EXPECT_EQ(testsupport::evalInt("bundledProfile.protocolVersion"), played.profile.protocolVersion);
    EXPECT_EQ(testsupport::evalInt("bundledProfile.lengthMillis"), played.messages.back().time);
    EXPECT_EQ(testsupport::evalString("tostring(bundledProfile.endsWithSessionEnd)"), "true");
    std::string features;
    for (const Crv::GameFeature feature : played.profile.features)
        features += (features.empty() ? "" : ",") + std::to_string(int(feature));
    EXPECT_EQ(testsupport::evalString("table.concat(bundledProfile.features, ',')"), features);
    // Long enough to watch, short enough to wait for.
    EXPECT_GE(played.messages.back().time, 20'000);
    EXPECT_LE(played.messages.back().time, 40'000);
}

} // namespace
