// The creature update messages read through the dispatcher: each sets its
// value on the named creature in every version profile, an unknown id is
// read in full so that the next message still lines up, and the messages
// that do more (marks, speed, paper dolls, creature data) keep their rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"
#include "game/world/outfit.h"
#include "graphics/gl_test_support.h"
#include "graphics/shader_manager.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;

// Runs hand-built creature update messages through the protocol dispatcher against one monster and
// compares what they leave behind. A test calls use() to pick a version profile and place a fresh
// monster, builds bytes with message() or the raw builder, and hands them to parseLinedUp(), which
// adds a health message as a probe for exact reading. Results are then read from the monster, the
// global map, the recorded script events and the captured log. The order matters: use() replaces
// m_monster and clears the events, so state and log captures are set up after it.
constexpr uint32_t kKnownId = 0x40000010;
// No monster is placed under this id, so a lookup misses. The creature data test registers a
// creature under it and removes it again.
constexpr uint32_t kUnknownId = 0x40000099;
// Registered in SetUp. The next id, 8, is left unregistered and serves as the row for an effect
// that nobody knows.
constexpr uint16_t kEffectId = 7;
// Has to differ from the 100 that parseLinedUp sets first and from the 37 that the health row
// sends, or the trailing message would prove nothing.
constexpr uint8_t kHealthAfter = 42;

std::string outfitBytes(uint16_t lookType)
{
    Bytes out;
    testsupport::writeOutfit(out, lookType);
    return out.bytes();
}

// Strictly greater: above(1058) is false at 1058 and true at 1059. It reads the version in force
// at the moment of the call, so it must run after use().
bool above(uint16_t version)
{
    return g_game.getClientVersion() > version;
}

class CreatureUpdatesTest : public ::testing::Test, protected testsupport::ProtocolWorld
{
protected:
    void SetUp() override
    {
        startWorld();
        // Has to happen before any message names the effect, because the attached effect row
        // expects to find it on the creature by this id.
        g_attachedEffects.registerByThing(kEffectId, "glow", ids::kLootEffect, ThingCategoryEffect);
    }

    void TearDown() override { stopWorld(); }

    // The profile's versions and features, without a game start on the
    // first world message, and a fresh monster of the known id on the map.
    void use(const VersionProfile& profile, const std::vector<Crv::GameFeature>& extra = {})
    {
        useProfile(profile, extra);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // Null on the first call of a test. Later calls take the old monster out first, since the
        // new one is placed under the same id.
        if (m_monster)
            g_map.removeCreatureById(kKnownId);
        g_map.clean();
        m_monster = placeMonster(kKnownId, kCentre);
        // The recorder finds the monster through a Lua global, and the entry in objectNames makes
        // its events print as "monster." plus the callback name, which is the prefix
        // outfitChanges() looks for.
        g_lua.pushObject(m_monster);
        g_lua.setGlobal("monster");
        run("objectNames.monster = monster");
        m_events.recordObject("monster", "monster", {"onOutfitChange"});
        // Placing the monster may already have produced events. Clearing last lets a test compare
        // the list with an exact expectation, including an empty one.
        m_events.clear();
    }

    // Counts the recorded outfit events by their text, ignoring the arguments, so a row only
    // states how many changes it expects.
    size_t outfitChanges() const
    {
        const std::vector<std::string> events = m_events.events();
        return size_t(std::count_if(events.begin(), events.end(), [](const std::string& event) {
            // rfind with position 0 can match at the start only, which makes this a prefix test
            // that does not search the whole string.
            return event.rfind("monster.onOutfitChange(", 0) == 0;
        }));
    }

    // Runs the bytes through the dispatcher, then a health message for the
    // known creature: it lands only when the bytes before were read exactly.
    void parseLinedUp(const std::string& bytes)
    {
        // Starting from 100 means that the 42 checked below can only have come from the trailing
        // message.
        m_monster->setHealthPercent(100);
        // Too few bytes read before it and the dispatcher takes a leftover field for an opcode;
        // too many and 0x8C itself is swallowed. Either way the health would not become 42.
        const InputMessagePtr msg = Bytes().raw(bytes).u8(0x8C).u32(kKnownId).u8(kHealthAfter).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(m_monster->getHealthPercent(), kHealthAfter) << "the next message did not line up";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
    }

