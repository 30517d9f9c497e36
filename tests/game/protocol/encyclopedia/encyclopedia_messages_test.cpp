// The character encyclopedia's information message read through the
// dispatcher over the client versions and features that shape its pages:
// each page read to its end hands its session entry (or the scripts) the
// values its bytes hold, records in their script forms; the heads that carry
// no page end the message's share and leave the rest to the dispatcher; an
// unknown page type passes over the rest of its message; and every strict
// prefix of every page fails at its end and raises nothing.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "game/session/server_news.h"

namespace {

using namespace encyclopediatest;

// ---- page 0: base information ------------------------------------------------

std::vector<Fixture> baseInformationFixtures()
{
    // Page 0 is written twice, differing in the single byte that the tournament feature inserts
    // between the 9 and the town name. A reader that took that byte without the feature, or missed
    // it with the feature, would start the last string one byte off and fail. The expected event
    // list is empty in both cases, so this page is checked by its length alone.
    std::vector<Fixture> fixtures;
    for (const bool tournament : {false, true}) {
        Bytes out;
        out.raw(head(0)).string("Some One").string("Knight").u16(300);
        out.u8(uint8_t(ids::kLook)).u8(1).u8(2).u8(3).u8(4); // the look part of the outfit
        out.u8(9);
        if (tournament)
            out.u8(1);
        out.string("Thais");
        fixtures.push_back({tournament ? "base information with feature 92" : "base information", 1412,
                            tournament ? Features{Crv::kFeatureTournamentLogin} : Features{}, out.bytes(),
                            [] { return Events{}; }});
    }
    return fixtures;
}

// ---- page 1: general statistics ----------------------------------------------

struct Skill
{
    // In wire order these are the level, the base level and the percent in hundredths of a per
    // cent. The id is not stored, because generalStats numbers the rows by their position.
    uint16_t level, base, percent;
    // What the scripts get for the percent: whole per cent.
    uint16_t shown;
};
// The shown value is percent / 100 with the remainder cut off, never rounded: 99 gives 0, 1099
// gives 10, 2550 gives 25 and 65535 gives 655. Rows 99 and 2550 tell truncation from rounding, and
// 65535 shows that the result is not capped at 100.
constexpr Skill kSkills[] = {{10, 20, 99, 0},      {11, 21, 1099, 10}, {12, 22, 2550, 25}, {13, 23, 10000, 100},
                             {14, 24, 65535, 655}, {15, 25, 0, 0},     {16, 26, 4201, 42}};

// Builds page 1 for one combination of its two optional layouts. Each w call appends to the bytes
// and returns the value for the record, so the statements must stay in wire order; moving an
// assignment changes the message. Fields the client reads but does not keep are written without an
// assignment.
Fixture generalStats(bool widePercent, bool tournament)
{
    PageWriter w(1);
    EncyclopediaCharacterGeneralStats s;
    // PageWriter has no 64-bit helper, so the experience goes straight to the underlying builder
    // and is repeated by hand for the record. 6000000000 lies above the 32-bit maximum of
    // 4294967295, so a reader that kept four bytes would give a different number.
    w.out().u64(6000000000ull);
    s.xperiencee = 6000000000ull;
    s.level = w.u16(400);
    // With the feature the level percent takes two bytes and counts hundredths, so 2550 must reach
    // the record as 25. Without it one byte holds the whole per cent, and 37 stays 37. The
    // expected 25 is written out because w.u16 would hand back the raw 2550.
    if (widePercent) {
        w.u16(2550);
        s.levelPercent = 25;
    } else {
        s.levelPercent = w.u8(37);
    }
    s.baseExpGain = w.u16(150);
    // The tournament feature adds four bytes between the base experience gain and the low level
    // bonus. They belong to no field of the record, and leaving them unread would shift everything
    // after them.
    if (tournament)
        w.u32(0xDEADBEEF);
    s.lowLevelExpBonus = w.u16(50);
    s.XpBoostPercent = w.u16(200);
    s.staminaExpBonus = w.u16(151);
    s.XpBoostBonusRemainingTime = w.u16(3600);
    s.canBuyXpBoost = w.u8(1);
    s.health = w.u32(1200);
    s.maxHealth = w.u32(1500);
    s.mana = w.u32(300);
    s.maxMana = w.u32(900);
    s.soul = w.u8(100);
    s.staminaMinutes = w.u16(2520);
    s.regenerationCondition = w.u16(30);
    s.offlineTrainingTime = w.u16(600);
    s.speed = w.u16(220);
    s.baseSpeed = w.u16(210);
    s.capacity = w.u32(400000);
    s.baseCapacity = w.u32(390000);
    s.freeCapacity = w.u32(12345);
    // Two bytes after the capacities that the record does not hold. The magic levels follow
    // directly, so skipping too few or too many would garble them.
    w.drop(Bytes().u8(0xAA).u8(0xBB).bytes());
    s.magicLevel = w.u16(80);
    s.baseMagicLevel = w.u16(75);
    s.loyaltyMagicLevel = w.u16(5);
    // This percent is expected as it stands on the wire, 42, whereas the skill percents below are
    // divided by 100.
    s.magicLevelPercent = w.u16(42);
    servernews::SkillValues skills;
    uint8_t id = 0;
    // Each skill takes nine bytes: its id, then level, base, a dropped 0x7777 and the percent. The
    // expected list has no id, so a skill is known by its position there, and the ids here run
    // from 0 to 6 in the same order.
    for (const Skill& skill : kSkills) {
        w.u8(id++);
        w.u16(skill.level);
        w.u16(skill.base);
        w.u16(0x7777);
        w.u16(skill.percent);
        skills.push_back({skill.level, skill.base, skill.shown});
    }
    // A count of 2 followed by two pairs of a byte and a 16-bit value. They are written by hand
    // and must be kept equal to the values list below.
    w.u8(2);
    w.u8(3);
    w.u16(700);
    w.u8(9);
    w.u16(65535);
    const std::vector<std::tuple<uint8_t, uint16_t>> values{{3, 700}, {9, 65535}};
    Features features;
    if (widePercent)
        features.push_back(Crv::kFeatureLevelPercentU16);
    if (tournament)
        features.push_back(Crv::kFeatureTournamentLogin);
    // The lambda copies the record and the lists, since the locals are gone when expectFixtures
    // calls it. The event text is formed at that call, after the session of this version and these
    // features has been set up.
    return {std::string("general statistics") + (widePercent ? " with feature 131" : "") +
                (tournament ? " with feature 92" : ""),
            1412, features, w.bytes(),
            [=] { return Events{event("onParseEncyclopediaCharacterGeneralStats", s, skills, values)}; }};
}

// The two features change the layout independently, by one byte and by four bytes, so all four
// combinations are listed.
std::vector<Fixture> generalStatsFixtures()
{
    return {generalStats(false, false), generalStats(true, false), generalStats(false, true), generalStats(true, true)};
}

// ---- page 2: combat statistics -------------------------------------------------

Fixture combatStats(const char* name, uint16_t version, const Features& features, const std::vector<uint16_t>& firstIds,
                    const std::vector<uint16_t>& secondIds)
{
    // The skill ids never appear in the bytes: the client has to work them out from version and
    // features. The two id lists therefore decide how many skills are written, and they must match
    // what the client derives or the rest of the page is misread.
    PageWriter w(2);
    servernews::SkillValues first;
    servernews::SkillValues second;
    for (const uint16_t id : firstIds) {
        // The value is derived from the id, 700 for skill 7 here and 1301 for skill 13 in the
        // second list, so a value filed under the wrong id shows up in the event. The braces
        // evaluate left to right, and the 0xEEEE written next is dropped.
        first.push_back({id, w.u16(uint16_t(id * 100))});
        w.u16(0xEEEE);
    }
    for (const uint16_t id : secondIds) {
        second.push_back({id, w.u16(uint16_t(id * 100 + 1))});
        w.u16(0xEEEE);
    }
    w.drop(Bytes().u16(0x1111).u16(0x2222).u16(0x3333).bytes());
    std::vector<uint16_t> values;
    for (const uint16_t value : {11, 22, 33, 44, 55})
        values.push_back(w.u16(value));
    w.drop(Bytes().u16(0x4444).bytes());
    EncyclopediaCharacterCombatStats s;
    s.haveBlessings = w.u8(5);
    w.u8(0x99);
    s.weaponMaxHitChance = w.u16(1234);
    s.weaponElement = w.u8(3);
    s.weaponElementDamage = w.u8(40);
    s.weaponElementType = w.u8(2);
    s.armor = w.u16(71);
    s.defense = w.u16(29);
    // The decimal is no part of the record and travels to the event as its own argument. Its five
    // bytes are precision 2 and raw 2147484881, and (2147484881 - 2147483647) / 100 gives 12.34.
    const double decimal = w.dec(kTwelvePointThreeFour);
    // Two counted lists close the page: one pair of a byte and a 16-bit value, then two pairs of
    // 16-bit values. The list types below differ accordingly.
    w.u8(1);
    w.u8(4);
    w.u16(500);
    w.u8(2);
    w.u16(1);
    w.u16(2);
    w.u16(300);
    w.u16(65535);
    const std::vector<std::tuple<uint8_t, uint16_t>> byteValues{{4, 500}};
    const std::vector<std::tuple<uint16_t, uint16_t>> pairs{{1, 2}, {300, 65535}};
    return {name, version, features, w.bytes(), [=] {
                return Events{event("onParseEncyclopediaCharacterCombatStats", s, decimal, first, second, values,
                                    byteValues, pairs)};
            }};
}

std::vector<Fixture> combatStatsFixtures()
{
    using namespace Crv;
    // The cases separate the conditions one at a time. From 1332 on the forge feature brings four
    // skills, 13 to 16, and at 1331 it brings three. Dropping the Full feature removes skills 10
    // and 12, and that feature without kFeatureAdditionalSkills brings none. At four bytes a
    // skill, the first case carries 40 bytes of skills and the second 36.
    const Features all{kFeatureAdditionalSkills, kFeatureAdditionalSkillsFull, kFeatureForgeSkills};
    return {
        combatStats("all skills", 1332, all, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16}),
        combatStats("three forge skills up to 1331", 1331, all, {7, 8, 9, 10, 11, 12}, {13, 14, 15}),
        combatStats("without feature 109 no skills 10 and 12", 1332, {kFeatureAdditionalSkills, kFeatureForgeSkills},
                    {7, 8, 9, 11}, {13, 14, 15, 16}),
        combatStats("feature 109 alone adds nothing", 1332, {kFeatureAdditionalSkillsFull}, {}, {}),
        combatStats("no special skills", 1331, {}, {}, {}),
    };
}

