// The script forms of the game's records on a real Lua state: the exact keys
// and values of every record's table, the members that game features gate,
// the reverse casts with their widths, missing keys and relative indexes, the
// NPC list's appending cast, and the error a bound function reports for a
// value that is not a table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_forms_test_support.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Compares the Lua tables made from the game's records with exact text, and casts Lua tables back
// into records. describePushed turns a record into a table and returns it as text with sorted
// keys; later expressions can reach that table under the name pushed. castExpression goes the
// other way, evaluating a Lua expression and casting its value into an existing record, so
// starting values show whether a member was read or kept. Outfit tables also depend on the
// features of the global g_game, which the fixture clears before and after each test.
constexpr Crv::GameFeature kAddons = Crv::kFeaturePlayerAddons;
constexpr Crv::GameFeature kMount = Crv::kFeaturePlayerMounts;
constexpr Crv::GameFeature kFamiliar = Crv::kFeatureOutfitFamiliars;
constexpr Crv::GameFeature kAttachments = Crv::kFeatureWingsAurasEffects;

class GameRecordFormsTest : public testsupport::RecordFormsTest
{
protected:
    void SetUp() override
    {
        RecordFormsTest::SetUp();
        setFeatures({});
    }

    void TearDown() override
    {
        setFeatures({});
        RecordFormsTest::TearDown();
    }

    // Makes the given list the whole feature state: every feature is switched off first, so
    // nothing adds up between calls and an empty list clears them all.
    static void setFeatures(std::initializer_list<Crv::GameFeature> features)
    {
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
            g_game.disableFeature(Crv::GameFeature(feature));
        for (const Crv::GameFeature feature : features)
            g_game.enableFeature(feature);
    }
};

// Every member gets its own value, and the shader is not the default one, so a swapped key or a
// member reset by mistake shows up in the text.
Outfit dressedOutfit()
{
    Outfit outfit;
    outfit.setId(130);
    outfit.setAuxId(7);
    outfit.setAddons(3);
    outfit.setHead(94);
    outfit.setBody(20);
    outfit.setLegs(77);
    outfit.setFeet(132);
    outfit.setMount(368);
    outfit.setFamiliar(992);
    outfit.setWing(4);
    outfit.setEffect(5);
    outfit.setAura(6);
    outfit.setShader("Outfit - Rainbow");
    return outfit;
}

} // namespace

TEST_F(GameRecordFormsTest, PositionsAreTablesExceptTheInvalidOne)
{
    // Coordinates at the edge of the range are not enough to make nil: 65535 in both x and y with
    // z 7 is still a table, and so is z 255 with y 0.
    const struct
    {
        Position position;
        const char* form;
    } cases[] = {
        {Position(), "nil"},
        {Position(65535, 65535, 7), "{x=65535,y=65535,z=7}"},
        {Position(65535, 0, 255), "{x=65535,y=0,z=255}"},
        {Position(-3, 70000, 0), "{x=-3,y=70000,z=0}"},
    };
    for (const auto& [position, form] : cases)
        EXPECT_EQ(describePushed(position), form) << form;

    // Fractions are cut toward zero, so 100.9 reads 100 and -2.5 reads -2. In the second row x is
    // 4294967396 - 4294967296 = 100 and z is 300 - 256 = 44. Text that is no number, a boolean and
    // a missing key read 0.
    const struct
    {
        const char* table;
        Position expected;
    } reads[] = {
        {"{x = 100.9, y = -2.5, z = 7}", Position(100, -2, 7)},
        // z keeps its low 8 bits; x its low 32.
        {"{x = 4294967396, y = 5, z = 300}", Position(100, 5, 44)},
        {"{z = 'deep', y = true}", Position(0, 0, 0)},
    };
    for (const auto& [table, expected] : reads) {
        // Starting from 1, 2, 3 proves that a 0 in the result was written by the cast and not left
        // over.
        Position read(1, 2, 3);
        EXPECT_TRUE(castExpression(table, read)) << table;
        EXPECT_EQ(read, expected) << table;
    }
    Position untouched(1, 2, 3);
    // The invalid position goes out as nil, but nil does not read back as one: the cast fails and
    // leaves its target alone.
    EXPECT_FALSE(castExpression("nil", untouched));
    EXPECT_EQ(untouched, Position(1, 2, 3));
}