    // The prefix that these updates share: one opcode byte, a 32-bit creature id, then the fields.
    // A skull message with one field byte is therefore 1 + 4 + 1 = 6 bytes.
    static std::string message(uint8_t opcode, uint32_t id, const std::string& fields)
    {
        return Bytes().u8(opcode).u32(id).raw(fields).bytes();
    }

    // The packet.log that a parse error leaves is looked for in here. Each test gets its own
    // fixture object, so one test's log cannot show up in another.
    testsupport::TempCurrentDir m_currentDir;
    CreaturePtr m_monster;
};

// The largest uint16_t value, used as the default limit so that a row without one of its own is
// not skipped.
constexpr uint16_t kEveryVersion = 0xFFFF;

struct UpdateCase
{
    const char* name;
    uint8_t opcode;
    // A function and not ready-made bytes, because the layout of some messages depends on the
    // version, which is known only once use() has run.
    std::function<std::string()> fields;
    // May be empty in rows made for unknown ids. Calling an empty std::function throws, so only
    // the test for the known id calls it.
    std::function<void(Creature&)> check;
    // Only where the row runs this parser.
    uint16_t upToVersion = kEveryVersion;
    // The state the message changes, set before it on the known creature.
    std::function<void(Creature&)> prepare = {};
    // The exact number of onOutfitChange events, so the default of 0 also demands that the other
    // messages leave the outfit alone.
    size_t outfitChanges = 0;
};

// One row per message, shared by the known id and the unknown id tests. The health row sends 37
// yet checks for 42, because the probe in parseLinedUp overwrites the value before the check runs.
std::vector<UpdateCase> simpleUpdates()
{
    return {
        {"health", 0x8C, [] { return Bytes().u8(37).bytes(); },
         [](Creature& c) { EXPECT_EQ(c.getHealthPercent(), kHealthAfter); }},
        {"light", 0x8D, [] { return Bytes().u8(6).u8(200).bytes(); },
         [](Creature& c) {
             EXPECT_EQ(c.getLight().intensity, 6);
             EXPECT_EQ(c.getLight().color, 200);
         }},
        {"outfit",
         0x8E,
         [] { return outfitBytes(ids::kOtherLook); },
         [](Creature& c) { EXPECT_EQ(c.getOutfit().getId(), ids::kOtherLook); },
         kEveryVersion,
         {},
         1},
        {"speed", 0x8F, [] { return above(1058) ? Bytes().u16(300).u16(250).bytes() : Bytes().u16(250).bytes(); },
         [](Creature& c) {
             EXPECT_EQ(c.getSpeed(), 250);
             // Up to 1058 the message carries no base speed, so the fresh monster stays at 0.
             // Above that, 300 is the first of the two values and 250 the second.
             EXPECT_EQ(c.getBaseSpeed(), above(1058) ? 300 : 0);
         }},
        {"skull", 0x90, [] { return Bytes().u8(3).bytes(); }, [](Creature& c) { EXPECT_EQ(c.getSkull(), 3); }},
        {"shield", 0x91, [] { return Bytes().u8(2).bytes(); }, [](Creature& c) { EXPECT_EQ(c.getShield(), 2); }},
        {"unpassable", 0x92, [] { return Bytes().u8(1).bytes(); }, [](Creature& c) { EXPECT_FALSE(c.isPassable()); },
         kEveryVersion, [](Creature& c) { c.setPassable(true); }},
        {"passable", 0x92, [] { return Bytes().u8(0).bytes(); }, [](Creature& c) { EXPECT_TRUE(c.isPassable()); },
         kEveryVersion, [](Creature& c) { c.setPassable(false); }},
        {"type", 0x95, [] { return Bytes().u8(2).bytes(); }, [](Creature& c) { EXPECT_EQ(c.getType(), 2); }},
        {"timed mark", 0x86, [] { return Bytes().u8(5).bytes(); },
         [](Creature& c) {
             EXPECT_TRUE(c.isTimedSquareVisible());
             // Colour bytes index a cube of 6 by 6 by 6 steps of 51 each. 5 is 0 * 36 + 0 * 6 + 5,
             // so blue alone is at 5 * 51 = 255.
             EXPECT_EQ(c.getTimedSquareColor(), Color(0, 0, 255));
         },
         1280},
        {"typing", 0x38, [] { return Bytes().u8(1).bytes(); }, [](Creature& c) { EXPECT_TRUE(c.getTyping()); }},
        {"attached effect", 0x34, [] { return Bytes().u16(kEffectId).bytes(); },
         [](Creature& c) { EXPECT_NE(c.getAttachedEffectById(kEffectId), nullptr); }},
        {"an unregistered effect", 0x34, [] { return Bytes().u16(kEffectId + 1).bytes(); },
         [](Creature& c) { EXPECT_TRUE(c.getAttachedEffects().empty()); }},
        {"shader", 0x36, [] { return Bytes().string("no such shader").bytes(); },
         [](Creature& c) { EXPECT_EQ(c.getShaderId(), 0); }},
        {"vocation", 0x8B, [] { return Bytes().u8(12).u8(4).bytes(); },
         [](Creature& c) { EXPECT_EQ(c.getVocation(), 4); }},
        {"icons", 0x8B, [] { return Bytes().u8(14).u8(1).u8(3).u8(1).u16(9).bytes(); },
         [](Creature& c) {
             // After kind 14 comes a count of 1 and then one icon of two single bytes and a 16-bit
             // value, here 3, 1 and 9.
             EXPECT_EQ(c.getIcons(), (std::vector<Creature::Icon>{{3, 1, 9}}));
         }},
    };
}

} // namespace

