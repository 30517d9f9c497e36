// The readers of world objects in server messages, over the version
// profiles: thing markers, items, creatures new and known, outfits, marks,
// paper dolls, icons and things named by position or creature id. Every
// read must end exactly at the end of the bytes it was given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stdext/exception.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol_world_test_support.h"

namespace {

using testsupport::CreatureWire;
using testsupport::kVersionProfiles;
using testsupport::paperdollBytes;
using testsupport::VersionProfile;
using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;

// Looks a listed profile up by its client version and returns a reference into the shared table.
// An unlisted version throws, so a mistyped number fails the test at once. Versions outside the
// table are given as profiles written in place, as the boundary tests do.
const VersionProfile& profile(uint16_t version)
{
    for (const auto& each : kVersionProfiles) {
        if (each.clientVersion == version)
            return each;
    }
    throw std::runtime_error("no profile of that version");
}

// Wraps the readers so that a test can go from bytes to an object in one call. Reads that should
// succeed go through readAll, which ties the result to the end of the bytes; reads that should
// fail go through thrownBy, which turns the exception into text.
class WorldReadersTest : public testsupport::ProtocolWorldTest
{
protected:
    // Only stdext::exception is turned into text; any other type leaves the helper and fails the
    // test. Having a text for "no throw" too lets one comparison cover both outcomes.
    std::string thrownBy(const std::string& bytes)
    {
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        try {
            gameprotocol::getThing(*m_protocol, msg);
        } catch (const stdext::exception& failure) {
            return failure.what();
        }
        return "nothing thrown";
    }

    ThingPtr readThing(const std::string& bytes)
    {
        return readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getThing(*m_protocol, msg); });
    }
    ItemPtr readItem(const std::string& bytes)
    {
        return readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getItem(msg); });
    }
    // withMount stands for the caller's wish, apart from the features: with false, no mount, wings
    // or shader are read even when their features are on.
    Outfit readOutfit(const std::string& bytes, bool withMount)
    {
        return readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getOutfit(msg, withMount); });
    }
};

} // namespace

TEST_F(WorldReadersTest, ThingMarkersPickTheReaderInEveryProfile)
{
    for (const auto& p : kVersionProfiles) {
        SCOPED_TRACE(p.name);
        useProfile(p, {Crv::kFeatureThingMarks});
        // Word 0 is turned down before an item is looked up, while 5000 gets as far as the item
        // reader and fails there for want of a type. The two texts tell these steps apart.
        EXPECT_EQ(thrownBy(Bytes().u16(0).bytes()), "ProtocolGame::getThing: invalid thing id");
        EXPECT_EQ(thrownBy(Bytes().u16(5000).bytes()),
                  "ProtocolGame::getItem: unable to create item with invalid id 5000");

        // Item types exist under 0x61 to 0x63: the markers still read creatures.
        CreatureWire wire;
        // The id lies in the monster range and the type says monster too, so the same wire gives a
        // monster in profiles that go by the id and in those that go by the type byte.
        wire.id = 0x40000010;
        wire.type = 1;
        const ThingPtr created = readThing(testsupport::creatureBytes(wire));
        ASSERT_TRUE(created && created->isCreature());
        // Markers 0x62 and 0x63 carry just the id of a creature that is on the map already, so the
        // same object has to come back and not a copy.
        wire.marker = 0x62;
        EXPECT_EQ(readThing(testsupport::creatureBytes(wire)), created);
        wire.marker = 0x63;
        wire.direction = Crv::West;
        EXPECT_EQ(readThing(testsupport::creatureBytes(wire)), created);
        EXPECT_EQ(std::static_pointer_cast<Creature>(created)->getDirection(), Crv::West);
        // Without this the next profile would meet the creature of this one under the same id.
        g_map.removeCreatureById(wire.id);
    }
}

TEST_F(WorldReadersTest, ACreatureMarkerOutsideTheThreeThrows)
{
    // getCreature is called directly, as getThing looks at the word first and hands creature
    // markers alone to it.
    const InputMessagePtr msg = Bytes().u16(0x64).message();
    EXPECT_THROW(gameprotocol::getCreature(*m_protocol, msg), stdext::exception);
}

