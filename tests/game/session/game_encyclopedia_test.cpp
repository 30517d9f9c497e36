// The session's entries for the character encyclopedia, the item detail, the
// highscores and the outfit window: each raises its g_game event with its
// values in order (records in their script forms, items as their script
// objects, tuples as arrays); the outfit window adds a preview creature with
// clones of the local player's effects and, with mounts, a mount preview.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/session/game_value_casts.h"
#include "game/session/named_items_test_support.h"
#include "game/session/server_news.h"

namespace {

namespace ids = testsupport::ids;
using testsupport::evalBool;
using testsupport::evalString;

// The tests call a servernews function and compare the text the recorder in m_events made of the
// resulting g_game event. Table keys are printed in a fixed order and strings are quoted, so one
// string comparison covers the event name, the argument order and the contents.
class GameEncyclopediaTest : public testsupport::NamedItemsTest
{
protected:
    // The record's script form as the recorder writes an argument.
    template<typename T>
    static std::string described(const T& record)
    {
        // Pushes the record onto the Lua stack, and setGlobal() takes it from there as the global
        // "described". Each call overwrites that global, which does no harm because the text is
        // returned as a string before the next call.
        push_luavalue(record);
        g_lua.setGlobal("described");
        return evalString("describe(described)");
    }
};

// Builds an inspection with one filled inventory entry and one default entry. The entry is named
// "sword" whichever item is passed, so a test can tell the item object from the name field.
EncyclopediaCharacterInspection inspectionOf(const ItemPtr& item)
{
    EncyclopediaCharacterInspection inspection;
    inspection.inspectionType = 1;
    // Printed in decimal in the expected event: 268435457.
    inspection.creatureId = 0x10000001;
    InspectionInventoryItem equipped;
    equipped.slot = 6;
    equipped.name = "sword";
    equipped.item = item;
    // 65535 is the largest 16-bit value and must reach the script unchanged.
    equipped.imbuements = {1, 65535};
    equipped.descriptions = {{"Attack", "14"}};
    // The second entry has no item, and its table is expected without an "item" key.
    inspection.inventoryItems = {equipped, InspectionInventoryItem{}};
    inspection.playerName = "Some One";
    inspection.outfit.setId(ids::kLook);
    inspection.outfit.setHead(5);
    inspection.playerDescriptions = {{"Level", "400"}, {"Vocation", "Knight"}};
    return inspection;
}

} // namespace

