// The character encyclopedia's information message read through the
// dispatcher over the client versions and features that shape its pages:
// each page read to its end hands its session entry (or the scripts) the
// values its bytes hold, records in their script forms; the heads that carry
// no page end the message's share and leave the rest to the dispatcher; an
// unknown page type passes over the rest of its message; and every strict
// prefix of every page fails at its end and raises nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/feature_message_test_support.h"
#include "game/protocol/encyclopedia_features.h"
#include "game/protocol/encyclopedia_pages.h"
#include "game/protocol/player_state_features.h"
#include "game/protocol/session_features.h"
#include "game/session/game_value_casts.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Features = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;

// Each page opens with this opcode, a type byte and a status byte. These three bytes are what
// head() and PageWriter write, and what the reader test cuts off.
constexpr uint8_t kOpcode = 0xDA;
// An id of the item table without a type of its own, and one beyond it.
constexpr uint16_t kTypelessItem = ids::kDecoKit + 1;
constexpr uint16_t kBeyondTable = 999;
// A quest log without quests: a message after the page that shows whether the
// dispatcher read on.
const std::string kQuestLogAfter = Bytes().u8(0xF0).u16(0).bytes();
// An empty list still raises its event, so seeing this text proves that the dispatcher went on at
// exactly the right byte.
const std::string kQuestLogEvent = "g_game.onQuestLog({})";

// One complete message: the session it is read in, its bytes and the events
// it raises, made in that session.
struct Fixture
{
    std::string name;
    uint16_t version;
    Features features;
    std::string bytes;
    // A function, because form() converts through the script engine and has to run after use() has
    // set the version and features. The fixture outlives the builder's locals, so the lambdas
    // capture by value.
    std::function<Events()> events;
};

// A decimal on the wire and the value it stands for, worked out by hand as
// (raw - 2147483647) / 10^precision.
struct Decimal
{
    uint8_t precision;
    uint32_t raw;
    double value;
};
// 2147484881 - 2147483647 = 1234, and divided by 10^2 that is 12.34.
constexpr Decimal kTwelvePointThreeFour{2, 2147484881u, 12.34};
// The raw value lies 50 below the offset, so with one decimal place it gives -5.
constexpr Decimal kMinusFive{1, 2147483597u, -5.0};
// One above the offset with three places: the smallest step this precision can show.
constexpr Decimal kOneThousandth{3, 2147483648u, 0.001};
// Raw 0 is the far negative end. An unsigned 32-bit subtraction would wrap to 2147483649 here
// instead of going below zero.
constexpr Decimal kLowest{0, 0u, -2147483647.0};
constexpr Decimal kTwoAndAHalf{1, 2147483672u, 2.5};

// A whole decimal k: precision 0 and raw 2147483647 + k.
Decimal whole(uint32_t k)
{
    // The sum stays within 32 bits up to k = 2147483648, and the tests use small numbers only.
    // Giving each field its own k makes two swapped fields show up as a difference.
    return {0, 2147483647u + k, double(k)};
}

// Writes a page's fields in wire order and hands back each value as the
// record keeps it, so that a fixture fills its bytes and its record at once.
class PageWriter
{
public:
    // The status is 0, since a page body follows only then; another status ends the message's
    // share after the head.
    explicit PageWriter(uint8_t type) { m_out.u8(kOpcode).u8(type).u8(0); }

    // Five bytes on the wire. The value handed back is the one worked out by hand and is not
    // decoded from raw, so the expectation does not lean on the arithmetic under test.
    double dec(const Decimal& d)
    {
        m_out.u8(d.precision).u32(d.raw);
        return d.value;
    }
    // The call itself puts the byte on the wire, so the order of a builder's statements is the
    // page's layout. Moving an assignment for tidiness changes the message. A call whose result is
    // ignored writes a field the record does not keep.
    uint8_t u8(uint8_t value)
    {
        m_out.u8(value);
        return value;
    }
    uint16_t u16(uint16_t value)
    {
        m_out.u16(value);
        return value;
    }
    uint32_t u32(uint32_t value)
    {
        m_out.u32(value);
        return value;
    }
    std::string text(const std::string& value)
    {
        m_out.string(value);
        return value;
    }
    // A value the page carries and the client does not keep.
    PageWriter& drop(const std::string& bytes)
    {
        m_out.raw(bytes);
        return *this;
    }
    Bytes& out() { return m_out; }
    std::string bytes() const { return m_out.bytes(); }

private:
    Bytes m_out;
};