TEST_F(WorldReadersTest, NewCreaturesTakeTheirKindFromTypeOrId)
{
    struct Case
    {
        uint16_t version;
        uint32_t id;
        uint8_t type;
        const char* kind;
    };
    // Up to 909 the id ranges decide; later the type byte does.
    const std::vector<Case> cases = {
        {860, 0x10000001, 0, "player"}, {860, 0x40000001, 0, "monster"},  {860, 0x05, 0, "npc"},
        {860, 0x80000001, 0, "npc"},    {1098, 0x05, 0, "player"},        {1098, 0x10000001, 1, "monster"},
        {1098, 0x10000002, 2, "npc"},   {1098, 0x10000003, 5, "monster"}, {1281, 0x10000004, 4, "monster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " id " + std::to_string(c.id));
        useProfile(profile(c.version));
        CreatureWire wire;
        wire.id = c.id;
        wire.type = c.type;
        const CreaturePtr creature = readCreature(wire);
        ASSERT_TRUE(creature);
        // Whatever is neither player nor npc counts as a monster here, summons included. The null
        // check above keeps a failed read from reaching this line.
        const std::string kind = creature->isPlayer() ? "player" : creature->isNpc() ? "npc" : "monster";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(g_map.getCreatureById(c.id), creature);
        EXPECT_EQ(creature->getId(), c.id);
        g_map.removeCreatureById(c.id);
    }
}

TEST_F(WorldReadersTest, AnInvalidTypeIsReadToTheEndAndMakesNothing)
{
    useProfile(profile(1098), {Crv::kFeatureThingMarks, Crv::kFeatureCreatureIcons});
    nettest::LogCapture log;
    CreatureWire wire;
    wire.id = 0x10000020;
    // Type 6 is not a known kind. The fields after it still have to be read, since in a longer
    // message the next thing follows straight after them; the marks and icons features make that
    // tail longer.
    wire.type = 6;
    EXPECT_EQ(readCreature(wire), nullptr);
    EXPECT_TRUE(log.hasError("ProtocolGame::getCreature: creature type is invalid"));
    EXPECT_EQ(g_map.getCreatureById(wire.id), nullptr);
}

TEST_F(WorldReadersTest, SummonsAreOwnOnlyWhenTheirMasterIsTheLocalPlayer)
{
    // The master's id is compared with this one, so it must be set before the first summon is
    // read.
    m_player->setId(0x10000100);
    for (const auto& p : {profile(1281), profile(1412)}) {
        SCOPED_TRACE(p.name);
        useProfile(p, {Crv::kFeatureThingMarks});
        struct Case
        {
            uint32_t master;
            uint8_t type;
        };
        // The wire says type 3 both times. With the player's own id as master it stays 3, with
        // another master it becomes 4, so the 4 comes from the comparison and not from the bytes.
        for (const Case c : {Case{0x10000100, 3}, Case{0x10000999, 4}}) {
            CreatureWire wire;
            wire.id = 0x40000030;
            wire.type = 3;
            wire.masterId = c.master;
            const CreaturePtr summon = readCreature(wire);
            ASSERT_TRUE(summon);
            EXPECT_EQ(summon->getType(), c.type);
            EXPECT_EQ(summon->getMasterId(), c.master);
            EXPECT_TRUE(summon->isMonster());
            g_map.removeCreatureById(wire.id);
        }
    }
}

TEST_F(WorldReadersTest, AKnownCreatureThatIsMissingIsReadAndLogged)
{
    for (const auto& p : kVersionProfiles) {
        SCOPED_TRACE(p.name);
        useProfile(p, {Crv::kFeatureThingMarks, Crv::kFeatureCreatureIcons, Crv::kFeatureCreatureEmblems});
        nettest::LogCapture log;
        CreatureWire wire;
        // No creature of this id is on the map. The full update (0x62) and the short turn (0x63)
        // each have their own error text, and both must still use up their bytes and return null.
        wire.marker = 0x62;
        wire.id = 0x40000040;
        EXPECT_EQ(readCreature(wire), nullptr);
        EXPECT_TRUE(log.hasError("ProtocolGame::getCreature: server said that a creature is known, but it's not"));
        wire.marker = 0x63;
        EXPECT_EQ(readCreature(wire), nullptr);
        EXPECT_TRUE(log.hasError("ProtocolGame::getCreature: invalid creature"));
    }
}

TEST_F(WorldReadersTest, AReusedIdKeepsTheObjectAndAChangedIdDropsTheOld)
{
    useProfile(profile(1098));
    const auto existing = std::make_shared<Monster>();
    existing->setId(0x40000050);
    g_map.addCreature(existing);
    CreatureWire wire;
    // With the same id in both places, "forget this one" must not drop the creature before it is
    // looked up; the object stays and takes the new health.
    wire.removeId = wire.id = 0x40000050;
    wire.type = 1;
    wire.health = 40;
    EXPECT_EQ(readCreature(wire), existing);
    EXPECT_EQ(existing->getHealthPercent(), 40);

    wire.removeId = 0x40000050;
    wire.id = 0x40000051;
    const CreaturePtr replacement = readCreature(wire);
    // With different ids the old creature leaves the map and a new object is made, so the two ids
    // never share one creature.
    EXPECT_NE(replacement, existing);
    EXPECT_EQ(g_map.getCreatureById(0x40000050), nullptr);
    EXPECT_EQ(g_map.getCreatureById(0x40000051), replacement);
}

TEST_F(WorldReadersTest, TheLocalPlayerIsRecognisedByIdOrWhileItHasNoneByName)
{
    run("events = {} function g_game.onCreate() end");
    for (const auto& p : kVersionProfiles) {
        SCOPED_TRACE(p.name);
        useProfile(p);
        // Brings the player back to the state before login: no id, not known, only a name. Earlier
        // profiles gave it an id, and then the name would no longer count.
        m_player->setId(0);
        m_player->setKnown(false);
        // Names from the wire are formatted before they are stored, as "rat" becoming "Rat" shows
        // below. The player's name has to go through the same function or the two would not match.
        m_player->setName(g_game.formatCreatureName("knight joe"));
        CreatureWire wire;
        wire.id = 0x10000200;
        wire.name = "knight joe";
        EXPECT_EQ(readCreature(wire), m_player) << "same name while the player has no id";
        EXPECT_EQ(m_player->getId(), 0x10000200u);
        EXPECT_TRUE(m_player->isKnown());
        // Asks the reader to forget the player's id while another player arrives. The new one has
        // a name and an id of its own, so it must become a separate object.
        wire.removeId = 0x10000200;
        wire.id = 0x10000201;
        wire.name = "someone else";
        const CreaturePtr other = readCreature(wire);
        EXPECT_NE(other, m_player);
        EXPECT_TRUE(other && other->isPlayer());
        // Once it has an id, the id alone decides, whatever the name.
        wire.removeId = 0;
        wire.id = 0x10000200;
        // With the id off the map a lookup cannot find the player, so the match has to come from
        // the id the player itself holds. The name on the wire is still "someone else".
        g_map.removeCreatureById(0x10000200);
        EXPECT_EQ(readCreature(wire), m_player);
        g_map.removeCreatureById(0x10000200);
        g_map.removeCreatureById(0x10000201);
    }
    // A creature of id 0 is no match for a player that has no id yet.
    useProfile(profile(1098));
    m_player->setId(0);
    CreatureWire monster;
    // Player and creature both have id 0, so a plain comparison of ids would take the monster for
    // the player. Version 1098 goes by the type byte, which is why an id of 0 can still be a
    // monster.
    monster.id = 0;
    monster.type = 1;
    const CreaturePtr made = readCreature(monster);
    EXPECT_NE(made, m_player);
    EXPECT_TRUE(made && made->isMonster());
}

TEST_F(WorldReadersTest, MarkColoursComeFromTheColourCube)
{
    struct Case
    {
        uint8_t index;
        bool visible;
        Color color;
    };
    // Indexes up to 215 are steps in a 6 x 6 x 6 cube: red is index / 36, green index / 6 % 6,
    // blue index % 6, each times 51. So 43 = 36 + 6 + 1 gives (51, 51, 51) and 180 = 5 x 36 gives
    // (255, 0, 0). Index 0 and those from 216 to 254 are fully transparent but count as visible;
    // 255 hides the square.
    const std::vector<Case> cases = {
        {215, true, Color(255, 255, 255, 255)}, {1, true, Color(0, 0, 51, 255)},    {0, true, Color(0, 0, 0, 0)},
        {216, true, Color(0, 0, 0, 0)},         {254, true, Color(0, 0, 0, 0)},     {255, false, Color(0, 0, 0, 0)},
        {43, true, Color(51, 51, 51, 255)},     {180, true, Color(255, 0, 0, 255)},
    };
    for (const auto& p : {profile(1098), profile(1281), profile(1412)}) {
        useProfile(p, {Crv::kFeatureThingMarks});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " mark " + std::to_string(c.index));
            CreatureWire wire;
            wire.id = 0x10000300;
            wire.mark = c.index;
            const CreaturePtr creature = readCreature(wire);
            ASSERT_TRUE(creature);
            EXPECT_EQ(creature->isStaticSquareVisible(), c.visible);
            // A hidden square has no colour worth comparing, so the colour given for index 255 is
            // not looked at.
            if (c.visible) {
                EXPECT_EQ(creature->getStaticSquareColor().rgba(), c.color.rgba());
            }
            g_map.removeCreatureById(wire.id);
        }
    }
}