// Pairs each call with the exact event text it must raise. Where the text is written out, it also
// fixes the key names and the order of the record's fields; where described() supplies it, only
// the event name and the placing of the arguments are checked.
TEST_F(GameEncyclopediaTest, EachEntryRaisesItsEventWithItsValuesInOrder)
{
    // Each of these records gets one value other than its default, so an event that passed on an
    // empty record would not match. They are filled before the table below, because described()
    // runs while the table is being built.
    EncyclopediaCharacterGeneralStats general;
    // Larger than 32 bits can hold, so a narrowing on the way to the script would change the text.
    general.xperiencee = 6000000000ull;
    EncyclopediaCharacterOffenceStats offence;
    offence.critChanceEquipament = 0.5;
    EncyclopediaCharacterDefenceStats defence;
    defence.resistances = {{1, 2.5}};
    EncyclopediaCharacterMiscStats misc;
    misc.concoctions = {{7, 8}};
    const struct
    {
        // Run later, in the loop. The lambdas that capture by reference rely on the records above,
        // which live until the end of the test.
        std::function<void()> entry;
        std::string event;
    } cases[] = {
        {[&] {
             // Tuples become arrays counted from 1, and the empty tuple in the first list stays in
             // place as {}.
             servernews::processEncyclopediaCharacterGeneralStats(general, {{1, 2, 3}, {}}, {{4, 65535}});
         },
         "g_game.onParseEncyclopediaCharacterGeneralStats(" + described(general) +
             ", {[1]={[1]=1,[2]=2,[3]=3},[2]={}}, {[1]={[1]=4,[2]=65535}})"},
        {[] {
             // The seven numbers fill the record in declaration order, while the text lists its
             // keys alphabetically. That is why armor, the sixth field, shows 6 and comes first,
             // and weaponElement, the first field, shows 1.
             servernews::processEncyclopediaCharacterCombatStats({1, 2, 3, 4, 5, 6, 7}, 0.25, {{8}}, {{9, 10}},
                                                                 {11, 12}, {{13, 14}}, {{15, 16}, {17, 18}});
         },
         "g_game.onParseEncyclopediaCharacterCombatStats({armor=6,defense=5,haveBlessings=7,weaponElement=1,"
         "weaponElementDamage=3,weaponElementType=4,weaponMaxHitChance=2}, 0.25, {[1]={[1]=8}}, "
         "{[1]={[1]=9,[2]=10}}, {[1]=11,[2]=12}, {[1]={[1]=13,[2]=14}}, "
         "{[1]={[1]=15,[2]=16},[2]={[1]=17,[2]=18}})"},
        {[] { servernews::processEncyclopediaCharacterCombatStats({}, 0, {}, {}, {}, {}, {}); },
         "g_game.onParseEncyclopediaCharacterCombatStats({armor=0,defense=0,haveBlessings=0,weaponElement=0,"
         "weaponElementDamage=0,weaponElementType=0,weaponMaxHitChance=0}, 0, {}, {}, {}, {}, {})"},
        {[&] { servernews::processEncyclopediaCharacterOffenceStats(offence); },
         "g_game.onEncyclopediaCharacterOffenceStats(" + described(offence) + ")"},
        {[&] { servernews::processEncyclopediaCharacterDefenceStats(defence); },
         "g_game.onEncyclopediaCharacterDefenceStats(" + described(defence) + ")"},
        {[&] { servernews::processEncyclopediaCharacterMiscStats(misc); },
         "g_game.onEncyclopediaCharacterMiscStats(" + described(misc) + ")"},
        {[] {
             // 4000000000 is above 2147483647, the largest signed 32-bit number, so the timestamp
             // must be handled as unsigned all the way.
             servernews::processEncyclopediaCharacterRecentDeaths({{4000000000u, "Killed by a dragon."}});
         },
         R"(g_game.onEncyclopediaCharacterRecentDeaths({[1]={cause="Killed by a dragon.",timestamp=4000000000}}))"},
        {[] { servernews::processEncyclopediaCharacterRecentDeaths({}); },
         "g_game.onEncyclopediaCharacterRecentDeaths({})"},
        {[] {
             // The event is named RecentKills although the function says RecentPvpKills; scripts
             // have to handle the event's name.
             servernews::processEncyclopediaCharacterRecentPvpKills({{5, "Killed Some One.", 1}});
         },
         R"(g_game.onEncyclopediaCharacterRecentKills({[1]={description="Killed Some One.",status=1,timestamp=5}}))"},
        {[] {
             // Only the depot is filled, yet all five places appear as keys, the empty ones as {}.
             // The entry {3031, 0, 100} reads as item id, tier and amount.
             EncyclopediaCharacterItemSummary summary;
             summary.depot = {{3031, 0, 100}};
             servernews::processEncyclopediaCharacterItemSummary(summary);
         },
         "g_game.onUpdateEncyclopediaCharacterItemSummary({depot={[1]={amount=100,itemId=3031,tier=0}},inbox={},"
         "inventory={},stash={},store={}})"},
        {[] {
             // The colours 1 to 8 go to head, body, legs and feet, and then to the same four of
             // the mount. The outfit entry ends in type 1 and isCurrent 0 and the mount entry in
             // type 0 and isCurrent 1, so swapping the two fields would be noticed.
             servernews::processEncyclopediaCharacterAppearances({1, 2, 3, 4, 5, 6, 7, 8}, {{128, "Citizen", 3, 1, 0}},
                                                                 {{368, "Widow Queen", 0, 1}}, {});
         },
         "g_game.onParseEncyclopediaCharacterAppearances({lookBody=2,lookFeet=4,lookHead=1,lookLegs=3,"
         "lookMountBody=6,lookMountFeet=8,lookMountHead=5,lookMountLegs=7}, "
         R"({[1]={addons=3,isCurrent=0,lookType=128,name="Citizen",type=1}}, )"
         R"({[1]={isCurrent=1,mountId=368,name="Widow Queen",type=0}}, {}))"},
        {[] {
             // Here too the event has a name of its own, ending in Badges. The badges arrive as
             // arrays of id and name, not as tables with named keys.
             servernews::processEncyclopediaCharacterGeneralStatsBadge(1, 0, 255, "Some One",
                                                                       {{4000000000u, "Veteran"}, {2, "Rich"}});
         },
         R"(g_game.onParseEncyclopediaCharacterBadges(1, 0, 255, "Some One", )"
         R"({[1]={[1]=4000000000,[2]="Veteran"},[2]={[1]=2,[2]="Rich"}}))"},
        {[] { servernews::processEncyclopediaCharacterGeneralStatsBadge(0, 0, 0, "", {}); },
         R"(g_game.onParseEncyclopediaCharacterBadges(0, 0, 0, "", {}))"},
        {[] {
             // The score of 5000000000 needs more than 32 bits and the closing 4000000001 needs an
             // unsigned 32-bit type. Each highscore row becomes an array of eight values, in the
             // order of the record's fields.
             servernews::processHighscore("Antica", "All Worlds", 1, 2, {{0, "Antica"}, {4000000000u, "Belobra"}},
                                          {{255, "All"}, {1, "Knight"}}, 3, 20,
                                          {{1, "Some One", "Lord", 4, "Antica", 900, 1, 5000000000ull}}, 4000000001u);
         },
         R"(g_game.onProcessHighscores("Antica", "All Worlds", 1, 2, {[1]={[1]=0,[2]="Antica"},)"
         R"([2]={[1]=4000000000,[2]="Belobra"}}, {[1]={[1]=255,[2]="All"},[2]={[1]=1,[2]="Knight"}}, 3, 20, )"
         R"({[1]={[1]=1,[2]="Some One",[3]="Lord",[4]=4,[5]="Antica",[6]=900,[7]=1,[8]=5000000000}}, 4000000001))"},
        {[] { servernews::processHighscore("", "", 0, 0, {}, {}, 0, 0, {}, 0); },
         R"(g_game.onProcessHighscores("", "", 0, 0, {}, {}, 0, 0, {}, 0))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Leaves only the event of this case to compare.
        m_events.clear();
        c.entry();
        // Comparing the whole list also fails when an entry raises a second event.
        EXPECT_EQ(m_events.events(), std::vector<std::string>{c.event});
    }
}

// Checks that items inside the records reach the script as item objects, which the recorder prints
// by name, as in item=sword.
TEST_F(GameEncyclopediaTest, InspectionsHandTheirItemsAsTheSameScriptObjects)
{
    ItemInspectionData detail;
    detail.inspectionType = 3;
    detail.creatureId = 4000000000u;
    detail.name = "sword";
    detail.item = m_sword;
    detail.imbuements = {7};
    // The length 3 keeps the zero byte, where a plain literal would end after "a". The recorder
    // prints that byte as \000. The other string holds the two UTF-8 bytes of an accented letter,
    // which must pass through untouched.
    detail.descriptions = {{"Attack", "14"}, {std::string("a\0b", 3), "\xc3\xa9"}};
    servernews::processItemDetail(detail);
    EXPECT_EQ(m_events.events(),
              std::vector<std::string>{R"(g_game.onParseItemDetail({creatureId=4000000000,descriptions={)"
                                       R"([1]={key="Attack",value="14"},[2]={key="a\000b",value=")"
                                       "\xc3\xa9"
                                       R"("}},)"
                                       R"(imbuements={[1]=7},inspectionType=3,item=sword,name="sword"}))"});

    // No item, no imbuements and no descriptions.
    m_events.clear();
    // The missing item leaves no "item" key in the table, while the empty lists and the empty name
    // are still present.
    servernews::processItemDetail(ItemInspectionData{});
    EXPECT_EQ(m_events.events(), std::vector<std::string>{"g_game.onParseItemDetail({creatureId=0,descriptions={},"
                                                          "imbuements={},inspectionType=0,name=\"\"})"});

    // The character's outfit is its nested table, with the keys of the
    // session's features.
    m_events.clear();
    // Passes the shield, so the text must show item=shield next to name="sword": the object comes
    // from the item and the name from the record.
    servernews::processEncyclopediaCharacterInspection(inspectionOf(m_shield));
    EXPECT_EQ(m_events.events(),
              std::vector<std::string>{
                  "g_game.onParseEncyclopediaCharacterInspection({creatureId=268435457,inspectionType=1,"
                  R"(inventoryItems={[1]={descriptions={[1]={key="Attack",value="14"}},imbuements={[1]=1,[2]=65535},)"
                  R"(item=shield,name="sword",slot=6},[2]={descriptions={},imbuements={},name="",slot=0}},)"
                  "outfit={auxType=0,body=0,feet=0,head=5,legs=0,type=128},"
                  R"(playerDescriptions={[1]={key="Level",value="400"},[2]={key="Vocation",value="Knight"}},)"
                  R"(playerName="Some One"}))"});
}