TEST_F(GameRecordFormsTest, LightsAndMarketDataReadBackWhatTheyPush)
{
    EXPECT_EQ(describePushed(Light{5, 215}), "{color=215,intensity=5}");
    Light light{1, 1};
    // The colour keeps its low 8 bits, 300 - 256 = 44, and the intensity loses its fraction.
    ASSERT_TRUE(castExpression("{color = 300, intensity = 5.7}", light));
    EXPECT_EQ(light.color, 44);
    EXPECT_EQ(light.intensity, 5);

    MarketData data;
    data.category = 17;
    data.name = "sword";
    data.requiredLevel = 60000;
    data.restrictVocation = 3;
    data.showAs = 3264;
    data.tradeAs = 3265;
    EXPECT_EQ(describePushed(data),
              "{category=17,name=\"sword\",requiredLevel=60000,restrictVocation=3,showAs=3264,tradeAs=3265}");
    MarketData back;
    // Reads the table left by the describePushed call above, which makes this a round trip.
    ASSERT_TRUE(castExpression("pushed", back));
    EXPECT_EQ(describePushed(back), describeExpression("pushed"));

    // A number is a name's text; absent keys read 0 and "".
    MarketData sparse = data;
    // The target starts as a copy of the full record, so the zeros below show that absent keys
    // overwrite old values. showAs keeps its low 16 bits, 4464.
    ASSERT_TRUE(castExpression("{name = 12.5, showAs = 70000}", sparse));
    EXPECT_EQ(sparse.name, "12.5");
    EXPECT_EQ(sparse.showAs, 70000 - 65536);
    EXPECT_EQ(sparse.category + sparse.requiredLevel + sparse.restrictVocation + sparse.tradeAs, 0);
}

TEST_F(GameRecordFormsTest, OutfitKeysFollowTheFeatures)
{
    // Six keys are there without any feature. Addons, mount and familiar each add one, while the
    // attachments feature adds four at once: auras, effects, shaders and wings.
    const struct
    {
        std::initializer_list<Crv::GameFeature> features;
        const char* keys;
    } profiles[] = {
        {{}, "auxType,body,feet,head,legs,type"},
        {{kAddons}, "addons,auxType,body,feet,head,legs,type"},
        {{kMount}, "auxType,body,feet,head,legs,mount,type"},
        {{kFamiliar}, "auxType,body,familiar,feet,head,legs,type"},
        {{kAttachments}, "auras,auxType,body,effects,feet,head,legs,shaders,type,wings"},
        {{kAddons, kMount, kFamiliar, kAttachments},
         "addons,auras,auxType,body,effects,familiar,feet,head,legs,mount,shaders,type,wings"},
    };
    for (const auto& [features, keys] : profiles) {
        setFeatures(features);
        EXPECT_EQ(keysPushed(dressedOutfit()), keys) << keys;
    }
    // The last profile of the loop is still set, so all four features are on and the full table
    // appears.
    EXPECT_EQ(describePushed(dressedOutfit()),
              "{addons=3,auras=6,auxType=7,body=20,effects=5,familiar=992,feet=132,"
              "head=94,legs=77,mount=368,shaders=\"Outfit - Rainbow\",type=130,wings=4}");
}