TEST_F(WorldReadersTest, TheCommonFieldsAreAppliedInEveryProfile)
{
    for (const auto& p : kVersionProfiles) {
        SCOPED_TRACE(p.name);
        // With these features on, all the fields set below are on the wire in each profile, so one
        // list of expectations fits them all.
        useProfile(p, {Crv::kFeatureThingMarks, Crv::kFeatureCreatureEmblems, Crv::kFeatureCreatureIcons,
                       Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons, Crv::kFeaturePlayerMounts});
        CreatureWire wire;
        wire.id = 0x10000400;
        wire.type = 2;
        wire.health = 55;
        wire.direction = Crv::East;
        wire.lightIntensity = 3;
        wire.lightColor = 180;
        wire.speed = 310;
        wire.skull = 4;
        wire.shield = 2;
        wire.emblem = 1;
        wire.icon = 7;
        wire.unpassable = false;
        const CreaturePtr creature = readCreature(wire);
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getHealthPercent(), 55);
        EXPECT_EQ(creature->getDirection(), Crv::East);
        EXPECT_EQ(creature->getOutfit().getId(), ids::kLook);
        EXPECT_EQ(creature->getSpeed(), 310);
        EXPECT_EQ(creature->getLight().intensity, 3);
        EXPECT_EQ(creature->getLight().color, 180);
        EXPECT_EQ(creature->getSkull(), 4);
        EXPECT_EQ(creature->getShield(), 2);
        EXPECT_EQ(creature->getEmblem(), 1);
        EXPECT_EQ(creature->getIcon(), 7);
        // Under the marks feature the type comes a second time, in front of the mark. That is why
        // 2 is expected at 860 too, where the class of the object goes by the id.
        EXPECT_EQ(creature->getType(), 2);
        // The wire speaks of unpassable, the creature of passable, so false on the wire has to
        // come out as true.
        EXPECT_TRUE(creature->isPassable());
        // A known creature carries no emblem byte.
        wire.marker = 0x62;
        // The health differs from the first read, which shows that the update was applied to the
        // creature found and not merely skipped over.
        wire.health = 20;
        EXPECT_EQ(readCreature(wire), creature);
        EXPECT_EQ(creature->getHealthPercent(), 20);
        g_map.removeCreatureById(wire.id);
    }
}

// Whole descriptions as the server sends them, field by field in wire order.
TEST_F(WorldReadersTest, CreatureDescriptionsByteForByte)
{
    // The wolf's first master below is this id, which makes it the player's own summon until its
    // second master is read.
    m_player->setId(0x10000001);
    // The knight names paper doll 40 and effect 1. Both have to be registered beforehand, as
    // unknown ids are read but not attached.
    g_paperdolls.set(40, ids::kLook);
    g_attachedEffects.registerByThing(1, "aura", ids::kLootEffect, ThingCategoryEffect);
    const auto read = [&](const char* hex) {
        return readAll(testsupport::bytesOf(hex),
                       [&](const InputMessagePtr& msg) { return gameprotocol::getCreature(*m_protocol, msg); });
    };

    useProfile(profile(860));
    // Marker, id to forget, id, name length and name; then health 0x64 = 100, direction, a look of
    // one byte with four colours, light, speed 0x00DC = 220, skull, shield and the unpassable
    // byte. Numbers are little-endian.
    const CreaturePtr rat = read("61 00  00 00 00 00  01 00 00 40  03 00 52 61 74"
                                 "  64  02  80 01 02 03 04  05 d7  dc 00  01 02  01");
    ASSERT_TRUE(rat);
    EXPECT_TRUE(rat->isMonster());
    EXPECT_EQ(rat->getName(), "Rat");
    EXPECT_EQ(rat->getHealthPercent(), 100);
    EXPECT_EQ(rat->getDirection(), Crv::South);
    EXPECT_EQ(rat->getOutfit().getId(), ids::kLook);
    EXPECT_EQ(rat->getOutfit().getHead(), 1);
    EXPECT_EQ(rat->getOutfit().getFeet(), 4);
    EXPECT_EQ(rat->getLight().intensity, 5);
    EXPECT_EQ(rat->getLight().color, 215);
    EXPECT_EQ(rat->getSpeed(), 220);
    EXPECT_EQ(rat->getSkull(), 1);
    EXPECT_EQ(rat->getShield(), 2);
    EXPECT_FALSE(rat->isPassable());

    // Type, mark and the word after it.
    useProfile(profile(1098), {Crv::kFeatureThingMarks});
    // The type byte 01 sits between id and name. After speed 0x012C = 300, skull and shield it is
    // repeated, followed by mark 0x2B = 43, a word that is read and not checked, and an unpassable
    // byte of 0.
    const CreaturePtr caveRat = read("61 00  00 00 00 00  02 00 00 40  01  08 00 63 61 76 65 20 72 61 74"
                                     "  32  01  80 05 06 07 08  00 00  2c 01  00 00  01  2b 34 12  00");
    ASSERT_TRUE(caveRat);
    EXPECT_TRUE(caveRat->isMonster());
    EXPECT_EQ(caveRat->getName(), "Cave Rat");
    EXPECT_EQ(caveRat->getHealthPercent(), 50);
    EXPECT_EQ(caveRat->getDirection(), Crv::East);
    EXPECT_EQ(caveRat->getOutfit().getHead(), 5);
    EXPECT_EQ(caveRat->getOutfit().getFeet(), 8);
    EXPECT_EQ(caveRat->getSpeed(), 300);
    EXPECT_EQ(caveRat->getType(), 1);
    EXPECT_TRUE(caveRat->isStaticSquareVisible());
    EXPECT_EQ(caveRat->getStaticSquareColor().rgba(), Color(51, 51, 51, 255).rgba());
    EXPECT_TRUE(caveRat->isPassable());

    // A summon of the local player by its first master, of another by the
    // second, which wins; icons after the speed, a byte after the mark.
    useProfile(profile(1281), {Crv::kFeatureThingMarks});
    // Type 3 brings the master's id 0x10000001 with it. After the speed come an icon count of 1
    // and the icon 05 02 08 00, then skull and shield, type 3 again with master 0x10000009, mark
    // 0xFF, one more byte and the unpassable byte.
    const CreaturePtr wolf = read("61 00  00 00 00 00  10 00 00 40  03 01 00 00 10  04 00 57 6f 6c 66"
                                  "  5a  03  81 00 00 00 00  03 b4  96 00  01 05 02 08 00  00 03"
                                  "  03 09 00 00 10  ff  07  01");
    ASSERT_TRUE(wolf);
    EXPECT_TRUE(wolf->isMonster());
    EXPECT_EQ(wolf->getName(), "Wolf");
    EXPECT_EQ(wolf->getDirection(), Crv::West);
    EXPECT_EQ(wolf->getOutfit().getId(), ids::kOtherLook);
    EXPECT_EQ(wolf->getLight().intensity, 3);
    EXPECT_EQ(wolf->getLight().color, 180);
    EXPECT_EQ(wolf->getSpeed(), 150);
    EXPECT_EQ(wolf->getIcons(), (std::vector<Creature::Icon>{{5, 2, 8}}));
    EXPECT_EQ(wolf->getShield(), 3);
    EXPECT_EQ(wolf->getMasterId(), 0x10000009u);
    // The master read last is not the local player, so the summon ends up as type 4 although both
    // type bytes say 3.
    EXPECT_EQ(wolf->getType(), 4);
    EXPECT_FALSE(wolf->isStaticSquareVisible());
    EXPECT_FALSE(wolf->isPassable());

    useProfile(profile(1412), {Crv::kFeaturePlayerMounts, Crv::kFeatureCreatureEmblems, Crv::kFeatureThingMarks,
                               Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons, Crv::kFeatureCreatureIcons,
                               Crv::kFeatureCreatureShaders, Crv::kFeatureCreatureAttachedEffects,
                               Crv::kFeatureWingsAurasEffects, Crv::kFeatureCreaturePaperdolls});
    // With all features on, addons, mount with its four colours, wings, aura, effect and shader
    // name follow the look. After shield come emblem, type, vocation, icon, mark, one more byte
    // and unpassable, and then the lists: one paper doll, the shader "ghost", one effect id.
    const CreaturePtr knight = read("61 00  00 00 00 00  05 00 00 10  00  06 00 6b 6e 69 67 68 74"
                                    "  4b  00  80 00 0a 0b 0c 0d 02  81 00 01 02 03 04"
                                    "  05 00 06 00 07 00  04 00 67 6c 6f 77  07 c8  c8 00  00  03 01  02"
                                    "  00 04  06  01  00  00"
                                    "  01 28 00 ff 00 00 00 00 00 00 00  05 00 67 68 6f 73 74  01 01 00");
    ASSERT_TRUE(knight);
    EXPECT_TRUE(knight->isPlayer());
    EXPECT_EQ(knight->getName(), "Knight");
    EXPECT_EQ(knight->getHealthPercent(), 75);
    EXPECT_EQ(knight->getDirection(), Crv::North);
    const Outfit& outfit = knight->getOutfit();
    EXPECT_EQ(outfit.getId(), ids::kLook);
    EXPECT_EQ(outfit.getHead(), 10);
    EXPECT_EQ(outfit.getFeet(), 13);
    EXPECT_EQ(outfit.getAddons(), 2);
    EXPECT_EQ(outfit.getMount(), ids::kOtherLook);
    // Wings, aura, effect and outfit shader are read (the outfit tests check
    // their values); a creature's stored outfit drops them under this feature.
    EXPECT_EQ(knight->getLight().intensity, 7);
    EXPECT_EQ(knight->getLight().color, 200);
    EXPECT_EQ(knight->getSpeed(), 200);
    EXPECT_TRUE(knight->getIcons().empty());
    EXPECT_EQ(knight->getSkull(), 3);
    EXPECT_EQ(knight->getShield(), 1);
    EXPECT_EQ(knight->getEmblem(), 2);
    EXPECT_EQ(knight->getVocation(), 4);
    EXPECT_EQ(knight->getIcon(), 6);
    EXPECT_EQ(knight->getStaticSquareColor().rgba(), Color(0, 0, 51, 255).rgba());
    EXPECT_TRUE(knight->isPassable());
    EXPECT_TRUE(knight->hasPaperdoll(40));
    ASSERT_EQ(knight->getAttachedEffects().size(), 1u);
    EXPECT_EQ(knight->getAttachedEffects()[0]->getId(), 1);
}