std::string head(uint8_t type, uint8_t status = 0)
{
    return Bytes().u8(kOpcode).u8(type).u8(status).bytes();
}

// The script form of one value, as the event recorder writes an argument.
template<typename T>
std::string form(const T& value)
{
    // The value passes through the script casts and the global `formed`, and the script's
    // describe() turns it into text. Expected and recorded arguments are thus written in the same
    // notation, and a difference points to the values that were read.
    push_luavalue(value);
    g_lua.setGlobal("formed");
    return testsupport::evalString("describe(formed)");
}

// Takes the arguments in the order the event passes them.
template<typename... T>
std::string event(const std::string& name, const T&... args)
{
    // The fold over the comma operator runs from left to right. The list is empty before the first
    // argument only, so the separator stands between arguments and not in front.
    std::string list;
    ((list += (list.empty() ? "" : ", ") + form(args)), ...);
    return "g_game." + name + "(" + list + ")";
}

class EncyclopediaMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    // The harness profile of the version, with exactly the features given.
    void use(uint16_t version, const Features& features = {})
    {
        // Both lists are searched to the end, so a version found in both takes its last entry. A
        // fixture for a new version needs a profile in one of them.
        const testsupport::VersionProfile* found = nullptr;
        for (const auto* list : {&testsupport::kVersionProfiles, &testsupport::kGateEdgeProfiles})
            for (const auto& profile : *list)
                if (profile.clientVersion == version)
                    found = &profile;
        // ASSERT_NE returns from use() alone, and the calling test goes on after the failure.
        ASSERT_NE(found, nullptr) << "no profile of version " << version;
        // The profile is rebuilt with an empty feature list of its own, so a fixture is not helped
        // by features the harness would normally switch on for that version.
        useProfile({found->name, version, found->protocolVersion, {}}, features);
        // This one is switched on for every session, on top of the fixture's list.
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // Whatever was recorded while the session was being set up is dropped, so the next parse
        // is compared with its own message's events alone.
        m_events.clear();
    }

    void expectFixtures(const std::vector<Fixture>& fixtures)
    {
        for (const Fixture& f : fixtures) {
            SCOPED_TRACE(f.name + " at " + std::to_string(f.version));
            // Each fixture gets its session set up anew, so the features of one do not carry over
            // to the next. It has to come before both parse() and events().
            use(f.version, f.features);
            EXPECT_EQ(parse(f.bytes), f.events());
        }
    }
};

// ---- page 0: base information ------------------------------------------------