// Opens the window under several version profiles and examines the creatures the handler receives,
// since the event text shows them only as userdata.
TEST_F(GameEncyclopediaTest, TheOutfitWindowPreviewsTheOutfitAndOnlyWithMountsTheMount)
{
    ASSERT_NE(g_attachedEffects.registerByThing(1, "aura", ids::kLootEffect, ThingCategoryEffect), nullptr);
    ASSERT_NE(g_attachedEffects.registerByThing(2, "wings", ids::kEmptyLookEffect, ThingCategoryEffect), nullptr);
    const AttachedEffectPtr aura = g_attachedEffects.getById(1);
    const AttachedEffectPtr wings = g_attachedEffects.getById(2);
    // The effect with id 2 is attached before the one with id 1, so a preview that sorted its
    // clones by id would fail the order check below.
    m_player->attachEffect(wings);
    m_player->attachEffect(aura);
    // Runs what is queued on the dispatcher now, before the window events are recorded.
    g_dispatcher.poll();

    Outfit outfit;
    outfit.setId(ids::kLook);
    outfit.setHead(7);
    // The mount is set in every case, so the feature alone decides whether there is a mount
    // preview.
    outfit.setMount(ids::kOtherLook);
    // The oldest and newest ends of the profile list without mounts, then the last profile again
    // with them. The last two differ only in the feature.
    const struct
    {
        testsupport::VersionProfile profile;
        bool mounts;
    } cases[] = {
        {testsupport::kVersionProfiles.front(), false},
        {testsupport::kVersionProfiles.back(), false},
        {testsupport::kVersionProfiles.back(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile.name) + (c.mounts ? " with mounts" : " without mounts"));
        useProfile(c.profile, c.mounts ? std::vector<Crv::GameFeature>{Crv::kFeaturePlayerMounts}
                                       : std::vector<Crv::GameFeature>{});
        // Keeps the creatures in globals so that they can be fetched into C++ after the event.
        // Both globals are assigned in each round, so a nil mount also clears the preview left by
        // an earlier one.
        run("g_game.onOpenOutfitWindow = function(creature, outfits, mount) "
            "preview = creature; mountPreview = mount; previewType = type(creature) end");
        m_events.clear();
        // The lists have different contents, and one is empty, so two lists handed over in the
        // wrong order would change the event text.
        servernews::processOpenOutfitWindow(outfit, {{ids::kLook, "Citizen", 3, 0}, {ids::kOtherLook, "Hunter", 0, 1}},
                                            {{368, "Widow Queen", 2}}, {{992, "Skullfrost"}}, {{1, "a"}}, {},
                                            {{2, "b"}, {3, "c"}}, {{4, "d"}});
        // Without mounts the third argument is nil but keeps its place, so the lists after it do
        // not move up.
        const std::string mountArgument = c.mounts ? "userdata" : "nil";
        EXPECT_EQ(
            m_events.events(),
            std::vector<std::string>{R"(g_game.onOpenOutfitWindow(userdata, {[1]={[1]=128,[2]="Citizen",[3]=3,[4]=0},)"
                                     R"([2]={[1]=129,[2]="Hunter",[3]=0,[4]=1}}, )" +
                                     mountArgument +
                                     R"(, {[1]={[1]=368,[2]="Widow Queen",[3]=2}}, {[1]={[1]=992,[2]="Skullfrost"}}, )"
                                     R"({[1]={[1]=1,[2]="a"}}, {}, {[1]={[1]=2,[2]="b"},[2]={[1]=3,[2]="c"}}, )"
                                     R"({[1]={[1]=4,[2]="d"}}))"});
        EXPECT_TRUE(evalBool("previewType == 'userdata'"));

        const auto preview = testsupport::evalLua<CreaturePtr>("preview");
        // Fatal, because the checks below dereference the preview.
        ASSERT_NE(preview, nullptr);
        // A creature of its own, not the local player shown again.
        EXPECT_NE(preview, m_player);
        EXPECT_EQ(preview->getDirection(), Crv::South);
        EXPECT_EQ(preview->getOutfit().getId(), ids::kLook);
        // The head colour 7 comes from the outfit passed in, which shows that the preview wears
        // that outfit.
        EXPECT_EQ(preview->getOutfit().getHead(), 7);
        // Clones of the player's effects, in the player's order; the
        // player keeps its own.
        const auto& effects = preview->getAttachedEffects();
        // Fatal, because the next lines index both effects.
        ASSERT_EQ(effects.size(), 2u);
        EXPECT_EQ(effects[0]->getId(), 2);
        EXPECT_EQ(effects[1]->getId(), 1);
        // The ids match but the pointers differ, which is what makes them clones.
        EXPECT_NE(effects[0], wings);
        EXPECT_NE(effects[1], aura);
        // Compares pointers, so the player must still hold the very same two objects in the order
        // they were attached.
        EXPECT_EQ(m_player->getAttachedEffects(), (std::vector<AttachedEffectPtr>{wings, aura}));
        // The preview is not placed on a map tile.
        EXPECT_EQ(preview->getTile(), nullptr);

        // A nil global is read as a null pointer.
        const auto mountPreview = testsupport::evalLua<CreaturePtr>("mountPreview");
        if (!c.mounts) {
            EXPECT_EQ(mountPreview, nullptr);
            continue;
        }
        ASSERT_NE(mountPreview, nullptr);
        EXPECT_EQ(mountPreview->getDirection(), Crv::South);
        // The mount's look becomes the outfit of a second creature. It starts from a fresh outfit:
        // the head colour 7 is not copied, and its own mount is 0, so the preview does not show a
        // mount riding a mount.
        EXPECT_EQ(mountPreview->getOutfit().getId(), ids::kOtherLook);
        EXPECT_EQ(mountPreview->getOutfit().getMount(), 0);
        EXPECT_EQ(mountPreview->getOutfit().getHead(), 0);
        // The player's effects are cloned for the outfit preview alone.
        EXPECT_FALSE(mountPreview->hasAttachedEffects());
    }
}