// Both sides of every version at which a creature or an item gains or loses
// a field: each side reads exactly its own bytes.
TEST_F(WorldReadersTest, VersionBoundariesOfCreaturesAndItems)
{
    // The two turn cases need a creature that is on the map already, since marker 0x63 brings no
    // description. Their hex holds this id.
    const CreaturePtr turned = placeMonster(0x40000070, Position(1000, 1000, 7));
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        const char* hex;
        // Looks at what the bytes alone do not prove. It is empty for the item cases, where
        // reading exactly the given bytes is the whole test.
        std::function<void(const ThingPtr&)> check;
    };
    // An unchecked cast, so it may be used only where the case reads a creature.
    const auto creature = [](const ThingPtr& thing) { return std::static_pointer_cast<Creature>(thing); };
    // The creatures are as small as they can be: a name of one letter, no colours and no light.
    // Two neighbouring cases differ just in the field that comes or goes, so a limit that is off
    // by one version leaves a byte over or runs out of them.
    const std::vector<Case> cases = {
        {"853 has no unpassable byte",
         853,
         {},
         "61 00 00 00 00 00 01 00 00 40 01 00 61 64 02 80 00 00 00 00 00 00 64 00 00 00",
         [&](const ThingPtr& t) { EXPECT_FALSE(creature(t)->isPassable()); }},
        {"854 has one",
         854,
         {},
         "61 00 00 00 00 00 01 00 00 40 01 00 61 64 02 80 00 00 00 00 00 00 64 00 00 00 00",
         [&](const ThingPtr& t) { EXPECT_TRUE(creature(t)->isPassable()); }},
        {"909 takes the kind from the id",
         909,
         {},
         "61 00 00 00 00 00 02 00 00 10 01 00 61 64 02 80 00 00 00 00 00 00 64 00 00 00 00",
         [&](const ThingPtr& t) { EXPECT_TRUE(creature(t)->isPlayer()); }},
        {"910 from the type byte",
         910,
         {},
         "61 00 00 00 00 00 03 00 00 10 01 01 00 61 64 02 80 00 00 00 00 00 00 64 00 00 00 00",
         [&](const ThingPtr& t) { EXPECT_TRUE(creature(t)->isMonster()); }},
        {"952 turns without an unpassable byte",
         952,
         {},
         "63 00 70 00 00 40 03",
         [&](const ThingPtr& t) {
             // 952 sends no unpassable byte, so the creature keeps the state it was given before
             // the read.
             EXPECT_EQ(creature(t)->getDirection(), Crv::West);
             EXPECT_FALSE(creature(t)->isPassable());
         }},
        {"953 turns with one",
         953,
         {},
         "63 00 70 00 00 40 03 00",
         [&](const ThingPtr& t) {
             // The extra 00 says that the creature is not unpassable. As it was set to not
             // passable before the read, the change can only come from this byte.
             EXPECT_EQ(creature(t)->getDirection(), Crv::West);
             EXPECT_TRUE(creature(t)->isPassable());
         }},
        {"1280 has no icons, vocation, trailing byte or mount colours",
         1280,
         {Crv::kFeaturePlayerMounts},
         "61 00 00 00 00 00 04 00 00 10 00 01 00 61 64 02 80 00 00 00 00 81 00 00 00 64 00 00 00 00",
         [&](const ThingPtr& t) { EXPECT_EQ(creature(t)->getOutfit().getMount(), ids::kOtherLook); }},
        {"1281 has them all",
         1281,
         {Crv::kFeaturePlayerMounts},
         "61 00 00 00 00 00 05 00 00 10 00 01 00 61 64 02 80 00 00 00 00 81 00 01 02 03 04 00 00 64 00"
         " 00 00 00 03 00 00",
         [&](const ThingPtr& t) {
             // After the mount come its four colours, light, speed, an icon count of 0, skull,
             // shield, the vocation 03, one trailing byte and the unpassable byte. No type is
             // repeated, as the marks feature is off.
             EXPECT_EQ(creature(t)->getOutfit().getMount(), ids::kOtherLook);
             EXPECT_EQ(creature(t)->getVocation(), 3);
         }},
        {"1280 items carry a mark byte", 1280, {Crv::kFeatureThingMarks}, "65 00 09", nullptr},
        {"1281 items do not", 1281, {Crv::kFeatureThingMarks}, "65 00", nullptr},
        {"1331 kind 9 has one value", 1331, {Crv::kFeatureContainerData}, "67 00 09 07 00 00 00", nullptr},
        {"1332 kind 9 has two", 1332, {Crv::kFeatureContainerData}, "67 00 09 07 00 00 00 08 00 00 00", nullptr},
        {"1331 kind 11 has two values",
         1331,
         {Crv::kFeatureContainerData},
         "67 00 0b 07 00 00 00 08 00 00 00",
         nullptr},
        {"1332 kind 11 has three",
         1332,
         {Crv::kFeatureContainerData},
         "67 00 0b 07 00 00 00 08 00 00 00 09 00 00 00",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These versions are not in the shared table, so the profile is made here with the same
        // number for both of its versions.
        useProfile({c.name, c.version, c.version, {}}, c.features);
        // Resets the shared creature before each case, or the turn at 953 would leave its state to
        // the cases after it.
        turned->setPassable(false);
        const ThingPtr thing = readThing(testsupport::bytesOf(c.hex));
        ASSERT_TRUE(thing);
        if (c.check)
            c.check(thing);
        // The placed creature has to stay on the map for the turn cases; the ones made by a read
        // are taken off again.
        if (thing != turned && thing->isCreature())
            g_map.removeCreatureById(creature(thing)->getId());
    }
}