// ---- pages 3 and 4: recent deaths and kills ------------------------------------

std::vector<Fixture> recentFixtures()
{
    std::vector<Fixture> fixtures;
    {
        Bytes out;
        // Three 16-bit numbers precede the entries. The third, 2, is the entry count; the first
        // two, 1 and 5, are read but do not reach the event. The second entry has an empty text,
        // which must be kept as an entry.
        out.raw(head(3)).u16(1).u16(5).u16(2).u32(1700000000).string("a dragon").u32(1).string("");
        const EncyclopediaCharacterRecentDeaths deaths{{1700000000, "a dragon"}, {1, ""}};
        fixtures.push_back({"recent deaths", 1412, {}, out.bytes(), [=] {
                                return Events{event("onEncyclopediaCharacterRecentDeaths", deaths)};
                            }});
    }
    {
        Bytes out;
        // A count of zero still raises the event, with an empty list, so the scripts hear of an
        // empty page too.
        out.raw(head(3)).u16(0).u16(0).u16(0);
        fixtures.push_back({"no recent deaths", 1412, {}, out.bytes(), [] {
                                return Events{
                                    event("onEncyclopediaCharacterRecentDeaths", EncyclopediaCharacterRecentDeaths{})};
                            }});
    }
    {
        Bytes out;
        // A kill is laid out like a death with one more byte after the text. The time 0xFFFFFFFF
        // must come through unsigned.
        out.raw(head(4)).u16(2).u16(3).u16(2).u32(42).string("Killed Bob").u8(2).u32(0xFFFFFFFF).string("x").u8(0);
        const EncyclopediaCharacterRecentPvPKills kills{{42, "Killed Bob", 2}, {0xFFFFFFFF, "x", 0}};
        fixtures.push_back({"recent kills", 1412, {}, out.bytes(), [=] {
                                return Events{event("onEncyclopediaCharacterRecentKills", kills)};
                            }});
    }
    return fixtures;
}