std::vector<Fixture> baseInformationFixtures()
{
    std::vector<Fixture> fixtures;
    for (const bool tournament : {false, true}) {
        Bytes out;
        out.raw(head(0)).string("Some One").string("Knight").u16(300);
        // With the features used here the look id travels as one byte, so ids::kLook has to fit in
        // it. The four colour bytes follow.
        out.u8(uint8_t(ids::kLook)).u8(1).u8(2).u8(3).u8(4); // the look part of the outfit
        out.u8(9);
        // Feature 92 puts one more byte in front of the last string. A reader that missed it would
        // take the string's length from the wrong place.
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
    uint16_t level, base, percent;
    // What the scripts get for the percent: whole per cent.
    uint16_t shown;
};
// The percent arrives in hundredths and is cut, not rounded: 99 gives 0, 1099 gives 10 and 2550
// gives 25. It is not held at 100 either, as 65535 gives 655.
constexpr Skill kSkills[] = {{10, 20, 99, 0},      {11, 21, 1099, 10}, {12, 22, 2550, 25}, {13, 23, 10000, 100},
                             {14, 24, 65535, 655}, {15, 25, 0, 0},     {16, 26, 4201, 42}};

// The two flags change the layout independently, so generalStatsFixtures() builds all four
// combinations.
Fixture generalStats(bool widePercent, bool tournament)
{
    PageWriter w(1);
    EncyclopediaCharacterGeneralStats s;
    w.out().u64(6000000000ull);
    // More than 32 bits can hold (4294967295), so a reader that narrowed the value would be
    // noticed.
    s.xperiencee = 6000000000ull;
    s.level = w.u16(400);
    // With feature 131 the level percent is a u16 in hundredths, and 2550 is kept as 25. Without
    // it a single byte holds the whole per cent as it is.
    if (widePercent) {
        w.u16(2550);
        s.levelPercent = 25;
    } else {
        s.levelPercent = w.u8(37);
    }
    s.baseExpGain = w.u16(150);
    // Feature 92 adds a u32 that is read and not kept. Its odd value would turn up in the
    // following fields if it were left unread.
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
    // Two bytes between the capacities and the magic level are read past.
    w.drop(Bytes().u8(0xAA).u8(0xBB).bytes());
    s.magicLevel = w.u16(80);
    s.baseMagicLevel = w.u16(75);
    s.loyaltyMagicLevel = w.u16(5);
    s.magicLevelPercent = w.u16(42);
    Game::SkillValues skills;
    uint8_t id = 0;
    for (const Skill& skill : kSkills) {
        // The id byte counts from 0 and does not reach the record, where a skill is known by its
        // place in the list alone.
        w.u8(id++);
        w.u16(skill.level);
        w.u16(skill.base);
        // A third u16 sits between the base and the percent and is not kept.
        w.u16(0x7777);
        w.u16(skill.percent);
        skills.push_back({skill.level, skill.base, skill.shown});
    }
    // The closing list has a byte for its count, then a byte and a u16 for each entry. These two
    // entries are what the event gets as its last argument.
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
    return {std::string("general statistics") + (widePercent ? " with feature 131" : "") +
                (tournament ? " with feature 92" : ""),
            1412, features, w.bytes(),
            [=] { return Events{event("onParseEncyclopediaCharacterGeneralStats", s, skills, values)}; }};
}

std::vector<Fixture> generalStatsFixtures()
{
    return {generalStats(false, false), generalStats(true, false), generalStats(false, true), generalStats(true, true)};
}

// ---- page 2: combat statistics -------------------------------------------------

Fixture combatStats(const char* name, uint16_t version, const Features& features, const std::vector<uint16_t>& firstIds,
                    const std::vector<uint16_t>& secondIds)
{
    // firstIds and secondIds name the skills that the version and features put on the wire. The
    // page carries no ids or counts for them, so the reader has to work out the same lists by
    // itself.
    PageWriter w(2);
    Game::SkillValues first;
    Game::SkillValues second;
    for (const uint16_t id : firstIds) {
        // The value is made from the id, skill 7 carrying 700, while the second list adds 1, so
        // skill 13 carries 1301. A skill put under the wrong id or in the wrong list is therefore
        // visible. A second u16 follows each and is dropped.
        first.push_back({id, w.u16(uint16_t(id * 100))});
        w.u16(0xEEEE);
    }
    for (const uint16_t id : secondIds) {
        second.push_back({id, w.u16(uint16_t(id * 100 + 1))});
        w.u16(0xEEEE);
    }
    // Three u16 before the five values and one after them are passed over, which leaves exactly 11
    // to 55 in the list.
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
    // The decimal is passed to the event as an argument of its own, between the record and the
    // skill lists.
    const double decimal = w.dec(kTwelvePointThreeFour);
    // Two counted lists end the page. The first has a byte and a u16 for each entry, the second
    // two u16.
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
    const Features all{kFeatureAdditionalSkills, kFeatureAdditionalSkillsFull, kFeatureForgeSkills};
    // Skills 7, 8, 9 and 11 come with kFeatureAdditionalSkills, while 10 and 12 need
    // kFeatureAdditionalSkillsFull beside it. kFeatureForgeSkills brings 13 to 15, and 16 from
    // version 1332 on. The versions 1331 and 1332 stand on the two sides of that limit.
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
        // The first two numbers do not reach the event; the third is the count of entries. The
        // second entry, with time 1 and an empty text, shows that an empty string is kept and not
        // skipped.
        out.raw(head(3)).u16(1).u16(5).u16(2).u32(1700000000).string("a dragon").u32(1).string("");
        const EncyclopediaCharacterRecentDeaths deaths{{1700000000, "a dragon"}, {1, ""}};
        fixtures.push_back({"recent deaths", 1412, {}, out.bytes(), [=] {
                                return Events{event("onEncyclopediaCharacterRecentDeaths", deaths)};
                            }});
    }
    {
        Bytes out;
        // With no entries the event is still raised, with an empty list, so the scripts hear of
        // the empty page.
        out.raw(head(3)).u16(0).u16(0).u16(0);
        fixtures.push_back({"no recent deaths", 1412, {}, out.bytes(), [] {
                                return Events{
                                    event("onEncyclopediaCharacterRecentDeaths", EncyclopediaCharacterRecentDeaths{})};
                            }});
    }
    {
        Bytes out;
        // A kill has the layout of a death with one byte added at its end. The time 0xFFFFFFFF
        // checks that the full unsigned range survives.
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
    // Counts the lists from 1 to 5 and goes into their tiers and amounts. The plain item of the
    // second list has 2002, so an item that landed in the wrong list shows.
    uint8_t place = 0;
    for (auto* list : {&summary.inventory, &summary.store, &summary.stash, &summary.depot, &summary.inbox}) {
        ++place;
        w.u16(4);
        ItemSummary classified{w.u16(ids::kClassified), 0, 0};
        // The tier stands between the id and the amount. Reading one for the other three items
        // would take the first byte of their amount and shift the rest of the page.
        classified.tier = w.u8(place);
        classified.amount = w.u32(place * 1000u + 1);
        // Elements in braces are evaluated from left to right, so the id is written before the
        // amount. The same calls as arguments in parentheses would have no fixed order.
        ItemSummary plain{w.u16(ids::kCommon), 0, w.u32(place * 1000u + 2)};
        ItemSummary typeless{w.u16(kTypelessItem), 0, w.u32(place * 1000u + 3)};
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
    std::vector<Fixture> fixtures;
    {
        Bytes out;
        // Both counts are 0, and the third list follows them at once: no colour bytes stand
        // between.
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
        // The four outfit colours come once, after the whole outfit list, not with each outfit.
        // The mount list below has its four in the same place.
        out.u8(10).u8(20).u8(30).u8(40);
        out.u16(1).u16(368).string("Horse").u8(1).u32(7);
        out.u8(50).u8(60).u8(70).u8(80);
        out.u16(0);
        const std::vector<CharacterInfoOutfits> outfits{{128, "Citizen", 3, 0, 1}, {129, "Hunter", 0, 1, 0}};
        const std::vector<CharacterInfoMounts> mounts{{368, "Horse", 1, 7}};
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
        // Only the mount colours are filled. The outfit colours keep the values of a new record,
        // because an empty outfit list sends none.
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
    // Two u32 open the page and reach the event as its first two arguments, 100 and 200.
    out.raw(head(8)).u32(100).u32(200);
    out.u8(2).string("Premium").u8(1).string("").u8(0);
    out.u8(3).u8(4);
    // The flag is a byte of 2 and arrives as true, so a value other than 1 counts as set. Without
    // feature 134 the byte is absent and the event gets false.
    if (withFlag)
        out.u8(2);
    // Of these three bytes the middle one is a flag: 7 arrives as true, while 6 and 8 stay
    // numbers.
    out.u8(6).u8(7).u8(8);
    // Three bytes that the client turns into ids by adding 1000: 5, 0 and 255 become 1005, 1000
    // and 1255. The sum needs more than a byte.
    out.u8(3).u8(5).u8(0).u8(255);
    // A second counted list of bytes is read past and does not reach the event.
    out.u8(3).u8(9).u8(9).u8(9);
    out.u16(1).u16(4242).string("Mount").u8(1);
    const std::vector<std::tuple<std::string, uint8_t>> named{{"Premium", 1}, {"", 0}};
    const std::vector<uint16_t> productIds{1005, 1000, 1255};
    const std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries{{4242, "Mount", 1}};
    return {withFlag ? "store summary with feature 134" : "store summary without feature 134: E is false", 1412,
            withFlag ? Features{Crv::kFeatureStoreSummaryFlag} : Features{}, out.bytes(), [=] {
                return Events{event("onParseEncyclopediaStoreSummary", 100, 200, named, 3, 4, withFlag, 6, true, 8,
                                    productIds, entries)};
            }};
}

// ---- pages 9 to 11 ----------------------------------------------------------------------

Fixture inspection(bool wings)
{
    Bytes out;
    out.raw(head(9)).u8(0).string("Some One");
    out.u8(uint8_t(ids::kLook)).u8(1).u8(2).u8(3).u8(4);
    // Feature 118 adds three u16 and a shader name right after the look's colours, before the list
    // of descriptions.
    if (wings)
        out.u16(11).u16(12).u16(13).string("glow");
    out.u8(1).string("Level").string("400");
    return {wings ? "inspection with feature 118" : "inspection without equipment", 1412,
            wings ? Features{Crv::kFeatureWingsAurasEffects} : Features{}, out.bytes(), [=] {
                EncyclopediaCharacterInspection record;
                // The byte in front of the name is 0, so this 3 is not taken from the page; the
                // reader supplies it.
                record.inspectionType = 3;
                record.playerName = "Some One";
                // The page sends no category either. A look id other than 0 makes it a creature
                // outfit.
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
        // Three single bytes and a text come before the list and are passed on as they are. The
        // ids in the list are u32, hence the entry with 0xFFFFFFFF.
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
        // After a leading byte and the count of 2, each title has two strings and two bytes. No
        // event comes of it, but the reader still has to walk through the strings to find the end
        // of the page.
        out.raw(head(11)).u8(4).u8(2).string("A").string("B").u8(1).u8(2).string("").string("").u8(0).u8(0);
        fixtures.push_back({"titles are read past", 1412, {}, out.bytes(), [] { return Events{}; }});
    }
    return fixtures;
}

// ---- page 13: offence statistics ------------------------------------------------------------

// Offence statistics at the version: the flat critical parts, seven
// perfect-shot values and the target bonuses after 1509, the pierce after
// 1520. The record holds what the page carries; the rest stays 0 or empty.
std::pair<std::string, EncyclopediaCharacterOffenceStats> offenceStats(uint16_t version)
{
    // Version 1510 is the first with the longer layout; 1509 still has the short one.
    const bool extended = version > 1509;
    PageWriter w(13);
    EncyclopediaCharacterOffenceStats s;
    s.critChanceTotal = w.dec(kTwelvePointThreeFour);
    s.critChanceEquipament = w.dec(whole(2));
    // The flat part stands in the middle of the critical block, not at the end of the page. A
    // wrong version check would shift each decimal after it.
    if (extended)
        s.critChanceFlat = w.dec(whole(3));
    s.critChanceImbuement = w.dec(whole(4));
    s.critChanceWheel = w.dec(whole(5));
    s.critChanceConcoction = w.dec(whole(6));
    s.critDamageTotal = w.dec(whole(7));
    s.critDamageEquipament = w.dec(whole(8));
    if (extended)
        s.critDamageFlat = w.dec(whole(9));
    s.critDamageImbuement = w.dec(whole(10));
    s.critDamageWheel = w.dec(whole(11));
    s.critDamageConcoction = w.dec(whole(12));
    // The ten leech values take 13 to 22. The loop goes through the members in wire order, so the
    // order of the pointers matters.
    uint32_t next = 13;
    for (double* leech :
         {&s.lifeLeechTotal, &s.lifeLeechEquipament, &s.lifeLeechImbuement, &s.lifeLeechWheel, &s.lifeLeechEventBonus,
          &s.manaLeechTotal, &s.manaLeechEquipament, &s.manaLeechImbuement, &s.manaLeechWheel, &s.manaLeechEventBonus})
        *leech = w.dec(whole(next++));
    // The onslaught and cleave fields mix in a tiny, a very low and a negative value, so decimals
    // with places and signs are also tried in the middle of a page.
    s.onslaught = w.dec(kOneThousandth);
    s.onslaughtBase = w.dec(kLowest);
    s.onslaughtBonus = w.dec(whole(25));
    s.onslaughtEventBonus = w.dec(whole(26));
    s.cleavePercent = w.dec(kMinusFive);
    const std::vector<uint16_t> shots =
        extended ? std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7} : std::vector<uint16_t>{1, 2, 3, 4, 5};
    for (const uint16_t shot : shots)
        s.perfectShotDamage.push_back(w.u16(shot));
    s.flatDamage = w.u16(100);
    s.flatDamageBase = w.u16(101);
    s.flatDamageWheel = w.u16(102);
    s.weaponAttack = w.u16(103);
    s.weaponFlatModifier = w.u16(104);
    s.weaponDamage = w.u16(105);
    s.weaponSkillType = w.u8(6);
    s.weaponSkillLevel = w.u16(107);
    s.weaponSkillModifier = w.u16(108);
    s.weaponElement = w.u8(9);
    s.weaponElementDamage = w.dec(kTwoAndAHalf);
    s.weaponElementType = w.u8(10);
    // The count of the weapon accuracy list. Its entries have a byte and a decimal, six bytes
    // each, and are the last thing on the page at 1509.
    w.u8(2);
    s.weaponAccuracy.push_back({w.u8(1), w.dec(whole(90))});
    s.weaponAccuracy.push_back({w.u8(7), w.dec(whole(40))});
    if (extended) {
        s.damagePowerfulFoes = w.dec(whole(27));
        // This list has a u16 for its count, while the other lists of the page use a byte.
        w.u16(1);
        const std::string name = w.text("Dragon Lord");
        s.damageSpecificTargets.push_back({name, w.dec(whole(28))});
        w.u8(1);
        s.damageElements.push_back({w.u8(2), w.dec(whole(29))});
        s.offensiveRuneDamage = w.dec(whole(30));
        s.autoAttackDamage = w.dec(whole(31));
        // A zero byte that fills no member. It still has to be read, or the next decimal would
        // take it for its precision.
        w.u8(0);
        s.critDamageOffensiveRunes = w.dec(whole(32));
        s.critDamageAutoAttack = w.dec(whole(33));
        s.lifeGainHit = w.u16(201);
        s.manaGainHit = w.u16(202);
        s.lifeGainKill = w.u16(203);
        s.manaGainKill = w.u16(204);
        // The entries of this list and of the healing list below have a byte and two decimals, 11
        // bytes each. Between the two lists stands another zero byte.
        w.u8(1);
        s.extraDamageSkills.push_back({w.u8(3), w.dec(whole(34)), w.dec(whole(35))});
        w.u8(0);
        w.u8(1);
        s.extraHealingSpells.push_back({w.u8(4), w.dec(whole(36)), w.dec(kMinusFive)});
    }
    // 1521 appends three decimals and one counted list behind everything 1520 has, so the earlier
    // fields keep their places.
    if (version > 1520) {
        s.damageHighHp = w.dec(whole(37));
        s.damageLowHp = w.dec(whole(38));
        s.armorPenetration = w.dec(whole(39));
        w.u8(1);
        s.elementalPierce.push_back({w.u8(5), w.dec(whole(40))});
    }
    return {w.bytes(), s};
}

// ---- page 14: defence statistics --------------------------------------------------------------

std::pair<std::string, EncyclopediaCharacterDefenceStats> defenceStats(bool harmony)
{
    PageWriter w(14);
    EncyclopediaCharacterDefenceStats s;
    s.dodgeTotal = w.dec(whole(1));
    s.dodgeBase = w.dec(whole(2));
    s.dodgeBonus = w.dec(whole(3));
    // A decimal that is read and not kept. No other field of the page holds 99, so it would stand
    // out in the record.
    w.dec(whole(99));
    s.dodgeWheel = w.dec(kTwelvePointThreeFour);
    s.magicShieldCapacity = w.u32(100000);
    s.magicShieldCapacityFlat = w.u16(500);
    s.magicShieldCapacityPercent = w.dec(kOneThousandth);
    s.reflectPhysical = w.u16(7);
    s.armor = w.u16(80);
    // Feature 130 adds a u16 between armor and defense. The record is the same with and without
    // it; only the bytes differ.
    if (harmony)
        w.u16(0xABCD);
    s.defense = w.u16(40);
    s.defenseEquipment = w.u16(35);
    s.defenseSkillType = w.u8(5);
    s.shieldingSkill = w.u16(110);
    s.defenseWheel = w.u16(3);
    // One more u16 without a member, just before the mitigation decimals.
    w.u16(0x5555);
    s.mitigation = w.dec(whole(4));
    s.mitigationBase = w.dec(whole(5));
    s.mitigationEquipment = w.dec(whole(6));
    s.mitigationShield = w.dec(whole(7));
    s.mitigationWheel = w.dec(whole(8));
    s.mitigationCombatTactics = w.dec(kMinusFive);
    // Three resistance entries in 10 bytes: tag 1; tag 4, element 2, a
    // decimal; tag 0.
    w.drop(Bytes().u8(3).u8(1).u8(4).u8(2).u8(kTwoAndAHalf.precision).u32(kTwoAndAHalf.raw).u8(0).bytes());
    // Only the entry with tag 4 gives a resistance, its element 2 with 2.5. Tags 1 and 0 have
    // nothing behind them, so the size of an entry depends on its tag.
    s.resistances = {{2, 2.5}};
    return {w.bytes(), s};
}

// ---- page 15: miscellaneous statistics ----------------------------------------------------------

std::pair<std::string, EncyclopediaCharacterMiscStats> miscStats()
{
    PageWriter w(15);
    EncyclopediaCharacterMiscStats s;
    s.momentumTotal = w.dec(whole(1));
    s.momentumBase = w.dec(whole(2));
    s.momentumBonus = w.dec(whole(3));
    s.momentumWheel = w.dec(kMinusFive);
    // Read past like the one on the defence page, and again marked by a 99 that no kept field has.
    w.dec(whole(99));
    s.dodgeTotal = w.dec(whole(4));
    s.dodgeBase = w.dec(whole(5));
    s.dodgeBonus = w.dec(whole(6));
    s.dodgeWheel = w.dec(whole(7));
    s.damageReflectionTotal = w.dec(whole(8));
    s.damageReflectionBase = w.dec(kOneThousandth);
    s.damageReflectionBonus = w.dec(whole(9));
    s.haveBlesses = w.u8(5);
    s.totalBlesses = w.u8(8);
    // A concoction or food keeps its id and its duration only.
    const auto effect = [&w](uint16_t id, uint8_t first, uint8_t second, uint32_t duration) {
        EncyclopediaActiveEffect kept;
        kept.id = w.u16(id);
        w.u8(first);
        w.u8(second);
        kept.duration = w.u32(duration);
        return kept;
    };
    w.u8(2);
    s.concoctions.push_back(effect(36723, 1, 2, 3600));
    // The second entry holds the largest duration and filler bytes of 255, so a filler byte read
    // as part of the duration would change it.
    s.concoctions.push_back(effect(1, 255, 255, 0xFFFFFFFF));
    w.u8(1);
    s.activeFoods.push_back(effect(3725, 3, 4, 600));
    w.u8(1);
    // An augment has a u16, a byte and a decimal. The zero byte after this list fills no member.
    s.weaponProficiencyAugments.push_back({w.u16(65535), w.u8(1), w.dec(kTwelvePointThreeFour)});
    w.u8(0);
    w.u8(2);
    s.equippedAugments.push_back({w.u16(10), w.u8(2), w.dec(whole(10))});
    s.equippedAugments.push_back({w.u16(11), w.u8(3), w.dec(kLowest)});
    return {w.bytes(), s};
}

// Both sides of each limit in offenceStats(): 1509 and 1510 for the longer layout, 1520 and 1521
// for the pierce. The defence and miscellaneous pages have to read the same at all four.
constexpr uint16_t kStatisticsVersions[] = {1509, 1510, 1520, 1521};

std::vector<Fixture> statisticsFixtures()
{
    std::vector<Fixture> fixtures;
    for (const uint16_t version : kStatisticsVersions) {
        const auto [bytes, offence] = offenceStats(version);
        // The record is copied into the lambda, since the names bound above end with each turn of
        // the loop.
        fixtures.push_back({"offence statistics", version, {}, bytes, [offence = offence] {
                                return Events{event("onEncyclopediaCharacterOffenceStats", offence)};
                            }});
        for (const bool harmony : {false, true}) {
            const auto [defenceBytes, defence] = defenceStats(harmony);
            fixtures.push_back(
                {harmony ? "defence statistics with feature 130" : "defence statistics", version,
                 harmony ? Features{Crv::kFeatureHarmony} : Features{}, defenceBytes,
                 [defence = defence] { return Events{event("onEncyclopediaCharacterDefenceStats", defence)}; }});
        }
        const auto [miscBytes, misc] = miscStats();
        fixtures.push_back({"miscellaneous statistics", version, {}, miscBytes, [misc = misc] {
                                return Events{event("onEncyclopediaCharacterMiscStats", misc)};
                            }});
    }
    return fixtures;
}

// Feeds the test of the next message and the test of the cuts. A new page builder has to be added
// here as well, or it is checked by its own test only.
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

TEST_F(EncyclopediaMessagesTest, StatisticsPagesFollowTheClientVersion)
{
    expectFixtures(statisticsFixtures());
}

// The readers alone give records equal to the hand-made ones member by member
// (the decimals exactly), each read to the page's end.
TEST_F(EncyclopediaMessagesTest, StatisticsReadersDecodeEveryDecimalExactly)
{
    // The readers start behind opcode, type and status, which the dispatcher has already taken, so
    // the three bytes are cut off here.
    const auto afterHead = [](const std::string& bytes) {
        const InputMessagePtr msg = Bytes().raw(bytes.substr(3)).message();
        return msg;
    };
    for (const uint16_t version : kStatisticsVersions) {
        SCOPED_TRACE(version);
        // The readers get only the message, so the version that chooses the layout has to be set
        // in the session beforehand.
        use(version);
        const auto [offenceBytes, offence] = offenceStats(version);
        auto msg = afterHead(offenceBytes);
        EXPECT_EQ(encyclopedia::readOffenceStats(*msg), offence);
        // Equal records alone would not notice bytes left over at the end of the page. This check
        // does.
        EXPECT_EQ(msg->getUnreadSize(), 0);
        for (const bool harmony : {false, true}) {
            use(version, harmony ? Features{Crv::kFeatureHarmony} : Features{});
            const auto [defenceBytes, defence] = defenceStats(harmony);
            msg = afterHead(defenceBytes);
            EXPECT_EQ(encyclopedia::readDefenceStats(*msg), defence) << harmony;
            EXPECT_EQ(msg->getUnreadSize(), 0) << harmony;
        }
        const auto [miscBytes, misc] = miscStats();
        // The session still has feature 130 from the last turn of the loop above, and the
        // miscellaneous page reads the same with it.
        msg = afterHead(miscBytes);
        EXPECT_EQ(encyclopedia::readMiscStats(*msg), misc);
        EXPECT_EQ(msg->getUnreadSize(), 0);
    }
}

// The offence page's length by version: 25 decimals and 5 perfect-shot values
// at 1509; 27 and 7 from 1510 with the target bonuses; the pierce from 1521.
TEST_F(EncyclopediaMessagesTest, OffencePageLengthGrowsWithTheVersion)
{
    constexpr size_t kHead = 3;
    constexpr size_t kDecimal = 5;
    // Up to and with the weapon accuracy (two entries) after the perfect shots.
    constexpr size_t kWeaponBlock = 6 * 2 + 1 + 2 * 2 + 1 + kDecimal + 1 + 1 + 2 * (1 + kDecimal);
    // 86 bytes. The 11 is the length of "Dragon Lord", which follows its two-byte size, so a
    // different name in offenceStats() changes this sum. At 1510 the page is 3 + 135 + 14 + 37 +
    // 86 = 275 bytes.
    constexpr size_t kTargetBonuses = kDecimal + 2 + (2 + 11 + kDecimal) + 1 + (1 + kDecimal) + 2 * kDecimal + 1 +
                                      2 * kDecimal + 4 * 2 + (1 + 1 + 2 * kDecimal) + 1 + (1 + 1 + 2 * kDecimal);
    // 22 bytes, which brings the page from 275 to 297.
    constexpr size_t kPierce = 3 * kDecimal + 1 + 1 + kDecimal;
    EXPECT_EQ(offenceStats(1509).first.size(), kHead + 25 * kDecimal + 5 * 2 + kWeaponBlock);
    EXPECT_EQ(offenceStats(1510).first.size(), kHead + 27 * kDecimal + 7 * 2 + kWeaponBlock + kTargetBonuses);
    EXPECT_EQ(offenceStats(1520).first.size(), offenceStats(1510).first.size());
    EXPECT_EQ(offenceStats(1521).first.size(), offenceStats(1520).first.size() + kPierce);
    for (const uint16_t version : kStatisticsVersions) {
        use(version);
        // The lengths above are those of the builder. Parsing the same bytes to exactly one event
        // ties them to what the client reads.
        EXPECT_EQ(parse(offenceStats(version).first).size(), 1u) << version;
    }
}

// A head with a status byte other than 0, or of a type without a page, is
// the whole of its share: the dispatcher reads the next message after it.
TEST_F(EncyclopediaMessagesTest, HeadsWithoutAPageEndTheirShareAfterTwoBytes)
{
    // Types 5 and 12 have no page whatever their status. Types 1 and 13 do have one, and only the
    // status byte keeps the client from reading it.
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
            // The quest log event comes only if nothing behind the status byte was taken. A reader
            // that went on into a page would swallow the opcode or fail.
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
        EXPECT_EQ(parse(head(type)), Events{});
        // The body starts with 1, which would be taken for an opcode if the dispatcher went on.
        // The quest log behind it is skipped too, unlike after types 5 and 12, because the length
        // of an unknown page cannot be told.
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
        use(f.version, f.features);
        Events expected = f.events();
        // The page's own events come first. For base information and titles, which raise none, the
        // quest log event is the whole list.
        expected.push_back(kQuestLogEvent);
        // A page read one byte short or too far would start the next opcode at the wrong place and
        // lose this event.
        EXPECT_EQ(parse(f.bytes + kQuestLogAfter), expected);
    }
}

TEST_F(EncyclopediaMessagesTest, EveryPageCutShortRaisesNothing)
{
    std::vector<Fixture> fixtures = everyPageFixture();
    // These two consist of the head alone, so their cuts fall inside the three head bytes. Both
    // are harmless when complete and still have to fail when cut, type 16 included, although it
    // skips whatever follows.
    fixtures.push_back({"a head without a page", 1412, {}, head(5), [] { return Events{}; }});
    fixtures.push_back({"an unknown page type", 1412, {}, head(16), [] { return Events{}; }});
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name + " at " + std::to_string(f.version));
        use(f.version, f.features);
        // The cuts run in the fixture's own session, because where a page ends depends on its
        // version and features.
        expectEveryCutFails(f.bytes);
    }
}