TEST_F(WorldReadersTest, OldVersionsCountEveryCreatureAsUnpassable)
{
    // 853 is the last version without the unpassable byte. The wire asks for a passable creature,
    // but the reader has no byte to learn that from and falls back on unpassable.
    useProfile({"853", 853, 853, {}});
    CreatureWire wire;
    wire.id = 0x10000500;
    wire.unpassable = false;
    const CreaturePtr creature = readCreature(wire);
    ASSERT_TRUE(creature);
    EXPECT_FALSE(creature->isPassable());
}

TEST_F(WorldReadersTest, ADirectionBeyondTheEightTurnsNothing)
{
    useProfile(profile(1098));
    CreatureWire wire;
    wire.id = 0x10000510;
    wire.direction = Crv::North;
    const CreaturePtr creature = readCreature(wire);
    ASSERT_TRUE(creature);
    // 200 is no direction: both the full update and the short turn must read the byte and then
    // leave the creature facing north. The pattern is checked as well because it follows the
    // direction when the creature is drawn.
    for (const uint8_t marker : {0x62, 0x63}) {
        wire.marker = marker;
        wire.direction = 200;
        readCreature(wire);
        EXPECT_EQ(creature->getDirection(), Crv::North);
        EXPECT_EQ(creature->getPatternX(), 0);
    }
}

TEST_F(WorldReadersTest, VocationsAreStoredAboveTheModernVersion)
{
    // The marks feature puts a type byte right in front of the vocation. Running with and without
    // it shows that the vocation is found in both layouts.
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "with marks" : "without marks");
        useProfile(profile(1340));
        g_game.setFeature(Crv::kFeatureThingMarks, marks);
        CreatureWire wire;
        wire.id = 0x10000600;
        wire.vocation = 4;
        const CreaturePtr creature = readCreature(wire);
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getVocation(), 4);
        g_map.removeCreatureById(wire.id);
    }
}

TEST_F(WorldReadersTest, OutfitsOfEveryKind)
{
    useProfile(profile(1098), {Crv::kFeatureLooktypeU16, Crv::kFeaturePlayerAddons});
    // Look type 0 means that a second word names an item. If that is 0 too, the outfit becomes the
    // effect for an empty look; otherwise it becomes the item, as in the next read.
    const Outfit effect = readOutfit(Bytes().u16(0).u16(0).bytes(), false);
    EXPECT_EQ(effect.getCategory(), ThingCategoryEffect);
    EXPECT_EQ(effect.getAuxId(), ids::kEmptyLookEffect);

    const Outfit item = readOutfit(Bytes().u16(0).u16(ids::kCommon).bytes(), false);
    EXPECT_EQ(item.getCategory(), ThingCategoryItem);
    EXPECT_EQ(item.getAuxId(), ids::kCommon);

    // A look with a type other than 0 goes on with head, body, legs and feet, and with the addons
    // byte under its feature. There is no second word in this form.
    const Outfit creature = readOutfit(Bytes().u16(ids::kLook).u8(10).u8(20).u8(30).u8(40).u8(3).bytes(), false);
    EXPECT_EQ(creature.getCategory(), ThingCategoryCreature);
    EXPECT_EQ(creature.getId(), ids::kLook);
    EXPECT_EQ(creature.getHead(), 10);
    EXPECT_EQ(creature.getFeet(), 40);
    EXPECT_EQ(creature.getLegsColor().rgba(), Outfit::getColor(30).rgba());
    EXPECT_EQ(creature.getAddons(), 3);

    nettest::LogCapture log;
    // An unknown look is logged and stored as 0, but its four colours and addons byte are still
    // read, so the fields after it stay in step.
    EXPECT_EQ(readOutfit(Bytes().u16(4000).u8(0).u8(0).u8(0).u8(0).u8(0).bytes(), false).getId(), 0);
    EXPECT_TRUE(log.hasError("invalid outfit looktype 4000"));
    EXPECT_EQ(readOutfit(Bytes().u16(0).u16(4000).bytes(), false).getAuxId(), 0);
    EXPECT_TRUE(log.hasError("invalid outfit looktypeex 4000"));
}