// ---- page 6: item summary ---------------------------------------------------------

// Each list holds a classified item (with its tier), a plain one, one of the
// table without a type and one beyond the table: only the first carries a
// tier, and every one its amount.
Fixture itemSummary()
{
    PageWriter w(6);
    EncyclopediaCharacterItemSummary summary;
    uint8_t place = 0;
    // The lists are visited in wire order. place runs from 1 to 5 and goes into tiers and amounts,
    // so lists that were swapped would be noticed: the inventory's first amount is 1001 with tier
    // 1, the stash's is 3001 with tier 3.
    for (auto* list : {&summary.inventory, &summary.store, &summary.stash, &summary.depot, &summary.inbox}) {
        ++place;
        w.u16(4);
        // The tier stands between id and amount on the wire, so this entry is filled in separate
        // steps. The other three write id and amount inside their braces, which evaluate left to
        // right. That makes seven bytes for this entry and six for each of the others.
        ItemSummary classified{w.u16(ids::kClassified), 0, 0};
        classified.tier = w.u8(place);
        classified.amount = w.u32(place * 1000u + 1);
        ItemSummary plain{w.u16(ids::kCommon), 0, w.u32(place * 1000u + 2)};
        ItemSummary typeless{w.u16(kTypelessItem), 0, w.u32(place * 1000u + 3)};
        // Amounts near the top of the 32-bit range, 0xFFFFFFF1 to 0xFFFFFFF5, which the addition
        // reaches without wrapping.
        ItemSummary beyond{w.u16(kBeyondTable), 0, w.u32(0xFFFFFFF0u + place)};
        *list = {classified, plain, typeless, beyond};
    }
    return {"item summary", 1412, {}, w.bytes(), [=] {
                return Events{event("onUpdateEncyclopediaCharacterItemSummary", summary)};
            }};
}