TEST_F(GameRecordFormsTest, OutfitCastReadsOnlyTheMembersOfFeaturesThatAreOn)
{
    // Each value differs from the one in dressedOutfit, so the result tells for every member
    // whether it was read from here or kept.
    const char* full = "{type = 128, auxType = 9, addons = 2, head = 1, body = 2, legs = 3, feet = 4, mount = 50,"
                       " familiar = 60, wings = 70, effects = 80, auras = 90, shaders = 'Glow'}";
    const struct
    {
        std::initializer_list<Crv::GameFeature> features;
        const char* expected;
    } profiles[] = {
        {{},
         "{addons=3,auras=6,auxType=9,body=2,effects=5,familiar=992,feet=4,head=1,legs=3,mount=368,"
         "shaders=\"Outfit - Rainbow\",type=128,wings=4}"},
        {{kAddons, kMount},
         "{addons=2,auras=6,auxType=9,body=2,effects=5,familiar=992,feet=4,head=1,legs=3,mount=50,"
         "shaders=\"Outfit - Rainbow\",type=128,wings=4}"},
        {{kFamiliar, kAttachments},
         "{addons=3,auras=90,auxType=9,body=2,effects=80,familiar=60,feet=4,head=1,legs=3,"
         "mount=368,shaders=\"Glow\",type=128,wings=70}"},
    };
    for (const auto& [features, expected] : profiles) {
        setFeatures(features);
        Outfit outfit = dressedOutfit();
        ASSERT_TRUE(castExpression(full, outfit));
        // The cast ran under the profile's features, but the push needs all of them on, or the
        // kept members would be missing from the text. With no feature on, for example, mount
        // shows its old 368 and not the table's 50.
        setFeatures({kAddons, kMount, kFamiliar, kAttachments});
        EXPECT_EQ(describePushed(outfit), expected);
        EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(1));
        EXPECT_EQ(outfit.getFeetColor(), Outfit::getColor(4));
    }

    // A missing addons key reads 0 and the cast succeeds.
    setFeatures({kAddons});
    Outfit outfit = dressedOutfit();
    ASSERT_TRUE(castExpression("{type = 128, head = 0, body = 0, legs = 0, feet = 0}", outfit));
    EXPECT_EQ(outfit.getAddons(), 0);
    EXPECT_EQ(outfit.getId(), 128);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(0));
    // The mount feature is off, so its missing key leaves 368 in place, unlike addons, whose
    // feature is on and whose missing key wrote 0.
    EXPECT_EQ(outfit.getMount(), 368);
}

// An outfit answers with both a colour index and the colour made from it, and a cast must keep the
// two in step whether the index changes or stays. Legs at 333 read as 333 - 256 = 77, the index
// already held.
TEST_F(GameRecordFormsTest, OutfitColoursAreThoseOfTheIndexesReadOrKept)
{
    Outfit outfit = dressedOutfit();
    // Head keeps 94, body moves to 21, legs keep 77 through their low bits.
    ASSERT_TRUE(castExpression("{head = 94, body = 21, legs = 333, feet = 132}", outfit));
    EXPECT_EQ(outfit.getHead(), 94);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(94));
    EXPECT_EQ(outfit.getBody(), 21);
    EXPECT_EQ(outfit.getBodyColor(), Outfit::getColor(21));
    EXPECT_EQ(outfit.getLegs(), 77);
    EXPECT_EQ(outfit.getLegsColor(), Outfit::getColor(77));
    EXPECT_EQ(outfit.getFeetColor(), Outfit::getColor(132));

    // A failed read changes nothing, colours included.
    EXPECT_FALSE(castExpression("'red'", outfit));
    EXPECT_EQ(outfit.getBodyColor(), Outfit::getColor(21));
}

TEST_F(GameRecordFormsTest, ACastFindsItsTableBelowOtherValues)
{
    run("positionTable = {x = 10, y = 20, z = 3}");
    g_lua.getGlobal("positionTable");
    g_lua.pushInteger(99);
    Position position;
    // Reading a key pushes its value on the Lua stack, which shifts what a relative index points
    // at. The cast must still find the table at -2, with 99 above it, for all three keys.
    EXPECT_TRUE(luavalue_cast(-2, position));
    EXPECT_EQ(position, Position(10, 20, 3));
    GemData gem;
    EXPECT_FALSE(luavalue_cast(-1, gem));
    g_lua.pop(2);

    run("npcList = {{name = 'a'}, 7, {name = 'b', salePrice = 3}}");
    const int top = g_lua.getTop();
    g_lua.getGlobal("npcList");
    g_lua.pushString("on top");
    std::vector<NPCData> npcs;
    EXPECT_TRUE(luavalue_cast(-2, npcs));
    // Only the list and the string pushed above may remain: a cast that left a key or value behind
    // would break the caller's own indexes.
    EXPECT_EQ(g_lua.getTop(), top + 2);
    g_lua.pop(2);
    ASSERT_EQ(npcs.size(), 2u);
    EXPECT_EQ(npcs[0].name + npcs[1].name, "ab");
    EXPECT_EQ(npcs[1].salePrice, 3u);
}