TEST_F(WorldReadersTest, MountsWingsAndShadersOnlyWithTheMountFlag)
{
    struct Case
    {
        uint16_t version;
        // What follows the look up to the wings. At 1098 it is the mount's id alone.
        std::string mountBytes;
    };
    // Above 1280 a mount carries four colours.
    const std::vector<Case> cases = {
        {1098, Bytes().u16(ids::kOtherLook).bytes()},
        {1281, Bytes().u16(ids::kOtherLook).u8(1).u8(2).u8(3).u8(4).bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        useProfile(profile(c.version), {Crv::kFeaturePlayerMounts, Crv::kFeatureWingsAurasEffects});
        // The wide look feature is off here, so the look takes one byte. The same five bytes open
        // both reads below.
        const std::string look = Bytes().u8(ids::kLook).u8(1).u8(2).u8(3).u8(4).bytes();
        // The mount and wings features are on, yet the bytes end after the colours. The flag alone
        // has to keep the reader from looking for more.
        const Outfit bare = readOutfit(look, false);
        EXPECT_EQ(bare.getMount(), 0);
        EXPECT_EQ(bare.getWing(), 0);
        EXPECT_EQ(bare.getShader(), "");
        // The order is fixed: mount, its colours where the version has them, wings, aura, effect,
        // shader name. Distinct values 5, 6 and 7 would show a swap.
        const Outfit full = readOutfit(look + c.mountBytes + Bytes().u16(5).u16(6).u16(7).string("glow").bytes(), true);
        EXPECT_EQ(full.getMount(), ids::kOtherLook);
        EXPECT_EQ(full.getWing(), 5);
        EXPECT_EQ(full.getAura(), 6);
        EXPECT_EQ(full.getEffect(), 7);
        EXPECT_EQ(full.getShader(), "glow");
    }
    // Without a mount no colours follow, above 1280 as well.
    useProfile(profile(1281), {Crv::kFeaturePlayerMounts});
    // Look 0 brings the item word, here 0 as well, and then the mount word 0. Four colour bytes
    // read after it would run past the end.
    EXPECT_EQ(readOutfit(Bytes().u8(0).u16(0).u16(0).bytes(), true).getMount(), 0);
}

TEST_F(WorldReadersTest, AMessageEndingInsideSkippedFieldsIsCutShort)
{
    struct Case
    {
        const char* name;
        std::vector<Crv::GameFeature> features;
        std::string bytes;
        // Chooses the reader: true for getItem, false for getOutfit with the mount flag.
        bool item;
    };
    const std::string look = Bytes().u8(ids::kLook).u8(1).u8(2).u8(3).u8(4).bytes();
    const std::string podium = Bytes().u16(ids::kPodium).bytes();
    // These bytes are passed over and not stored, so the end of the message has to be noticed by
    // the skip itself. In the podium cases look 0 and mount 0 leave out their colours, which
    // brings the cut to the part the case is named for.
    const std::vector<Case> cases = {
        {"a mount without its colours", {Crv::kFeaturePlayerMounts}, look + Bytes().u16(7).bytes(), false},
        {"a mount with two of its colours",
         {Crv::kFeaturePlayerMounts},
         look + Bytes().u16(7).u8(1).u8(2).bytes(),
         false},
        {"a podium inside its look",
         {Crv::kFeaturePodiums},
         podium + Bytes().u16(ids::kLook).u8(1).u8(2).bytes(),
         true},
        {"a podium inside its mount colours",
         {Crv::kFeaturePodiums},
         podium + Bytes().u16(0).u16(9).u8(1).bytes(),
         true},
        {"a podium inside its last two bytes",
         {Crv::kFeaturePodiums},
         podium + Bytes().u16(0).u16(0).u8(1).bytes(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(profile(1281), c.features);
        const InputMessagePtr msg = Bytes().raw(c.bytes).message();
        try {
            if (c.item)
                gameprotocol::getItem(msg);
            else
                gameprotocol::getOutfit(msg, true);
            // Reached only if the reader returned normally. The failure is recorded without
            // leaving the loop, so the other cases still run.
            ADD_FAILURE() << "read as complete";
        } catch (const stdext::exception& failure) {
            EXPECT_STREQ(failure.what(), "InputMessage eof reached");
        }
        // Throwing is not enough: the read position must not have been moved past the last byte
        // before the end was noticed.
        EXPECT_LE(msg->getReadSize(), int(c.bytes.size())) << "the read passed the end";
    }
}

TEST_F(WorldReadersTest, ItemFieldsFollowTheirTypesAndFeatures)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        std::string bytes;
        // The count the item must report. It is 1 for things that do not stack, so a mark of 9 or
        // a kit number of 4 taken for a count would show.
        int count;
    };
    // In the loot case the flag 1 is followed by a word of four bytes and then by the obtain flag
    // 0. The podium case has a look with five bytes, a mount with four colours and two closing
    // bytes; with the item look feature, look 0 is followed by an item id instead.
    const std::vector<Case> cases = {
        {"a plain item", 1098, {}, Bytes().u16(ids::kCommon).bytes(), 1},
        {"a mark byte up to 1280", 1098, {Crv::kFeatureThingMarks}, Bytes().u16(ids::kCommon).u8(9).bytes(), 1},
        {"no mark byte above 1280", 1281, {Crv::kFeatureThingMarks}, Bytes().u16(ids::kCommon).bytes(), 1},
        {"a count byte", 1098, {}, Bytes().u16(ids::kStackable).u8(37).bytes(), 37},
        {"a count word", 1098, {Crv::kFeatureCountU16}, Bytes().u16(ids::kStackable).u16(300).bytes(), 300},
        {"an animation phase", 1098, {Crv::kFeatureItemAnimationPhase}, Bytes().u16(ids::kAnimated).u8(1).bytes(), 1},
        {"a deco kit", 1412, {Crv::kFeatureDecorationKits}, Bytes().u16(ids::kDecoKit).u16(4).bytes(), 1},
        {"loot and obtain flags",
         1281,
         {Crv::kFeatureQuickLoot, Crv::kFeatureContainerObtainFlags},
         Bytes().u16(ids::kContainer).u8(1).u32(5).u8(0).bytes(),
         1},
        {"a podium with a look",
         1281,
         {Crv::kFeaturePodiums},
         Bytes()
             .u16(ids::kPodium)
             .u16(ids::kLook)
             .raw(std::string(5, '\1'))
             .u16(9)
             .raw(std::string(4, '\1'))
             .u8(0)
             .u8(1)
             .bytes(),
         1},
        {"a podium with an item look",
         1281,
         {Crv::kFeaturePodiums, Crv::kFeaturePodiumItemLook},
         Bytes().u16(ids::kPodium).u16(0).u16(ids::kCommon).u16(0).u8(0).u8(1).bytes(),
         1},
        {"shader and tooltip",
         1412,
         {Crv::kFeatureItemShaders, Crv::kFeatureItemTooltips},
         Bytes().u16(ids::kCommon).string("shine").string("a tip").bytes(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(profile(c.version), c.features);
        const ItemPtr item = readItem(c.bytes);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getCount(), c.count);
    }
    useProfile(profile(1412), {Crv::kFeatureItemTooltips});
    // Read on its own, without the shader feature, so the string right after the id must be taken
    // as the tooltip.
    EXPECT_EQ(readItem(Bytes().u16(ids::kCommon).string("a tip").bytes())->getTooltip(), "a tip");
}

TEST_F(WorldReadersTest, TierDurationAndChargesAreKept)
{
    useProfile(profile(1412), {Crv::kFeatureItemTiers, Crv::kFeatureItemDurations, Crv::kFeatureItemCharges});
    // The tier byte goes with the item type and not just with the feature: the classified item has
    // one, while the common item ends after its id.
    EXPECT_EQ(readItem(Bytes().u16(ids::kClassified).u8(3).bytes())->getTier(), 3);
    EXPECT_EQ(readItem(Bytes().u16(ids::kCommon).bytes())->getTier(), 0) << "an item without a class has no tier";
    // Duration and charges are four bytes each, with one more byte after them. The different
    // values 600 and 12 would show if the two were swapped.
    const ItemPtr expiring = readItem(Bytes().u16(ids::kExpiring).u32(600).u8(0).u32(12).u8(0).bytes());
    EXPECT_EQ(expiring->getDurationTime(), 600u);
    EXPECT_EQ(expiring->getCharges(), 12u);
}

TEST_F(WorldReadersTest, ContainerDataKindsReadTheirOwnFields)
{
    struct Case
    {
        uint8_t kind;
        // How many words of four bytes follow the kind below version 1332. Kinds 9 and 11 gain one
        // from 1332 on; the others listed stay as they are.
        int valuesBefore1332;
        int valuesFrom1332;
    };
    // The kinds without fields are listed too, among them 12 and 200 past the last one that has
    // any. They must read their kind byte and nothing more.
    const std::vector<Case> cases = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 2},  {4, 0, 0},  {5, 0, 0},  {6, 0, 0},
                                     {7, 0, 0}, {8, 1, 1}, {9, 1, 2}, {10, 0, 0}, {11, 2, 3}, {12, 0, 0}, {200, 0, 0}};
    for (const uint16_t version : {1281, 1340}) {
        // Quick loot is switched on as well, but no bytes are written for it. Container data has
        // to take its place and not come on top of it.
        useProfile(profile(version), {Crv::kFeatureContainerData, Crv::kFeatureQuickLoot});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(version) + " kind " + std::to_string(c.kind));
            Bytes bytes;
            bytes.u16(ids::kContainer).u8(c.kind);
            for (int i = 0; i < (version >= 1332 ? c.valuesFrom1332 : c.valuesBefore1332); ++i)
                bytes.u32(7);
            const ItemPtr item = readItem(bytes.bytes());
            ASSERT_TRUE(item);
            const auto& effects = item->getAttachedEffects();
            // Kind 4 is the one that marks the item with an effect. It has no values of its own,
            // so the effect comes from the kind byte alone.
            EXPECT_EQ(effects.size(), c.kind == 4 ? 1u : 0u);
            if (c.kind == 4 && !effects.empty()) {
                EXPECT_EQ(effects[0]->getThingId(), ids::kLootEffect);
                EXPECT_EQ(effects[0]->getThingCategory(), ThingCategoryEffect);
                // Effects that are not permanent are cleared when a list is applied, as the
                // attached effects test below shows for creatures.
                EXPECT_TRUE(effects[0]->isPermanent());
            }
        }
    }
}