TEST_F(CreatureUpdatesTest, EachMessageSetsItsValueInEveryProfile)
{
    for (const auto& profile : kVersionProfiles) {
        for (const auto& c : simpleUpdates()) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            // Runs before the skip and before fields(), since the field bytes are built for the
            // version set here.
            use(profile);
            if (profile.clientVersion > c.upToVersion)
                continue;
            // Puts the creature in the opposite state first, so that a message which does nothing
            // cannot pass, as with the passable and unpassable pair.
            if (c.prepare)
                c.prepare(*m_monster);
            parseLinedUp(message(c.opcode, kKnownId, c.fields()));
            c.check(*m_monster);
            EXPECT_EQ(outfitChanges(), c.outfitChanges);
        }
    }
}

TEST_F(CreatureUpdatesTest, UnknownIdsAreReadInFullAndChangeNothing)
{
    std::vector<UpdateCase> cases = simpleUpdates();
    // These rows have no check of their own. The loop below does not call it and instead looks for
    // side effects on the known monster and in the events.
    cases.push_back({"detach effect", 0x35, [] { return Bytes().u16(kEffectId).bytes(); }, {}});
    cases.push_back({"helpers", 0x94, [] { return Bytes().u16(3).bytes(); }, {}});
    cases.push_back(
        {"creatures mark", 0x93, [] { return above(1075) ? Bytes().u8(2).u8(9).bytes() : Bytes().u8(9).bytes(); }, {}});
    for (const auto& profile : kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile);
            if (profile.clientVersion > c.upToVersion)
                continue;
            // The unpassable row would clear this flag if its message landed on the known monster
            // instead of on nobody.
            m_monster->setPassable(true);
            // Created after use(), so errors logged while the world is set up do not count against
            // the message.
            const nettest::LogCapture log;
            parseLinedUp(message(c.opcode, kUnknownId, c.fields()));
            // The debug line is all that is logged of a miss.
            EXPECT_FALSE(log.hasError("")) << "an error for an unknown id";
            // A miss must not create a creature under the id either.
            EXPECT_EQ(g_map.getCreatureById(kUnknownId), nullptr);
            EXPECT_TRUE(m_monster->isPassable());
            EXPECT_FALSE(m_monster->isTimedSquareVisible());
            EXPECT_TRUE(m_monster->getAttachedEffects().empty());
            // Covers the helpers row as well: for a known id that message calls a script, for an
            // unknown one it must stay silent.
            EXPECT_EQ(m_events.events(), std::vector<std::string>{});
        }
    }
}

TEST_F(CreatureUpdatesTest, SpeedWithoutBaseSpeedKeepsTheBaseSpeed)
{
    for (const auto& profile : kVersionProfiles) {
        // Older versions send the speed alone, so the two values built here would not line up.
        if (profile.clientVersion <= 1058)
            continue;
        SCOPED_TRACE(profile.name);
        use(profile);
        // Set after use(), which replaces the monster. A base speed of 0 on the wire then has to
        // leave 180 in place while the speed still becomes 310.
        m_monster->setBaseSpeed(180);
        parseLinedUp(message(0x8F, kKnownId, Bytes().u16(0).u16(310).bytes()));
        EXPECT_EQ(m_monster->getSpeed(), 310);
        EXPECT_EQ(m_monster->getBaseSpeed(), 180);
    }
}