// ---- page 7: outfits, mounts and familiars -------------------------------------------

std::vector<Fixture> appearanceFixtures()
{
    // The page holds outfits, mounts and familiars, each list led by a 16-bit count. Four colour
    // bytes follow the outfits and four more the mounts, but just when that list has entries;
    // familiars have none. The three cases cover neither, both and one colour block.
    std::vector<Fixture> fixtures;
    {
        Bytes out;
        out.raw(head(7)).u16(0).u16(0).u16(1).u16(900).string("Fox").u8(2).u32(0);
        const std::vector<CharacterInfoFamiliar> familiars{{900, "Fox", 2, 0}};
        fixtures.push_back({"no outfits and no mounts: no colours", 1412, {}, out.bytes(), [=] {
                                return Events{event("onParseEncyclopediaCharacterAppearances", OutfitColorStruct{},
                                                    std::vector<CharacterInfoOutfits>{},
                                                    std::vector<CharacterInfoMounts>{}, familiars)};
                            }});
    }
    {
        Bytes out;
        out.raw(head(7)).u16(2);
        out.u16(128).string("Citizen").u8(3).u8(0).u32(1);
        out.u16(129).string("Hunter").u8(0).u8(1).u32(0);
        out.u8(10).u8(20).u8(30).u8(40);
        out.u16(1).u16(368).string("Horse").u8(1).u32(7);
        out.u8(50).u8(60).u8(70).u8(80);
        out.u16(0);
        const std::vector<CharacterInfoOutfits> outfits{{128, "Citizen", 3, 0, 1}, {129, "Hunter", 0, 1, 0}};
        const std::vector<CharacterInfoMounts> mounts{{368, "Horse", 1, 7}};
        // The first four colours come from the block after the outfits and the last four from the
        // block after the mounts.
        const OutfitColorStruct colours{10, 20, 30, 40, 50, 60, 70, 80};
        fixtures.push_back({"outfits and mounts with their colours", 1412, {}, out.bytes(), [=] {
                                return Events{event("onParseEncyclopediaCharacterAppearances", colours, outfits, mounts,
                                                    std::vector<CharacterInfoFamiliar>{})};
                            }});
    }
    {
        Bytes out;
        out.raw(head(7)).u16(0).u16(1).u16(368).string("Horse").u8(1).u32(0);
        out.u8(50).u8(60).u8(70).u8(80).u16(0);
        // With no outfits the first four colours keep the struct's defaults, so the mount fields
        // are set by name.
        OutfitColorStruct colours;
        colours.lookMountHead = 50;
        colours.lookMountBody = 60;
        colours.lookMountLegs = 70;
        colours.lookMountFeet = 80;
        const std::vector<CharacterInfoMounts> mounts{{368, "Horse", 1, 0}};
        fixtures.push_back({"mounts alone: only the mount colours", 1412, {}, out.bytes(), [=] {
                                return Events{event("onParseEncyclopediaCharacterAppearances", colours,
                                                    std::vector<CharacterInfoOutfits>{}, mounts,
                                                    std::vector<CharacterInfoFamiliar>{})};
                            }});
    }
    return fixtures;
}