TEST_F(WorldReadersTest, PaperdollsOverrideTheirTemplate)
{
    // The template that reads of id 40 start from. Its values are all different, so a colour taken
    // from the wrong part would be noticed.
    const PaperdollPtr registered = g_paperdolls.set(40, ids::kLook);
    ASSERT_TRUE(registered);
    registered->setPriority(6);
    registered->setHeadColor(11);
    registered->setBodyColor(12);
    registered->setLegsColor(13);
    registered->setFeetColor(14);
    const auto read = [&](const std::string& bytes) {
        return readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getPaperdoll(msg); });
    };
    // Priority 255 and colour 0 mean "keep the template's": the result has priority 6 and the
    // colours 11 to 14. It has to be an object of its own, as the next read changes these values.
    const PaperdollPtr kept = read(paperdollBytes(40, 255, 0, 0, 0, 0, 0));
    ASSERT_TRUE(kept);
    EXPECT_NE(kept, registered);
    EXPECT_EQ(kept->getPriority(), 6);
    EXPECT_EQ(kept->getHeadColor(), 11);
    EXPECT_EQ(kept->getFeetColor(), 14);

    // The first colour, 50, goes to all parts, and then a part with a colour of its own overrides
    // it. Body becomes 60, while head and legs were sent as 0 and stay at 50.
    const PaperdollPtr recoloured = read(paperdollBytes(40, 2, 50, 0, 60, 0, 0, "unknown shader"));
    ASSERT_TRUE(recoloured);
    EXPECT_EQ(recoloured->getPriority(), 2);
    EXPECT_EQ(recoloured->getHeadColor(), 50);
    EXPECT_EQ(recoloured->getBodyColor(), 60);
    EXPECT_EQ(recoloured->getLegsColor(), 50);
    EXPECT_EQ(registered->getHeadColor(), 11) << "the template stays as it was";

    // Id 41 has no template. The result is null, but the name at the end must be read too.
    EXPECT_EQ(read(paperdollBytes(41, 1, 1, 1, 1, 1, 1, "x")), nullptr);

    useProfile(profile(1412), {Crv::kFeatureCreaturePaperdolls});
    CreatureWire wire;
    wire.id = 0x10000700;
    // The list holds a known and an unknown paper doll. The unknown one is left out and does not
    // stop the rest of the creature from being read.
    wire.paperdolls = {paperdollBytes(40, 255, 0, 0, 0, 0, 0), paperdollBytes(41, 1, 0, 0, 0, 0, 0)};
    const CreaturePtr creature = readCreature(wire);
    ASSERT_TRUE(creature);
    EXPECT_EQ(creature->getPaperdolls().size(), 1u);
    EXPECT_TRUE(creature->hasPaperdoll(40));
}