TEST_F(GameRecordFormsTest, NpcListsAppendTheTablesAndSkipOtherValues)
{
    NPCData seller;
    seller.name = "Frodo";
    seller.location = "Thais";
    // Both prices are above 2147483647, so a signed 32-bit step on the way would turn them
    // negative.
    seller.salePrice = 3000000000u;
    seller.buyPrice = 4294967295u;
    seller.currencyObjectTypeId = 3043;
    seller.currencyQuestFlagDisplayName = "gold";
    EXPECT_EQ(describePushed(std::vector<NPCData>{seller}),
              "{[1]={buyPrice=4294967295,currencyObjectTypeId=3043,currencyQuestFlagDisplayName=\"gold\","
              "location=\"Thais\",name=\"Frodo\",salePrice=3000000000}}");
    EXPECT_EQ(describePushed(std::vector<NPCData>{}), "{}");

    // The list already holds the seller, and the cast adds to it: of the three values only the
    // table counts, which makes two entries. A caller that wants just the new ones has to start
    // with an empty list.
    std::vector<NPCData> list{seller};
    ASSERT_TRUE(castExpression("{1, {name = 'x'}, 't'}", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Frodo");
    EXPECT_EQ(list[1].name, "x");
    EXPECT_EQ(list[1].location + list[1].currencyQuestFlagDisplayName, "");
    EXPECT_EQ(list[1].salePrice + list[1].buyPrice + list[1].currencyObjectTypeId, 0u);

    // A value that is not a table fails the whole cast and keeps the entries already in the list,
    // whereas a stray value inside a table is merely skipped.
    EXPECT_FALSE(castExpression("5", list));
    EXPECT_EQ(list.size(), 2u);

    // Pairs order reaches every value, array part and hash part alike.
    std::vector<NPCData> keyed;
    ASSERT_TRUE(castExpression("{first = {name = 'k'}, [10] = {name = 'm'}, {salePrice = '12'}}", keyed));
    // Only the count is checked, since Lua promises no order for hash keys. The entry without a
    // name still counts.
    EXPECT_EQ(keyed.size(), 3u);
}

TEST_F(GameRecordFormsTest, SessionRecordsHaveExactlyTheirKeys)
{
    NpcChatWindowData window;
    EXPECT_EQ(describePushed(window), "{buttons={},npcIds={}}");
    window.npcIds = {4000000000u, 7};
    window.buttons = {{1, "Yes"}, {300, "No"}};
    EXPECT_EQ(describePushed(window),
              "{buttons={[1]={id=1,text=\"Yes\"},[2]={id=300,text=\"No\"}},npcIds={[1]=4000000000,[2]=7}}");

    // The damage is 2^53, up to which a Lua number holds every whole number exactly. Its text is
    // rounded to 14 digits, so the check on pushed.damage below compares the number itself.
    const PartyMemberData member{0xFFFFFFFFu, 1, 5000000000ull, 0, 9007199254740992ull, 12};
    EXPECT_EQ(describePushed(member),
              "{damage=9.007199254741e+15,healing=12,highlight=1,loot=5000000000,memberID=4294967295,supply=0}");
    EXPECT_TRUE(evalBool("pushed.damage == 2^53"));
    EXPECT_EQ(describePushed(PartyMemberName{17, "Anna"}), "{memberID=17,memberName=\"Anna\"}");
    EXPECT_EQ(describePushed(BossCooldownData{3000000000u, 1700000000123ull}),
              "{bossRaceId=3000000000,cooldownTime=1700000000123}");
}

TEST_F(GameRecordFormsTest, RacesAndTaskEntriesCarryFullOutfitTables)
{
    RaceType race;
    race.raceId = 3000000000u;
    race.category = 4;
    race.name = "Rat";
    // The values are type, auxType, addons, head, body, legs and feet. The addons value 1 stays
    // out of the first table because its feature is off, and appears once the features are on.
    race.outfit = RaceOutfit{21, 0, 1, 2, 3, 4, 5};
    race.hasCategory = true;
    race.boss = false;
    EXPECT_EQ(describePushed(race), "{boss=false,category=4,hasCategory=true,name=\"Rat\","
                                    "outfit={auxType=0,body=3,feet=5,head=2,legs=4,type=21},raceId=3000000000}");
    setFeatures({kAddons, kMount, kFamiliar, kAttachments});
    // Features change the nested outfit alone; the race's own keys stay the same.
    EXPECT_EQ(keysPushed(race), "boss,category,hasCategory,name,outfit,raceId");
    EXPECT_EQ(evalString("describe(pushed.outfit)"), "{addons=1,auras=0,auxType=0,body=3,effects=0,familiar=0,feet=5,"
                                                     "head=2,legs=4,mount=0,shaders=\"Outfit - Default\",type=21,"
                                                     "wings=0}");
    // The shader name of a reset outfit, as a creature's carries.
    EXPECT_EQ(evalString("pushed.outfit.shaders"), Outfit::kDefaultShader);

    setFeatures({});
    TaskBoardVaelsignEntryData entry;
    entry.name = "Rat";
    entry.raceId = 21;
    entry.vaelsignPoints = 65535;
    entry.category = 2;
    entry.done = true;
    // The entry takes its outfit through outfitOfRace, while the race pushed its own form
    // directly; both must end in the same table.
    entry.outfit = outfitOfRace(race.outfit);
    EXPECT_EQ(describePushed(entry), "{category=2,done=true,name=\"Rat\","
                                     "outfit={auxType=0,body=3,feet=5,head=2,legs=4,type=21},raceId=21,"
                                     "vaelsignPoints=65535}");
}

TEST_F(GameRecordFormsTest, CountersAndGemsKeepTheLowBitsOfWhatTheyRead)
{
    // The initialiser runs day, week, month, each followed by its remaining count, then skullTime,
    // while the text below is sorted by key.
    const UnjustifiedPoints points{1, 2, 3, 4, 5, 6, 255};
    EXPECT_EQ(describePushed(points), "{killsDay=1,killsDayRemaining=2,killsMonth=5,killsMonthRemaining=6,killsWeek=3,"
                                      "killsWeekRemaining=4,skullTime=255}");
    UnjustifiedPoints readPoints;
    ASSERT_TRUE(castExpression("pushed", readPoints));
    EXPECT_EQ(readPoints, points);
    // These counters are 8 bits wide: 300 reads 44 and -1 reads 255. A boolean, a table and the
    // absent keys read 0 without failing the cast.
    ASSERT_TRUE(castExpression("{killsDay = 300, killsWeek = -1, skullTime = true, killsMonth = {}}", readPoints));
    EXPECT_EQ(readPoints, (UnjustifiedPoints{44, 0, 255, 0, 0, 0, 0}));

    const GemData gem{65535, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(describePushed(gem), "{gemDomain=2,gemID=65535,gemType=3,lesserBonus=4,locked=1,regularBonus=5,"
                                   "supremeBonus=6}");
    GemData readGem;
    ASSERT_TRUE(castExpression("pushed", readGem));
    EXPECT_EQ(readGem, gem);
    // gemID keeps 16 bits, 65836 - 65536 = 300, while supremeBonus keeps 8, 300 - 256 = 44. locked
    // drops its fraction and reads 1.
    ASSERT_TRUE(castExpression("{gemID = 65836, supremeBonus = 300, locked = 1.99}", readGem));
    EXPECT_EQ(readGem, (GemData{300, 1, 0, 0, 0, 0, 44}));

    GemData untouched = gem;
    EXPECT_FALSE(castExpression("true", untouched));
    EXPECT_EQ(untouched, gem);
}

TEST_F(GameRecordFormsTest, NumbersPastSixtyFourBitsKeepTheirLowBitsAndNonFiniteOnesReadZero)
{
    // C++ leaves a direct conversion of a double undefined when the value does not fit the
    // integer, so these rows pin the result down. Each number goes through four widths: -(2^64) -
    // 2^13 leaves -8192 as a signed 32-bit x, 0 in the 8 bits of z, 65536 - 8192 = 57344 in gemID
    // and 4294967296 - 8192 = 4294959104 in salePrice.
    const struct
    {
        const char* number;
        int32_t x;
        uint8_t z;
        uint16_t gemID;
        uint32_t salePrice;
    } cases[] = {
        {"2^64 + 4096", 4096, 0, 4096, 4096},
        {"2^70 + 2^20 + 2^18", 1310720, 0, 0, 1310720},
        {"2^63 + 2^40 + 2^12 + 2^11", 6144, 0, 6144, 6144},
        {"-(2^64) - 2^13", -8192, 0, 57344, 4294959104u},
        {"-1", -1, 255, 65535, 4294967295u},
        {"-2.9", -2, 254, 65534, 4294967294u},
        {"0/0", 0, 0, 0, 0},
        {"1/0", 0, 0, 0, 0},
        {"-1/0", 0, 0, 0, 0},
    };
    for (const auto& [number, x, z, gemID, salePrice] : cases) {
        const std::string n = number;
        Position position(1, 2, 3);
        ASSERT_TRUE(castExpression("{x = " + n + ", y = 0, z = " + n + "}", position)) << number;
        EXPECT_EQ(position.x, x) << number;
        EXPECT_EQ(position.z, z) << number;
        // No member starts at 0, so a row that expects 0 cannot pass on an untouched gem.
        GemData gem{1, 2, 3, 4, 5, 6, 7};
        ASSERT_TRUE(castExpression("{gemID = " + n + "}", gem)) << number;
        EXPECT_EQ(gem.gemID, gemID) << number;
        NPCData npc;
        ASSERT_TRUE(castExpression("{salePrice = " + n + "}", npc)) << number;
        EXPECT_EQ(npc.salePrice, salePrice) << number;
    }
}

TEST_F(GameRecordFormsTest, BoundFunctionsNameTheValueAndTheRecordOfABadCast)
{
    // The parameter type of each function decides which cast runs on the argument, and its name
    // ends up in the error.
    g_lua.bindGlobalFunction("dress", [](const Outfit& outfit) { return outfit.getId(); });
    g_lua.bindGlobalFunction("walkTo", [](const Position& position) { return position.z; });
    g_lua.bindGlobalFunction("counters", [](const UnjustifiedPoints& points) { return points.killsDay; });
    EXPECT_EQ(evalInt("dress({type = 12})"), 12);
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"dress(12)", "attempt to cast a 'number' lua value to 'Outfit'"},
        {"walkTo(nil)", "attempt to cast a 'nil' lua value to 'Position'"},
        {"counters('x')", "attempt to cast a 'string' lua value to 'UnjustifiedPoints'"},
    };
    for (const auto& [call, error] : cases) {
        // pcall keeps the error inside Lua and leaves its outcome in ok and err. The message is
        // then searched for the text, so anything Lua puts around it does not matter.
        run(std::string("ok, err = pcall(function() return ") + call + " end)");
        EXPECT_FALSE(evalBool("ok")) << call;
        EXPECT_NE(evalString("err").find(error), std::string::npos) << evalString("err");
    }
}

TEST_F(GameRecordFormsTest, IndexHandlersAnswerForMissingKeysAndAFailingOneFailsTheCast)
{
    Light light{1, 2};
    // The handler answers with the key's length and is asked only for keys the table lacks. It
    // would give 5 for color, so the 9 there must come from the table, while intensity gets its 9
    // from the handler.
    ASSERT_TRUE(castExpression("setmetatable({color = 9}, {__index = function(_, key) return #key end})", light));
    EXPECT_EQ(light.color, 9);
    EXPECT_EQ(light.intensity, 9); // #"intensity"

    GemData gem{1, 2, 3, 4, 5, 6, 7};
    // The error raised while reading a key comes back as a failed cast, and the gem keeps all its
    // old values instead of being left half read.
    EXPECT_FALSE(castExpression("setmetatable({}, {__index = function() error('no gems here') end})", gem));
    EXPECT_EQ(gem, (GemData{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(GameRecordFormsTest, RecordListsReachGameEventsAsArraysOfTheirTables)
{
    run("g_game = {} function g_game.onBossCooldown(list) cooldowns = describe(list) end "
        "function g_game.onNpcChatWindow(window, extra) chat = describe(window) .. '|' .. describe(extra) end");
    g_lua.callGlobalField("g_game", "onBossCooldown",
                          std::vector<BossCooldownData>{{7, 5000000000ull}, {4294967295u, 0}});
    EXPECT_EQ(evalString("cooldowns"), "{[1]={bossRaceId=7,cooldownTime=5000000000},"
                                       "[2]={bossRaceId=4294967295,cooldownTime=0}}");
    // The tuple arrives as one argument, an array with the name's table at 1 and true at 2, and is
    // not spread over several parameters.
    g_lua.callGlobalField("g_game", "onNpcChatWindow", NpcChatWindowData{{}, {{2, "Trade"}}},
                          std::tuple<PartyMemberName, bool>{{1, "Tom"}, true});
    EXPECT_EQ(evalString("chat"), "{buttons={[1]={id=2,text=\"Trade\"}},npcIds={}}|{[1]={memberID=1,"
                                  "memberName=\"Tom\"},[2]=true}");
    run("g_game = nil cooldowns = nil chat = nil");
}