// The base speed comes before the speed after 1058, the creatures mark's kind
// before its colour after 1075: each boundary from both sides.
TEST_F(CreatureUpdatesTest, SpeedAndCreaturesMarkTakeTheirExtraByteFromTheVersionAfterTheBoundary)
{
    const struct
    {
        // Built by hand instead of taken from the shared profiles, so that the versions sit
        // directly on each side of a boundary: 1058 and 1059, 1075 and 1076.
        VersionProfile profile;
        uint8_t opcode;
        std::string fields;
        std::function<void(Creature&)> check;
    } cases[] = {
        {{"1058", 1058, 1058, {}},
         0x8F,
         Bytes().u16(250).bytes(),
         [](Creature& c) {
             EXPECT_EQ(c.getSpeed(), 250);
             // 180 is the value given to the monster before the message, so it shows that nothing
             // was written.
             EXPECT_EQ(c.getBaseSpeed(), 180) << "no base speed to take";
         }},
        {{"1059", 1059, 1059, {}},
         0x8F,
         Bytes().u16(300).u16(250).bytes(),
         [](Creature& c) {
             EXPECT_EQ(c.getSpeed(), 250);
             EXPECT_EQ(c.getBaseSpeed(), 300);
         }},
        {{"1075", 1075, 1075, {}},
         0x93,
         Bytes().u8(215).bytes(),
         [](Creature& c) {
             // The single byte goes to the timed square. 215 is 5 * 36 + 5 * 6 + 5, the last
             // colour of the cube, so all three channels are 255.
             EXPECT_TRUE(c.isTimedSquareVisible());
             EXPECT_EQ(c.getTimedSquareColor(), Color(255, 255, 255));
             EXPECT_FALSE(c.isStaticSquareVisible());
         }},
        {{"1076", 1076, 1076, {}},
         0x93,
         Bytes().u8(2).u8(215).bytes(),
         [](Creature& c) {
             // The same colour byte now follows a kind, and kind 2 selects the static square
             // instead of the timed one.
             EXPECT_FALSE(c.isTimedSquareVisible());
             EXPECT_TRUE(c.isStaticSquareVisible());
             EXPECT_EQ(c.getStaticSquareColor(), Color(255, 255, 255));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.name);
        use(c.profile);
        // Differs from both 0 and the 300 on the wire, so a kept base speed and a replaced one can
        // be told apart.
        m_monster->setBaseSpeed(180);
        parseLinedUp(message(c.opcode, kKnownId, c.fields));
        c.check(*m_monster);
    }
}

TEST_F(CreatureUpdatesTest, CreaturesMarksShowHideOrTimeTheirSquares)
{
    const struct
    {
        const char* name;
        uint8_t kind;
        uint8_t color;
        bool timed;
        bool shown;
        // The colour expected on the static square after the message. It is compared only when the
        // square is shown, so the hiding row leaves it at its default.
        Color staticColor;
    } cases[] = {
        {"kind 2, colour 0 is dark blue", 2, 0, false, true, Color(0, 0, 51)},
        {"kind 2, colour 215 is white", 2, 215, false, true, Color(255, 255, 255)},
        {"kind 2, colour 216 is transparent", 2, 216, false, true, Color(0, 0, 0, 0)},
        {"kind 0 hides both squares", 0, 40, false, false, {}},
        {"kind 1 is a timed square", 1, 40, true, true, Color(0, 0, 51)},
    };
    for (const auto& profile : kVersionProfiles) {
        if (profile.clientVersion <= 1075)
            continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + c.name);
            use(profile);
            // The static square starts out visible in dark blue. Kind 1 must leave it so, which is
            // why that row expects this colour even though its own byte is 40.
            m_monster->showStaticSquare(Color(0, 0, 51));
            // Adding a timed square and hiding it again starts the row from an invisible one. Kind
            // 0 then shows it once more, so that there are two visible squares to hide.
            m_monster->addTimedSquare(7);
            m_monster->hideTimedSquare();
            if (c.kind == 0)
                m_monster->addTimedSquare(7);
            parseLinedUp(message(0x93, kKnownId, Bytes().u8(c.kind).u8(c.color).bytes()));
            EXPECT_EQ(m_monster->isTimedSquareVisible(), c.timed);
            EXPECT_EQ(m_monster->isStaticSquareVisible(), c.shown);
            if (c.shown) {
                EXPECT_EQ(m_monster->getStaticSquareColor(), c.staticColor);
            }
        }
    }
    // Up to 1075 the one byte is the colour of a timed square.
    use(kVersionProfiles.front());
    // use() has just placed a fresh monster, so the squares set up in the loop are gone and no
    // static square is expected.
    parseLinedUp(message(0x93, kKnownId, Bytes().u8(215).bytes()));
    EXPECT_TRUE(m_monster->isTimedSquareVisible());
    EXPECT_EQ(m_monster->getTimedSquareColor(), Color(255, 255, 255));
    EXPECT_FALSE(m_monster->isStaticSquareVisible());
}