// ---- page 8: store summary ------------------------------------------------------------

Fixture storeSummary(bool withFlag)
{
    Bytes out;
    out.raw(head(8)).u32(100).u32(200);
    // Counted lists here have one-byte counts, except the last, whose count takes 16 bits. The
    // lone byte after 3 and 4 exists with the feature alone; its 2 becomes true, and without the
    // byte the event gets false. In the same way the 7 further on arrives as true.
    out.u8(2).string("Premium").u8(1).string("").u8(0);
    out.u8(3).u8(4);
    if (withFlag)
        out.u8(2);
    out.u8(6).u8(7).u8(8);
    out.u8(3).u8(5).u8(0).u8(255);
    out.u8(3).u8(9).u8(9).u8(9);
    out.u16(1).u16(4242).string("Mount").u8(1);
    const std::vector<std::tuple<std::string, uint8_t>> named{{"Premium", 1}, {"", 0}};
    // Product ids travel as single bytes and are raised by 1000: 5 becomes 1005, 0 becomes 1000
    // and 255 becomes 1255. The second list of three, all 9, is read past and has no place in the
    // event.
    const std::vector<uint16_t> productIds{1005, 1000, 1255};
    const std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries{{4242, "Mount", 1}};
    return {withFlag ? "store summary with feature 134" : "store summary without feature 134: E is false", 1412,
            withFlag ? Features{Crv::kFeatureVaelsignTasks} : Features{}, out.bytes(), [=] {
                return Events{event("onParseEncyclopediaStoreSummary", 100, 200, named, 3, 4, withFlag, 6, true, 8,
                                    productIds, entries)};
            }};
}

// ---- pages 9 to 11 ----------------------------------------------------------------------