// With no local player there are no effects to clone, but the window must still open with a
// preview creature.
TEST_F(GameEncyclopediaTest, TheOutfitWindowOpensWithoutALocalPlayer)
{
    g_game.setLocalPlayer(nullptr);
    Outfit outfit;
    outfit.setId(ids::kLook);
    servernews::processOpenOutfitWindow(outfit, {}, {}, {}, {}, {}, {}, {});
    // The empty lists arrive as empty tables and the mount as nil, so the handler still gets its
    // nine arguments in place.
    EXPECT_EQ(m_events.events(),
              std::vector<std::string>{"g_game.onOpenOutfitWindow(userdata, {}, nil, {}, {}, {}, {}, {}, {})"});
    // Gives the fixture its player back. The check above is not fatal, so this line is reached
    // even when the text differs.
    g_game.setLocalPlayer(m_player);
}

// Scripts need not handle these events. Each entry is called with empty values while g_game has
// nothing to call.
TEST_F(GameEncyclopediaTest, EntriesWithoutAHandlerAreSkippedWithoutError)
{
    // No recorder and no handlers: every field of g_game is nil.
    run("setmetatable(g_game, nil)");
    // Made after the metatable is removed, so it watches the calls below and not the preparation.
    const nettest::LogCapture log;
    servernews::processEncyclopediaCharacterGeneralStats({}, {}, {});
    servernews::processEncyclopediaCharacterCombatStats({}, 0, {}, {}, {}, {}, {});
    servernews::processEncyclopediaCharacterOffenceStats({});
    servernews::processEncyclopediaCharacterDefenceStats({});
    servernews::processEncyclopediaCharacterMiscStats({});
    servernews::processEncyclopediaCharacterRecentDeaths({});
    servernews::processEncyclopediaCharacterRecentPvpKills({});
    servernews::processEncyclopediaCharacterItemSummary({});
    servernews::processEncyclopediaCharacterAppearances({}, {}, {}, {});
    servernews::processEncyclopediaCharacterInspection({});
    servernews::processEncyclopediaCharacterGeneralStatsBadge(0, 0, 0, "", {});
    servernews::processItemDetail({});
    servernews::processHighscore("", "", 0, 0, {}, {}, 0, 0, {}, 0);
    servernews::processOpenOutfitWindow(Outfit(), {}, {}, {}, {}, {}, {}, {});
    // Checked once after all the calls, so a failure here does not say by itself which entry
    // caused it.
    EXPECT_FALSE(log.hasError(""));
}