TEST_F(CreatureUpdatesTest, PaperdollsAttachOnceAndDetachByIdOrByTheLowBytesPriority)
{
    using testsupport::paperdollBytes;
    use(kVersionProfiles.back());
    // Only registered ids can be worn. 9 is left out on purpose and is tried below.
    g_paperdolls.set(1, ids::kLook);
    g_paperdolls.set(2, ids::kLook);
    g_paperdolls.set(3, ids::kLook);
    // Attaches through a real message, so each call also checks that the whole paperdoll layout is
    // consumed. Only the id and the priority vary here.
    const auto attach = [&](uint16_t id, uint8_t priority) {
        parseLinedUp(message(0x3C, kKnownId, paperdollBytes(id, priority, 0, 0, 0, 0, 0)));
    };
    const auto worn = [&] {
        std::vector<uint16_t> list;
        for (const PaperdollPtr& paperdoll : m_monster->getPaperdolls())
            list.push_back(paperdoll->getId());
        return list;
    };
    // The first attach gives id 1 priority 5 and the second, with 6, is ignored because the id is
    // already worn. Ids 2 and 3 then join with priorities 5 and 6.
    attach(1, 5);
    attach(1, 6);
    attach(2, 5);
    attach(3, 6);
    attach(9, 5);
    EXPECT_THAT(worn(), testing::UnorderedElementsAre(1, 2, 3)) << "once per id, registered ids only";

    // Priority 5 in the low byte; the high byte is not part of it.
    parseLinedUp(message(0x3D, kKnownId, Bytes().u8(1).u16(0x0105).bytes()));
    // Removing priority 5 takes ids 1 and 2 and leaves 3. That id 1 goes too shows that its second
    // attach did not raise its priority to 6.
    EXPECT_THAT(worn(), testing::ElementsAre(3));
    // With a first byte of 0 the 16-bit value is the paperdoll's id and not a priority.
    parseLinedUp(message(0x3D, kKnownId, Bytes().u8(0).u16(3).bytes()));
    EXPECT_TRUE(worn().empty());

    for (const std::string& fields : {paperdollBytes(1, 5, 0, 0, 0, 0, 0), Bytes().u8(1).u16(5).bytes()}) {
        const nettest::LogCapture log;
        // The body length picks the opcode: a detach body is 1 + 2 = 3 bytes, an attach body is
        // longer.
        parseLinedUp(Bytes().u8(fields.size() > 3 ? 0x3C : 0x3D).u32(kUnknownId).raw(fields).bytes());
        // Unlike the simple updates, these two messages log an error when the creature is missing,
        // though they are still read in full.
        EXPECT_TRUE(log.hasError("could not get creature with id " + std::to_string(kUnknownId)));
    }
}

TEST_F(CreatureUpdatesTest, CreatureDataOfAnUnknownIdStillReadsTheCreature)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        testsupport::CreatureWire wire;
        // The id appears twice on the wire, once after the opcode and once inside the creature
        // itself, and both name the newcomer.
        wire.id = kUnknownId;
        wire.name = "Newcomer";
        parseLinedUp(Bytes().u8(0x8B).u32(kUnknownId).u8(0).raw(testsupport::creatureBytes(wire)).bytes());
        const CreaturePtr added = g_map.getCreatureById(kUnknownId);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getName(), "Newcomer");
        EXPECT_EQ(added->getTile(), nullptr) << "registered, not placed";
        // Makes the id unknown again for the vocation message below and for the next profile.
        g_map.removeCreatureById(kUnknownId);

        // The vocation byte of an unknown id is read all the same.
        parseLinedUp(message(0x8B, kUnknownId, Bytes().u8(11).u8(3).bytes()));
    }
}