Fixture inspection(bool wings)
{
    Bytes out;
    out.raw(head(9)).u8(0).string("Some One");
    // The look is cut to one byte here while the record below sets the full kLook, so the two
    // agree as long as that id is at most 255.
    out.u8(uint8_t(ids::kLook)).u8(1).u8(2).u8(3).u8(4);
    if (wings)
        out.u16(11).u16(12).u16(13).string("glow");
    out.u8(1).string("Level").string("400");
    return {wings ? "inspection with feature 118" : "inspection without equipment", 1412,
            wings ? Features{Crv::kFeatureWingsAurasEffects} : Features{}, out.bytes(), [=] {
                EncyclopediaCharacterInspection record;
                // The 3 is not sent as an inspection type in the page; the client is expected to
                // fill it in itself.
                record.inspectionType = 3;
                record.playerName = "Some One";
                record.outfit.setCategory(ThingCategoryCreature);
                record.outfit.setHead(1);
                record.outfit.setBody(2);
                record.outfit.setLegs(3);
                record.outfit.setFeet(4);
                record.outfit.setId(ids::kLook);
                if (wings) {
                    record.outfit.setWing(11);
                    record.outfit.setAura(12);
                    record.outfit.setEffect(13);
                    record.outfit.setShader("glow");
                }
                record.playerDescriptions = {{"Level", "400"}};
                return Events{event("onParseEncyclopediaCharacterInspection", record)};
            }};
}

std::vector<Fixture> badgeAndTitleFixtures()
{
    std::vector<Fixture> fixtures;
    {
        Bytes out;
        // The first three bytes, 1, 0 and 7, are handed to the event singly, ahead of the text and
        // the badge list.
        out.raw(head(10)).u8(1).u8(0).u8(7).string("Badges");
        out.u8(2).u32(11).string("First").u32(0xFFFFFFFF).string("Last");
        const std::vector<std::tuple<uint32_t, std::string>> badges{{11, "First"}, {0xFFFFFFFF, "Last"}};
        fixtures.push_back(
            {"badges", 1412, {}, out.bytes(), [=] {
                 return Events{event("onParseEncyclopediaCharacterBadges", 1, 0, 7, std::string("Badges"), badges)};
             }});
    }
    {
        Bytes out;
        // After the 4 comes a count of 2, and each title is two strings and two bytes. Nothing is
        // raised, so just the tests that append a message or cut this one check where the page
        // ends.
        out.raw(head(11)).u8(4).u8(2).string("A").string("B").u8(1).u8(2).string("").string("").u8(0).u8(0);
        fixtures.push_back({"titles are read past", 1412, {}, out.bytes(), [] { return Events{}; }});
    }
    return fixtures;
}

// Gathers 40 fixtures for the two tests that run over all pages. A new page function must be added
// here to be covered by them; the statistics pages are run in this way alone.
std::vector<Fixture> everyPageFixture()
{
    std::vector<Fixture> all;
    for (auto&& list :
         {baseInformationFixtures(), generalStatsFixtures(), combatStatsFixtures(), recentFixtures(),
          std::vector<Fixture>{itemSummary()}, appearanceFixtures(),
          std::vector<Fixture>{storeSummary(false), storeSummary(true), inspection(false), inspection(true)},
          badgeAndTitleFixtures(), statisticsFixtures()})
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

} // namespace

// The comparison takes in the whole event list, so an event raised for this page would fail the
// test.
TEST_F(EncyclopediaMessagesTest, BaseInformationIsReadPastWithoutAnEvent)
{
    expectFixtures(baseInformationFixtures());
}

TEST_F(EncyclopediaMessagesTest, GeneralStatisticsFollowTheLevelPercentAndTournamentFeatures)
{
    expectFixtures(generalStatsFixtures());
}

TEST_F(EncyclopediaMessagesTest, CombatStatisticsReadTheSpecialSkillsTheFeaturesAndVersionCarry)
{
    expectFixtures(combatStatsFixtures());
}

TEST_F(EncyclopediaMessagesTest, RecentDeathsAndKillsKeepTheirEntriesInOrder)
{
    expectFixtures(recentFixtures());
}

TEST_F(EncyclopediaMessagesTest, ItemSummaryReadsATierOnlyForClassifiedItemsAndAlwaysTheAmount)
{
    expectFixtures({itemSummary()});
}