TEST_F(WorldReadersTest, IconsReplaceTheCreaturesList)
{
    const CreaturePtr monster = placeMonster(0x40000800, Position(1000, 1000, 7));
    const auto read = [&](const std::string& bytes, uint32_t id) {
        parseAll(bytes, [&](const InputMessagePtr& msg) { gameprotocol::addCreatureIcon(msg, id); });
    };
    // A count, then two bytes and a word for each icon: 1, 0, 3 and 9, 1, 0. The list takes the
    // place of the old one, so the count of 0 in the next message empties it.
    read(Bytes().u8(2).u8(1).u8(0).u16(3).u8(9).u8(1).u16(0).bytes(), monster->getId());
    EXPECT_EQ(monster->getIcons(), (std::vector<Creature::Icon>{{1, 0, 3}, {9, 1, 0}}));
    read(Bytes().u8(0).bytes(), monster->getId());
    EXPECT_TRUE(monster->getIcons().empty());
    // No creature has this id. The icons must still be read to the end, with nothing to give them
    // to.
    read(Bytes().u8(1).u8(1).u8(0).u16(3).bytes(), 0x40000801);

    // Above 1280 a creature's description carries its icons.
    useProfile(profile(1412));
    CreatureWire wire;
    wire.marker = 0x62;
    wire.id = monster->getId();
    std::string bytes = testsupport::creatureBytes(wire);
    // The writer sends an empty list; put one icon in its place.
    const size_t iconsAt = bytes.size() - 6;
    // The one count byte 0 gives way to five bytes: count 1, then 4, 2 and the word 8.
    bytes.replace(iconsAt, 1, Bytes().u8(1).u8(4).u8(2).u16(8).bytes());
    readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getCreature(*m_protocol, msg); });
    EXPECT_EQ(monster->getIcons(), (std::vector<Creature::Icon>{{4, 2, 8}}));
}

TEST_F(WorldReadersTest, AttachedEffectsAreNotAttachedTwice)
{
    const AttachedEffectPtr permanent =
        g_attachedEffects.registerByThing(1, "permanent", ids::kLootEffect, ThingCategoryEffect);
    ASSERT_TRUE(permanent);
    g_attachedEffects.registerByThing(2, "temporary", ids::kLootEffect, ThingCategoryEffect);
    useProfile(profile(1412), {Crv::kFeatureCreatureAttachedEffects});
    const CreaturePtr monster = placeMonster(0x40000900, Position(1000, 1000, 7));
    const AttachedEffectPtr kept = g_attachedEffects.getById(1);
    // Effect 1 is made permanent so that it survives when the creature's temporary effects are
    // cleared. Effect 2 stays temporary and is the one to be cleared.
    kept->setPermanent(true);
    monster->attachEffect(kept);
    const AttachedEffectPtr dropped = g_attachedEffects.getById(2);
    monster->attachEffect(dropped);

    CreatureWire wire;
    wire.marker = 0x62;
    wire.id = monster->getId();
    // 1 is attached already and must not come twice, 2 is cleared and comes back as a new object,
    // and 77 is not registered and is passed over.
    wire.attachedEffects = {1, 2, 77};
    readCreature(wire);
    std::vector<uint16_t> present;
    for (const auto& effect : monster->getAttachedEffects())
        present.push_back(effect->getId());
    // The order of attachment is not part of the rule: the permanent effect stays where it was
    // while the other is added again.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<uint16_t>{1, 2}));
    for (const auto& effect : monster->getAttachedEffects()) {
        if (effect->getId() == 2) {
            EXPECT_NE(effect, dropped) << "the temporary one is cleared and attached anew";
            EXPECT_FALSE(effect->isPermanent());
        }
    }
}

TEST_F(WorldReadersTest, MappedThingsByPositionOrCreatureId)
{
    const Position position(1001, 1000, 7);
    g_map.addThing(Item::create(ids::kGround), position);
    const CreaturePtr monster = placeMonster(0x40000A00, position);
    const auto read = [&](const std::string& bytes) {
        return readAll(bytes, [&](const InputMessagePtr& msg) { return gameprotocol::getMappedThing(msg); });
    };
    // 0xFFFF in the place of x means that a creature id of four bytes follows. Any other first
    // word is the x of a position, with y, floor and stack position after it.
    EXPECT_EQ(read(Bytes().u16(0xFFFF).u32(monster->getId()).bytes()), monster);
    // The ground was put down first and takes stack position 0, which leaves 1 for the monster.
    EXPECT_EQ(read(Bytes().position(position).u8(1).bytes()), monster);
    EXPECT_TRUE(read(Bytes().position(position).u8(0).bytes())->isGround());

    nettest::LogCapture log;
    // The log gives the id in decimal: 0x40000A01 is 1073744385. A lookup that fails returns null
    // and does not throw, and the id has been read by then.
    EXPECT_EQ(read(Bytes().u16(0xFFFF).u32(0x40000A01).bytes()), nullptr);
    EXPECT_TRUE(log.hasError("ProtocolGame::getMappedThing: no creature with id 1073744385"));
    EXPECT_EQ(read(Bytes().position(position).u8(5).bytes()), nullptr);
    EXPECT_TRUE(log.hasError("no thing at pos:1001,1000,7, stackpos:5"));
}

TEST_F(WorldReadersTest, PositionsAndVocationsOnTheWire)
{
    // All bits set is the position that counts as invalid. It is read like any other, and the
    // caller has to ask isValid.
    const Position read = readAll(Bytes().u16(65535).u16(65535).u8(255).bytes(),
                                  [&](const InputMessagePtr& m) { return gameprotocol::getPosition(m); });
    EXPECT_FALSE(read.isValid());
    OutputMessage out;
    clientmessage::addPosition(out, Position(0x1234, 0x5678, 9));
    // Positions are written as they are read: x and y as little-endian words and the floor as one
    // byte, five bytes in all.
    EXPECT_THAT(testsupport::bodyOf(out), testsupport::HexIs("34 12 78 56 09"));

    const CreaturePtr monster = placeMonster(0x40000B00, Position(1000, 1000, 7));
    parseAll(Bytes().u8(6).bytes(),
             [&](const InputMessagePtr& m) { gameprotocol::setCreatureVocation(m, monster->getId()); });
    EXPECT_EQ(monster->getVocation(), 6);
    // No creature has id 1. The vocation byte must be read all the same, so that the message ends
    // where it should.
    parseAll(Bytes().u8(6).bytes(), [&](const InputMessagePtr& m) { gameprotocol::setCreatureVocation(m, 1); });
}