TEST_F(CreatureUpdatesTest, AnUnknownCreatureDataKindIsAParseError)
{
    // Values beside kinds accepted elsewhere in these tests: 1 follows 0, 10 precedes 11 and 15
    // follows 14, with 255 as the largest byte.
    for (const uint8_t kind : {1, 10, 15, 255}) {
        SCOPED_TRACE(int(kind));
        use(kVersionProfiles.back());
        // An entry left by the previous kind could otherwise satisfy the check for the current
        // opcode.
        std::filesystem::remove(m_currentDir / "packet.log");
        const nettest::LogCapture log;
        const InputMessagePtr msg =
            Bytes().u8(0x8B).u32(kKnownId).u8(kind).u8(0x8C).u32(kKnownId).u8(kHealthAfter).message();
        // Called directly because parseLinedUp demands the opposite: no packet.log and a health
        // message that lands.
        m_protocol->parseMessage(msg);
        std::ifstream file(m_currentDir / "packet.log");
        const std::string entry{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_THAT(entry, testing::HasSubstr("current: 0x8B (139)"));
        EXPECT_THAT(entry, testing::HasSubstr("error: ProtocolGame::parseCreatureData: unknown creature data kind " +
                                              std::to_string(kind) + "\n"));
        EXPECT_TRUE(log.hasError("ProtocolGame parse message exception"));
        EXPECT_NE(m_monster->getHealthPercent(), kHealthAfter) << "nothing after the unknown kind is read";
    }
}

TEST_F(CreatureUpdatesTest, PlayerHelpersReachTheScripts)
{
    use(kVersionProfiles.back());
    parseLinedUp(message(0x94, kKnownId, Bytes().u16(513).bytes()));
    // 513 is 0x0201, so reading one byte would give 1 and swapping the two would give 258.
    // Comparing the whole list also shows that the script is called once.
    EXPECT_EQ(m_events.events(), std::vector<std::string>{"g_game.onPlayerHelpersUpdate(513)"});
}

// The display gives the shaders their GL programs.
class CreatureShaderDisplayTest : public CreatureUpdatesTest
{
protected:
    void SetUp() override
    {
        // Graphics come up before the base fixture, and the shader list is emptied so that ids
        // handed out in the test do not depend on earlier tests.
        gltest::bringUpGraphics();
        g_shaders.clear();
        CreatureUpdatesTest::SetUp();
    }

    void TearDown() override
    {
        CreatureUpdatesTest::TearDown();
        // The shaders go while the graphics are still up, because releasing their GL programs
        // needs a context.
        g_shaders.clear();
        gltest::takeDownGraphics();
    }
};

TEST_F(CreatureShaderDisplayTest, AShaderNameSetsItsIdAndAnUnknownNameClearsIt)
{
    // Takes id 1, so that "glow" gets 2. The two names and the cleared state, 0, can then be told
    // apart by id alone.
    g_shaders.putShader("first", std::make_shared<PainterShaderProgram>());
    g_shaders.putShader("glow", std::make_shared<PainterShaderProgram>());
    const uint8_t glow = g_shaders.getShader("glow")->getId();
    ASSERT_EQ(glow, 2);
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        parseLinedUp(message(0x36, kKnownId, Bytes().string("glow").bytes()));
        EXPECT_EQ(m_monster->getShaderId(), glow);
        // Names the other shader: had the message reached the monster, its id would have dropped
        // from 2 to 1.
        parseLinedUp(message(0x36, kUnknownId, Bytes().string("first").bytes()));
        EXPECT_EQ(m_monster->getShaderId(), glow) << "another creature's shader";
        // An unknown name does not keep the previous shader but resets the id to 0.
        parseLinedUp(message(0x36, kKnownId, Bytes().string("no such shader").bytes()));
        EXPECT_EQ(m_monster->getShaderId(), 0);
    }
}