TEST_F(EncyclopediaMessagesTest, AppearancesReadColoursOnlyAfterAListThatIsNotEmpty)
{
    expectFixtures(appearanceFixtures());
}

TEST_F(EncyclopediaMessagesTest, StoreSummaryRaisesItsEventDirectly)
{
    expectFixtures({storeSummary(false), storeSummary(true)});
}

TEST_F(EncyclopediaMessagesTest, InspectionBadgesAndTitles)
{
    expectFixtures({inspection(false), inspection(true)});
    expectFixtures(badgeAndTitleFixtures());
}

// Types 5 and 12, and known pages with a status other than 0, consist of the head alone. The quest
// log placed right behind it must still be read: a client that went on to a page body would
// swallow its opcode, and the event would be missing.
TEST_F(EncyclopediaMessagesTest, HeadsWithoutAPageEndTheirShareAfterTwoBytes)
{
    const struct
    {
        const char* name;
        std::string head;
    } cases[] = {
        {"type 5", head(5)},
        {"type 12", head(12)},
        {"status 1 on the general statistics", head(1, 1)},
        {"status 255 on the offence statistics", head(13, 255)},
    };
    for (const uint16_t version : {uint16_t(1412), uint16_t(1521)}) {
        use(version);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(version));
            EXPECT_EQ(parse(c.head), Events{});
            const testsupport::LogWatch log;
            EXPECT_EQ(parse(c.head + kQuestLogAfter), Events{kQuestLogEvent});
            EXPECT_EQ(log.errors(), std::vector<std::string>{});
        }
    }
}

// A page type this client does not know passes over the rest of its message
// silently: nothing raised, nothing logged, no opcode read from its body.
TEST_F(EncyclopediaMessagesTest, UnknownPageTypesSkipTheRestOfTheirMessage)
{
    use(1521);
    for (const uint8_t type : {uint8_t(16), uint8_t(17), uint8_t(255)}) {
        SCOPED_TRACE(int(type));
        const testsupport::LogWatch log;
        // The head is tried with nothing behind it, with four bytes and a quest log, and with a
        // quest log directly behind. Unlike types 5 and 12, the quest log must raise nothing here,
        // since its bytes count as part of the unknown page.
        EXPECT_EQ(parse(head(type)), Events{});
        EXPECT_EQ(parse(head(type) + Bytes().u32(0x01020304).bytes() + kQuestLogAfter), Events{});
        EXPECT_EQ(parse(head(type) + kQuestLogAfter), Events{});
        EXPECT_EQ(log.count("Unhandled opcode"), 0);
        EXPECT_EQ(log.errors(), std::vector<std::string>{});
    }
}

// A page read whole leaves the message's next opcode to the dispatcher.
TEST_F(EncyclopediaMessagesTest, APageReadWholeLetsTheNextMessageBeRead)
{
    for (const Fixture& f : everyPageFixture()) {
        SCOPED_TRACE(f.name + " at " + std::to_string(f.version));
        // The session has to be set up before f.events() runs, because the expected texts are
        // formed in it. The quest log event is added last, so the order is checked as well; for
        // pages that raise nothing it is the one event expected.
        use(f.version, f.features);
        Events expected = f.events();
        expected.push_back(kQuestLogEvent);
        EXPECT_EQ(parse(f.bytes + kQuestLogAfter), expected);
    }
}

// Each fixture supplies its bytes, version and features here, and its events are not used. The two
// added heads have no body, so they are cut inside their three bytes; whole, they are valid
// messages.
TEST_F(EncyclopediaMessagesTest, EveryPageCutShortRaisesNothing)
{
    std::vector<Fixture> fixtures = everyPageFixture();
    fixtures.push_back({"a head without a page", 1412, {}, head(5), [] { return Events{}; }});
    fixtures.push_back({"an unknown page type", 1412, {}, head(16), [] { return Events{}; }});
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name + " at " + std::to_string(f.version));
        use(f.version, f.features);
        expectEveryCutFails(f.bytes);
    }
}
